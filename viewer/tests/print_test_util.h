// Scores for the printing tests and benchmark: generated text scores of any size; and what a printed PDF
// shows: its words with their boxes, and its pages in grey levels.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/print/printers.h"
#include "score/file/text_score_source.h"
#include "score/music_score.h"

namespace qsm::printtest {

// A score of `staves` staves of `bars` bars of four quarter notes, titled, with a footer line.
inline std::string LongScoreText(int staves, int bars) {
    std::string t =
        "!QuillStaveComposer(2.51)\n|SongInfo|Title:\"Long Study\"|Author:\"A. Writer\"|"
        "Copyright1:\"Footer line one\"\n";
    for (int s = 0; s < staves; ++s) {
        t += "|AddStaff|Name:S" + std::to_string(s + 1) + "\n|Clef|Type:" + (s % 2 ? "Bass" : "Treble") +
             "\n|TimeSig|Signature:4/4\n";
        for (int b = 0; b < bars; ++b) {
            for (int n = 0; n < 4; ++n)
                t += "|Note|Dur:4th|Pos:" + std::to_string((b + n + s) % 7 - 3) + "\n";
            t += "|Bar\n";
        }
    }
    return t;
}

inline std::unique_ptr<TMusicScore> LongScore(int staves, int bars) {
    return ImportTextScoreText(LongScoreText(staves, bars));
}

// A word of a PDF and where it stands (points from the page's top-left corner).
struct PdfWord {
    int page;
    std::string text;
    double x0, y0, x1, y1;
};
inline std::vector<PdfWord> Words(const std::string& pdf) {
    std::string html;
    qsm::print::RunProgram({"/usr/bin/pdftotext", "-bbox", pdf, "-"}, &html);
    std::vector<PdfWord> words;
    int page = 0;
    for (size_t at = 0; (at = html.find('<', at)) != std::string::npos; ++at) {
        if (html.compare(at, 6, "<page ") == 0) ++page;
        if (html.compare(at, 6, "<word ") != 0) continue;
        PdfWord w{page, "", 0, 0, 0, 0};
        if (std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">",
                        &w.x0, &w.y0, &w.x1, &w.y1) != 4)
            continue;
        size_t open = html.find('>', at) + 1, close = html.find("</word>", open);
        w.text = html.substr(open, close - open);
        words.push_back(w);
    }
    return words;
}
inline int CountOn(const std::vector<PdfWord>& words, int page, const std::string& text) {
    int n = 0;
    for (const PdfWord& w : words)
        n += w.page == page && w.text == text;
    return n;
}
inline const PdfWord* Find(const std::vector<PdfWord>& words, int page, const std::string& text) {
    for (const PdfWord& w : words)
        if (w.page == page && w.text == text) return &w;
    return nullptr;
}

// The rows between top and bottom that hold more than half as much ink as the row that holds most: the staff
// lines of a page of systems. dark(x, y) tells an inked pixel.
template <class Dark>
std::vector<int> LineRows(int left, int right, int top, int bottom, Dark dark) {
    std::vector<int> ink, rows;
    for (int y = top; y < bottom; ++y) {
        ink.push_back(0);
        for (int x = left; x < right; ++x)
            ink.back() += dark(x, y) ? 1 : 0;
    }
    const int most = ink.empty() ? 0 : *std::max_element(ink.begin(), ink.end());
    for (int y = top; y < bottom; ++y)
        if (2 * ink[size_t(y - top)] > most) rows.push_back(y);
    return rows;
}
// The staff-line rows of a page of a PDF drawn in grey levels, one pixel a point.
inline std::vector<int> PdfLineRows(const std::string& pdf, int page) {
    const std::string root = pdf + "-page", n = std::to_string(page);
    qsm::print::RunProgram(
        {"/usr/bin/pdftoppm", "-gray", "-r", "72", "-f", n, "-l", n, "-singlefile", pdf, root});
    std::ifstream in(root + ".pgm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, depth = 0;
    in >> magic >> w >> h >> depth;
    in.get();
    const std::string grey{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (magic != "P5" || grey.size() < size_t(w) * size_t(h)) return {};
    return LineRows(0, w, 0, h,
                    [&](int x, int y) { return static_cast<unsigned char>(grey[size_t(y * w + x)]) < 192; });
}
// How many staves the staff-line rows make: runs of rows apart by no more than `lineGap`.
inline int StaffCount(const std::vector<int>& rows, int lineGap) {
    int staves = rows.empty() ? 0 : 1;
    for (size_t i = 1; i < rows.size(); ++i)
        staves += rows[i] - rows[i - 1] > lineGap;
    return staves;
}

}  // namespace qsm::printtest

/*
 * Builds the little-endian byte image of a score file of any format version from plain field
 * values, with no code shared with the library's reader or writer. Each item struct's Encode
 * writes a type-code word, the common prefix, the expression prefix where the item has one, and
 * then the fields that version has. Note and Rest split Record (no type code) from Encode so that
 * Chord and RestChord can reuse the record. File::Encode chains Header, Info, the cursor state,
 * the staff count and each Staff, which embeds its lyrics and its ready-made item records.
 * Compress and Gzip wrap finished bytes in a deflate stream, and AllItems, SampleFile and
 * ExtremeNumbersFile assemble test inputs.
 */
#include "score/file/tests/file_gen.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace qsm::gen {

Bytes& Bytes::B(int v) {
    // Only the low 8 bits survive, so a negative value stores its two's-complement byte: -8 gives
    // 0xF8.
    data.push_back(static_cast<uint8_t>(v & 0xFF));
    return *this;
}
Bytes& Bytes::W(int v) {
    // The low byte goes first, so 0x1234 gives 34 12. Bits above 16 are dropped, and -0x8000 gives
    // 00 80, the same as 0x8000.
    return B(v).B(v >> 8);
}
Bytes& Bytes::L(uint32_t v) {
    // Two words, low half first, give four bytes with the least significant first: 150 gives 96 00
    // 00 00.
    W(static_cast<int>(v & 0xFFFF));
    return W(static_cast<int>(v >> 16));
}
Bytes& Bytes::S(const std::string& s) {
    data.insert(data.end(), s.begin(), s.end());
    // No length is stored; the reader must find the trailing NUL.
    return B(0);
}
Bytes& Bytes::Add(const Bytes& other) {
    return Add(other.data);
}
Bytes& Bytes::Add(const std::vector<uint8_t>& other) {
    data.insert(data.end(), other.begin(), other.end());
    return *this;
}

Bytes Prefix(int V, int vis, int color, int mark) {
    Bytes b;
    // From version 29 the byte holds vis in bits 0-2 and color in bits 4-7, so vis 5 with color 2
    // gives 0x25. Below version 10 the prefix is empty.
    if (V >= 29) {
        b.B((vis & 7) | ((color & 15) << 4));
    } else if (V >= 10) {
        // Visibility has only two bits here, so 5 is stored as 3 and 4 wraps to 0.
        int v = vis == 5 ? 3 : (vis & 3);
        int byte = v | ((color & 7) << 3);
        // Mark 5 (binary 101) sets bit 2 from its bit 0 and puts (5>>1)&3 = 2 into bits 6-7,
        // giving 0x84 with vis and color 0.
        if (V >= 24) byte |= ((mark & 1) << 2) | (((mark >> 1) & 3) << 6);
        b.B(byte);
    }
    return b;
}

Bytes ExprPrefix(int V, int pos, int wide, int justify, int placement) {
    Bytes b;
    // Pos is written as its low byte and the option byte packs wide in bit 0, justify in bits 1-2
    // and placement in bits 3-4. Below version 11 nothing is written.
    if (V >= 11) b.B(pos).B((wide & 1) | ((justify & 3) << 1) | ((placement & 3) << 3));
    return b;
}

Bytes RawItem(int code, const Bytes& body) {
    Bytes b;
    // The body is appended unchanged, which lets tests store unknown codes or malformed bodies.
    b.W(code).Add(body);
    return b;
}

Bytes Clef::Encode(int V) const {
    Bytes b;
    b.W(0).Add(Prefix(V, vis, color)).W(type);
    // Octave takes bits 0-3, and bit 4 flags autoSysOff only from version 27.
    if (V >= 4) b.W((octave & 15) | (V >= 27 && autoSysOff ? 16 : 0));
    return b;
}

Bytes Key::Encode(int V) const {
    Bytes b;
    b.W(1).Add(Prefix(V, vis, color)).W(flats).W(sharps).W(clef);
    if (V >= 3) b.W(prevFlats).W(prevSharps);
    if (V >= 26) b.B(tonic).B(option);
    return b;
}

Bytes Bar::Encode(int V) const {
    Bytes b;
    b.W(2).Add(Prefix(V, vis, color));
    // Style takes bits 0-4, xbar bit 6, sysBreak bit 7 and repeat the high byte, so the default
    // repeat of 1 alone gives 0x0100.
    b.W((style & 31) | ((xbar & 1) << 6) | ((sysBreak & 1) << 7) | ((repeat & 255) << 8));
    return b;
}

Bytes Ending::Encode(int V) const {
    Bytes b;
    b.W(3).Add(Prefix(V, vis, color)).W(endings);
    if (V >= 32) b.B(option).B(offset).B(height);
    return b;
}

Bytes Patch::Encode(int V) const {
    Bytes b;
    b.W(4).Add(Prefix(V, vis, color)).Add(ExprPrefix(V, pos, wide, justify, placement));
    b.W(bankFlag).W(bank).W(patch);
    if (V >= 19) {
        // The name is NUL-terminated, then trans and the eight velocities follow as one byte each.
        b.S(name).B(trans);
        for (int v : dynVel)
            b.B(v);
    }
    return b;
}

Bytes TimeSig::Encode(int V) const {
    Bytes b;
    b.W(5).Add(Prefix(V, vis, color)).W(beats).W(exponent);
    if (V >= 3) b.W(style);
    return b;
}

Bytes Tempo::Encode(int V) const {
    Bytes b;
    b.W(6).Add(Prefix(V, vis, color));
    // From version 11 the text is stored. Older records have pos and tempo as words, base from
    // version 3 and flags from version 4, with no text.
    if (V >= 11) {
        b.Add(ExprPrefix(V, pos, wide, justify, placement)).W(tempo).B(base).S(text);
    } else {
        b.W(pos).W(tempo);
        if (V >= 3) b.W(base);
        if (V >= 4) b.W(flags);
    }
    return b;
}

Bytes Dynamic::Encode(int V) const {
    Bytes b;
    b.W(7).Add(Prefix(V, vis, color));
    if (V >= 11) {
        b.Add(ExprPrefix(V, pos, wide, justify, placement)).B(option).W(velocity).W(volume);
    } else if (V >= 4) {
        // Mask 0x6F frees bits 4 and 7: bit 4 takes wide, and bit 7 takes hiddenOld only below
        // version 10. Option 0x64 with wide 0 and pos 8 gives the word 0x0864.
        int low = (option & 0x6F) | ((wide & 1) << 4) | (V < 10 && hiddenOld ? 0x80 : 0);
        b.W(low | ((pos & 255) << 8)).W(velocity).W(volume);
    } else {
        // Versions below 4 keep only the style nibble of option, after a pos word.
        b.W(pos).W(option & 15);
    }
    return b;
}

Bytes Pedal::Encode(int V) const {
    Bytes b;
    b.W(11).Add(Prefix(V, vis, color));
    // Before version 11, pos is a word, and status (bit 0) and wide (bit 1) share a second word.
    if (V >= 11)
        b.Add(ExprPrefix(V, pos, wide, justify, placement)).B(status);
    else
        b.W(pos).W((status & 1) | ((wide & 1) << 1));
    return b;
}

Bytes Flow::Encode(int V) const {
    Bytes b;
    b.W(12).Add(Prefix(V, vis, color)).Add(ExprPrefix(V, pos, wide, justify, placement)).W(style);
    return b;
}

Bytes Control::Encode(int V) const {
    Bytes b;
    b.W(13).Add(Prefix(V, vis, color)).Add(ExprPrefix(V, pos, wide, justify, placement));
    b.W(controller).W(style).W(timeRes).W(sweepRes);
    // The four curve points follow as (inUse, time, value) word triples in index order.
    for (int i = 0; i < 4; ++i)
        b.W(inUse[i]).W(time[i]).W(value[i]);
    return b;
}

static int OldWord(int pos, int wide, int value) {
    // Value takes bits 0-6, wide bit 7 and pos the high byte: pos 8, wide 0 and value 2 give
    // 0x0802.
    return (value & 0x7F) | ((wide & 1) << 7) | ((pos & 255) << 8);
}

Bytes StyleMark::Encode(int V) const {
    Bytes b;
    b.W(code).Add(Prefix(V, vis, color));
    if (V >= 11) {
        b.Add(ExprPrefix(V, pos, wide, justify, placement)).B(style);
        // Only tempo variance (code 14) has a pause: a byte from version 11 and a word before
        // that.
        if (code == 14) b.B(pause);
    } else {
        b.W(OldWord(pos, wide, style));
        if (code == 14) b.W(pause);
    }
    return b;
}

Bytes Text::Encode(int V) const {
    Bytes b;
    b.W(code).Add(Prefix(V, vis, color));
    if (V >= 11)
        b.Add(ExprPrefix(V, pos, wide, justify, placement)).B(font);
    else
        b.W((font & 15) | ((wide & 1) << 4) | ((pos & 255) << 8));
    // The text follows in every version, after either form of position data.
    b.S(text);
    return b;
}

Bytes Spacer::Encode(int V) const {
    Bytes b;
    // The width is the only four-byte field among the items.
    b.W(20).Add(Prefix(V, vis, color)).L(width);
    return b;
}

Bytes MultiRest::Encode(int V) const {
    Bytes b;
    b.W(21).Add(Prefix(V, vis, color)).W(bars);
    if (V >= 29) b.W(options);
    return b;
}

Bytes Sizer::Encode(int V) const {
    Bytes b;
    b.W(22).Add(Prefix(V, vis, color)).B(style);
    int effective = style;
    // In version 30 the stored style is remapped before the trailing fields are chosen: 0 becomes
    // 3, 3 and up rise by one, and 1 and 2 stay. For example, style 3 becomes 4 and writes
    // gapWord. Other versions use the style as is.
    if (V == 30) effective = style == 0 ? 3 : (style > 2 ? style + 1 : style);
    if (effective == 1) b.B(upper).B(lower);
    if (effective == 4) b.W(gapWord);
    if (effective == 5) b.B(newPage);
    return b;
}

Bytes SongPart::EncodeSong(int V) const {
    Bytes b;
    b.Add(Prefix(V, vis, color, mark));
    // Dur takes bits 0-3, xacc bits 4-7 and xnote bits 8-11.
    b.W((dur & 15) | ((xacc & 15) << 4) | ((xnote & 15) << 8));
    int w2 = (beam & 3) | ((triplet & 3) << 2) | ((stem & 3) << 4) | ((lyric & 3) << 7) | ((head & 15) << 9);
    // Below version 4, bit 6 and up take the two-bit oldSlur. From version 4 only the single
    // slurDown bit goes there.
    w2 |= V < 4 ? (oldSlur & 3) << 6 : (slurDown & 1) << 6;
    // From version 29 a nonzero mark sets bit 15 and appends its byte after attrs, and mark 0
    // writes neither. Versions 24-28 carry the mark in the prefix instead.
    bool markByte = V >= 29 && mark != 0;
    if (markByte) w2 |= 0x8000;
    b.W(w2).W(attrs);
    if (markByte) b.B(mark);
    return b;
}

Bytes Note::Record(int V) const {
    Bytes b = song.EncodeSong(V);
    int w = pos & 255;
    // Below version 5 only two accidental bits fit, so the default acc 5 is stored as 1, and the
    // tie flag sits at bit 10 instead of 11.
    if (V < 5)
        w |= ((acc & 3) << 8) | ((tieDown & 1) << 10);
    else
        w |= ((acc & 7) << 8) | ((tieDown & 1) << 11);
    w |= ((muted & 1) << 12) | ((noLeger & 1) << 13) | ((stemFlag & 1) << 14) | ((artOnStem & 1) << 15);
    b.W(w);
    // Versions up to 15 append a zero word after the position word.
    if (V <= 15) b.W(0);
    if (stemFlag && V >= 19) b.B(stemByte);
    return b;
}

Bytes Note::Encode(int V) const {
    return RawItem(8, Record(V));
}

Bytes Rest::Record(int V) const {
    Bytes b = song.EncodeSong(V);
    if (V >= 9) b.W(vertOffset);
    return b;
}

Bytes Rest::Encode(int V) const {
    return RawItem(9, Record(V));
}

Bytes Chord::Encode(int V) const {
    // Up to version 15 a further zero word follows the note's own record. Then come the member
    // count and each member as a complete record with its type code. Setting count lets a test
    // store a count that disagrees with the members.
    Bytes b = note.Record(V);
    if (V <= 15) b.W(0);
    b.W(count ? *count : static_cast<int>(members.size()));
    for (const Bytes& m : members)
        b.Add(m);
    return RawItem(10, b);
}

Bytes RestChord::Encode(int V) const {
    Bytes b = rest.Record(V);
    // A flag of -1 derives 1 or 0 from whether a part is present, and any other value is stored as
    // given.
    b.W(flag >= 0 ? flag : (part ? 1 : 0));
    if (part) b.Add(*part);
    return RawItem(18, b);
}

Bytes Header::Encode(int V) const {
    Bytes b;
    // The strings are NUL-terminated and interleaved with words, and the version word comes last,
    // after the code page.
    b.S(signature).W(marker).S(product).W(major).W(minor).W(reserved).S(comment).S(reservedText);
    b.W(date).L(codePage).W(spare).W(V);
    return b;
}

static std::vector<FontRec> DefaultFonts() {
    // Twelve records: the first six take the listed sizes and styles, and the rest keep FontRec's
    // defaults.
    std::vector<FontRec> f(12);
    const int sizes[6] = {10, 8, 7, 24, 12, 8};
    const int styles[6] = {3, 1, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i) {
        f[i].size = sizes[i];
        f[i].style = styles[i];
    }
    return f;
}

Bytes Info::Encode(int V) const {
    Bytes b;
    b.S(title).S(author);
    if (V >= 17) b.S(lyricist);
    b.S(copyright1).S(copyright2).S(comments).S(letters).S(spare);
    if (V >= 4) b.W(barNumbers).W(startingBar);
    if (V >= 6) {
        b.S(margins).B(mirror).W(zoom);
        if (V >= 8) {
            for (uint8_t v : visible)
                b.B(v);
            b.B(allowLayering);
        }
        if (V >= 7) {
            if (V >= 24) b.S(face);
            b.W(staffSize);
            std::vector<FontRec> recs = fonts.empty() ? DefaultFonts() : fonts;
            // From version 15 there are 12 font records, and 10 below. Missing records are
            // default-filled and surplus ones dropped.
            recs.resize(V >= 15 ? 12 : 10);
            for (const FontRec& r : recs)
                b.S(r.face).B(r.style).W(r.size).B(r.charset);
        } else {
            b.W(baseFontSize);
        }
        b.B(titlePage).B(staffLabels).W(pageNumbers);
    }
    if (V >= 23) b.B(justify);
    if (V >= 31) b.B(sepMark);
    return b;
}

LyricLine MakeLyricLine(const std::vector<std::pair<int, std::string>>& syllables) {
    LyricLine line;
    // The line starts with a zero byte, then each syllable gives its separator byte, its text and
    // a NUL. For {1,"la"},{1,"la"}, used is 1+4+4 = 9, and the two closing zeros make size 11.
    line.bytes.push_back(0);
    for (const auto& [sep, text] : syllables) {
        line.bytes.push_back(static_cast<uint8_t>(sep));
        line.bytes.insert(line.bytes.end(), text.begin(), text.end());
        line.bytes.push_back(0);
    }
    line.used = static_cast<int>(line.bytes.size());
    line.bytes.push_back(0);
    line.bytes.push_back(0);
    line.size = static_cast<int>(line.bytes.size());
    return line;
}

Bytes Lyrics::Encode(int V) const {
    Bytes b;
    b.W(count ? *count : static_cast<int>(lines.size()));
    if (V >= 8) b.W(options).W(offset);
    for (const LyricLine& line : lines) {
        b.W(line.size);
        // An empty line stores only its zero size word.
        if (line.size == 0) continue;
        b.W(line.used);
        std::vector<uint8_t> bytes = line.bytes;
        // Exactly size bytes are written after a cast to 16 bits, so a negative size such as -1
        // pads to 65535 bytes. Longer byte buffers are cut.
        bytes.resize(static_cast<uint16_t>(line.size), 0);
        b.Add(bytes);
    }
    return b;
}

Bytes Staff::Encode(int V) const {
    Bytes b;
    b.S(name);
    if (V >= 19) b.S(label);
    if (V >= 29) b.S(labelAbbr);
    if (V >= 19) b.S(instName);
    b.S(group);
    if (V >= 9) b.B(endingBar);
    b.W(muted).W(channel).W(device).W(bankFlag).W(bank).W(patch);
    if (V >= 19)
        for (int v : dynVel)
            b.B(v);
    b.W(connection).W(top).W(bottom);
    if (V >= 16) b.B(lines);
    if (V >= 8) b.W(layer);
    b.W(trans).W(volume).W(pan);
    if (V >= 10) b.B(color);
    if (V >= 4) {
        // From version 4 a flag word precedes the optional lyrics block.
        b.W(lyricFlag >= 0 ? lyricFlag : (lyrics ? 1 : 0));
        if (lyrics) b.Add(lyrics->Encode(V));
    }
    b.W(0).W(0);
    // By default the count is items.size() + 2 in every version. Up to version 8 the generator
    // writes a default bar before the items and a style-5 bar after them.
    b.W(count ? *count : static_cast<int>(items.size()) + 2);
    if (V <= 8) b.Add(Bar{}.Encode(V));
    for (const Bytes& item : items)
        b.Add(item);
    if (V <= 8) b.Add(Bar{.style = 5}.Encode(V));
    return b;
}

Bytes File::Encode() const {
    const int V = version;
    Bytes b = header.Encode(V);
    b.Add(info.Encode(V));
    // Cursor state exists from version 26, and the default index -1 is stored as 0xFFFFFFFF.
    if (V >= 26)
        b.W(activeStaff)
            .L(static_cast<uint32_t>(caretIndex))
            .L(static_cast<uint32_t>(selectIndex))
            .W(caretPos);
    b.W(staffCount ? *staffCount : static_cast<int>(staves.size()));
    for (const Staff& s : staves)
        b.Add(s.Encode(V));
    return b;
}

static std::vector<uint8_t> Deflate(const std::vector<uint8_t>& plain, int windowBits) {
    z_stream z{};
    // Level 9. windowBits 15 gives a zlib wrapper, and 31 (15 plus 16) gives a gzip wrapper.
    if (deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The buffer is sized from deflateBound plus slack, so one Z_FINISH call finishes the stream.
    // Any other return code throws.
    std::vector<uint8_t> out(deflateBound(&z, plain.size()) + 16);
    z.next_in = const_cast<Bytef*>(plain.data());
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    // Trims the buffer to the bytes deflate actually produced.
    out.resize(z.total_out);
    return out;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& plain) {
    // A six-byte marker, the bracketed tag and a NUL, precedes the zlib stream.
    std::vector<uint8_t> out = {'[', 'Q', 'S', 'Z', ']', 0};
    std::vector<uint8_t> z = Deflate(plain, 15);
    out.insert(out.end(), z.begin(), z.end());
    return out;
}

std::vector<uint8_t> Gzip(const std::vector<uint8_t>& plain) {
    return Deflate(plain, 31);
}

std::vector<Bytes> AllItems(int V) {
    std::vector<Bytes> items;
    items.push_back(Clef{.type = 1}.Encode(V));
    items.push_back(Key{.flats = 0, .sharps = 0x48, .tonic = 3}.Encode(V));
    items.push_back(TimeSig{.beats = 3, .exponent = 2}.Encode(V));
    items.push_back(Tempo{.tempo = 96, .base = 2, .text = "Allegro", .flags = 0x10}.Encode(V));
    items.push_back(Patch{.patch = 5, .name = "Piano"}.Encode(V));
    items.push_back(Dynamic{.option = 0x64, .velocity = 80, .volume = 100}.Encode(V));
    items.push_back(Ending{.endings = 3}.Encode(V));
    items.push_back(Note{.song = {.dur = 2, .attrs = 0x0004}, .pos = 1, .acc = 0}.Encode(V));
    items.push_back(Rest{.song = {.dur = 3}, .vertOffset = 0}.Encode(V));
    Note m1{.song = {.dur = 2}, .pos = 2};
    Note m2{.song = {.dur = 2}, .pos = -2};
    items.push_back(
        Chord{.note = {.song = {.dur = 2}, .pos = 0}, .members = {m1.Encode(V), m2.Encode(V)}}.Encode(V));
    items.push_back(Bar{.style = 0}.Encode(V));
    items.push_back(Pedal{.status = 1}.Encode(V));
    items.push_back(Flow{.style = 1}.Encode(V));
    items.push_back(Control{
        .controller = 1, .style = 1, .inUse = {1, 1, 0, 0}, .time = {0, 4, 0, 0}, .value = {0, 127, 100, 100}}
                        .Encode(V));
    items.push_back(StyleMark{.code = 14, .style = 2, .pause = 2}.Encode(V));
    items.push_back(StyleMark{.code = 15, .style = 1}.Encode(V));
    items.push_back(StyleMark{.code = 16, .style = 3}.Encode(V));
    items.push_back(Text{.code = 17, .font = 2, .text = "dolce"}.Encode(V));
    items.push_back(
        RestChord{.rest = {.song = {.dur = 2}}, .part = Note{.song = {.dur = 2}, .pos = -4}.Encode(V)}.Encode(
            V));
    items.push_back(Text{.code = 19, .font = 0, .text = "Am7"}.Encode(V));
    items.push_back(Spacer{.width = 150}.Encode(V));
    items.push_back(Bar{.style = 1}.Encode(V));
    items.push_back(MultiRest{.bars = 4}.Encode(V));
    // In version 30, style 2 stays 2 after the remap and writes no trailing bytes. Elsewhere,
    // style 1 writes upper and lower.
    items.push_back(Sizer{.style = V == 30 ? 2 : 1, .upper = 10, .lower = 6}.Encode(V));
    return items;
}

File SampleFile(int V) {
    File f;
    f.version = V;
    f.info.title = "Sample";
    f.info.author = "Generator";
    f.info.lyricist = "Words";
    // staves[0] exists because File starts with one default staff.
    f.staves[0].items = AllItems(V);
    f.staves[0].lyrics = Lyrics{.lines = {MakeLyricLine({{1, "Hap"}, {'-', "py"}, {' ', "day"}})}};
    Staff second;
    second.name = "Bass";
    second.items = {Note{.song = {.dur = 0}, .pos = 4}.Encode(V)};
    f.staves.push_back(second);
    // The visibility table is written only from version 8.
    if (V >= 8) f.info.visible[0] = 3;
    return f;
}

File ExtremeNumbersFile(int V, int startingBar) {
    File f = SampleFile(V);
    f.info.staffSize = 0x7FFF;
    f.info.startingBar = startingBar;
    f.info.pageNumbers = 0x7FFF;
    f.staves[0].lyrics = Lyrics{.offset = 0x7FFF, .lines = {MakeLyricLine({{1, "la"}, {1, "la"}})}};
    Control control;
    control.controller = 4;
    control.style = 1;
    control.sweepRes = 1;
    control.inUse = {1, 1, 1, 1};
    // W keeps 16 bits, so -0x8000 is stored as 0x8000 and 0x7FFF as 0x7FFF, the signed word
    // limits.
    control.time = {0x7FFF, -0x8000, 0x7FFF, 1};
    control.value = {-0x8000, 0x7FFF, -0x8000, 0x7FFF};
    // Inserting at the front makes the controller curve the first item of the first staff.
    f.staves[0].items.insert(f.staves[0].items.begin(), control.Encode(V));
    return f;
}

}  // namespace qsm::gen

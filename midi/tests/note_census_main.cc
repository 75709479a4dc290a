// Counts, for each Standard MIDI File given, its notes against the notes of the score it converts into (as
// the viewer converts it) and against the notes that score plays:
//   midi_note_census FILE...
// Columns: the file's note-ons with a velocity; the note heads on the page that start a note (heads that
// continue a tie are not counted); the note-ons of the rendered song; then, of the file's notes, those a
// second strike of an already sounding key merges into (same grid tick), those the conversion never ends
// (still sounding when their track ends: neither their own note-off nor one of their chord's came), those
// missing from the page and from the song beyond these; last the notes (paired on and off) that the score
// does not play at their onset on the conversion's grid, merged ones included. Totals follow.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "core/file_stream.h"
#include "midi/score_player.h"
#include "midi/smf_convert.h"
#include "midi/smf_file.h"
#include "midi/tests/smf_roundtrip.h"
#include "score/base/midi_file_buf.h"
#include "score/music_score.h"
#include "score/music_staff.h"
#include "score/notated_item.h"
#include "score/song_note.h"

namespace {

struct Census {
    int file = 0, page = 0, played = 0, merged = 0, unreleased = 0, offGrid = 0;
    void Add(const Census& o) {
        file += o.file;
        page += o.page;
        played += o.played;
        merged += o.merged;
        unreleased += o.unreleased;
        offGrid += o.offGrid;
    }
};

// Note-ons with a velocity.
void CountFileNotes(TSMFData& data, Census& c) {
    for (int t = 0; t < data.GetTrackCount(); ++t) {
        TSMFTrackData* track = data.GetTrack(t);
        for (int i = 0; i < track->GetEventCount(); ++i)
            c.file += track->GetEvent(i)->IsShortMsg() && track->GetEvent(i)->IsSoundingNote();
    }
}

// Heads that start a note, on the staves with lines (the lyric staves and the conductor have none).
int CountPageNotes(const TMusicScore& score) {
    int heads = 0;
    for (int s = 0; s < score.GetStaffCount(); ++s) {
        const TMusicStaff& staff = *score.GetStaff(s);
        if (staff.GetLineCount() == 0) continue;
        for (int i = 0; i < staff.GetItemCount(); ++i) {
            const TNotatedItem* item = staff.GetItem(i);
            if (item->GetType() != ntNote && item->GetType() != ntChord) continue;
            for (int n = 0; n < item->GetNoteCount(); ++n)
                heads += item->GetNote(n)->IsTieContinued() ? 0 : 1;
        }
    }
    return heads;
}

using Onset = std::tuple<int, int, int>;  // channel, key, tick

// The note-ons of the song the score renders into.
std::multiset<Onset> PlayedOnsets(TMusicScore& score) {
    TScoreMidiPlayer player;
    player.SetScore(&score);
    TMidiFileBuf song(16);
    player.RenderToBuffer(song);
    std::multiset<Onset> onsets;
    for (int i = 0; i < song.GetEventCount(); ++i) {
        const TMidiEvent& ev = *song.GetEvent(i);
        if (ev.IsSoundingNote()) onsets.insert({ev.GetChannel(), ev.Data1, static_cast<int>(ev.Tick)});
    }
    return onsets;
}

// The notes a second strike merges into and those never ended (as the conversion's rules tell it: every
// note-on that a record takes has a fate but those), and the file's notes (paired on and off) whose onset on
// the grid no played note-on of their channel and key matches.
void CountMergedAndMoved(TSMFData& data, const TSMFImportList& list, const std::multiset<Onset>& played,
                         Census& c) {
    using namespace qsm::test;
    std::vector<RtFate> fates;
    std::multiset<Onset> left = played;
    int taken = 0;
    for (const TSMFImportInstructions& r : list) {
        ExpectedNotes(data, r, 0, false, &fates);
        if (TSMFTrackData* track = data.GetTrack(r.Track)) {
            for (int i = 0; i < track->GetEventCount(); ++i) {
                const TMidiEvent& ev = *track->GetEvent(i);
                taken += ev.IsShortMsg() && ev.IsSoundingNote() &&
                         (r.ChannelMask & (1u << ev.GetChannel())) && (ev.Data1 & 0x7F) >= r.LowNote &&
                         (ev.Data1 & 0x7F) <= r.HighNote;
            }
        }
        int channel = 0;
        while (channel < 15 && (r.ChannelMask & (1u << channel)) == 0)
            ++channel;
        for (const RtNote& n : GridNotes(data, r, channel)) {
            auto it = left.find({n.channel, n.key, n.start});
            if (it == left.end()) {
                ++c.offGrid;
            } else {
                left.erase(it);
            }
        }
    }
    for (const RtFate& f : fates)
        c.merged += f.cause == rtTwice ? 1 : 0;
    c.unreleased = taken - static_cast<int>(fates.size());
}

void Print(const char* name, const Census& c) {
    const int kept = c.file - c.merged - c.unreleased;
    std::printf("%-28s %7d %7d %7d %7d %7d %7d %7d %7d\n", name, c.file, c.page, c.played, c.merged,
                c.unreleased, kept - c.page, kept - c.played, c.offGrid);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: midi_note_census FILE...\n");
        return 2;
    }
    std::printf("%-28s %7s %7s %7s %7s %7s %7s %7s %7s\n", "file", "notes", "page", "played", "merged",
                "unrel.", "lost", "unplay.", "offgrid");
    Census total;
    for (int a = 1; a < argc; ++a) {
        TQSRBFStream in(5, argv[a], 30000);
        if (in.GetError()) {
            std::fprintf(stderr, "cannot open %s\n", argv[a]);
            continue;
        }
        TSMFData data;
        TSMFImport::Run(&data, &in, nullptr);
        Census c;
        CountFileNotes(data, c);
        TSMFImportList list;
        BuildImportInstructions(&data, list, true, 16);
        std::unique_ptr<TMusicScore> score(ConvertMidiToScore(&data, list, 1));
        c.page = CountPageNotes(*score);
        const std::multiset<Onset> played = PlayedOnsets(*score);
        c.played = static_cast<int>(played.size());
        CountMergedAndMoved(data, list, played, c);
        Print(std::filesystem::path(argv[a]).filename().c_str(), c);
        total.Add(c);
    }
    Print("total", total);
    return 0;
}

// Fuzzes the text score importer over bytes from memory, read as a file (mode -1) and as a headerless
// clip (mode 0); a score read as a file is performed as the viewer performs what it opens: the score MIDI
// player renders it into a song buffer of bounded size.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/ram_stream.h"
#include "midi/score_player.h"
#include "score/base/midi_file_buf.h"
#include "score/file/text_import.h"
#include "score/music_score.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    for (int mode : {-1, 0}) {
        TQSRFlatRamStream stream(const_cast<uint8_t*>(data), static_cast<DWORD>(size),
                                 static_cast<DWORD>(size));
        std::unique_ptr<TMusicScore> score(ImportTextScore(stream, nullptr, mode));
        if (!score || mode != -1) continue;
        TScoreMidiPlayer player;
        player.SetScore(score.get());
        TMidiFileBuf song(0);
        song.SetBlockCount(8);
        player.RenderToBuffer(song);
    }
    return 0;
}

// A pulseaudio server of a test's own with one null sink, and a recording of what that sink plays, for the
// tests of the sound a person hears: the synthesizer in the test's process, or a program the test starts.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qsm::mm_test {

// The sample rate of the recording; its frames are 16-bit stereo.
constexpr int kSoundRate = 44100;

// True when pulseaudio, pactl and parecord are installed.
bool SoundServerInstalled();

// The samples of a raw file of 16-bit little-endian stereo frames from frame `first` on (left and right in
// turn).
std::vector<int16_t> ReadSamples(const std::string& path, size_t first = 0);
// The first and one past the last frame of `samples` with a sample beyond `level` (0, 0 when none).
std::pair<size_t, size_t> LoudFrames(const std::vector<int16_t>& samples, int level);

class SoundServer {
public:
    // Starts the server in `dir`. While it lives, this process and the programs it starts use it as their
    // sound server (PULSE_SERVER and pulseaudio's folders in the environment).
    explicit SoundServer(const std::string& dir);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool Ok() const { return ok_; }
    // The playback streams the server has now (-1: it could not be asked).
    int Streams() const;

    // Records the sink's monitor with parecord (a latency of 20 ms). The sink plays, and so the recording
    // grows, from the first stream that plays into it on: then in step with the sink's clock, silence
    // included.
    bool Record();
    // The frames recorded so far.
    size_t Frames() const;
    // Waits, write by write of the recording, until it holds `frames` frames.
    bool WaitForFrames(size_t frames) const;
    // Waits until the server has `count` playback streams, asking it again at every write of the recording
    // (which must be growing).
    bool WaitForStreams(int count) const;
    std::vector<int16_t> Samples(size_t first = 0) const { return ReadSamples(dir_ + "/monitor.raw", first); }

private:
    std::string dir_;
    bool ok_ = false;
    pid_t recorder_ = -1;
    int watch_ = -1;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace qsm::mm_test

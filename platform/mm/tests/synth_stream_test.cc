// The built-in synthesizer's audio stream is open only while something sounds. Through ALSA's file device
// (every period the stream renders is written to a file, as fast as it is rendered) the test sees what the
// stream played; through a pulseaudio server of the test's own, that the server's stream goes away.
// The synthesizer is one of the process: each test counts the stream's openings from its own start.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mm/mmsystem.h"
#include "platform/mm/mmtest.h"
#include "platform/mm/tests/sound_server.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD kWait = 60000;  // only a fault waits this long
constexpr int kRate = 44100;
const char kSoundFont[] = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct TempDir {
    TempDir() {
        char tmpl[] = "/tmp/qsm-synth-stream-XXXXXX";
        if (mkdtemp(tmpl) != nullptr) path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    std::string path;
};

// The stream's openings since the test began.
class TOpenings {
public:
    uint64_t operator()() const { return qsm::mm::SynthStreamOpenings() - start_; }

private:
    uint64_t start_ = qsm::mm::SynthStreamOpenings();
};

HMIDIOUT OpenSynth() {
    HMIDIOUT h = nullptr;
    EXPECT_EQ(midiOutOpen(&h, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    return h;
}

TEST(SynthStream, OpenOnlyWhileSoundingAndEveryNoteWhole) {
    TempDir dir;
    const std::string file = dir.path + "/stream.raw";
    qsm::mm::SetSoundFontPath(kSoundFont);
    qsm::mm::SetSynthAudioDrivers({"alsa"}, "file:'" + file + "',raw");
    const TOpenings openings;
    HMIDIOUT h = OpenSynth();
    if (!qsm::mm::IsSoundFontLoaded()) GTEST_SKIP() << "no SoundFont installed";
    // The device's opening opens the stream, which closes again with nothing to play.
    ASSERT_TRUE(qsm::mm::WaitForSynthStream(false, kWait));
    EXPECT_EQ(openings(), 1u);

    // A note while the stream is closed opens it; the note sounds from its start, and the stream closes only
    // after the note and its reverberation have died away. Each opening writes the file anew.
    EXPECT_EQ(midiOutShortMsg(h, 0x0000C0), MMSYSERR_NOERROR);  // piano
    EXPECT_EQ(midiOutShortMsg(h, 0x7F3C90), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(h, 0x003C80), MMSYSERR_NOERROR);
    ASSERT_TRUE(qsm::mm::WaitForSynthStream(false, kWait));
    EXPECT_EQ(openings(), 2u);
    std::vector<int16_t> played = qsm::mm_test::ReadSamples(file);
    auto [first, last] = qsm::mm_test::LoudFrames(played, 1);
    EXPECT_LT(qsm::mm_test::LoudFrames(played, 1000).first, static_cast<size_t>(kRate / 100))
        << "the attack is late";
    EXPECT_LT(first, static_cast<size_t>(kRate / 1000));
    EXPECT_GT(last, static_cast<size_t>(kRate / 10)) << "the note and its release last more than 100 ms";
    // After the last sound nothing but silence was played before the stream closed.
    EXPECT_GE(played.size() / 2, last + kRate * 240 / 1000);

    // A held note keeps the stream open; closing the device ends it, and then the stream.
    EXPECT_EQ(midiOutShortMsg(h, 0x0013C0), MMSYSERR_NOERROR);  // organ: sounds while held
    EXPECT_EQ(midiOutShortMsg(h, 0x7F4890), MMSYSERR_NOERROR);
    ASSERT_TRUE(qsm::mm::WaitForSynthStream(true, kWait));
    EXPECT_FALSE(qsm::mm::WaitForSynthStream(false, 1000));
    EXPECT_EQ(midiOutClose(h), MMSYSERR_NOERROR);
    ASSERT_TRUE(qsm::mm::WaitForSynthStream(false, kWait));
}

TEST(SynthStream, LeavesTheSoundServerWhenSilent) {
    if (!qsm::mm_test::SoundServerInstalled()) GTEST_SKIP() << "pulseaudio is not installed";
    TempDir dir;
    qsm::mm_test::SoundServer server(dir.path);
    ASSERT_TRUE(server.Ok());
    qsm::mm::SetSoundFontPath(kSoundFont);
    qsm::mm::SetSynthAudioDrivers({"pulseaudio"});
    const TOpenings openings;
    HMIDIOUT h = OpenSynth();
    if (!qsm::mm::IsSoundFontLoaded()) GTEST_SKIP() << "no SoundFont installed";
    // The stream the device's opening makes leaves the server once silent (it may have come and gone before
    // the test looks: the opening is counted).
    ASSERT_TRUE(qsm::mm::WaitForSynthStream(false, kWait));
    EXPECT_EQ(openings(), 1u);
    EXPECT_EQ(server.Streams(), 0);
    // A held note opens it again and keeps it.
    EXPECT_EQ(midiOutShortMsg(h, 0x7F3C90), MMSYSERR_NOERROR);
    ASSERT_TRUE(qsm::mm::WaitForSynthStream(true, kWait));
    EXPECT_EQ(server.Streams(), 1);
    EXPECT_EQ(midiOutShortMsg(h, 0x003C80), MMSYSERR_NOERROR);
    ASSERT_TRUE(qsm::mm::WaitForSynthStream(false, kWait));
    EXPECT_EQ(server.Streams(), 0);
    EXPECT_EQ(openings(), 2u);
    EXPECT_EQ(midiOutClose(h), MMSYSERR_NOERROR);
}

// With no sound server to reach, the device still opens and takes every note, silently: the stream is
// tried once per opening of the device.
TEST(SynthStream, WithoutASoundServerTheDeviceStillWorks) {
    TempDir dir;
    setenv("PULSE_SERVER", ("unix:" + dir.path + "/none").c_str(), 1);
    qsm::mm::SetSoundFontPath(kSoundFont);
    qsm::mm::SetSynthAudioDrivers({"pulseaudio"});
    const TOpenings openings;
    HMIDIOUT h = OpenSynth();
    if (!qsm::mm::IsSoundFontLoaded()) GTEST_SKIP() << "no SoundFont installed";
    ASSERT_TRUE(qsm::mm::WaitForSynthStream(false, kWait));
    EXPECT_EQ(midiOutShortMsg(h, 0x7F3C90), MMSYSERR_NOERROR);
    EXPECT_TRUE(qsm::mm::WaitForSynthStream(false, kWait));
    EXPECT_EQ(midiOutClose(h), MMSYSERR_NOERROR);
    h = OpenSynth();
    EXPECT_TRUE(qsm::mm::WaitForSynthStream(false, kWait));
    EXPECT_EQ(midiOutClose(h), MMSYSERR_NOERROR);
    EXPECT_EQ(openings(), 0u);
    unsetenv("PULSE_SERVER");
}

}  // namespace

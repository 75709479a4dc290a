// The MIDI manager's port choice and echo kept in the settings store, and its helpers of port dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/sys_info.h"
#include "core/tests/test_files.h"
#include "midi/midi_manager.h"
#include "platform/mm/mmsystem.h"
#include "platform/mm/mmtest.h"
#include "platform/wm/winuser.h"

namespace {

// Each test gets a fixture object of its own, so dir_ is a fresh temporary directory per test.
// SetUp points the settings store at it before the names are set. The store's contents therefore
// never carry from one test into the next.
class ManagerSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 1 overwrites any XDG_CONFIG_HOME already in the environment, so the
        // store can't land in the user's real configuration.
        setenv("XDG_CONFIG_HOME", dir_.Path().c_str(), 1);
        SysInfo.SetNames("QuillStave Software", "QuillStave Composer 2 Viewer");
        qsm::mm::SetSynthAudio(false);
        // The tests rely on the device called "Test Recorder" (and "Test Recorder In"), which
        // exists only while this is enabled. TearDown disables it again.
        qsm::mm::EnableTestRecorder(true);
    }
    void TearDown() override {
        qsm::mm::EnableTestRecorder(false);
        SysInfo.SetNames(nullptr, nullptr);
    }

    static std::string Read(const char* section, const char* name) {
        char buffer[64];
        SysInfo.ReadString(section, name, "<none>", buffer, sizeof(buffer));
        return buffer;
    }

    qsm_test::TempDir dir_;
};

// Key "1" is never written, so the name at key "2" is never reached and only one port loads. Both
// 40-character names come back cut to 31 characters, "In " plus 40 as well as the 40 x's. With no
// echo keys stored, echo loads as off on device 0 and channel 0.
TEST_F(ManagerSettings, OutputNamesStopAtTheFirstGapAndFitTheirFields) {
    const std::string longName(40, 'x');
    SysInfo.WriteString("MIDI Out Ports", "0", longName.c_str());
    SysInfo.WriteString("MIDI Out Ports", "2", "Test Recorder");
    SysInfo.WriteString("MIDI In Ports", "0", ("In " + longName).c_str());
    TMidiManager manager;
    manager.LoadSettings();
    EXPECT_EQ(manager.GetOutPortCount(), 1);
    EXPECT_EQ(std::string(manager.GetPortName(0)), std::string(31, 'x'));
    // An index past the loaded count gives an empty name, not a failure.
    EXPECT_EQ(std::string(manager.GetPortName(1)), "");
    EXPECT_EQ(std::strlen(manager.GetInPortName()), 31u);
    EXPECT_FALSE(manager.IsEchoEnabled());
    EXPECT_EQ(manager.GetEchoDevice(), 0);
    EXPECT_EQ(manager.GetEchoChannel(), 0);
}

TEST_F(ManagerSettings, SavedChoiceLoadsBackAndReplacesTheOldList) {
    {
        TMidiManager manager;
        const char* names[] = {"Internal Synth", "Test Recorder", "Nothing Here"};
        manager.SetOutPortNames(names, 3);
        manager.SetInPortName("Test Recorder In");
        // Device 1 and channel 5 are stored as DeviceNum 1 and ChnlOvrd 5, and setting them turns
        // Enabled on, as the reads below check.
        manager.SetEcho(1, 5);
        manager.SaveSettings();
    }
    EXPECT_EQ(Read("MIDI Out Ports", "2"), "Nothing Here");
    EXPECT_EQ(SysInfo.ReadInt("MIDI Echo", "Enabled", -1), 1);
    EXPECT_EQ(SysInfo.ReadInt("MIDI Echo", "DeviceNum", -1), 1);
    EXPECT_EQ(SysInfo.ReadInt("MIDI Echo", "ChnlOvrd", -1), 5);
    {
        TMidiManager manager;
        manager.LoadSettings();
        ASSERT_EQ(manager.GetOutPortCount(), 3);
        EXPECT_EQ(std::string(manager.GetPortName(1)), "Test Recorder");
        EXPECT_EQ(std::string(manager.GetInPortName()), "Test Recorder In");
        EXPECT_TRUE(manager.IsEchoEnabled());
        EXPECT_EQ(manager.GetEchoDevice(), 1);
        EXPECT_EQ(manager.GetEchoChannel(), 5);

        // A shorter list leaves none of the old names behind.
        const char* one[] = {"Test Recorder"};
        manager.SetOutPortNames(one, 1);
        manager.ClearEcho();
        manager.SaveSettings();
    }
    EXPECT_EQ(Read("MIDI Out Ports", "0"), "Test Recorder");
    EXPECT_EQ(Read("MIDI Out Ports", "1"), "<none>");
    EXPECT_EQ(SysInfo.ReadInt("MIDI Echo", "Enabled", -1), 0);
    {
        TMidiManager manager;
        const char* none[] = {nullptr};
        manager.SetOutPortNames(none, 0);
        manager.SaveSettings();
    }
    // An empty list still writes key "0", as an empty string. Loading that string yields zero
    // ports, just as the gap at key "1" stops the first test.
    EXPECT_EQ(Read("MIDI Out Ports", "0"), "");
    TMidiManager manager;
    manager.LoadSettings();
    EXPECT_EQ(manager.GetOutPortCount(), 0);
}

// Loading while the ports are open reopens them on the stored names: port 0 gets a different
// handle than before. "No Such Device" names no device, so port 1 stays closed while the manager
// still reports its ports open. Once closed, loading leaves them closed.
TEST_F(ManagerSettings, LoadingKeepsThePortsOpenOnTheNewChoice) {
    SysInfo.WriteString("MIDI Out Ports", "0", "Test Recorder");
    SysInfo.WriteString("MIDI Out Ports", "1", "No Such Device");
    SysInfo.WriteInt("MIDI Echo", "Enabled", 1);
    SysInfo.WriteInt("MIDI Echo", "DeviceNum", 0);
    TMidiManager manager;
    const char* names[] = {"Test Recorder"};
    manager.SetOutPortNames(names, 1);
    manager.OpenPorts(true);
    HMIDIOUT before = manager.GetOutPortHandle(0);
    ASSERT_NE(before, nullptr);
    manager.LoadSettings();
    EXPECT_TRUE(manager.ArePortsOpen());
    EXPECT_NE(manager.GetOutPortHandle(0), nullptr);
    EXPECT_NE(manager.GetOutPortHandle(0), before);
    EXPECT_EQ(manager.GetOutPortHandle(1), nullptr);  // named device absent: the port stays closed
    EXPECT_EQ(manager.TestPorts(), 2u);
    manager.OpenPorts(false);
    manager.LoadSettings();
    EXPECT_FALSE(manager.ArePortsOpen());
}

}  // namespace

namespace {

// A list box and an edit control stand in for a port dialog's controls. Fill empties the list
// before adding, so it holds exactly the given names in order. Strings reads the entries back
// through 64-byte buffers, enough for the 31-character names used here.
class ManagerLists : public ::testing::Test {
protected:
    void SetUp() override {
        qsm::mm::SetSynthAudio(false);
        qsm::mm::EnableTestRecorder(true);
        list_ = CreateWindowExA(0, "LISTBOX", "", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        edit_ = CreateWindowExA(0, "EDIT", "", 0, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(list_, nullptr);
        ASSERT_NE(edit_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(list_);
        DestroyWindow(edit_);
        qsm::mm::EnableTestRecorder(false);
    }

    std::vector<std::string> Strings() const {
        std::vector<std::string> out;
        const int count = static_cast<int>(SendMessageA(list_, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[64] = {};
            SendMessageA(list_, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    }
    void Fill(std::initializer_list<const char*> names) {
        SendMessageA(list_, LB_RESETCONTENT, 0, 0);
        for (const char* n : names)
            SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n));
    }

    HWND list_ = nullptr;
    HWND edit_ = nullptr;
};

// Names taken from a list are cut to 31 characters like stored ones. FillPortList always writes 16
// rows, with "<Unavailable>" after the chosen ports. The free-device list leaves out a device once
// it is chosen.
TEST_F(ManagerLists, PortNamesComeFromAndGoToListsAndAreTested) {
    TMidiManager manager;
    const std::string longName(40, 'y');
    Fill({"Test Recorder", longName.c_str(), "Nothing Here"});
    manager.SetOutPortNamesFromList(list_);
    ASSERT_EQ(manager.GetOutPortCount(), 3);
    EXPECT_EQ(std::string(manager.GetPortName(1)), std::string(31, 'y'));

    manager.FillPortList(list_);
    std::vector<std::string> ports = Strings();
    ASSERT_EQ(ports.size(), 16u);
    EXPECT_EQ(ports[0], "Test Recorder");
    EXPECT_EQ(ports[2], "Nothing Here");
    EXPECT_EQ(ports[3], "<Unavailable>");
    EXPECT_EQ(ports[15], "<Unavailable>");

    // The devices not chosen yet.
    manager.FillFreeOutDeviceList(list_);
    const std::vector<std::string> free = Strings();
    EXPECT_NE(std::find(free.begin(), free.end(), "Internal Synth"), free.end());
    EXPECT_EQ(std::find(free.begin(), free.end(), "Test Recorder"), free.end());

    // Testing a list keeps the open state.
    const char* names[] = {"Test Recorder"};
    manager.SetOutPortNames(names, 1);
    manager.OpenPorts(true);
    Fill({"Nothing Here", "Test Recorder", "Nothing Either"});
    // The result is the same whether the ports are open or closed, and each call leaves the open
    // state as it found it.
    EXPECT_EQ(manager.TestListDevices(list_), 5u);
    EXPECT_TRUE(manager.ArePortsOpen());
    EXPECT_NE(manager.GetOutPortHandle(0), nullptr);
    manager.OpenPorts(false);
    EXPECT_EQ(manager.TestListDevices(list_), 5u);
    EXPECT_FALSE(manager.ArePortsOpen());
}

// FillInDeviceList selects the row of the current input name. An empty edit passes the test, and
// so does the name of a present device; an unknown name fails. Setting the name from an empty edit
// clears it without marking the input missing.
TEST_F(ManagerLists, InputPortFromListsAndEdits) {
    TMidiManager manager;
    manager.SetInPortName("Test Recorder In");
    manager.FillInDeviceList(list_);
    const std::vector<std::string> devices = Strings();
    ASSERT_FALSE(devices.empty());
    const int selected = static_cast<int>(SendMessageA(list_, LB_GETCURSEL, 0, 0));
    ASSERT_GE(selected, 0);
    EXPECT_EQ(devices[static_cast<size_t>(selected)], "Test Recorder In");

    SetWindowTextA(edit_, "");
    EXPECT_TRUE(manager.TestInPortEdit(edit_));
    SetWindowTextA(edit_, "No Such Input");
    EXPECT_FALSE(manager.TestInPortEdit(edit_));
    SetWindowTextA(edit_, "Test Recorder In");
    EXPECT_TRUE(manager.TestInPortEdit(edit_));
    SetWindowTextA(edit_, "");
    manager.SetInPortNameFromEdit(edit_);
    EXPECT_EQ(std::string(manager.GetInPortName()), "");
    EXPECT_FALSE(manager.IsInPortMissing());
}

}  // namespace

namespace {

// The MIDI mapper names the built-in synthesizer, device 0, as the system's preferred output.
TEST(PreferredMidiOut, TheMapperNamesTheBuiltInSynthesizer) {
    // Both values start at 99, so the checks below show that the call wrote each of them.
    UINT id = 99;
    DWORD flags = 99;
    ASSERT_TRUE(GetPreferredMidiOutDevice(id, flags));
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(flags, 0u);
    MIDIOUTCAPSA caps{};
    ASSERT_EQ(midiOutGetDevCapsA(id, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_NE(caps.szPname[0], '\0');
}

}  // namespace

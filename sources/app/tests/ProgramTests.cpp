// The program itself, as scripts/run starts it: it plays the file named on
// its command line on a device that starts (here, without a card, the
// WAV-file device), says so in one line, and on SIGTERM or Ctrl-C quits
// cleanly and at once with its settings saved. Without a terminal the
// start-up question takes its default answer; at a terminal a box without a
// choice does not wait for Enter.

#include "app/tests/ProgramRun.h"
#include "app/tests/RecordedWav.h"
#include "platform/SettingsStore.h"
#include "testing/ChildProcess.h"
#include "testing/HangingUpSocket.h"
#include "testing/PrivateLoopback.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using app_test::Occurrences;
using app_test::PianoPath;
using app_test::ProgramRun;
using app_test::WavOf;

constexpr const char* kNoTimeouts = "waits for the audio thread ran out";

bool HasFileBelow(const std::filesystem::path& folder)
{
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); ++it)
        if (it->is_regular_file())
            return true;
    return false;
}

// The "data" chunk's size in the header of a WAV of floats (58-byte header).
uint32_t FloatWavDataBytes(const std::filesystem::path& wav)
{
    std::ifstream in(wav, std::ios::binary);
    std::vector<unsigned char> bytes(58);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), 58))
        return 0;
    return bytes[54] | bytes[55] << 8 | bytes[56] << 16 | uint32_t(bytes[57]) << 24;
}

TEST(Program, PlaysTheNamedFileAndQuitsCleanlyOnEitherSignal)
{
    const std::string piano = PianoPath();
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        testing_support::TempFolder home;
        ProgramRun run(home.path(), {piano});
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
        EXPECT_NE(run.out().find("loaded " + piano), std::string::npos) << run.out();
        EXPECT_NE(run.out().find(" Hz, "), std::string::npos) << run.out();
        EXPECT_EQ(run.Signal(signal), 0) << run.out() << run.err();
        EXPECT_NE(run.out().find("quitting"), std::string::npos) << run.out();
        EXPECT_TRUE(HasFileBelow(home.path() / "config")) << "no settings saved";
        // No card here: the render went to the WAV file, and the line said where.
        EXPECT_NE(run.out().find("writing " + WavOf(home.path()).string()), std::string::npos) << run.out();
        EXPECT_GT(std::filesystem::file_size(WavOf(home.path())), 44u);
    }
}

// A crash (here a SIGSEGV from outside while it plays) leaves the crash log
// in the user's documents, tells where on standard error (no display) and
// ends the program with the signal, as the shell sees it.
TEST(Program, ACrashLeavesItsLogInTheDocumentsAndEndsWithTheSignal)
{
    testing_support::TempFolder home;
    ProgramRun run(home.path(), {PianoPath()});
    ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
    EXPECT_EQ(run.Signal(SIGSEGV), -1) << run.err();
    EXPECT_EQ(run.WaitForEndingSignal(), SIGSEGV) << run.err();

    const std::filesystem::path folder = home.path() / "Documents" / "Orvelle" / "Tessaro" / "Crashlogs";
    std::vector<std::filesystem::path> logs;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(logs[0].filename().string().ends_with(" - Tessaro-mini.ovcrash")) << logs[0];
    std::ifstream in(logs[0]);
    const std::string log(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(log.find("Signal: 11 (SIGSEGV)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Stack trace:\n"), std::string::npos) << log;
    EXPECT_NE(run.err().find("Tessaro has encountered a major problem and has been terminated."), std::string::npos)
        << run.err();
    EXPECT_NE(run.err().find(logs[0].string()), std::string::npos) << run.err();
}

// With an instrument loaded the quit stops the device, and the rack hears
// it: nothing waits for a block that does not come (the program says at
// exit when a wait ran out). The device chosen stays for the next start.
TEST(Program, QuitsWithAnInstrumentLoadedWithoutAWaitRunningOut)
{
    for (const char* device : {"Null Audio Device", "WAV File Audio Device"}) {
        SCOPED_TRACE(device);
        testing_support::TempFolder home;
        for (const bool chosen : {true, false}) {
            std::vector<std::string> arguments = {PianoPath()};
            if (chosen)
                arguments = {"--device", device, PianoPath()};
            ProgramRun run(home.path(), arguments, ProgramRun::Input::kNone, chosen ? "chosen" : "saved");
            ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
            EXPECT_NE(run.out().find(std::string("playing on ") + device + " ("), std::string::npos)
                << run.out();
            EXPECT_EQ(run.Signal(SIGTERM), 0) << run.err();
            EXPECT_EQ(run.err().find(kNoTimeouts), std::string::npos) << run.err();
        }
    }
}

TEST(Program, KeepsRunningWhenTheFileDoesNotLoad)
{
    testing_support::TempFolder home;
    home.write("broken.qzi", "not an instrument");
    std::filesystem::create_directories(home.path() / "Piano Folder");
    for (const std::string& file : {home.file("broken.qzi"), home.file("Piano Folder")}) {
        SCOPED_TRACE(file);
        ProgramRun run(home.path(), {file});
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
        const bool folder = file.ends_with("Folder");
        EXPECT_NE(run.err().find(folder ? file + " is a folder" : "cannot load " + file), std::string::npos)
            << run.err();
        EXPECT_EQ(run.out().find("loaded"), std::string::npos) << run.out();
        EXPECT_EQ(run.Signal(SIGTERM), 0) << run.out() << run.err();
    }
}

// An instrument whose sample was moved away still loads and plays the rest;
// the program names the sample it did not find.
TEST(Program, NamesTheSampleItDidNotFind)
{
    testing_support::TempFolder home;
    const std::filesystem::path piano = home.path() / "piano";
    std::filesystem::copy(std::filesystem::path(PianoPath()).parent_path(), piano,
                          std::filesystem::copy_options::recursive);
    std::filesystem::path gone;
    for (const auto& entry : std::filesystem::directory_iterator(piano / "samples"))
        if (gone.empty() && entry.path().extension() == ".wav")
            gone = entry.path();
    ASSERT_FALSE(gone.empty());
    std::filesystem::rename(gone, home.path() / "away.wav");

    const std::string file = (piano / std::filesystem::path(PianoPath()).filename()).string();
    ProgramRun run(home.path(), {file});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
    EXPECT_NE(run.out().find("loaded " + file), std::string::npos) << run.out();
    EXPECT_EQ(Occurrences(run.err(), "sample not found: "), 1u) << run.err();
    EXPECT_NE(run.err().find("sample not found: " + gone.string()), std::string::npos) << run.err();
    EXPECT_EQ(run.Signal(SIGTERM), 0) << run.out() << run.err();
}

// A musician at a terminal: the box that a damaged settings file was set
// aside is printed and the program goes on without waiting for Enter.
TEST(Program, AtATerminalABoxWithoutAChoiceDoesNotWait)
{
    testing_support::TempFolder home;
    app_test::WriteDamagedSettings(home.path());
    ProgramRun run(home.path(), {PianoPath()}, ProgramRun::Input::kTerminal);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
    EXPECT_NE(run.err().find("is damaged. It was kept as"), std::string::npos) << run.err();
    EXPECT_EQ(run.err().find("<OK>"), std::string::npos) << run.err();
    EXPECT_EQ(run.Signal(SIGINT), 0) << run.err();
}

// The locked-memory limit below the program's size (as a user's default
// limit is): the first start says so with what raises the limit, the next
// start in the same home says nothing of it.
TEST(Program, ALockedMemoryLimitBelowTheProgramIsToldOnceWithItsRemedy)
{
    // The children inherit a soft limit of 8 MiB at most; the test's own is put back.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_MEMLOCK, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, rlim_t(8) << 20);
    ASSERT_EQ(setrlimit(RLIMIT_MEMLOCK, &lowered), 0);
    struct Restore {
        rlimit limit;
        ~Restore() { setrlimit(RLIMIT_MEMLOCK, &limit); }
    } restore{saved};

    constexpr const char* kSwappable = "the program's pages stay swappable";
    testing_support::TempFolder home;
    {
        ProgramRun first(home.path(), {PianoPath()}, ProgramRun::Input::kTerminal, "first");
        ASSERT_TRUE(first.started());
        ASSERT_TRUE(first.WaitForError(kSwappable)) << first.out() << first.err();
        EXPECT_NE(first.err().find("memlock unlimited\" in /etc/security/limits.conf"), std::string::npos) << first.err();
        EXPECT_NE(first.err().find("ulimit -l unlimited"), std::string::npos) << first.err();
        EXPECT_EQ(first.Signal(SIGINT), 0) << first.err();
    }
    ProgramRun second(home.path(), {PianoPath()}, ProgramRun::Input::kTerminal, "second");
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.WaitForOutput("Ctrl-C quits")) << second.out() << second.err();
    // Its start-up steps end before the quit is taken: all it would say is said by its exit.
    EXPECT_EQ(second.Signal(SIGINT), 0) << second.err();
    EXPECT_EQ(second.err().find(kSwappable), std::string::npos) << second.err();
}

// Killed while it plays, the program leaves a WAV file that plays: its
// header counts what was written up to its last update, about a second ago.
TEST(Program, AKilledRecordingStillPlays)
{
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    testing_support::TempFolder home;
    ProgramRun run(home.path(), {PianoPath()});
    ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
    run.Eventually([&] { return FloatWavDataBytes(WavOf(home.path())) != 0; });
    run.Kill();
    const uint32_t counted = FloatWavDataBytes(WavOf(home.path()));
    ASSERT_GT(counted, 0u) << "the header was never brought up to date";
    EXPECT_GE(std::filesystem::file_size(WavOf(home.path())), 58u + counted);
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(WavOf(home.path()));
    ASSERT_TRUE(recording.has_value());
    EXPECT_EQ(recording->rate, 48000u);
    EXPECT_EQ(recording->frames.size(), counted / 8); // two channels of floats
}

// A second program finds the recording in use: it records into another
// file and says so; neither recording is spliced with the other.
TEST(Program, ASecondProgramRecordsIntoAFileOfItsOwn)
{
    testing_support::TempFolder home;
    ProgramRun first(home.path(), {PianoPath()}, ProgramRun::Input::kNone, "first");
    ASSERT_TRUE(first.WaitForOutput("Ctrl-C quits")) << first.err();
    ProgramRun second(home.path(), {}, ProgramRun::Input::kNone, "second");
    ASSERT_TRUE(second.WaitForOutput("Ctrl-C quits")) << second.err();
    EXPECT_NE(second.out().find("writing " + WavOf(home.path(), "output-2.wav").string() + " (" + WavOf(home.path()).string() +
                                " is in use by another recording)"),
              std::string::npos)
        << second.out();
    EXPECT_EQ(second.Signal(SIGTERM), 0);
    EXPECT_EQ(first.Signal(SIGTERM), 0);
    if (!app_test::HaveSox())
        return;
    for (const char* name : {"output.wav", "output-2.wav"}) {
        const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(WavOf(home.path(), name));
        ASSERT_TRUE(recording.has_value()) << name;
        EXPECT_EQ(recording->frames.size(), FloatWavDataBytes(WavOf(home.path(), name)) / 8) << name;
    }
}

// A sender saved by an earlier run but not there now waits for its return:
// no start tries to open it or reports it, and it stays saved.
TEST(Program, AnAbsentSavedMidiSenderIsNotTriedOrReported)
{
    testing_support::TempFolder home;
    ASSERT_TRUE(app_test::StoreProgramSettings(home.path(), [](platform::SettingsStore& store, const std::string& key) {
        store.set(key, "AB2 MidiDevice0 Name", platform::SettingsValue::text("Gone Keyboard"));
        store.set(key, "AB2 MidiDevice0 UID", platform::SettingsValue::text("gone-keyboard-0"));
        store.set(key, "AB2 MidiDevice0 PortID", platform::SettingsValue::uint32(0));
        store.set(key, "AB2 MidiDevice0 Type", platform::SettingsValue::uint32(0));
    }));
    for (const char* name : {"first", "second"}) {
        SCOPED_TRACE(name);
        ProgramRun run(home.path(), {}, ProgramRun::Input::kNone, name);
        ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.err();
        EXPECT_EQ(run.Signal(SIGTERM), 0);
        EXPECT_EQ(run.err().find("Gone Keyboard"), std::string::npos) << run.err();
    }
    ProgramRun list(home.path(), {"--list-devices"}, ProgramRun::Input::kNone, "list");
    EXPECT_EQ(list.Wait(), 0);
    EXPECT_NE(list.out().find("input \"Gone Keyboard\" (saved, not present)"), std::string::npos) << list.out();
}

// Without a desktop sound server each listing of the devices tries it once:
// one listing for each of its two drivers (shared and exclusive), whatever
// the listing asks, and the list is the same as ever.
TEST(Program, ListingTheDevicesWithoutASoundServerTriesItOncePerListing)
{
    testing_support::TempFolder home;
    const std::string path = (home.path() / "sound-server").string();
    testing_support::HangingUpSocket server(path);
    ASSERT_TRUE(server.listening());
    ProgramRun list(home.path(), {"--list-devices"}, ProgramRun::Input::kNone, "list", {}, {},
                    {"PULSE_SERVER=unix:" + path});
    EXPECT_EQ(list.Wait(), 0) << list.err();
    EXPECT_EQ(server.connections(), 2);
    for (const char* device : {"Null Audio Device", "WAV File Audio Device"})
        EXPECT_NE(list.out().find(device), std::string::npos) << list.out();
}

// Every setting is written back when the program quits, in its stored form:
// those it never read are written with their defaults, absurd stored numbers
// come back within their encodings, and a tune beyond +-200 cents keeps 200.
TEST(Program, WritesEverySettingBackWhenItQuits)
{
    testing_support::TempFolder home;
    ASSERT_TRUE(app_test::StoreProgramSettings(home.path(), [](platform::SettingsStore& store, const std::string& key) {
        store.set(key, "Locale", platform::SettingsValue::text("en"));
        store.set(key, "masterTune", platform::SettingsValue::uint32(14000)); // an octave up
        store.set(key, "masterVolume", platform::SettingsValue::uint32(3000));
        store.set(key, "browserAuto_widthParameter", platform::SettingsValue::uint32(33));
        store.set(key, "pitchBendRange", platform::SettingsValue::uint32(0x7FFFFFFFu));
        store.set(key, "defaultVolume", platform::SettingsValue::uint32(0x80000000u));
        store.set(key, "refToneVolume", platform::SettingsValue::uint32(0x80000000u));
    }));
    ProgramRun run(home.path(), {});
    ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
    ASSERT_EQ(run.Signal(SIGTERM), 0) << run.err();

    const auto number = [&home](const char* name) { return app_test::StoredProgramNumber(home.path(), name); };
    EXPECT_EQ(number("masterTune"), std::optional<uint64_t>(4000));
    EXPECT_EQ(number("masterVolume"), std::optional<uint64_t>(3000));
    EXPECT_EQ(number("browserAuto_widthParameter"), std::optional<uint64_t>(33));
    EXPECT_EQ(number("pitchBendRange"), std::optional<uint64_t>(0x7FFFFFFFu));
    EXPECT_EQ(number("defaultVolume"), std::optional<uint64_t>(0x80000000u));
    EXPECT_EQ(number("refToneVolume"), std::optional<uint64_t>(0));
    EXPECT_EQ(number("numSearchDBCustomFolders"), std::optional<uint64_t>(0));
    for (const char* name : {"masterTempo", "metronomeVolume", "windowPos_Y", "automapToken5", "searchScopeInitializedX",
                             "enableResourceAutoUpdate", "saveDlgMode", "numCPUs", "sampleMemoryBarrier"})
        EXPECT_TRUE(number(name).has_value()) << name;
    platform::SettingsStore store((home.path() / "config" / "Orvelle" / "registry" / "user.settings").string());
    ASSERT_EQ(store.load(), platform::SettingsStore::LoadState::kLoaded);
    for (const char* name : {"recentFileNameNr19", "lastBrowserPathFav_31", "lastBrowserPathFiles_009", "lastLoadPath",
                             "ts2pMiniViewLastLoadedPatch"}) {
        const platform::SettingsValue* value = store.find("Software\\Orvelle\\Tessaro Application", name);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_EQ(value->bytes, "@") << name;
    }
    const platform::SettingsValue* author = store.find("Software\\Orvelle\\Tessaro Application", "defInstAuthor");
    ASSERT_NE(author, nullptr);
    EXPECT_EQ(author->bytes, "Tessaro");
}

// Settings that cannot be saved when the program quits are not lost without a
// word: the terminal is told where they should have gone. (A plain file where the
// settings folder belongs: a permission would not stop the super-user.)
TEST(Program, SaysWhenItCannotSaveTheSettingsAtItsEnd)
{
    testing_support::TempFolder home;
    home.write("config", "a file where the settings folder belongs");
    ProgramRun run(home.path(), {});
    ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
    ASSERT_EQ(run.Signal(SIGTERM), 0) << run.err();
    const std::string store = (home.path() / "config" / "Orvelle" / "registry" / "user.settings").string();
    EXPECT_EQ(Occurrences(run.err(), "The settings could not be saved to \"" + store + "\"."), 1) << run.err();
}

// Without any MIDI system (no sequencer, no Jack server) the program says so
// once and plays on.
TEST(Program, SaysOnceThatThereIsNoMidiSystem)
{
    if (std::filesystem::exists("/dev/snd/seq"))
        GTEST_SKIP() << "this machine has the ALSA sequencer";
    testing_support::TempFolder home;
    ProgramRun run(home.path(), {});
    ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.err();
    EXPECT_EQ(run.Signal(SIGTERM), 0);
    EXPECT_EQ(Occurrences(run.err(), "no MIDI system was found"), 1u) << run.err();
}

// With the hidden test-automation switch on, a test tool on the same machine
// asks the running program "Is Active" through Python's XML-RPC client on
// port 8270; without it nothing listens there. Each run has a loopback of
// its own, so that no other run holds the port.
TEST(Program, TheAutomationSwitchStartsTheRemoteServer)
{
    const std::string script = "import socket, sys, xmlrpc.client\n"
                               "socket.setdefaulttimeout(60)\n"
                               "try:\n"
                               "    print(xmlrpc.client.ServerProxy('http://127.0.0.1:8270').run_keyword('Is Active', []))\n"
                               "except ConnectionRefusedError:\n"
                               "    print('refused')\n";
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        testing_support::TempFolder home;
        ASSERT_TRUE(app_test::StoreProgramSettings(home.path(), [on](platform::SettingsStore& store,
                                                                     const std::string& key) {
            store.set(key, "a03e7b5c91d24f68e0b3c7a59d14e82f6c0a3b7d", platform::SettingsValue::uint32(on ? 1 : 0));
        }));
        const std::string why = testing_support::runOnPrivateLoopback([&] {
            ProgramRun run(home.path(), {}, ProgramRun::Input::kNone, on ? "on" : "off");
            ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.err();
            const std::string answer = (home.path() / "answer.txt").string();
            EXPECT_EQ(testing_support::runToEnd({"python3", "-c", script}, testing_support::environmentWith("A", "1"),
                                                answer),
                      0);
            std::ifstream in(answer);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(text, on ? "{'return': True, 'status': 'PASS'}\n" : "refused\n") << run.err();
            EXPECT_EQ(run.Signal(SIGTERM), 0) << run.err();
        });
        if (!why.empty())
            GTEST_SKIP() << why;
    }
}

} // namespace

// The program's options as a musician types them: the version, the help,
// the device list (without playing), and the device chosen by name, key or
// driver, kept for the next start; a name that means no device is refused
// with the list, and nothing is played or saved then.

#include "app/CommandLine.h"
#include "app/tests/ProgramRun.h"
#include "testing/BesideProgram.h"
#include "testing/JackTestClient.h"
#include "testing/JackTestServer.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using app_test::ProgramRun;
using app_test::WavOf;

// Three runs of the built program, judged by exit code and output: 0 for a line that asks for text
// only, 2 for a line it refuses.
TEST(ProgramCommandLine, VersionAndHelp)
{
    // All three runs share this home, so the check for the config folder below covers the version
    // run and the help run together.
    testing_support::TempFolder home;
    ProgramRun version(home.path(), {"--version"}, ProgramRun::Input::kNone, "version");
    EXPECT_EQ(version.Wait(), 0);
    // The one version: what the program writes into its files, and the build's.
    EXPECT_EQ(version.out(), std::string("Tessaro ") + TESSARO_PROJECT_VERSION + "\n");
    // The parser's own text has no line end; the program adds it when it prints, which is why the
    // check above ends in a newline and this one does not.
    EXPECT_EQ(CommandLine::VersionText(), std::string("Tessaro ") + TESSARO_PROJECT_VERSION);

    ProgramRun help(home.path(), {"--help"}, ProgramRun::Input::kNone, "help");
    EXPECT_EQ(help.Wait(), 0);
    for (const char* option : {"--device NAME", "--follow midi", "--follow link", "--midi-out NAME", "--clock-out",
                               "--no-clock-out", "--list-devices", "--version", "--help", "Jack", "Ctrl-C"})
        EXPECT_NE(help.out().find(option), std::string::npos) << option << "\n" << help.out();
    // Nothing started: no settings, no recording.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "config"));

    // A refused line writes to the error stream, not to the output: first what is wrong, then the
    // usage.
    ProgramRun wrong(home.path(), {"--volume", "11"}, ProgramRun::Input::kNone, "wrong");
    EXPECT_EQ(wrong.Wait(), 2);
    EXPECT_NE(wrong.err().find("unknown option --volume"), std::string::npos) << wrong.err();
    EXPECT_NE(wrong.err().find("usage:"), std::string::npos) << wrong.err();
}

// Calls the parser directly, without starting the program, so each row costs nothing and needs no
// home.
TEST(ProgramCommandLine, ParsesOptionsAndOneFile)
{
    // Rows are filled by position. The last three fields default to what the parser must give for
    // options that are not on the line, so a row that tests midiOut has to write out follow first.
    struct Case {
        std::vector<const char*> words;
        CommandLine::Action action;
        // For a kWrong row the file and device are not compared, so what stands there has no
        // effect.
        const char* file;
        const char* device;
        CommandLine::Follow follow = CommandLine::Follow::kSaved;
        const char* midiOut = "";
        CommandLine::ClockOut clockOut = CommandLine::ClockOut::kSaved;
    };
    using Follow = CommandLine::Follow;
    using ClockOut = CommandLine::ClockOut;
    // An option's value may follow as the next word or after "=", and a missing or empty value is
    // wrong in both forms. A lone "-" counts as a file name while "-x" is an unknown option, and a
    // file beside -h is still read.
    const Case cases[] = {
        {{}, CommandLine::Action::kPlay, "", ""},
        {{"piano.qzi"}, CommandLine::Action::kPlay, "piano.qzi", ""},
        {{"--device", "ASIO Null Audio Device", "piano.qzi"}, CommandLine::Action::kPlay, "piano.qzi",
         "ASIO Null Audio Device"},
        {{"--device=ASIO"}, CommandLine::Action::kPlay, "", "ASIO"},
        {{"--list-devices"}, CommandLine::Action::kListDevices, "", ""},
        {{"-h", "piano.qzi"}, CommandLine::Action::kHelp, "piano.qzi", ""},
        {{"a.qzi", "b.qzi"}, CommandLine::Action::kWrong, "a.qzi", ""},
        {{"--device"}, CommandLine::Action::kWrong, "", ""},
        {{"--device="}, CommandLine::Action::kWrong, "", ""},
        {{"-x"}, CommandLine::Action::kWrong, "", ""},
        {{"-"}, CommandLine::Action::kPlay, "-", ""},
        {{"--follow", "midi", "piano.qzi"}, CommandLine::Action::kPlay, "piano.qzi", "", CommandLine::Follow::kMidiClock},
        {{"--follow=link"}, CommandLine::Action::kPlay, "", "", CommandLine::Follow::kLink},
        {{"--follow", "none"}, CommandLine::Action::kPlay, "", "", CommandLine::Follow::kNone},
        {{"--follow", "jack"}, CommandLine::Action::kWrong, "", ""},
        {{"--follow"}, CommandLine::Action::kWrong, "", ""},
        {{"--midi-out", "synth:midi_in", "piano.qzi"}, CommandLine::Action::kPlay, "piano.qzi", "", Follow::kSaved,
         "synth:midi_in"},
        {{"--midi-out=Synth #2"}, CommandLine::Action::kPlay, "", "", Follow::kSaved, "Synth #2"},
        {{"--midi-out"}, CommandLine::Action::kWrong, "", ""},
        {{"--midi-out="}, CommandLine::Action::kWrong, "", ""},
        {{"--clock-out"}, CommandLine::Action::kPlay, "", "", Follow::kSaved, "", ClockOut::kOn},
        {{"--no-clock-out", "piano.qzi"}, CommandLine::Action::kPlay, "piano.qzi", "", Follow::kSaved, "",
         ClockOut::kOff},
    };
    for (const Case& c : cases) {
        // The rows hold only what the user types. The program's name goes in front, as in a real
        // argv, so the first typed word is argv[1].
        std::vector<const char*> argv = {"tessaro"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        // Unlike a real argv, this vector has no null pointer at its end, so the parser must stop
        // by the count alone.
        const CommandLine line = CommandLine::Parse(int(argv.size()), argv.data());
        SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(nothing)");
        // Enums are compared as int here and below so that a failure prints a readable number.
        EXPECT_EQ(int(line.action), int(c.action));
        // A refused line promises only an error text; its other fields are left unchecked.
        if (line.action != CommandLine::Action::kWrong) {
            EXPECT_EQ(line.file, c.file);
            EXPECT_EQ(line.device, c.device);
            EXPECT_EQ(int(line.follow), int(c.follow));
            EXPECT_EQ(line.midiOut, c.midiOut);
            EXPECT_EQ(int(line.clockOut), int(c.clockOut));
        } else {
            EXPECT_FALSE(line.error.empty());
        }
    }
}

// The list names every device with its driver and key, as --device takes
// them, and marks the saved one; listing plays nothing and saves no device.
TEST(ProgramCommandLine, ListsTheDevicesAndMarksTheSavedOne)
{
    // One home for the whole test, and the order of the runs matters: nothing is saved at the
    // first list, the playing run saves its device, and the last list must show it.
    testing_support::TempFolder home;
    ProgramRun before(home.path(), {"--list-devices"}, ProgramRun::Input::kNone, "before");
    EXPECT_EQ(before.Wait(), 0) << before.err();
    // The driver as it is here; the key keeps the name the settings store.
    EXPECT_NE(before.out().find("Null Audio Device  [driver \"Null\", key \"ASIO Null Audio Device\"]\n"),
              std::string::npos)
        << before.out();
    // The newline straight after the bracket is part of the check: a saved device has " (saved)"
    // in between, so a match also shows that this one is not marked yet.
    EXPECT_NE(before.out().find("WAV File Audio Device  [driver \"WAV file\", key \"ASIO WAV File Audio Device\"]\n"),
              std::string::npos)
        << before.out();
    EXPECT_NE(before.out().find("MIDI devices:\n"), std::string::npos) << before.out();
    // The WAV device writes this file when it plays, so its absence shows that listing did not
    // start it.
    EXPECT_FALSE(std::filesystem::exists(WavOf(home.path())));
    // Where a Jack server runs its devices are listed as Jack's; no driver
    // reads as another system's interface.
    if (testing_support::JackTestServer* server = testing_support::JackTestServer::shared()) {
        ProgramRun onJack(home.path(), {"--list-devices"}, ProgramRun::Input::kNone, "jack", server->name());
        EXPECT_EQ(onJack.Wait(), 0) << onJack.err();
        EXPECT_NE(onJack.out().find("Audio only (no timeline sync)  [driver \"Jack\", key \"Jack Audio only (no "
                                    "timeline sync)\"]\n"),
                  std::string::npos)
            << onJack.out();
        // The search includes the word driver and its opening quote, so only a driver shown under
        // such a name fails. The key "ASIO Null Audio Device" stays allowed.
        for (const std::string& listing : {before.out(), onJack.out()})
            for (const char* foreign : {"[driver \"ASIO", "[driver \"WASAPI"})
                EXPECT_EQ(listing.find(foreign), std::string::npos) << listing;
    }

    // Chosen by its key here. The wait for the last start message comes before the signal, so the
    // program is ended while it plays and not halfway through its start.
    ProgramRun play(home.path(), {"--device", "ASIO Null Audio Device"}, ProgramRun::Input::kNone, "play");
    ASSERT_TRUE(play.WaitForOutput("Ctrl-C quits")) << play.err();
    EXPECT_EQ(play.Signal(SIGTERM), 0);

    ProgramRun after(home.path(), {"--list-devices"}, ProgramRun::Input::kNone, "after");
    EXPECT_EQ(after.Wait(), 0);
    EXPECT_NE(after.out().find("key \"ASIO Null Audio Device\"] (saved)\n"), std::string::npos) << after.out();
    // The line above finds the right device marked; the count makes sure that no second one is.
    EXPECT_EQ(app_test::Occurrences(after.out(), "(saved)"), 1u) << after.out();
}

// By device name, by key and by driver (its first device that starts): the
// device plays and opens again at the next start without the option.
TEST(ProgramCommandLine, DeviceChosenByNameKeyOrDriverIsKept)
{
    struct Case {
        const char* name;
        const char* plays; // a prefix of "playing on ..."
    };
    // The listing test wants no driver shown as "ASIO", yet the word must still choose a device.
    // Which one starts is left open, so that row expects only the beginning of the message.
    const Case cases[] = {
        {"WAV File Audio Device", "playing on WAV File Audio Device (WAV file)"},
        {"ASIO Null Audio Device", "playing on Null Audio Device (Null)"},
        {"ASIO", "playing on "},
        {"WAV file", "playing on WAV File Audio Device (WAV file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case; otherwise the device saved by the case before could make the
        // second start pass.
        testing_support::TempFolder home;
        ProgramRun chosen(home.path(), {"--device", c.name}, ProgramRun::Input::kNone, "chosen");
        ASSERT_TRUE(chosen.WaitForOutput("Ctrl-C quits")) << chosen.err();
        // One copy of the output, so that the position found and the text cut out below belong to
        // the same string.
        const std::string out = chosen.out();
        const size_t at = out.find(c.plays);
        ASSERT_NE(at, std::string::npos) << out;
        // Cut before the comma, for example "playing on Null Audio Device (Null)". For the "ASIO"
        // row this is where the test learns which device really started, so that the next start
        // can be held to the same one.
        const std::string line = out.substr(at, out.find(',', at) - at); // "playing on <device> (<driver>)"
        // Killed: the choice was saved when the device started, not only at the quit.
        chosen.Kill();
        // The same home and no options: only the saved choice can bring the device back.
        ProgramRun again(home.path(), {}, ProgramRun::Input::kNone, "again");
        ASSERT_TRUE(again.WaitForOutput("Ctrl-C quits")) << again.err();
        EXPECT_NE(again.out().find(line), std::string::npos) << line << "\n" << again.out();
        EXPECT_EQ(again.Signal(SIGTERM), 0);
    }
}

TEST(ProgramCommandLine, UnknownDeviceIsRefusedWithTheList)
{
    testing_support::TempFolder home;
    // Something has to be saved first, or the last run could not tell an untouched choice from one
    // that never existed.
    ProgramRun saved(home.path(), {"--device", "Null Audio Device"}, ProgramRun::Input::kNone, "saved");
    ASSERT_TRUE(saved.WaitForOutput("Ctrl-C quits")) << saved.err();
    EXPECT_EQ(saved.Signal(SIGTERM), 0);

    // A file is named as well, so the refusal has to win over a line that otherwise has something
    // to play.
    ProgramRun wrong(home.path(), {"--device", "Sound Blaster 16", app_test::PianoPath()}, ProgramRun::Input::kNone,
                     "wrong");
    EXPECT_EQ(wrong.Wait(), 2);
    EXPECT_NE(wrong.err().find("no audio device or driver is called \"Sound Blaster 16\""), std::string::npos)
        << wrong.err();
    // Here the device list goes to the error stream with the message, whereas --list-devices
    // prints it to the output.
    EXPECT_NE(wrong.err().find("key \"ASIO WAV File Audio Device\""), std::string::npos) << wrong.err();
    EXPECT_EQ(wrong.out().find("playing"), std::string::npos) << wrong.out();
    // Holds for both runs so far: the first played on the Null device, and the refused one must
    // not have fallen back to the WAV device.
    EXPECT_FALSE(std::filesystem::exists(WavOf(home.path())));

    // The saved choice is untouched.
    ProgramRun again(home.path(), {}, ProgramRun::Input::kNone, "again");
    ASSERT_TRUE(again.WaitForOutput("Ctrl-C quits")) << again.err();
    EXPECT_NE(again.out().find("playing on Null Audio Device"), std::string::npos) << again.out();
    EXPECT_EQ(again.Signal(SIGTERM), 0);
}

// scripts/run in a tree of its own, where the release's build does nothing
// (install-deps and cmake answer at once) and the built program stands in
// the release's place, beside the example piano.
class RunScriptTree {
public:
    // Each folder is made before something is put in it, since copying a file or making a link
    // does not create missing parents.
    RunScriptTree()
    {
        namespace fs = std::filesystem;
        const fs::path& root = tree_.path();
        fs::create_directories(root / "scripts");
        fs::copy_file(testing_support::besideProgram(TESSARO_RUN_SCRIPT), script());
        tree_.write("scripts/install-deps", "#!/bin/sh\nexit 0\n");
        fs::create_directories(root / "bin");
        tree_.write("bin/cmake", "#!/bin/sh\nexit 0\n");
        for (const fs::path& program : {script(), root / "scripts" / "install-deps", root / "bin" / "cmake"})
            fs::permissions(program, fs::perms::owner_all);
        fs::create_directories(root / "build" / "release" / "sources" / "app");
        // Making a link does not check its target, so a program that was not built shows only when
        // the script tries to start it.
        fs::create_symlink(testing_support::besideProgram(TESSARO_PROGRAM),
                           root / "build" / "release" / "sources" / "app" / "tessaro");
        fs::create_directories(root / "examples");
        // The same folder as the test's own piano, reached by another path. The path in the
        // "loaded" message therefore tells whether the script chose the example or passed on the
        // user's file.
        fs::create_directory_symlink(fs::path(app_test::PianoPath()).parent_path(), root / "examples" / "piano");
    }
    std::filesystem::path script() const { return tree_.path() / "scripts" / "run"; }
    std::string examplePiano() const { return (tree_.path() / "examples" / "piano" / "Piano.qzi").string(); }
    // The stand-in cmake first on the path.
    std::vector<std::string> environment() const
    {
        const char* path = std::getenv("PATH");
        return {"PATH=" + (tree_.path() / "bin").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
    }

private:
    testing_support::TempFolder tree_;
};

// scripts/run as a user types it: the example piano when no file is named,
// whatever options with values come before, and the file named after the
// options otherwise; its help is the script's usage and the program's.
TEST(ProgramCommandLine, ScriptsRunOpensTheExamplePianoUnlessAFileIsNamed)
{
    // Must come before the next line, which uses the shared server without a check for null.
    TESSARO_REQUIRE_JACK();
    testing_support::JackTestServer& server = *testing_support::JackTestServer::shared();
    // The client below is given no server name, so the scope that names the server has to stand
    // before it.
    testing_support::JackServerScope scope(server.name());
    testing_support::JackTestClient synth("synth", 0.0);
    // The full port name, empty on failure. It serves as the value of --midi-out, so the port is
    // made and active before the program starts.
    const std::string synthPort = synth.addMidiIn("midi_in");
    ASSERT_FALSE(synthPort.empty());
    ASSERT_TRUE(synth.activate());
    const RunScriptTree tree;
    const std::string named = app_test::PianoPath();
    // The script has to tell an option's value from a file. The port name and "12" are values, so
    // the example piano is added; --clock-out takes no value, so the word after it is the file.
    const struct {
        std::vector<std::string> words;
        std::string opened;
    } cases[] = {
        {{"--midi-out", synthPort, "--clock-out"}, tree.examplePiano()},
        {{"--add-library", "12"}, tree.examplePiano()},
        {{"--follow", "none", "--clock-out", named}, named},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.front() + " ... " + c.words.back());
        testing_support::TempFolder home;
        // Earlier settings keep the first start's note away.
        ASSERT_TRUE(app_test::SaveEarlierRunSettings(home.path()));
        ProgramRun run(home.path(), c.words, ProgramRun::Input::kNone, "run", server.name(), {}, tree.environment(),
                       tree.script());
        ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
        // Exactly one load, so the path found next is the only file opened.
        EXPECT_EQ(app_test::Occurrences(run.out(), "loaded "), 1u) << run.out();
        EXPECT_NE(run.out().find("loaded " + c.opened), std::string::npos) << run.out();
        EXPECT_EQ(run.Signal(SIGTERM), 0) << run.err();
    }

    testing_support::TempFolder home;
    ProgramRun help(home.path(), {"--help"}, ProgramRun::Input::kNone, "help", {}, {}, tree.environment(),
                    tree.script());
    EXPECT_EQ(help.Wait(), 0) << help.err();
    EXPECT_NE(help.out().find("Usage: scripts/run [OPTION...] [FILE]"), std::string::npos) << help.out();
    // The search minds case: the script's own "Usage:" cannot satisfy it, so the lower-case
    // "usage: " has to come from the program behind the script.
    EXPECT_NE(help.out().find("usage: "), std::string::npos) << "the program's own help\n" << help.out();
}

} // namespace

// The numbers on both sides of each limit fix the range: 10 and 999 are taken, 9 and 1000 are
// refused.
TEST(ProgramCommandLine, AddLibraryTakesALibraryNumber)
{
    // Zero can mark a wrong line because it lies below the smallest number accepted. "0x42" must
    // be refused as a whole, not read as 0 up to the letter or as hexadecimal 66.
    const struct {
        std::vector<const char*> words;
        uint32_t number; // 0: the line is wrong
    } cases[] = {
        {{"--add-library", "142"}, 142}, {{"--add-library=10"}, 10}, {{"--add-library", "999", "a.qzi"}, 999},
        {{"--add-library"}, 0},          {{"--add-library", "9"}, 0}, {{"--add-library", "1000"}, 0},
        {{"--add-library=0x42"}, 0},     {{"--add-library="}, 0},     {{"--add-library", "-5"}, 0},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"tessaro"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        const CommandLine line = CommandLine::Parse(int(argv.size()), argv.data());
        SCOPED_TRACE(c.words.back());
        if (c.number == 0) {
            EXPECT_EQ(int(line.action), int(CommandLine::Action::kWrong));
            // The error has to name the option even where the next word looks like an option
            // itself, as "-5" does.
            EXPECT_NE(line.error.find("--add-library"), std::string::npos) << line.error;
        } else {
            // The number travels in a field of its own beside the ordinary play action, so a line
            // with --add-library still starts the program playing.
            EXPECT_EQ(int(line.action), int(CommandLine::Action::kPlay));
            EXPECT_EQ(line.addLibrary, c.number);
        }
    }
}

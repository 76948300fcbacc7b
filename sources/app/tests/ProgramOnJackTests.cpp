// The program on a Jack server of the test's own, as a musician meets it:
// it plays to Jack, notes sound on through a period change, the server dies
// and the program plays on elsewhere and says where, the server comes back
// and so does the program; Ctrl-C quits without waiting out a timeout. The
// README's and the user guide's Jack steps and the program's options the guide
// names work as written.

#include "app/tests/ProgramJackClients.h"
#include "app/tests/ProgramRun.h"
#include "testing/JackClientInTurn.h"
#include "testing/JackTestClient.h"
#include "testing/ChildProcess.h"
#include "testing/JackTestServer.h"
#include "testing/TempFolder.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

using app_test::Occurrences;
using app_test::ProgramRun;
using testing_support::JackServerScope;
using testing_support::JackTestClient;
using testing_support::JackTestServer;

constexpr const char* kOnJack = "playing on Audio only (no timeline sync) (Jack)";

bool SoundsIn(const std::vector<float>& samples, size_t from, size_t to)
{
    return std::any_of(samples.begin() + long(from), samples.begin() + long(std::min(to, samples.size())),
                       [](float x) { return std::fabs(x) > 1e-3f; });
}

uintmax_t FileSize(const std::filesystem::path& path)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

TEST(ProgramOnJack, PlaysOnJackThroughAPeriodChangeAndLivesThroughTheServerGoingAndComingBack)
{
    JackTestServer server;
    ASSERT_TRUE(server.start()) << JackTestServer::reason();
    testing_support::TempFolder home;
    ProgramRun run(home.path(), {app_test::PianoPath()}, ProgramRun::Input::kNone, "jack", server.name());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitForOutput(kOnJack)) << run.out() << run.err();

    {
        JackServerScope scope(server.name());
        JackTestClient keys("program-keys");
        JackTestClient ears("program-ears", 20.0);
        ASSERT_NO_FATAL_FAILURE(app_test::WireKeysAndEarsToTheProgram(keys, "program-keys", ears, "program-ears"));

        // A held chord while the period goes to 128 and back.
        ears.startRecording();
        ASSERT_TRUE(ears.waitRecorded(2048));
        keys.sendAt(0, 0, {0x90, 60, 110});
        ASSERT_TRUE(keys.waitSent());
        const uint32_t noteOn = keys.sent().back().frame - ears.recordingStart();
        ASSERT_TRUE(ears.waitRecorded(noteOn + 4800));
        ASSERT_TRUE(keys.setBufferSize(128));
        const uint32_t atSmall = uint32_t(ears.recording(0).size());
        ASSERT_TRUE(ears.waitRecorded(atSmall + 9600));
        keys.sendAt(0, 0, {0x90, 67, 110});
        ASSERT_TRUE(keys.waitSent());
        const uint32_t second = keys.sent().back().frame - ears.recordingStart();
        ASSERT_TRUE(ears.waitRecorded(second + 4800));
        ASSERT_TRUE(keys.setBufferSize(JackTestServer::kPeriod));
        const uint32_t atBack = uint32_t(ears.recording(0).size());
        ASSERT_TRUE(ears.waitRecorded(atBack + 4800));
        const std::vector<float> sound = ears.recording(0);
        EXPECT_TRUE(SoundsIn(sound, noteOn, noteOn + 4800)) << "the note before the change";
        EXPECT_TRUE(SoundsIn(sound, second, second + 4800)) << "a note at 128 frames";
        EXPECT_TRUE(SoundsIn(sound, atBack, atBack + 4800)) << "sound after the period came back";
    }

    // The server dies: the program says where it plays now, and it plays there.
    server.stop(true);
    ASSERT_TRUE(run.WaitForOutput("went away; playing on WAV File Audio Device")) << run.out() << run.err();
    const std::filesystem::path wav = app_test::WavOf(home.path());
    const uintmax_t before = FileSize(wav);
    const auto grows = [&] { return FileSize(wav) > before + 48000; };
    EXPECT_TRUE(run.Eventually(grows)) << "the WAV file records what the program plays";

    // The server comes back: the program is back on it once it lists it.
    ASSERT_TRUE(server.start()) << JackTestServer::reason();
    ASSERT_TRUE(run.WaitForOutput("again")) << run.out() << run.err();
    EXPECT_EQ(Occurrences(run.out(), kOnJack), 2u) << run.out();

    EXPECT_EQ(run.Signal(SIGINT), 0) << run.err();
    EXPECT_EQ(run.err().find("ran out"), std::string::npos) << run.err();
}

// Programs started together on two servers each find theirs: the library
// puts every client's socket at a path of the client's name and the user
// only, and opens of one name at the same moment took each other's socket.
TEST(ProgramOnJack, ProgramsStartedTogetherOnTwoServersEachListTheirJackDevices)
{
    TESSARO_REQUIRE_JACK();
    const JackTestServer& first = *JackTestServer::shared();
    JackTestServer second;
    ASSERT_TRUE(second.start()) << JackTestServer::reason();
    testing_support::TempFolder home;
    for (int round = 0; round < 6; ++round) {
        std::vector<std::unique_ptr<ProgramRun>> runs;
        for (int i = 0; i < 6; ++i)
            runs.push_back(std::make_unique<ProgramRun>(home.path(), std::vector<std::string>{"--list-devices"},
                                                        ProgramRun::Input::kNone, "together" + std::to_string(i),
                                                        (i % 2 == 0 ? first : second).name()));
        for (size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + ", program " + std::to_string(i));
            // A round that fails ends the test: the next rounds would only
            // hold two of the machine's few Jack servers the longer.
            ASSERT_EQ(runs[i]->Wait(), 0) << runs[i]->err();
            ASSERT_NE(runs[i]->out().find("Audio only (no timeline sync)"), std::string::npos)
                << runs[i]->out() << runs[i]->err();
        }
    }
}

// The Jack transport devices tie the song to the Jack transport: asked to
// follow the MIDI clock as well, the program says why not and ends, having
// played and saved nothing; the plain Jack device follows it, and a transport
// device chosen later says that the kept wish to follow is idle there.
TEST(ProgramOnJack, FollowingTheMidiClockIsRefusedOnAJackTransportDevice)
{
    JackTestServer server;
    ASSERT_TRUE(server.start()) << JackTestServer::reason();
    testing_support::TempFolder home;
    for (const char* device : {"Slave timeline synchronization", "Timebase master (try, fallback: slave)"}) {
        SCOPED_TRACE(device);
        ProgramRun refused(home.path(), {"--device", std::string("Jack ") + device, "--follow", "midi"},
                           ProgramRun::Input::kNone, "refused", server.name());
        ASSERT_TRUE(refused.started());
        EXPECT_EQ(refused.Wait(), 2) << refused.out() << refused.err();
        EXPECT_NE(refused.err().find(std::string("--follow midi cannot be used with the Jack device \"") + device),
                  std::string::npos)
            << refused.err();
        EXPECT_EQ(refused.out().find("following the MIDI clock"), std::string::npos) << refused.out();
        EXPECT_EQ(refused.out().find("playing on"), std::string::npos) << refused.out();
    }
    ProgramRun listed(home.path(), {"--list-devices"}, ProgramRun::Input::kNone, "listed", server.name());
    EXPECT_EQ(listed.Wait(), 0) << listed.err();
    EXPECT_EQ(listed.out().find("(saved)"), std::string::npos) << "no device was saved: " << listed.out();

    ProgramRun plain(home.path(), {"--device", "Jack Audio only (no timeline sync)", "--follow", "midi"},
                     ProgramRun::Input::kNone, "plain", server.name());
    ASSERT_TRUE(plain.WaitForOutput(kOnJack)) << plain.out() << plain.err();
    EXPECT_NE(plain.out().find("following the MIDI clock that comes in"), std::string::npos) << plain.out();
    EXPECT_EQ(plain.Signal(SIGINT), 0) << plain.err();

    // The wish to follow is kept; on a transport device the program says it is idle.
    ProgramRun saved(home.path(), {"--device", "Jack Slave timeline synchronization"}, ProgramRun::Input::kNone,
                     "saved", server.name());
    ASSERT_TRUE(saved.WaitForOutput("Ctrl-C quits")) << saved.out() << saved.err();
    EXPECT_NE(saved.out().find("the MIDI clock that comes in is not followed: the Jack device \"Slave timeline "
                               "synchronization\" ties the song to the Jack transport"),
              std::string::npos)
        << saved.out();
    EXPECT_EQ(saved.Signal(SIGINT), 0) << saved.err();
}

// A Jack server that has every name the program's client could be given
// refuses it however often it is asked: the program says so where it lists
// its devices and when it starts elsewhere; with a name free again the next
// start plays on Jack.
TEST(ProgramOnJack, AServerThatRefusesTheProgramIsNamedAndTheNextStartPlaysOnIt)
{
    JackTestServer server;
    ASSERT_TRUE(server.start()) << JackTestServer::reason();
    const std::string jack = server.name();
    std::vector<jack_client_t*> holders;
    for (const std::string& name : testing_support::namesAServerGives("Orvelle")) {
        jack_client_t* holder = testing_support::openClientInTurn(name.c_str(), jack.c_str());
        ASSERT_NE(holder, nullptr) << name;
        holders.push_back(holder);
    }
    const std::string note = "the Jack server answers but did not take the program's client";
    testing_support::TempFolder home;
    ProgramRun refused(home.path(), {"--device", "Jack Audio only (no timeline sync)"}, ProgramRun::Input::kNone,
                       "refused", jack);
    EXPECT_EQ(refused.Wait(), 2) << refused.err();
    EXPECT_NE(refused.err().find("  none on Jack: " + note), std::string::npos) << refused.err();
    ProgramRun elsewhere(home.path(), {app_test::PianoPath()}, ProgramRun::Input::kNone, "elsewhere", jack);
    ASSERT_TRUE(elsewhere.WaitForOutput("Ctrl-C quits")) << elsewhere.out() << elsewhere.err();
    EXPECT_EQ(elsewhere.out().find("(Jack)"), std::string::npos) << elsewhere.out();
    EXPECT_EQ(Occurrences(elsewhere.err(), "Tessaro: " + note), 1u) << elsewhere.err();
    EXPECT_EQ(elsewhere.Signal(SIGINT), 0) << elsewhere.err();

    testing_support::closeClientInTurn(holders.back(), jack.c_str());
    holders.pop_back();
    ProgramRun plays(home.path(), {"--device", "Jack Audio only (no timeline sync)", app_test::PianoPath()},
                     ProgramRun::Input::kNone, "plays", jack);
    ASSERT_TRUE(plays.WaitForOutput(kOnJack)) << plays.out() << plays.err();
    EXPECT_EQ(plays.err().find(note), std::string::npos) << plays.err();
    EXPECT_EQ(plays.Signal(SIGINT), 0) << plays.err();
    for (jack_client_t* holder : holders)
        testing_support::closeClientInTurn(holder, jack.c_str());
}

// A document of the tree (the README, the user guide) as a user reads it.
std::string DocumentText(const std::filesystem::path& relative)
{
    std::ifstream in(app_test::ExamplesFolder().parent_path() / relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of a text that begin, after their indent, with a Jack command: the README gives
// them in a code block, one a line.
std::vector<std::string> JackCommandLines(const std::string& text)
{
    std::vector<std::string> commands;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos)
            continue;
        line.erase(0, start);
        if (line.rfind("jack_connect ", 0) == 0 || line.rfind("jack_lsp ", 0) == 0)
            commands.push_back(line);
    }
    return commands;
}

// The `code` spans of a text, joined over line breaks as the rendered page joins them.
std::vector<std::string> CodeSpans(const std::string& text)
{
    std::vector<std::string> spans;
    const std::regex span("`([^`]+)`");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), span); it != std::sregex_iterator(); ++it)
        spans.push_back(std::regex_replace((*it)[1].str(), std::regex("\\s*\n\\s*"), " "));
    return spans;
}

// Words as a shell splits them: double quotes keep spaces.
std::vector<std::string> ShellWords(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        words.push_back(word);
    return words;
}

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each Jack command the README and the user guide give for listing and
// connecting the ports, run by a shell against the program playing the example
// piano as a user types it: every one succeeds, and the ports are connected
// where it says (the period change is the first test's). Then every option of
// the program the guide names, run as given: the ones that play play on Jack
// and quit on Ctrl-C, the others end with 0.
TEST(ProgramOnJack, TheReadmeAndGuidesJackStepsAndOptionsWorkAsWritten)
{
    const std::string readme = DocumentText("README.md");
    const std::string guide = DocumentText("docs/playing.md");
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(guide.empty());
    std::vector<std::string> commands = JackCommandLines(readme);
    ASSERT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const std::string& c) { return c.rfind("jack_connect \"Orvelle:", 0) == 0; }),
              2)
        << "the README connects both outputs";
    // The guide's, but for those the README gave: a second connection of two ports fails.
    int guideConnects = 0;
    for (const std::string& span : CodeSpans(guide))
        if (span.rfind("jack_connect ", 0) == 0 || span.rfind("jack_lsp ", 0) == 0) {
            guideConnects += span.rfind("jack_connect \"Orvelle:", 0) == 0;
            if (std::find(commands.begin(), commands.end(), span) == commands.end())
                commands.push_back(span);
        }
    ASSERT_GE(guideConnects, 2) << "the guide connects both outputs";

    JackTestServer server;
    ASSERT_TRUE(server.start()) << JackTestServer::reason();
    testing_support::TempFolder home;
    std::vector<std::string> environment = testing_support::environmentWith("JACK_DEFAULT_SERVER", server.name());
    environment.push_back("JACK_NO_START_SERVER=1");
    const auto shell = [&](const std::string& command, std::string& output) {
        const std::filesystem::path file = home.path() / "command.txt";
        const int code = testing_support::runToEnd({"bash", "-c", command}, environment, file.string());
        output = FileText(file);
        return code;
    };
    {
        ProgramRun run(home.path(), {app_test::PianoPath()}, ProgramRun::Input::kNone, "readme", server.name());
        ASSERT_TRUE(run.WaitForOutput(kOnJack)) << run.out() << run.err();
        // The player the guide's MIDI step names.
        JackServerScope scope(server.name());
        JackTestClient player("your-player");
        ASSERT_FALSE(player.addMidiOut("out").empty());
        ASSERT_TRUE(player.activate());
        for (const std::string& command : commands) {
            std::string output;
            EXPECT_EQ(shell(command, output), 0) << command << "\n" << output;
        }
        std::string listing;
        ASSERT_EQ(shell("jack_lsp -c", listing), 0);
        // "port" lines, each followed by its connections indented.
        std::set<std::pair<std::string, std::string>> connected;
        std::istringstream lines(listing);
        std::string port;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("   ", 0) == 0)
                connected.emplace(port, line.substr(3));
            else
                port = line;
        }
        for (const std::string& command : commands) {
            const std::vector<std::string> words = ShellWords(command);
            if (words.size() == 3 && words[0] == "jack_connect") {
                EXPECT_EQ(connected.count({words[1], words[2]}), 1u) << command << "\n" << listing;
            }
        }
        EXPECT_EQ(run.Signal(SIGINT), 0) << run.err();
    }

    // The options of the guide that the program's usage names, each command once.
    ProgramRun help(home.path(), {"--help"}, ProgramRun::Input::kNone, "help", server.name());
    ASSERT_EQ(help.Wait(), 0);
    const std::string usage = help.out();
    // Those that print and end stand on a usage line of their own ("--list-devices | --version
    // | --help"); one that takes a value shows it ("[--device NAME]", not "[--clock-out | ...").
    const size_t endingAt = usage.find("--list-devices |");
    ASSERT_NE(endingAt, std::string::npos) << usage;
    const std::string ending = usage.substr(endingAt, usage.find('\n', endingAt) - endingAt);
    const auto takesValue = [&](const std::string& option) {
        return std::regex_search(usage, std::regex("\\[" + option + " [^|\\]]"));
    };
    int tried = 0;
    std::set<std::string> seen;
    for (const std::string& span : CodeSpans(guide)) {
        const std::vector<std::string> words = ShellWords(span);
        // An option named without the value it takes ("--device" alone) is not a command.
        if (words.empty() || words[0].rfind("--", 0) != 0 || usage.find(words[0]) == std::string::npos ||
            (words.size() == 1 && takesValue(words[0])) || !seen.insert(span).second)
            continue;
        SCOPED_TRACE(span);
        ++tried;
        const bool plays = ending.find(words[0]) == std::string::npos;
        std::vector<std::string> arguments = words;
        if (plays)
            arguments.push_back(app_test::PianoPath());
        ProgramRun run(home.path(), arguments, ProgramRun::Input::kNone, "option", server.name());
        ASSERT_TRUE(run.started());
        if (plays) {
            ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
            EXPECT_NE(run.out().find("(Jack)"), std::string::npos) << run.out();
            EXPECT_EQ(run.Signal(SIGINT), 0) << run.err();
        } else {
            EXPECT_EQ(run.Wait(), 0) << run.out() << run.err();
            EXPECT_FALSE(run.out().empty());
        }
    }
    EXPECT_GE(tried, 4) << "--device in both forms, --list-devices and --follow at least";
}

} // namespace

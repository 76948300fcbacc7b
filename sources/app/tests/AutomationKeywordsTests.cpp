// The automation keywords driven as a test tool drives them: Python's XML-RPC
// client against the running program's server on 127.0.0.1:8270, each run in
// a network namespace of its own so that runs never meet on the port. What
// the rack holds is read back through the keywords and the files they write.

#include "app/tests/ProgramRun.h"
#include "platform/SettingsStore.h"
#include "testing/BesideProgram.h"
#include "testing/ChildProcess.h"
#include "testing/PrivateLoopback.h"
#include "testing/TempFolder.h"
#include "usagedata/TrackingEvent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using app_test::ProgramRun;
using ov::zelk::Value;
using ov::zelk::ValueVector;

// The setting's name as the program looks it up; it has to match letter for letter, or the keyword
// server is not switched on and the client finds nobody to call.
constexpr const char* kAutomationSwitch = "a03e7b5c91d24f68e0b3c7a59d14e82f6c0a3b7d";

// A JSON text in the form the answers are compared in.
std::string Json(const std::string& text)
{
    // Parsing and writing again removes differences of spacing and key order, so texts can be
    // compared as strings. Pass, for instance, spells "status" before "return", while the written
    // answers begin with "return".
    Value value;
    EXPECT_TRUE(ov::zelk::parseJson(text, value)) << text;
    return ov::zelk::writeJson(value);
}

// The value is JSON text, not a plain string: Pass("0") expects the number 0, and a string needs
// its own quotes inside, as in Pass(R"("Lead")").
std::string Pass(const std::string& value) { return Json(R"({"status":"PASS","return":)" + value + "}"); }
// A keyword that ran and failed still gives a normal answer, with an empty string as its return.
// Calls refused at the protocol level come back as an object with "fault" and "message" instead,
// and are compared through Json or by their beginning.
std::string Fail(const std::string& error) { return Json(R"({"status":"FAIL","return":"","error":)" + error + "}"); }

class AutomationKeywords : public ::testing::Test {
protected:
    // The calls' answers, as JSON texts in call order; empty when the client failed.
    using Client = std::function<std::vector<std::string>(const std::string& calls)>;

    // Runs the program with the automation switch on, then `steps` with a client.
    void Drive(const std::function<void(ProgramRun& run, const Client& client)>& steps)
    {
        // The switch is stored in the home folder before the program starts there.
        ASSERT_TRUE(app_test::StoreProgramSettings(home.path(), [](platform::SettingsStore& store,
                                                                   const std::string& key) {
            store.set(key, kAutomationSwitch, platform::SettingsValue::uint32(1));
        }));
        const std::string why = testing_support::runOnPrivateLoopback([&] {
            ProgramRun run(home.path(), {});
            // The client makes its first call only once the program has printed this line; calling
            // sooner could meet a port nobody listens on yet.
            ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.err();
            steps(run, [&](const std::string& calls) { return Call(calls, run); });
            // A step may already have made the program quit, as the test of Stop Remote Server
            // does; otherwise it is ended here and must exit with 0.
            if (run.running()) {
                EXPECT_EQ(run.Signal(SIGTERM), 0) << run.err();
            }
        });
        // A reason comes back when no private network could be set up. The skip returns from Drive
        // alone, so the calling test goes on after it: whatever it checks afterwards has to ask
        // IsSkipped() first.
        if (!why.empty())
            GTEST_SKIP() << why;
    }

    // Hands the calls to the Python client in a file and reads its answers from the client's
    // output. Both files are overwritten by the next call. The run is needed only to show the
    // program's error output when something fails.
    std::vector<std::string> Call(const std::string& calls, ProgramRun& run)
    {
        const std::filesystem::path input = home.path() / "calls.json";
        const std::filesystem::path output = home.path() / "answers.json";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before Python opens it.
        std::ofstream(input) << calls;
        // An EXPECT, since googletest's ASSERT macros cannot be used in a function that returns a
        // value. The environment variable keeps Python from writing its bytecode cache beside the
        // test data.
        EXPECT_EQ(testing_support::runToEnd({"python3", testing_support::besideProgramText(TESSARO_APP_TEST_DATA) +
                                                                "/automation_calls.py",
                                             input.string()},
                                            testing_support::environmentWith("PYTHONDONTWRITEBYTECODE", "1"),
                                            output.string()),
                  0)
            << run.err();
        std::ifstream in(output);
        std::stringstream text;
        text << in.rdbuf();
        Value answers;
        std::vector<std::string> list;
        // Output that is no JSON, or JSON that is no array, gives an empty list. The tests
        // therefore assert the number of answers before they index into them.
        if (!ov::zelk::parseJson(text.str(), answers) || answers.get<ValueVector>() == nullptr) {
            ADD_FAILURE() << "no answers: " << text.str() << run.err();
            return list;
        }
        // Written by the same writer as Json() uses, which is what makes the string comparisons
        // hold.
        for (const Value& answer : *answers.get<ValueVector>())
            list.push_back(ov::zelk::writeJson(answer));
        return list;
    }

    // Holds the program's settings, the files exchanged with the client and what the keywords
    // save.
    testing_support::TempFolder home;
};

TEST_F(AutomationKeywords, TheNineteenKeywordsAnswerWithTheirNamesArgumentsAndDocumentation)
{
    Drive([](ProgramRun&, const Client& client) {
        // Each call is a list: the server's method first, then its parameters. For run_keyword
        // these are the keyword's name and the list of its arguments.
        const std::vector<std::string> answers = client(R"([
            ["get_keyword_names"],
            ["get_keyword_arguments", "Tessaro Get Control Par"],
            ["get_keyword_documentation", "Tessaro Load Program"],
            ["run_keyword", "Get Version", []],
            ["run_keyword", "Is Active", []]])");
        ASSERT_EQ(answers.size(), 5u);
        EXPECT_EQ(answers[0], Json(R"(["Get Version", "Is Active", "Stop Remote Server", "Tessaro Add Bank",
            "Tessaro Add Program", "Tessaro Clear Rack", "Tessaro Get Control Par",
            "Tessaro Get Integer Script Variable", "Tessaro Get Program Name", "Tessaro Get Real Script Variable",
            "Tessaro Get String Control Par", "Tessaro Get String Script Variable", "Tessaro Load Program",
            "Tessaro Midi Event", "Tessaro Remove Bank", "Tessaro Remove Program", "Tessaro Save Program",
            "Tessaro Set Program Name", "Tessaro Set Script"])"));
        // Arguments are reported by position only, one placeholder for each of the five that
        // Tessaro Get Control Par takes.
        EXPECT_EQ(answers[1], Json(R"(["arg1", "arg2", "arg3", "arg4", "arg5"])"));
        EXPECT_EQ(answers[2], Json(R"("Arguments: int string\n\nLoads a patch")"));
        // Just the beginning is compared, so the test does not depend on the version number.
        EXPECT_EQ(answers[3].rfind(R"({"return":"Tessaro )", 0), 0u) << answers[3];
        EXPECT_EQ(answers[4], Pass("true"));
    });
}

TEST_F(AutomationKeywords, InstrumentsAndBanksAreMadeNamedLoadedSavedAndRemoved)
{
    // The path is pasted into JSON text without escaping, so it must hold no quotes or
    // backslashes.
    const std::string piano = app_test::PianoPath();
    const std::filesystem::path saved = home.path() / "saved" / "Copy.qzi";
    const std::filesystem::path multi = home.path() / "saved" / "Whole.qzm";
    // The folder is made beforehand, so that the saves need not create it.
    std::filesystem::create_directories(saved.parent_path());
    Drive([&](ProgramRun&, const Client& client) {
        // A slot covers 128 indices, so 0 is the first slot, 128 the second and 256 the third. The
        // calls build on each other: the program put at 0 is renamed and removed, the bank at 128
        // is removed, and the piano loaded at 256 is what the last saves write.
        const std::vector<std::string> answers = client(R"([
            ["run_keyword", "Tessaro Clear Rack", []],
            ["run_keyword", "Tessaro Add Program", []],
            ["run_keyword", "Tessaro Get Program Name", [0]],
            ["run_keyword", "Tessaro Set Program Name", [0, "Lead"]],
            ["run_keyword", "Tessaro Get Program Name", [0]],
            ["run_keyword", "Tessaro Add Bank", []],
            ["run_keyword", "Tessaro Remove Program", [0]],
            ["run_keyword", "Tessaro Get Program Name", [0]],
            ["run_keyword", "Tessaro Remove Program", [0]],
            ["run_keyword", "Tessaro Set Program Name", [0, "Gone"]],
            ["run_keyword", "Tessaro Remove Bank", [130]],
            ["run_keyword", "Tessaro Load Program", [256, "Piano.qzi"]],
            ["run_keyword", "Tessaro Get Program Name", [256]],
            ["run_keyword", "Tessaro Load Program", [256, ")" + piano + R"("]],
            ["run_keyword", "Tessaro Get Program Name", [256]],
            ["run_keyword", "Tessaro Save Program", [258, ")" + saved.string() + R"("]],
            ["run_keyword", "Tessaro Save Program", [256, "saved/Copy.qzi"]],
            ["run_keyword", "Tessaro Save Program", [-1, ")" + multi.string() + R"("]]])");
        ASSERT_EQ(answers.size(), 18u);
        EXPECT_EQ(answers[0], Pass("true"));
        // The first free slot of the emptied rack, as a whole slot's index.
        EXPECT_EQ(answers[1], Pass("0"));
        EXPECT_EQ(answers[2], Pass("\"New (default)\""));
        EXPECT_EQ(answers[3], Pass("true"));
        EXPECT_EQ(answers[4], Pass(R"("Lead")"));
        // The program still holds the first slot, so the bank takes the second, whose first index
        // is 1 * 128.
        EXPECT_EQ(answers[5], Pass("128"));
        EXPECT_EQ(answers[6], Pass("true"));
        // Asking for the name of an empty slot passes with an empty string, whereas removing or
        // renaming what is no longer there passes with false.
        EXPECT_EQ(answers[7], Pass(R"("")"));
        EXPECT_EQ(answers[8], Pass("false"));
        EXPECT_EQ(answers[9], Pass("false"));
        // 130 is the third index of the second slot (128 + 2), and it removes the bank that was
        // added at 128.
        EXPECT_EQ(answers[10], Pass("true"));
        // A relative path loads nothing.
        EXPECT_EQ(answers[11], Pass("false"));
        EXPECT_EQ(answers[12], Pass(R"("")"));
        EXPECT_EQ(answers[13], Pass("true"));
        // That some name is there proves the load; which one is left to the instrument file.
        EXPECT_NE(answers[14], Pass(R"("")"));
        // Any index of the slot saves the slot.
        EXPECT_EQ(answers[15], Pass("true"));
        // Saving takes no relative path either, although the folder and even a file of that name
        // exist under the home folder.
        EXPECT_EQ(answers[16], Pass("false"));
        // -1: the whole multi.
        EXPECT_EQ(answers[17], Pass("true"));
    });
    // After a skip nothing was saved, so the files are looked for only when the program ran.
    if (!IsSkipped()) {
        EXPECT_TRUE(std::filesystem::is_regular_file(saved));
        EXPECT_TRUE(std::filesystem::is_regular_file(multi));
    }
}

TEST_F(AutomationKeywords, ScriptsAreSetAndReadAndMidiEventsReachThem)
{
    // Escaped twice, as the script travels inside JSON text: \\n here is \n in the JSON and a line
    // break in the script, and \\\" ends up as a plain quote.
    const std::string script = "on init\\n"
                               "declare $notes := 0\\n"
                               "declare $releases := 0\\n"
                               "declare %steps[3] := (4, 5, 6)\\n"
                               "declare ~ratio := 2.5\\n"
                               "declare @title\\n"
                               "@title := \\\"Lead\\\"\\n"
                               "declare ui_knob $Cutoff (0, 100, 1)\\n"
                               "$Cutoff := 42\\n"
                               "set_control_par_str(get_ui_id($Cutoff), $CONTROL_PAR_HELP, \\\"Turns the tone\\\")\\n"
                               "end on\\n"
                               "on note\\ninc($notes)\\nend on\\n"
                               "on release\\ninc($releases)\\nend on";
    Drive([&](ProgramRun&, const Client& client) {
        // Cleared in a call of its own, so that the new program lands at index 0 and the answers
        // below count from it.
        ASSERT_EQ(client(R"([["run_keyword", "Tessaro Clear Rack", []]])").size(), 1u);
        // The first two arguments name the program and the script slot, then comes the variable or
        // control, and last the array index. The script counts notes in a callback that runs on
        // its own time, so the counters are polled with "until" before the next event is sent.
        // Reading $releases in between shows that the note is still held.
        const std::vector<std::string> answers = client(R"([
            ["run_keyword", "Tessaro Add Program", []],
            ["run_keyword", "Tessaro Set Script", [0, 0, ")" + script + R"("]],
            ["run_keyword", "Tessaro Get Integer Script Variable", [0, 0, "%steps", 2]],
            ["run_keyword", "Tessaro Get Integer Script Variable", [0, 0, "%steps", 3]],
            ["run_keyword", "Tessaro Get Integer Script Variable", [0, 0, "$undeclared", 0]],
            ["run_keyword", "Tessaro Get Real Script Variable", [0, 0, "~ratio", 0]],
            ["run_keyword", "Tessaro Get String Script Variable", [0, 0, "@title", 0]],
            ["run_keyword", "Tessaro Get String Script Variable", [0, 0, "@none", 0]],
            ["run_keyword", "Tessaro Get Integer Script Variable", [0, 1, "$notes", 0]],
            ["run_keyword", "Tessaro Get Control Par", [0, 0, "$cutoff", "$CONTROL_PAR_VALUE", 0]],
            ["run_keyword", "Tessaro Get String Control Par", [0, 0, "$Cutoff", "$control_par_help", 0]],
            ["run_keyword", "Tessaro Get Control Par", [0, 0, "$Cutoff", "$control_par_none", 0]],
            ["run_keyword", "Tessaro Midi Event", [144, 0, 60, 100]],
            ["until", 1, "Tessaro Get Integer Script Variable", [0, 0, "$notes", 0]],
            ["run_keyword", "Tessaro Get Integer Script Variable", [0, 0, "$releases", 0]],
            ["run_keyword", "Tessaro Midi Event", [144, 0, 60, 0]],
            ["until", 1, "Tessaro Get Integer Script Variable", [0, 0, "$releases", 0]],
            ["run_keyword", "Tessaro Midi Event", [240, 0, 0, 0]]])");
        ASSERT_EQ(answers.size(), 18u);
        EXPECT_EQ(answers[0], Pass("0"));
        EXPECT_EQ(answers[1], Pass("true"));
        // Index 2 of (4, 5, 6); index 3 in the next answer lies past the end.
        EXPECT_EQ(answers[2], Pass("6"));
        // Integer reads answer -1 with PASS for an index past the end, an undeclared variable and,
        // further down, the script slot 1 that was given no script. A caller cannot tell this from
        // a variable that really holds -1.
        EXPECT_EQ(answers[3], Pass("-1"));
        EXPECT_EQ(answers[4], Pass("-1"));
        EXPECT_EQ(answers[5], Pass("2.5"));
        EXPECT_EQ(answers[6], Pass(R"("Lead")"));
        // The string counterpart of -1: the word Error, again with PASS.
        EXPECT_EQ(answers[7], Pass(R"("Error")"));
        EXPECT_EQ(answers[8], Pass("-1"));
        // The control was declared as $Cutoff and asked for as $cutoff, so case does not matter in
        // its name. The next answer shows the same for the parameter, declared in capitals and
        // asked for in small letters.
        EXPECT_EQ(answers[9], Pass("42"));
        EXPECT_EQ(answers[10], Pass(R"("Turns the tone")"));
        EXPECT_EQ(answers[11], Pass("-1"));
        EXPECT_EQ(answers[12], Pass(R"("")"));
        EXPECT_EQ(answers[13], Pass("1"));
        EXPECT_EQ(answers[14], Pass("0"));
        EXPECT_EQ(answers[15], Pass(R"("")"));
        // A note-on without velocity released the note.
        EXPECT_EQ(answers[16], Pass("1"));
        // Channel messages have status 128 to 239 in MIDI; 240 begins the system messages, so it
        // is refused as a failed keyword and not as a fault.
        EXPECT_EQ(answers[17], Fail(R"("no channel message: status 240, channel 0")"));
    });
}

TEST_F(AutomationKeywords, BadArgumentsAreRefusedBeforeTheRackIsTouched)
{
    Drive([](ProgramRun&, const Client& client) {
        // Leaves the rack empty, so that Add Program gives index 0 and the last answer can only be
        // about that program.
        ASSERT_EQ(client(R"([["run_keyword", "Tessaro Clear Rack", []]])").size(), 1u);
        // One valid call at each end and the refused ones between them: the last reads the name of
        // the program the first made, to show that it survived.
        const std::vector<std::string> answers = client(R"([
            ["run_keyword", "Tessaro Add Program", []],
            ["run_keyword", "Tessaro Midi Event", ["a", 0, 60, "b"]],
            ["run_keyword", "Tessaro Set Script", ["x", 0, 5]],
            ["run_keyword", "Tessaro Add Program"],
            ["run_keyword", "Tessaro Unknown", []],
            ["run_keyword", "Tessaro Remove Program", [9000]],
            ["run_keyword", "Tessaro Set Program Name", [-5, "Lost"]],
            ["run_keyword", "Tessaro Remove Bank", [8192]],
            ["run_keyword", "Tessaro Get Program Name", [0, 1]],
            ["run_keyword", "Tessaro Get Program Name", [0]]])");
        ASSERT_EQ(answers.size(), 10u);
        EXPECT_EQ(answers[0], Pass("0"));
        // Read from the last argument to the first: the highest wrong one decides.
        EXPECT_EQ(answers[1], Fail(R"("Parameter conversion error: not an int at idx=3")"));
        // The 5 at the end is no string, and it is reported before the "x" at the front is looked
        // at. Unlike the wrong integer above, this comes back as a fault.
        EXPECT_EQ(answers[2], Json(R"({"fault": -32401, "message": "Not String, type=2"})"));
        // The argument list is missing altogether. This and the unknown keyword below get the
        // codes that are customary for invalid parameters and an unknown method; the message text
        // after them is left open.
        EXPECT_EQ(answers[3].rfind(R"({"fault":-32602,)", 0), 0u) << answers[3];
        EXPECT_EQ(answers[4].rfind(R"({"fault":-32601,)", 0), 0u) << answers[4];
        // The rack has 64 slots of 128 indices, so 64 * 128 - 1 = 8191 is the last one. The calls
        // below try a negative index and 8192, the first past the end.
        EXPECT_EQ(answers[5], Fail(R"("program index 9000 is outside 0..8191")"));
        EXPECT_EQ(answers[6], Fail(R"("program index -5 is outside 0..8191")"));
        EXPECT_EQ(answers[7], Fail(R"("program index 8192 is outside 0..8191")"));
        EXPECT_EQ(answers[8], Fail(R"("takes 1 arguments, got 2")"));
        // Still the default name: neither the refused rename nor the refused removals reached the
        // program.
        EXPECT_EQ(answers[9], Pass("\"New (default)\""));
    });
}

TEST_F(AutomationKeywords, StopRemoteServerAnswersThenTheProgramQuits)
{
    Drive([](ProgramRun& run, const Client& client) {
        const std::vector<std::string> answers = client(R"([["run_keyword", "Stop Remote Server", []]])");
        ASSERT_EQ(answers.size(), 1u);
        // The answer has to arrive although the keyword ends the program, so the server replies
        // before it goes down.
        EXPECT_EQ(answers[0], Pass(R"("")"));
        // The program must end by itself, with exit code 0 and no signal; Drive then finds it no
        // longer running and sends none.
        EXPECT_EQ(run.Wait(), 0) << run.err();
    });
}

} // namespace

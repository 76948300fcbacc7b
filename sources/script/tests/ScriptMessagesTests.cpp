/*
 * Checks where the warnings and messages of BScriptParser end up: as texts shown by a recording
 * host and, while host.debugger is set, as log records. The tests set up a host and the logging
 * switches, make their reports and compare the recorded copies. The later tests use
 * ScriptStatusText alone: a writer keeps replacing one newest text, and readers take it, each
 * against its own mark. There the order in which a reader asks for the writer's end and for new
 * text matters.
 */
#include "ScriptRunFixture.h"

#include "script/MIDIScanner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

// Named: test sources are compiled in batches, and the using-directives stay here.
namespace scriptmessagestests {

using namespace scripttest;
using Parser = BScriptParser;

// The text takes two ways with separate limits. The status text is cut after the prefix is added,
// so the prefix uses up part of kWarningLength, while the log gets the bare text cut at kMaxText.
TEST(ScriptMessages, RuntimeWarningsCarryTheirPrefixAndAreCutAt255)
{
    for (size_t length : {size_t(10), size_t(210), size_t(211), size_t(400)}) {
        RunScript s;
        s.host.debugger = true;
        // With the event time this gives the stamp expected below: 48000 frames are 1 s and 480
        // frames, kept above ten fraction bits, are 10 ms, together 1010000 microseconds.
        s.host.frameCounter = 48000;
        s.event.time = 480 << 10; // 10 ms into the block
        s.script.SetRunState(1, &s.event, 1, 0, 1);
        Body body(Assign(12, -1, {}));
        s.script.Execute(body.get(), nullptr); // sets the current line
        const std::string text(length, 'w');
        s.script.ReportRuntimeWarning(text.c_str());
        const std::string expected = Warning(12, text.c_str()).substr(0, Parser::kWarningLength);
        EXPECT_EQ(s.Status(), expected) << length;
        ASSERT_EQ(s.host.logs.size(), 1u);
        const ScriptLogRecord& log = s.host.logs[0];
        EXPECT_EQ(log.kind, ScriptLogRecord::kWarning);
        EXPECT_EQ(std::string(log.text), text.substr(0, ScriptLogRecord::kMaxText));
        EXPECT_EQ(log.line, 12);
        EXPECT_EQ(log.instrumentSlot, 0);
        EXPECT_EQ(log.scriptSlot, 3);
        EXPECT_EQ(log.engineTimeUs, 1010000);
    }
}

TEST(ScriptMessages, SwitchesSilenceTheirReports)
{
    RunScript s;
    const int32_t a = s.Declare("%a", Parser::kKindIntArray, 2);
    s.script.SetLogging(Parser::kLogWarning, false);
    Body body(Assign(3, a, {Int(5), Int(1)}));
    EXPECT_EQ(s.Run(body), 1);
    // The run above and both direct reports share the one check on texts, so a warning slipping
    // past the switch on one of these paths shows up there.
    s.script.ReportRuntimeWarning("quiet");
    s.script.ArrayIndexWarning("%a", 2, 5, true);
    EXPECT_TRUE(s.host.texts.empty());
    s.script.PrintMessage("still shown");
    EXPECT_EQ(s.Status(), "still shown");

    s.script.SetLogging(Parser::kLogMessage, false);
    s.script.PrintMessage("hidden");
    EXPECT_EQ(s.host.texts.size(), 1u);

    // Both switches are off here, so the reset has to turn them on again, not just leave them as
    // they are.
    s.script.ResetMessages();
    for (int32_t type : {Parser::kLogWatching, Parser::kLogMessage, Parser::kLogWarning})
        EXPECT_TRUE(s.script.IsLogging(type)) << type;
    EXPECT_FALSE(s.script.IsLogging(3));
}

TEST(ScriptMessages, ArrayIndexWarningsForReadsAndWrites)
{
    struct Case {
        bool isRead;
        const char* status;
        const char* log;
    };
    const Case cases[] = {
        {true, "SCRIPT WARNING (Line: 0, Script: 3): array index out of bounds (using default value 0)!",
         "Array  \"%notes[4]\"  is out of bounds: index [-2] is invalid. Default value 0 is used!"},
        {false, "SCRIPT WARNING (Line: 0, Script: 3): array index out of bounds (assignment has no effect)!",
         "Array  \"%notes[4]\"  is out of bounds: index [-2] is invalid. Assignment has no effect!"},
    };
    // A fresh script per case keeps the log at one record. The line is 0 because no statement has
    // been executed. The status text tells only the kind of fault; name, size 4 and index -2 go to
    // the log alone.
    for (const Case& c : cases) {
        RunScript s;
        s.host.debugger = true;
        s.script.ArrayIndexWarning("%notes", 4, -2, c.isRead);
        EXPECT_EQ(s.Status(), c.status);
        ASSERT_EQ(s.host.logs.size(), 1u);
        EXPECT_STREQ(s.host.logs[0].text, c.log);
        EXPECT_EQ(s.host.logs[0].kind, ScriptLogRecord::kWarning);
    }
}

TEST(ScriptMessages, MessagesGoWholeToTheStatusTextAndTheLog)
{
    RunScript s;
    s.script.PrintMessage("no debugger");
    EXPECT_EQ(s.Status(), "no debugger");
    EXPECT_TRUE(s.host.logs.empty());

    s.host.debugger = true;
    const std::string longText(300, 'm');
    s.script.PrintMessage(longText.c_str());
    EXPECT_EQ(s.Status(), longText.substr(0, Parser::kStatusTextLength));
    ASSERT_EQ(s.host.logs.size(), 1u);
    EXPECT_EQ(s.host.logs[0].kind, ScriptLogRecord::kMessage);
    EXPECT_EQ(s.host.logs[0].engineTimeUs, 0); // no event current
    EXPECT_EQ(std::strlen(s.host.logs[0].text), size_t(ScriptLogRecord::kMaxText));
    char taken[ScriptStatusText::kMaxLength + 1];
    ASSERT_TRUE(s.host.status.TakeIfChanged(taken));
    EXPECT_EQ(std::string(taken), longText.substr(0, ScriptStatusText::kMaxLength));
    EXPECT_FALSE(s.host.status.TakeIfChanged(taken));
}

TEST(ScriptMessages, OnlyTheFirstCompileWarningIsKept)
{
    for (int32_t slot : {2, -1}) {
        RecordingHost host;
        host.debugger = true;
        MIDIScanner lexer;
        lexer.SetText("a\nb\nc\n");
        BScriptParser script(&host, &lexer);
        script.SetOwner(slot, 1);
        lexer.CountLine();
        script.ReportCompileWarning("Expression evaluated to 4!");
        lexer.CountLine();
        script.ReportCompileWarning("sqrt() expects non-negative values!");
        EXPECT_EQ(script.GetFirstWarningText(), "WARNING (line 2): Expression evaluated to 4!");
        EXPECT_EQ(script.GetFirstWarningLine(), 2);
        ASSERT_EQ(host.logs.size(), 1u);
        EXPECT_EQ(host.logs[0].kind, ScriptLogRecord::kCompile);
        EXPECT_STREQ(host.logs[0].text, "Expression evaluated to 4!");
        EXPECT_STREQ(host.logs[0].ownerName, slot < 0 ? "Multi" : "Grand");
        EXPECT_EQ(host.logs[0].engineTimeUs, 0);
        EXPECT_TRUE(host.texts.empty());

        // The next compile starts without a warning; silenced warnings store none.
        script.ResetMessages();
        EXPECT_EQ(script.GetFirstWarningText(), "");
        // Has to follow the reset, which turns the switches on again.
        script.SetLogging(BScriptParser::kLogWarning, false);
        script.ReportCompileWarning("log() expects positive values!");
        EXPECT_EQ(script.GetFirstWarningText(), "");
    }
}

// Texts of one letter each, of lengths 1 to the longest in turn; `done` at the end.
void WriteLetterRuns(ScriptStatusText& status, int count, std::atomic<bool>& done)
{
    char text[ScriptStatusText::kMaxLength + 1];
    for (int i = 0; i < count; ++i) {
        // Runs from 1 to kMaxLength and then starts over, so the text is never empty and its
        // terminator fits the buffer. With i = 0 it is one 'a', with i = 1 two 'b'.
        const size_t length = 1 + static_cast<size_t>(i) % ScriptStatusText::kMaxLength;
        std::memset(text, 'a' + i % 26, length);
        text[length] = 0;
        status.Write(text);
    }
    done = true;
}

// The reader sees only whole texts, however the writer races it.
TEST(ScriptStatusTextHandover, ReaderNeverSeesAMixOfTwoTexts)
{
    ScriptStatusText status;
    char taken[ScriptStatusText::kMaxLength + 1];
    EXPECT_FALSE(status.TakeIfChanged(taken));

    std::atomic<bool> done{false};
    std::thread writer([&] { WriteLetterRuns(status, 200000, done); });
    int takes = 0;
    int broken = 0;
    // The order of the two questions matters: once done is true, HasChanged speaks for the final
    // text. Asked the other way round, the last write and done could both fall between them, and
    // that text would be left untaken.
    while (!done.load() || status.HasChanged()) {
        if (!status.TakeIfChanged(taken))
            continue;
        ++takes;
        const size_t length = std::strlen(taken);
        // Whole texts repeat one letter, so the span of the first letter covers the full length. A
        // mix such as "aaab" has a span of 3 against a length of 4.
        if (length == 0 || std::strspn(taken, std::string(1, taken[0]).c_str()) != length)
            ++broken;
    }
    writer.join();
    EXPECT_GT(takes, 0);
    EXPECT_EQ(broken, 0);
    // The last text written is the one left.
    const size_t lastLength = 1 + size_t(199999) % ScriptStatusText::kMaxLength;
    // Relies on a take that returns false leaving the buffer alone, since such takes may follow
    // the last successful one.
    EXPECT_EQ(std::strlen(taken), lastLength);
}

// The status bar and the terminal each take every text once, in any order;
// a text written between two takes of one reader is the other's too.
TEST(ScriptStatusTextHandover, EachReaderTakesEveryTextOnce)
{
    ScriptStatusText status;
    char taken[ScriptStatusText::kMaxLength + 1];
    // The mark of one reader, advanced by TakeNewer; 0 means nothing taken yet. TakeIfChanged and
    // HasChanged go by a separate mark inside the status object.
    uint64_t bar = 0;
    status.Write("first");
    ASSERT_TRUE(status.TakeNewer(taken, bar));
    EXPECT_STREQ(taken, "first");
    EXPECT_FALSE(status.TakeNewer(taken, bar));
    EXPECT_TRUE(status.HasChanged()) << "the default reader has not taken it";
    ASSERT_TRUE(status.TakeIfChanged(taken));
    EXPECT_STREQ(taken, "first");
    EXPECT_FALSE(status.HasChanged());
    status.Write("second");
    status.Write("third");
    ASSERT_TRUE(status.TakeIfChanged(taken));
    EXPECT_STREQ(taken, "third") << "only the newest is kept";
    ASSERT_TRUE(status.TakeNewer(taken, bar));
    EXPECT_STREQ(taken, "third");
    EXPECT_FALSE(status.TakeIfChanged(taken));
    EXPECT_FALSE(status.TakeNewer(taken, bar));
}

// Two readers on threads of their own beside the writer: whole texts only,
// and each ends on the last one written.
TEST(ScriptStatusTextHandover, TwoReadersBesideTheWriterSeeWholeTexts)
{
    ScriptStatusText status;
    std::atomic<bool> done{false};
    std::thread writer([&] { WriteLetterRuns(status, 50000, done); });
    const auto read = [&](std::string& last, int& broken) {
        char taken[ScriptStatusText::kMaxLength + 1];
        uint64_t seen = 0;
        for (bool finished = false; !finished;) {
            // done is read before the texts are drained. If it is true, the last write is already
            // there and the inner loop picks it up; read after draining, it could end the loop
            // with a text still waiting.
            finished = done.load();
            while (status.TakeNewer(taken, seen)) {
                const size_t length = std::strlen(taken);
                if (length == 0 || std::strspn(taken, std::string(1, taken[0]).c_str()) != length)
                    ++broken;
                last = taken;
            }
        }
    };
    std::string lastOfFirst, lastOfSecond;
    int brokenFirst = 0, brokenSecond = 0;
    std::thread second([&] { read(lastOfSecond, brokenSecond); });
    read(lastOfFirst, brokenFirst);
    writer.join();
    second.join();
    EXPECT_EQ(brokenFirst + brokenSecond, 0);
    const size_t lastLength = 1 + size_t(49999) % ScriptStatusText::kMaxLength;
    EXPECT_EQ(lastOfFirst.size(), lastLength);
    EXPECT_EQ(lastOfSecond.size(), lastLength);
}

} // namespace scriptmessagestests

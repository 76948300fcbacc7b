#include "ScriptRunFixture.h"

#include "memory/BPoolMem.h"

#include <gtest/gtest.h>

#include <climits>

// Named: test sources are compiled in batches, and the using-directives stay here.
namespace scriptexecutortests {

using namespace scripttest;
using namespace ScriptKind;
using Parser = BScriptParser;

constexpr const char* kArrayWrite =
    "SCRIPT WARNING (Line: 7, Script: 3): array index out of bounds (assignment has no effect)!";

TEST(ScriptExecutor, AssignmentsByTargetKind)
{
    struct Case {
        const char* what;
        int32_t kind;      // statement kind
        int32_t start;     // value before
        MPrsExpression* index;
        int32_t value;     // right side of :=
        int32_t expected;  // element 1 (arrays) or the value
        const char* warning;
    };
    const Case cases[] = {
        {"integer :=", kIntAssign, 4, nullptr, -9, -9, nullptr},
        {"integer inc", kInc, 4, nullptr, 0, 5, nullptr},
        {"integer dec", kDec, 4, nullptr, 0, 3, nullptr},
        {"inc wraps at the top", kInc, INT_MAX, nullptr, 0, INT_MIN, nullptr},
        {"dec wraps at the bottom", kDec, INT_MIN, nullptr, 0, INT_MAX, nullptr},
    };
    for (const Case& c : cases) {
        RunScript s;
        const int32_t x = s.Declare("$x", Parser::kKindInteger, c.start);
        MPrsStatement* statement = c.kind == kIntAssign ? Assign(7, x, {Int(c.value)}) : Step(c.kind, 7, x);
        Body body(statement);
        EXPECT_EQ(s.Run(body), 1) << c.what;
        EXPECT_EQ(s.Value(x), c.expected) << c.what;
        EXPECT_TRUE(s.host.texts.empty()) << c.what;
    }
}

TEST(ScriptExecutor, ArrayElementsChangeOnlyInsideTheArray)
{
    struct Case {
        const char* what;
        MPrsStatement* (*make)(int32_t id);
        int32_t element1;
        bool warns;
    };
    const Case cases[] = {
        {"assign in range", [](int32_t id) { return Assign(7, id, {Int(1), Int(42)}); }, 42, false},
        {"inc in range", [](int32_t id) { return Step(kInc, 7, id, Int(1)); }, 11, false},
        {"dec in range", [](int32_t id) { return Step(kDec, 7, id, Int(1)); }, 9, false},
        {"assign past the end", [](int32_t id) { return Assign(7, id, {Int(3), Int(42)}); }, 10, true},
        {"assign below 0", [](int32_t id) { return Assign(7, id, {Int(-1), Int(42)}); }, 10, true},
        {"inc past the end", [](int32_t id) { return Step(kInc, 7, id, Int(3)); }, 10, true},
    };
    for (const Case& c : cases) {
        RunScript s;
        const int32_t a = s.Declare("%a", Parser::kKindIntArray, 3);
        auto& array = static_cast<Parser::VariableArray&>(*s.script.GetUserVariable(a));
        array.elements[0] = array.elements[1] = array.elements[2] = 10;
        Body body(c.make(a));
        EXPECT_EQ(s.Run(body), 1) << c.what;
        EXPECT_EQ(array.elements[1], c.element1) << c.what;
        EXPECT_EQ(array.elements[0], 10) << c.what;
        EXPECT_EQ(array.elements[2], 10) << c.what;
        EXPECT_EQ(s.Status(), c.warns ? kArrayWrite : "") << c.what;
    }
}

TEST(ScriptExecutor, PolyphonicCellsChangeOnlyInNoteAndReleaseCallbacks)
{
    for (int32_t kind : {1, 2, 3, 5, 6}) {
        RunScript s;
        const int32_t p = s.Declare("$p", Parser::kKindPolyphonic, 0);
        auto& poly = static_cast<Parser::VariablePoly&>(*s.script.GetUserVariable(p));
        Body body(List({Assign(1, p, {Int(8)}), Step(kInc, 2, p)}));
        s.Run(body, kind);
        const bool noteOrRelease = kind == 1 || kind == 2;
        EXPECT_EQ(poly.values[5], noteOrRelease ? 9 : 0) << kind;
        EXPECT_EQ(poly.values[4] + poly.values[6], 0) << kind;
    }
    // An event without a cell changes nothing.
    RunScript s;
    const int32_t p = s.Declare("$p", Parser::kKindPolyphonic, 0);
    s.event.polySlot = -1;
    Body body(Assign(1, p, {Int(8)}));
    EXPECT_EQ(s.Run(body), 1);
}

TEST(ScriptExecutor, IntegersAssignedToTextsStoreTheirDecimalForm)
{
    RunScript s;
    const int32_t text = s.Declare("@t", Parser::kKindString);
    const int32_t texts = s.Declare("!t", Parser::kKindStringArray, 2);
    Body body(List({Assign(1, text, {Int(-120)}), Assign(2, texts, {Int(1), Int(77)}),
                    Assign(7, texts, {Int(2), Int(5)})}));
    s.Run(body);
    auto& variable = static_cast<Parser::VariableString&>(*s.script.GetUserVariable(text));
    auto& array = static_cast<Parser::VariableStringArray&>(*s.script.GetUserVariable(texts));
    EXPECT_STREQ(variable.text.c_str(), "-120");
    EXPECT_EQ(variable.length, 4);
    EXPECT_STREQ(array.elements[0].c_str(), "");
    EXPECT_STREQ(array.elements[1].c_str(), "77");
    EXPECT_EQ(s.Status(), kArrayWrite);
}

// Texts assigned while running take storage once, then reuse it.
TEST(ScriptExecutor, TextVariablesKeepTheirStorageAcrossAssignments)
{
    BPoolMemInstance<PMThreadSync::None> pool;
    RunScript s;
    s.script.SetScriptPool(&pool);
    const int32_t text = s.Declare("@t", Parser::kKindString);
    const int32_t texts = s.Declare("!t", Parser::kKindStringArray, 2);
    auto& variable = static_cast<Parser::VariableString&>(*s.script.GetUserVariable(text));
    auto& array = static_cast<Parser::VariableStringArray&>(*s.script.GetUserVariable(texts));
    variable.text = "short";
    Body first(List({Assign(1, text, {Int(INT_MIN)}), Assign(2, texts, {Int(0), Int(1)})}));
    s.Run(first);
    const char* storage = variable.text.GetData();
    const char* element = array.elements[0].GetData();
    const uint64_t used = pool.GetUsedBytes();
    Body again(List({Assign(1, text, {Int(3)}), Assign(2, texts, {Int(0), Int(INT_MIN)}),
                     Assign(3, text, {Int(-1234567)})}));
    s.Run(again);
    EXPECT_STREQ(variable.text.c_str(), "-1234567");
    EXPECT_EQ(variable.length, 8);
    EXPECT_STREQ(array.elements[0].c_str(), "-2147483648");
    EXPECT_EQ(variable.text.GetData(), storage);
    EXPECT_EQ(array.elements[0].GetData(), element);
    EXPECT_EQ(pool.GetUsedBytes(), used);
}

TEST(ScriptExecutor, IfAndSelectTakeOneBranchAndGoOn)
{
    RunScript s;
    const int32_t x = s.Declare("$x", Parser::kKindInteger);
    const int32_t y = s.Declare("$y", Parser::kKindInteger);
    const int32_t z = s.Declare("$z", Parser::kKindInteger);
    const int32_t v = s.Declare("$v", Parser::kKindInteger, 3);
    Body body(List({
        If(1, Always(), Assign(2, x, {Int(1)}), Assign(3, x, {Int(2)})),
        If(4, Never(), Assign(5, y, {Int(1)}), Assign(6, y, {Int(2)})),
        If(7, Never(), Assign(8, y, {Int(9)})),
        // A range written from 5 down to 1 holds 3; later cases that match do not run.
        Select(9, Read(v), {Case(7, 9, Step(kInc, 10, z)), Case(5, 1, List({Step(kInc, 11, z), Step(kInc, 12, z)})),
                            Case(3, 3, Assign(13, z, {Int(100)}))}),
        Select(14, Int(50), {Case(1, 2, Assign(15, z, {Int(100)}))}),
        Select(16, Int(1), {Case(1, 1, nullptr), Case(1, 1, Assign(17, z, {Int(100)}))}),
        Step(kInc, 18, z),
    }));
    EXPECT_EQ(s.Run(body), 1);
    EXPECT_EQ(s.Value(x), 1);
    EXPECT_EQ(s.Value(y), 2);
    EXPECT_EQ(s.Value(z), 3);
}

TEST(ScriptExecutor, WhileStopsAfterAMillionIterationsPerInvocation)
{
    RunScript s;
    const int32_t n = s.Declare("$n", Parser::kKindInteger);
    const int32_t after = s.Declare("$after", Parser::kKindInteger);
    const std::string limit = Warning(3, "while loop terminated (too much iterations, no wait statement)");
    Body body(List({
        While(3, Always(), Step(kInc, 4, n)),
        // Already at the limit: warns at its first test and is skipped.
        While(3, Always(), Step(kInc, 6, n)),
        Step(kInc, 7, after),
    }));
    EXPECT_EQ(s.Run(body), 1);
    EXPECT_EQ(s.Value(n), Parser::kWhileLimit);
    EXPECT_EQ(s.Value(after), 1);
    ASSERT_EQ(s.host.texts.size(), 2u);
    EXPECT_EQ(s.host.texts[0], limit);
    EXPECT_EQ(s.host.texts[1], limit);

    // A new invocation (a resumption after a wait) counts from 0 again.
    Body small(While(3, Compare(kLess, Read(n), Int(Parser::kWhileLimit + 5)), Step(kInc, 4, n)));
    EXPECT_EQ(s.Run(small), 1);
    EXPECT_EQ(s.Value(n), Parser::kWhileLimit + 5);
    EXPECT_EQ(s.host.texts.size(), 2u);

    // A while without a body is skipped and counts nothing.
    Body empty(List({While(3, Always(), nullptr), Step(kInc, 5, after)}));
    EXPECT_EQ(s.Run(empty), 1);
    EXPECT_EQ(s.Value(after), 2);
}

TEST(ScriptExecutor, CallsReturnToTheirCallerAndExitLeavesOnlyTheFunction)
{
    RunScript s;
    const int32_t x = s.Declare("$x", Parser::kKindInteger);
    // inner: x += 1, exit, x += 100 (never)
    auto inner = Function(List({Step(kInc, 20, x), Stmt(kExit, 21), Assign(22, x, {Int(-1)})}));
    // outer: call inner; exit as its last statement; then an if that is left
    // without a block as the last statement of a nested function.
    auto tail = Function(List({Step(kInc, 30, x), If(31, Never(), Assign(32, x, {Int(-2)}))}));
    auto outer = Function(List({Call(40, inner.get()), Call(41, tail.get()), Step(kInc, 42, x), Stmt(kExit, 43)}));
    auto empty = Function(nullptr);
    Body body(List({Call(1, outer.get()), Call(2, empty.get()), Step(kInc, 3, x), Stmt(kExit, 4),
                    Assign(5, x, {Int(-3)})}));
    EXPECT_EQ(s.Run(body), 0); // the callback-level exit
    EXPECT_EQ(s.Value(x), 4);
    EXPECT_EQ(s.script.GetCallDepth(), 0);
    EXPECT_EQ(s.script.GetCallStackTop(), 0);
    EXPECT_TRUE(s.host.texts.empty());
}

TEST(ScriptExecutor, RecursionDeeperThanTheCallStackIsCutWithAWarning)
{
    RunScript s;
    const int32_t depth = s.Declare("$depth", Parser::kKindInteger);
    const int32_t returns = s.Declare("$returns", Parser::kKindInteger);
    auto self = Function(nullptr);
    self->body = List({Step(kInc, 10, depth), Call(11, self.get()), Step(kInc, 12, returns)});
    Thread(self->body, nullptr);
    Body body(Call(1, self.get()));
    EXPECT_EQ(s.Run(body), 1);
    // 2048 frames fit; the 2049th call is skipped and every frame returns.
    EXPECT_EQ(s.Value(depth), Parser::kCallStackSize);
    EXPECT_EQ(s.Value(returns), Parser::kCallStackSize);
    ASSERT_EQ(s.host.texts.size(), 1u);
    EXPECT_EQ(s.host.texts[0], Warning(11, "function call tree too deep!"));
    EXPECT_EQ(s.script.GetCallStackTop(), 0);
}

TEST(ScriptExecutor, WaitSuspendsWithARecordAndResumesAfterIt)
{
    RunScript s;
    const int32_t x = s.Declare("$x", Parser::kKindInteger);
    Body body(List({Stmt(kWait, 1, {Int(1000)}), Step(kInc, 2, x)}));
    EXPECT_EQ(s.Run(body, RunScript::kNote, 17), 0);
    EXPECT_EQ(s.script.GetRunFlags() & Parser::kRunFlagRunning, 0);
    ASSERT_EQ(s.host.used, 1u);
    const ScriptWaitRecord& wait = s.host.Wait(0);
    EXPECT_EQ(wait.timeStamp, 2048 + 49152); // 1000 us at 48 kHz = 48 frames
    EXPECT_EQ(wait.event, &s.event);
    EXPECT_EQ(wait.continuation, body.get()->next);
    EXPECT_EQ(wait.callbackKind, RunScript::kNote);
    EXPECT_EQ(wait.instrumentSlot, 0);
    EXPECT_EQ(wait.scriptSlot, 3);
    EXPECT_EQ(wait.instanceId, 17);
    EXPECT_EQ(wait.remainingBeats, -1.0);
    EXPECT_EQ(wait.asyncId, -1);
    EXPECT_EQ(s.event.holdCount, 1);
    EXPECT_EQ(s.Value(x), 0);
    EXPECT_EQ(s.Resume(wait), 1);
    EXPECT_EQ(s.Value(x), 1);
}

TEST(ScriptExecutor, WaitArgumentsAndStamps)
{
    struct Case {
        const char* what;
        int32_t kind;
        int32_t argument;
        float rate;
        int32_t eventTime;
        int64_t stamp;
        double beats;
        const char* warning;
    };
    const Case cases[] = {
        {"wait(0) waits one unit", kWait, 0, 48000.0f, 2048, 2048 + 49, -1.0,
         "wrong time parameter in wait statement!"},
        {"tiny waits take one unit", kWait, 1, 100.0f, 0, 1, -1.0, nullptr},
        {"long waits keep 64 bits", kWait, 2000000000, 192000.0f, 0, 393216000000, -1.0, nullptr},
        {"ticks keep the event's stamp", kWaitTicks, 480, 48000.0f, 2048, 2048, 0.5, nullptr},
        {"negative ticks count as 1", kWaitTicks, -5, 48000.0f, 0, 0, 1.0 / 960.0,
         "wrong time parameter in wait statement!"},
        {"a negative stamp becomes 0", kWait, 10, 48000.0f, -100000, 0, -1.0, "faulty duration passed to wait()"},
    };
    for (const Case& c : cases) {
        RunScript s;
        s.host.sampleRate = c.rate;
        s.event.time = c.eventTime;
        Body body(List({Stmt(c.kind, 5, {Int(c.argument)}), Stmt(kMessage, 6)}));
        EXPECT_EQ(s.Run(body), 0) << c.what;
        ASSERT_EQ(s.host.used, 1u) << c.what;
        const ScriptWaitRecord& wait = s.host.Wait(0);
        // The stamp is exact where single precision holds the product.
        if (c.stamp < (int64_t(1) << 24))
            EXPECT_EQ(wait.timeStamp, c.stamp) << c.what;
        else
            EXPECT_NEAR(static_cast<double>(wait.timeStamp), static_cast<double>(c.stamp), c.stamp * 1e-6) << c.what;
        EXPECT_DOUBLE_EQ(wait.remainingBeats, c.beats) << c.what;
        EXPECT_EQ(s.Status(), c.warning != nullptr ? Warning(5, c.warning) : "") << c.what;
    }
}

TEST(ScriptExecutor, MicrosecondsToStampIsAtLeastOneUnit)
{
    RunScript s;
    const std::pair<int64_t, int64_t> table[] = {{-5, 1}, {0, 1}, {1, 49}, {1000, 49152}, {1000000, 49152000}};
    for (const auto& [us, units] : table)
        EXPECT_EQ(s.script.MicrosecondsToStamp(us), units) << us;
    EXPECT_GT(s.script.MicrosecondsToStamp(INT32_MAX), int64_t(INT32_MAX));
}

TEST(ScriptExecutor, AWaitEndingAFunctionResumesInItsCaller)
{
    RunScript s;
    const int32_t x = s.Declare("$x", Parser::kKindInteger);
    auto inner = Function(List({Step(kInc, 10, x), Stmt(kWait, 11, {Int(5)})}));
    auto outer = Function(Call(20, inner.get()));
    MPrsStatement* after = Step(kInc, 2, x);
    Body body(List({Call(1, outer.get()), after}));
    EXPECT_EQ(s.Run(body), 0);
    const ScriptWaitRecord& wait = s.host.Wait(0);
    // Both finished frames were given up: the wait resumes at the callback level.
    EXPECT_EQ(wait.continuation, after);
    EXPECT_EQ(wait.callDepth, 0);
    EXPECT_EQ(s.script.GetCallStackTop(), 0);
    EXPECT_EQ(s.Resume(wait), 1);
    EXPECT_EQ(s.Value(x), 2);

    // With nothing left after it the wait is ignored.
    RunScript last;
    auto lastInner = Function(Stmt(kWait, 11, {Int(5)}));
    Body lastBody(Call(1, lastInner.get()));
    EXPECT_EQ(last.Run(lastBody), 1);
    EXPECT_EQ(last.host.used, 0u);
    EXPECT_EQ(last.event.holdCount, 0);
}

TEST(ScriptExecutor, SuspendedInstancesKeepTheirOwnCallers)
{
    RunScript s;
    const int32_t a = s.Declare("$a", Parser::kKindInteger);
    const int32_t b = s.Declare("$b", Parser::kKindInteger);
    auto shared = Function(List({Stmt(kWait, 10, {Int(5)}), Stmt(kMessage, 11)}));
    Body first(List({Call(1, shared.get()), Step(kInc, 2, a)}));
    Body second(List({Call(3, shared.get()), Step(kInc, 4, b)}));
    BEngineEvent otherEvent;
    EXPECT_EQ(s.Run(first, RunScript::kNote, 1), 0);
    s.script.SetRunState(RunScript::kNote, &otherEvent, 2, 0, 1);
    EXPECT_EQ(s.script.Execute(second.get(), nullptr), 0);
    EXPECT_EQ(s.script.GetCallStackTop(), 2);
    // The first instance resumes after the second suspended: it returns to its
    // own caller although the second instance's frame is on top.
    EXPECT_EQ(s.Resume(s.host.Wait(0)), 1);
    EXPECT_EQ(s.Value(a), 1);
    EXPECT_EQ(s.Value(b), 0);
    EXPECT_EQ(s.script.GetCallStackTop(), 1);
    EXPECT_EQ(s.Resume(s.host.Wait(1)), 1);
    EXPECT_EQ(s.Value(b), 1);
    EXPECT_EQ(s.script.GetCallStackTop(), 0);
}

TEST(ScriptExecutor, AnEmptyWaitPoolEndsTheCallbackWithAWarning)
{
    RunScript s(0);
    const int32_t x = s.Declare("$x", Parser::kKindInteger);
    auto f = Function(List({Stmt(kWait, 10, {Int(5)}), Step(kInc, 11, x)}));
    Body body(List({Call(1, f.get()), Step(kInc, 2, x)}));
    EXPECT_EQ(s.Run(body), 0);
    EXPECT_EQ(s.Value(x), 0);
    EXPECT_EQ(s.Status(), Warning(10, "no free wait record: the callback ends at this wait"));
    // Nothing is suspended: the instance ended and left no frame behind.
    EXPECT_EQ(s.script.GetRunFlags() & Parser::kRunFlagRunning, Parser::kRunFlagRunning);
    EXPECT_EQ(s.event.holdCount, 0);
    EXPECT_EQ(s.script.GetCallStackTop(), 0);
    EXPECT_EQ(s.script.GetCallDepth(), 0);
}

TEST(ScriptExecutor, WaitAsyncSuspendsOnlyForPendingOperations)
{
    for (bool pending : {true, false}) {
        RunScript s;
        const int32_t x = s.Declare("$x", Parser::kKindInteger);
        if (pending)
            s.host.pendingAsync.insert(12);
        Body body(List({Stmt(kWaitAsync, 1, {Int(12)}), Step(kInc, 2, x)}));
        EXPECT_EQ(s.Run(body), pending ? 0 : 1);
        EXPECT_EQ(s.Value(x), pending ? 0 : 1);
        EXPECT_EQ(s.host.used, pending ? 1u : 0u);
        if (pending) {
            EXPECT_EQ(s.host.Wait(0).timeStamp, ScriptWaitRecord::kAsyncStamp);
            EXPECT_EQ(s.host.Wait(0).asyncId, 12);
            EXPECT_EQ(s.event.holdCount, 1);
        }
    }
}

TEST(ScriptExecutor, StopWaitReachesTheEngineAndFlagOneSkipsLaterWaits)
{
    RunScript s;
    const int32_t x = s.Declare("$x", Parser::kKindInteger);
    Body body(List({Stmt(kStopWait, 1, {Int(-1), Int(1)}), Stmt(kStopWait, 2, {Int(9), Int(0)}),
                    Stmt(kWait, 3, {Int(5)}), Stmt(kStopWait, 4, {Int(4), Int(1)}),
                    Stmt(kWait, 5, {Int(5)}), Step(kInc, 6, x)}));
    EXPECT_EQ(s.Run(body, RunScript::kNote, 4), 0);
    EXPECT_EQ(s.host.used, 1u);
    EXPECT_EQ(s.Resume(s.host.Wait(0)), 1);
    EXPECT_EQ(s.host.used, 1u); // the second wait was skipped
    EXPECT_EQ(s.Value(x), 1);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{9, 0}, {4, 1}};
    EXPECT_EQ(s.host.stops, expected);

    // A resumed instance whose record lost its may-wait flag skips every wait.
    RunScript stopped;
    const int32_t y = stopped.Declare("$y", Parser::kKindInteger);
    Body waits(List({Stmt(kWait, 1, {Int(5)}), Stmt(kWaitTicks, 2, {Int(5)}), Step(kInc, 3, y)}));
    stopped.script.SetRunState(RunScript::kNote, &stopped.event, 8, 0, 0);
    EXPECT_EQ(stopped.script.Execute(waits.get(), nullptr), 1);
    EXPECT_EQ(stopped.Value(y), 1);
    EXPECT_EQ(stopped.host.used, 0u);
}

TEST(ScriptExecutor, AResultSlotRunsOneStatement)
{
    RunScript s;
    const int32_t x = s.Declare("$x", Parser::kKindInteger);
    Body body(List({Step(kInc, 1, x), Step(kInc, 2, x)}));
    int32_t result = 99;
    s.script.SetRunState(RunScript::kNote, &s.event, 1, 0, 1);
    EXPECT_EQ(s.script.Execute(body.get(), &result), 1);
    EXPECT_EQ(s.Value(x), 1);
    EXPECT_EQ(s.script.GetCurrentLine(), 1);
    // A statement without a value of its own keeps what the slot held.
    EXPECT_EQ(result, 99);
}

} // namespace scriptexecutortests

/*
 * Builds statement and expression nodes with small helpers, threads them into a runnable body and
 * executes that body in a parser wired to a recording host. Stmt and the helpers on top of it take
 * in the operand pointers, List chains statements, and Body or Function sets the continuations and
 * holds the root. RunScript starts a body with Run; a wait then appears as a record in the host's
 * pool, and Resume carries on from that record.
 */
#pragma once
// Hand-built statement trees and a recording host for running scripts without
// an engine: what the executor and the message reports do is seen in the host.

#include "engine/events/BEngineEvent.h"
#include "script/BScriptParser.h"
#include "script/BScriptVariables.h"
#include "script/ScriptHost.h"
#include "script/ScriptLogRecord.h"
#include "script/ScriptStatusText.h"
#include "script/ScriptTree.h"
#include "script/ScriptWaitRecord.h"
#include "script/ScriptWorkBudget.h"

#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace scripttest {

class RecordingHost : public ScriptHost {
public:
    explicit RecordingHost(size_t waitRecords = 16) : pool(waitRecords) {}

    float GetScriptSampleRate() const override { return sampleRate; }
    // Hands out the pool's records in order, and null once all are used. Each record is reset
    // first, so a test may set used back to 0 and get a blank first record again. The pool is not
    // resized here, so earlier pointers stay valid.
    ScriptWaitRecord* AllocateWaitRecord() override
    {
        if (used == pool.size())
            return nullptr;
        pool[used] = ScriptWaitRecord{};
        return &pool[used++];
    }
    void StopWaits(int32_t instanceId, int32_t flag) override { stops.emplace_back(instanceId, flag); }
    bool IsAsyncIdPending(int32_t asyncId) const override { return pendingAsync.count(asyncId) != 0; }

    void SetScriptStatusText(const char* text) override
    {
        status.Write(text);
        texts.emplace_back(text);
    }
    bool IsScriptDebuggerAttached() const override { return debugger; }
    void SendScriptLogRecord(const ScriptLogRecord& record) override { logs.push_back(record); }
    int64_t GetScriptFrameCounter() const override { return frameCounter; }
    ScriptWorkBudget* GetScriptWorkBudget() override { return bufferBudget; }
    const char* GetScriptInstrumentName(int32_t) const override { return "Grand"; }

    // The index is checked against the pool's size, not against used, so a record that was never
    // handed out can be read too.
    ScriptWaitRecord& Wait(size_t i) { return pool.at(i); }

    float sampleRate = 48000.0f;
    std::vector<ScriptWaitRecord> pool;
    size_t used = 0;
    std::vector<std::pair<int32_t, int32_t>> stops;
    std::set<int32_t> pendingAsync;
    ScriptStatusText status;
    std::vector<std::string> texts;
    bool debugger = false;
    std::vector<ScriptLogRecord> logs;
    int64_t frameCounter = 0;
    // The engine's budget of one buffer, when a test plays one; else each run has its own.
    ScriptWorkBudget* bufferBudget = nullptr;
};

inline MPrsExpression* Int(int32_t value)
{
    auto* e = new MPrsExpression(0);
    e->kind = ScriptKind::kIntConstant;
    e->value = value;
    return e;
}

inline MPrsExpression* Read(int32_t variableId)
{
    auto* e = new MPrsExpression(0);
    e->kind = ScriptKind::kIntRead;
    e->value = variableId;
    return e;
}

// Works for kinds with two operands in general, not just comparisons; kAdd gives a sum.
inline MPrsExpression* Compare(int32_t kind, MPrsExpression* left, MPrsExpression* right)
{
    auto* e = new MPrsExpression(0);
    e->kind = kind;
    e->e1 = left;
    e->e2 = right;
    return e;
}

inline MPrsExpression* Always() { return Compare(ScriptKind::kEqual, Int(1), Int(1)); }
inline MPrsExpression* Never() { return Compare(ScriptKind::kEqual, Int(1), Int(0)); }

// Operands carry their statement's line, as the builders give them.
inline void SetLine(MPrsExpression* e, int32_t line)
{
    if (e == nullptr)
        return;
    e->line = line;
    SetLine(e->e1, line);
    SetLine(e->e2, line);
    SetLine(e->e3, line);
}

// Arguments land in e[0], e[1] and so on, and there may be no more of them than that array holds.
// A null argument leaves its slot null, which Step uses for a variable without an index.
inline MPrsStatement* Stmt(int32_t kind, int32_t line, std::initializer_list<MPrsExpression*> arguments = {})
{
    auto* s = new MPrsStatement(line);
    s->kind = kind;
    int i = 0;
    for (MPrsExpression* argument : arguments) {
        SetLine(argument, line);
        s->e[i++] = argument;
    }
    return s;
}

inline MPrsStatement* Assign(int32_t line, int32_t variable, std::initializer_list<MPrsExpression*> arguments)
{
    MPrsStatement* s = Stmt(ScriptKind::kIntAssign, line, arguments);
    s->var = variable;
    return s;
}

inline MPrsStatement* Step(int32_t kind, int32_t line, int32_t variable, MPrsExpression* index = nullptr)
{
    MPrsStatement* s = Stmt(kind, line, {index});
    s->var = variable;
    return s;
}

// Returns null for an empty list, which Thread accepts as a body with nothing to do.
inline MPrsStatement* List(std::initializer_list<MPrsStatement*> statements)
{
    MPrsStatement* first = nullptr;
    MPrsStatement* last = nullptr;
    for (MPrsStatement* s : statements) {
        (last != nullptr ? last->next : first) = s;
        last = s;
    }
    return first;
}

inline MPrsStatement* If(int32_t line, MPrsExpression* condition, MPrsStatement* then,
                         MPrsStatement* otherwise = nullptr)
{
    MPrsStatement* s = Stmt(ScriptKind::kIf, line, {condition});
    s->child = then;
    s->elseList = otherwise;
    return s;
}

inline MPrsStatement* While(int32_t line, MPrsExpression* condition, MPrsStatement* body)
{
    MPrsStatement* s = Stmt(ScriptKind::kWhile, line, {condition});
    s->child = body;
    return s;
}

inline MPrsStatement* Case(int32_t low, int32_t high, MPrsStatement* body)
{
    MPrsStatement* s = Stmt(ScriptKind::kCase, 0);
    s->flag = low;
    s->caseHigh = high;
    s->child = body;
    return s;
}

inline MPrsStatement* Select(int32_t line, MPrsExpression* value, std::initializer_list<MPrsStatement*> cases)
{
    MPrsStatement* s = Stmt(ScriptKind::kSelect, line, {value});
    s->child = List(cases);
    return s;
}

// Only points at the function: the unique_ptr from Function keeps it, and must live until the run
// is over.
inline MPrsStatement* Call(int32_t line, MPrsCallback* function)
{
    MPrsStatement* s = Stmt(ScriptKind::kCall, line);
    s->function = function;
    return s;
}

// The threading the builders give a finished body: the last statement of every
// list continues after the construct that owns it.
inline void Thread(MPrsStatement* list, MPrsStatement* after)
{
    for (MPrsStatement* s = list; s != nullptr; s = s->next) {
        // Where control goes after this statement. For an If followed by a step at the end of a
        // body, the last statement inside the If gets the step as its continuation, and the step
        // itself gets null.
        MPrsStatement* follow = s->next != nullptr ? s->next : after;
        if (s->next == nullptr)
            s->continuation = after;
        switch (s->kind) {
        case ScriptKind::kIf:
            Thread(s->child, follow);
            Thread(s->elseList, follow);
            break;
        case ScriptKind::kWhile:
            // The loop body leads back to the while itself, so that the condition is tested again.
            Thread(s->child, s);
            break;
        case ScriptKind::kSelect:
        case ScriptKind::kCase:
            Thread(s->child, follow);
            break;
        default:
            break;
        }
    }
}

// A callback or function body, threaded, owned.
struct Body {
    std::unique_ptr<MPrsStatement> first;
    explicit Body(MPrsStatement* list) : first(list) { Thread(list, nullptr); }
    MPrsStatement* get() const { return first.get(); }
};

inline std::unique_ptr<MPrsCallback> Function(MPrsStatement* body)
{
    auto function = std::make_unique<MPrsCallback>(0);
    function->kind = 0;
    function->body = body;
    // The end of the body gets no continuation: several calls may share one function, so its tree
    // cannot hold the place to return to.
    Thread(body, nullptr);
    return function;
}

struct RunScript {
    static constexpr int32_t kNote = 1;
    static constexpr int32_t kController = 3;

    RecordingHost host;
    // No scanner is passed, since the trees are built by hand and nothing is compiled. The host is
    // declared first because the script takes its address.
    BScriptParser script{&host, nullptr};
    BEngineEvent event;

    explicit RunScript(size_t waitRecords = 16) : host(waitRecords)
    {
        script.SetOwner(0, 3);
        event.time = 2048;
        event.polySlot = 5;
    }
    int32_t Declare(const char* name, int32_t kind, int32_t sizeOrValue = 0)
    {
        return script.DeclareVariable(name, kind, sizeOrValue);
    }
    int32_t Value(int32_t id)
    {
        return static_cast<BScriptParser::Variable&>(*script.GetUserVariable(id)).value;
    }
    // A fresh callback instance, as a run entry starts it.
    uint8_t Run(const Body& body, int32_t kind = kNote, int32_t instance = 1)
    {
        // Starts at call depth 0 with waiting allowed, the two values that Resume takes from the
        // record instead.
        script.SetRunState(kind, &event, instance, 0, 1);
        return script.Execute(body.get(), nullptr);
    }
    // What the resume entry does with a wait record.
    uint8_t Resume(const ScriptWaitRecord& wait)
    {
        script.SetRunState(wait.callbackKind, wait.event, wait.instanceId, wait.callDepth, wait.mayWait);
        // The fields have been read by the time the body runs, so a wait in it may take the same
        // record from the pool again.
        return script.Execute(wait.continuation, nullptr);
    }
    std::string Status() { return host.texts.empty() ? std::string() : host.texts.back(); }
};

// Script 3 is the script slot that RunScript sets as owner; the two must change together.
inline std::string Warning(int32_t line, const char* text)
{
    return "SCRIPT WARNING (Line: " + std::to_string(line) + ", Script: 3):   " + text;
}

} // namespace scripttest

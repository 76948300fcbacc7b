#pragma once
// Scripts compiled from text (through real files) and run through the run
// entries, with a recording host that keeps the wait records the runs make.

#include "ScriptRunFixture.h"
#include "ScriptTextFolder.h"

#include "engine/events/BEngineEvent.h"
#include "memory/BPoolMem.h"
#include "script/BScriptParser.h"
#include "script/MIDIScanner.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace scripttest {

// The recording host, with the engine's side of stop_wait on its own records
// and an event status that counts its queries.
class TextHost : public RecordingHost {
public:
    using RecordingHost::RecordingHost;

    void StopWaits(int32_t instanceId, int32_t flag) override
    {
        RecordingHost::StopWaits(instanceId, flag);
        for (size_t i = 0; i < used; ++i) {
            if (pool[i].instanceId != instanceId)
                continue;
            pool[i].timeStamp = 0;
            pool[i].remainingBeats = 0.0;
            if (flag == 1)
                pool[i].mayWait = 0;
        }
    }
    int32_t GetEventStatus(int32_t /*slot*/, int32_t id) override
    {
        statusQueries.push_back(id);
        return eventStatus;
    }
    double GetScriptTempo() const override { return tempo; }

    std::vector<int32_t> statusQueries;
    int32_t eventStatus = 1;
    double tempo = 120.0;
};

struct TextScript {
    scripttest::ScriptTextFolder folder;
    MIDIScanner lexer;
    TextHost host;
    BPoolMemInstance<PMThreadSync::None> pool;
    BScriptParser script{&host, &lexer};
    BEngineEvent initEvent;
    std::deque<BEngineEvent> notes;

    explicit TextScript(size_t waitRecords = 16) : host(waitRecords)
    {
        script.SetOwner(0, 3);
        script.SetScriptPool(&pool);
    }
    int Compile(const std::string& text)
    {
        script.ResetUIControls();
        return script.Compile(folder.WriteAndRead(text).c_str(), false, true);
    }
    // Compiles a text that must be clean and runs its init.
    void Load(const std::string& text)
    {
        ASSERT_EQ(Compile(text), 0) << script.GetErrorText();
        script.RunCallback(BScriptParser::kInitCallback, &initEvent);
    }
    int32_t PlayNote(int32_t key, int32_t id)
    {
        BEngineEvent& event = notes.emplace_back();
        event.kind = BEngineEvent::kNoteOn;
        event.data1 = key;
        event.data2 = 100;
        event.id = id;
        event.time = 2048;
        event.polySlot = id & 127;
        return script.RunCallback(BScriptParser::kNoteCallback, &event);
    }
    int32_t Resume(size_t record) { return script.ResumeCallback(&host.Wait(record)); }
    int32_t Int(const char* name, int32_t index = 0)
    {
        int32_t value = 0;
        EXPECT_TRUE(script.ReadIntByName(name, index, value)) << name;
        return value;
    }
    double Real(const char* name)
    {
        double value = 0.0;
        EXPECT_TRUE(script.ReadRealByName(name, 0, value)) << name;
        return value;
    }
    std::string Text(const char* name)
    {
        std::string text;
        EXPECT_TRUE(script.ReadTextByName(name, 0, text)) << name;
        return text;
    }
    size_t CountTexts(const std::string& text) const
    {
        size_t count = 0;
        for (const std::string& shown : host.texts)
            count += shown == text ? 1 : 0;
        return count;
    }
};

} // namespace scripttest

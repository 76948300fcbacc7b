// The multi script loading instruments into slots from real files:
// load_patch reads its file into the slot at the editing side's drain,
// load_next_patch steps to the file beside the slot's own, and each answers
// async_complete with whether it loaded. A file that cannot be read, a
// relative path and a slot past the rack leave the rack as it was.

#include "engine/core/BEngineNotificationQueue.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParScript.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/scripting/BScriptBridge.h"
#include "formats/patch/HostStateIO.h"
#include "script/BScriptParser.h"
#include "script/ScriptStatusText.h"
#include "script/ScriptWaitRecord.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace script_load_patch_tests {

constexpr int32_t kLoadHostFrames = 256;

class ScriptLoadPatch : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        InstallHostStateIO();
        folder_.write("tone.wav", Pcm16WavBytes(4410, 1, 44100, [](int i, int) {
                          return 9000.0 * std::sin(i * 0.05);
                      }));
        // A loaded instrument takes its file's name.
        WriteOneZoneInstrument("a.qzi", "tone.wav", "a");
        WriteOneZoneInstrument("b.qzi", "tone.wav", "b");
        engine_->SetSampleRate(44100.0f);
        engine_->SetVoiceCapacity(64);
        ASSERT_EQ(engine_->Prepare(), 0);
        engine_->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
        ASSERT_EQ(engine_->PrepareRender(), 0);
    }

    // A multi script whose note-on of key k runs the k-th of `calls`; each
    // completion records its status in %status in order.
    void UseMultiScript(const std::vector<std::string>& calls)
    {
        std::string text = "on init\ndeclare $done\ndeclare %status[8]\nend on\non midi_in\n"
                           "if ($MIDI_COMMAND = 144)\nselect ($MIDI_BYTE_1)\n";
        for (size_t k = 0; k < calls.size(); ++k)
            text += "case " + std::to_string(k) + "\n" + calls[k] + "\n";
        text += "end select\nend if\nend on\n"
                "on async_complete\n%status[$done] := $OV_ASYNC_EXIT_STATUS\ninc($done)\nend on\n";
        engine_->GetRack()->GetScriptSlots().Get(0)->text = text.c_str();
        engine_->RefreshMultiScripts(0b1);
        ASSERT_NE(Multi(), nullptr);
        ASSERT_EQ(Multi()->GetErrorText(), "");
    }

    BScriptParser* Multi() const { return engine_->GetRack()->GetScriptEngine(0); }

    // Key `call` struck through the host's buffer entry, then the editing
    // side's drain: what the call queued has run afterwards.
    void Run(int32_t call)
    {
        engine_->QueueMidiEvent(0x90, call, 100, 0, 0);
        engine_->QueueMidiEvent(0x80, call, 0, 0, 17);
        std::vector<float> left(kLoadHostFrames), right(kLoadHostFrames);
        float* outputs[128] = {left.data(), right.data()};
        engine_->ProcessBlock(outputs, kLoadHostFrames);
        engine_->GetNotificationQueue()->Drain();
    }

    std::string SlotName(int32_t slot) const
    {
        const BProgram* program = engine_->GetRack()->GetProgram(slot * BBank::kProgramsPerSlot);
        return program != nullptr ? program->name : "";
    }

    std::vector<int32_t> Statuses() const
    {
        int32_t done = 0;
        EXPECT_TRUE(Multi()->ReadIntByName("$done", 0, done));
        std::vector<int32_t> statuses;
        for (int32_t i = 0; i < done; ++i) {
            int32_t status = -1;
            EXPECT_TRUE(Multi()->ReadIntByName("%status", i, status));
            statuses.push_back(status);
        }
        return statuses;
    }

    std::string Quoted(const std::string& file) const { return "\"" + PathOf(file).ToString() + "\""; }
};

TEST_F(ScriptLoadPatch, LoadPatchAndLoadNextPatchFillASlotFromFilesAtTheDrain)
{
    ASSERT_NO_FATAL_FAILURE(UseMultiScript({"load_patch(" + Quoted("a.qzi") + ", 3)", "load_next_patch(1, 3)",
                                            "load_next_patch(-1, 3)", "load_next_patch(-1, 3)"}));
    engine_->QueueMidiEvent(0x90, 0, 100, 0, 0);
    std::vector<float> left(kLoadHostFrames), right(kLoadHostFrames);
    float* outputs[128] = {left.data(), right.data()};
    engine_->ProcessBlock(outputs, kLoadHostFrames);
    EXPECT_EQ(SlotName(3), "") << "nothing loads before the drain";
    engine_->GetNotificationQueue()->Drain();
    EXPECT_EQ(SlotName(3), "a");

    Run(1);
    EXPECT_EQ(SlotName(3), "b") << "the file after a.qzi";
    Run(2);
    EXPECT_EQ(SlotName(3), "a") << "and back";
    Run(3);
    EXPECT_EQ(SlotName(3), "b") << "before the first file comes the folder's last";
    EXPECT_EQ(Statuses(), (std::vector<int32_t>{1, 1, 1, 1}));
}

TEST_F(ScriptLoadPatch, WhatCannotBeLoadedLeavesTheRackAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(UseMultiScript({"load_patch(" + Quoted("a.qzi") + ", 0)",
                                            "load_patch(" + Quoted("missing.qzi") + ", 0)",
                                            "load_patch(\"a.qzi\", 0)", "load_patch(" + Quoted("a.qzi") + ", 64)",
                                            "load_patch(" + Quoted("a.qzi") + ", 65)", "load_next_patch(1, 5)"}));
    for (int32_t call = 0; call < 6; ++call)
        Run(call);
    EXPECT_EQ(SlotName(0), "a");
    for (int32_t slot = 1; slot < BBank::kSlotCount; ++slot)
        EXPECT_EQ(SlotName(slot), "") << slot;
    // The missing file, the relative path and the empty slot 5 fail; slots 64
    // and 65 are refused by the script and queue nothing.
    EXPECT_EQ(Statuses(), (std::vector<int32_t>{1, 0, 0, 0}));
    char status[ScriptStatusText::kMaxLength + 1] = {};
    ASSERT_TRUE(engine_->GetScriptBridge().GetScriptStatusText().TakeIfChanged(status));
    EXPECT_STREQ(status, "patch file not found or not loadable");
}

// A load queued by an instrument that was removed before the drain loads
// nothing, and whoever waits on it is released.
TEST_F(ScriptLoadPatch, ACommandOfARemovedInstrumentRunsNothingAndReleasesItsWaits)
{
    BScriptBridge& bridge = engine_->GetScriptBridge();
    BAsyncCommand load;
    load.code = 504;
    load.program = 5 * BBank::kProgramsPerSlot;
    load.args[0] = 3;
    const std::string path = PathOf("a.qzi").ToString();
    path.copy(load.texts[0], BAsyncCommand::kTextChars);
    load.asyncId = 77;
    ScriptWaitRecord* wait = bridge.GetScriptWaits().Allocate();
    ASSERT_NE(wait, nullptr);
    wait->asyncId = load.asyncId;
    wait->timeStamp = int64_t(1) << 40;
    ASSERT_TRUE(bridge.GetAsyncCommands().Post(load));
    bridge.RunAsyncCommands();
    EXPECT_EQ(SlotName(3), "");
    EXPECT_EQ(wait->timeStamp, 0) << "due at once";
    bridge.GetScriptWaits().Free(wait);

    // The same command from a caller still there loads.
    load.program = -1;
    ASSERT_TRUE(bridge.GetAsyncCommands().Post(load));
    bridge.RunAsyncCommands();
    EXPECT_EQ(SlotName(3), "a");
}

} // namespace script_load_patch_tests

// The scripts' work budget as a player meets it, through the host's own
// buffer entry: the system scripts of a busy instrument and a script doing
// honest work run to their ends at every buffer length, and a runaway note
// callback is stopped while its note still sounds.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/HostedRack.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/RenderedOutput.h"
#include "engine/processing/tests/SampleSignals.h"
#include "script/BScriptParser.h"
#include "script/ScriptStatusText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace script_work_budget_test {

constexpr float kRate = 44100.0f;
constexpr uint32_t kBufferLengths[] = {1, 17, 33, 100, 441};
constexpr size_t kFrames = 4410;

// Counts every callback to its end, fills texts and loops as a keyboard
// script does: well inside the budget, however many notes come at once.
constexpr const char* kPlayingScript =
    "on init\ndeclare $notes\ndeclare $releases\ndeclare $controllers\ndeclare $i\ndeclare $v\n"
    "declare !names[128]\ndeclare %velocities[128]\nend on\n"
    "on note\n$i := 0\nwhile ($i < 2000)\n$v := random(1, 10)\ninc($i)\nend while\n"
    "!names[$EVENT_NOTE] := \"key \" & $EVENT_NOTE & \" at \" & $EVENT_VELOCITY\n"
    "%velocities[$EVENT_NOTE] := $EVENT_VELOCITY\ninc($notes)\nend on\n"
    "on release\n%velocities[$EVENT_NOTE] := 0\ninc($releases)\nend on\n"
    "on controller\ninc($controllers)\nend on\n";

// f_k calls f_(k-1) twice: 2^24 counts, far past one buffer's work.
std::string RunawayScript()
{
    std::string text = "on init\ndeclare $n\ndeclare $notes\nend on\nfunction f0\ninc($n)\nend function\n";
    for (int32_t k = 1; k <= 24; ++k) {
        const std::string inner = "call f" + std::to_string(k - 1) + "\n";
        text += "function f" + std::to_string(k) + "\n" + inner + inner + "end function\n";
    }
    return text + "on note\ninc($notes)\ncall f24\nend on\n";
}

struct TimedMidi {
    size_t frame;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};

class ScriptWorkBudget : public EngineTest {
protected:
    void TearDown() override
    {
        engine_test::ReleaseZoneSamples(program_);
        program_ = nullptr;
        host_.reset();
        sample_.reset();
        EngineTest::TearDown();
    }

    // Round robin over groups 0 and 1, release triggers in group 2, the
    // standard controllers and a transposition: every system script has work.
    void MakeRack(const std::string& script)
    {
        rack_ = engine_test::HostRack(host_, kRate, 64);
        ASSERT_NE(rack_, nullptr);
        program_ = rack_->GetRack()->CreateProgram(0);
        ASSERT_NE(program_, nullptr);
        program_->outputChannelCount = 2;
        sample_signals::Signal sine(1, std::vector<float>(size_t(kRate)));
        for (size_t f = 0; f < sine[0].size(); ++f)
            sine[0][f] = float(0.25 * std::sin(2.0 * std::numbers::pi * 441.0 * double(f) / kRate));
        sample_ = std::make_unique<BSamplePoolItem>(BPath(), BSample::kFileWav);
        sample_signals::FillPlain(*sample_, sine);
        for (int32_t g = 0; g < 3; ++g) {
            ASSERT_EQ(program_->AddGroup(), g);
            engine_test::MakeUnityPath(*rack_, *program_, g);
            ASSERT_NE(engine_test::AddSampleZone(*program_, *sample_, 0, 127, g), nullptr);
        }
        for (int32_t g = 0; g < 2; ++g) {
            program_->GetGroup(g)->startCriteria[0].kind = BParStartCriteria::kRoundRobin;
            program_->GetGroup(g)->startCriteria[0].roundRobinValue = g;
        }
        program_->GetGroup(2)->releaseTrigger = 1;
        program_->useStdCC_7_10 = 1;
        program_->useStdCC_120_123 = 1;
        program_->transpose = 2;
        program_->RebuildKeyZoneTable();
        program_->GetScriptSlot(0)->text = script.c_str();
        program_->GetScriptSlot(0)->applyPending = true;
        rack_->RecompileScripts(program_->GetProgramIndex(), false);
        ASSERT_EQ(program_->GetScriptSlot(0)->compileError, "");
        for (int32_t slot = BProgram::kFirstSystemScriptSlot; slot < BProgram::kFirstSystemScriptSlot + 3; ++slot)
            ASSERT_EQ(program_->GetScriptSlot(slot)->compileError, "") << slot;
        ASSERT_TRUE(host_->open());
    }

    // Renders kFrames in buffers of `length`, each event posted in the
    // buffer that holds its frame; keeps every status text shown.
    std::vector<float> Play(uint32_t length, const std::vector<TimedMidi>& events)
    {
        std::vector<float> out;
        size_t next = 0;
        char text[ScriptStatusText::kMaxLength + 1];
        while (out.size() < kFrames) {
            const size_t start = out.size();
            for (; next < events.size() && events[next].frame < start + length; ++next) {
                const TimedMidi& e = events[next];
                host_->postMidiEvent(
                    OV::AB::MidiEvent::makeShort(uint32_t(e.frame - start), 0, e.status, e.data1, e.data2));
            }
            EXPECT_TRUE(host_->renderBuffer(length));
            const float* left = rack_->getOutputBuses().at(0)->getChannel(0);
            out.insert(out.end(), left, left + length);
            if (rack_->GetScriptStatusText().TakeIfChanged(text))
                shown_.emplace_back(text);
        }
        return out;
    }

    int32_t Read(const char* name)
    {
        int32_t value = 0;
        EXPECT_TRUE(program_->GetScriptEngine(0)->ReadIntByName(name, 0, value)) << name;
        return value;
    }

    std::unique_ptr<OV::AB::InterfaceBase> host_;
    BInstrument* rack_ = nullptr;
    BProgram* program_ = nullptr;
    std::unique_ptr<BSamplePoolItem> sample_;
    std::vector<std::string> shown_;
};

TEST_F(ScriptWorkBudget, SystemScriptsAndHonestWorkRunToTheirEndsAtEveryBufferLength)
{
    // Sixteen notes on and off in one buffer (at the longer lengths), the
    // pedal held over them, then the standard controllers.
    std::vector<TimedMidi> events = {{2, 0xB0, 64, 127}};
    for (uint8_t k = 0; k < 16; ++k)
        events.push_back({3, 0x90, uint8_t(48 + k), uint8_t(60 + k)});
    for (uint8_t k = 0; k < 16; ++k)
        events.push_back({20, 0x80, uint8_t(48 + k), 0});
    for (uint8_t k = 0; k < 16; ++k)
        events.push_back({40, 0x90, uint8_t(72 + k), 100});
    events.push_back({1500, 0xB0, 64, 0});
    events.push_back({2000, 0xB0, 7, 100});
    events.push_back({2000, 0xB0, 10, 64});
    events.push_back({3500, 0xB0, 120, 0});
    events.push_back({3600, 0xB0, 123, 0});
    // The pedal's and the all-notes-off releases come on top of the sixteen
    // note-offs; whatever their number, it is the same at every length.
    int32_t releases = -1;
    for (const uint32_t length : kBufferLengths) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeRack(kPlayingScript));
        const std::vector<float> out = Play(length, events);
        for (const std::string& text : shown_)
            EXPECT_EQ(text.find("stopped"), std::string::npos) << text;
        EXPECT_EQ(Read("$notes"), 32);
        EXPECT_GE(Read("$releases"), 16);
        if (releases < 0)
            releases = Read("$releases");
        EXPECT_EQ(Read("$releases"), releases);
        EXPECT_EQ(Read("$controllers"), 6);
        EXPECT_GT(rendered_output::Peak(out, 100, 1500), 0.2f);
        TearDown();
        SetUp();
    }
}

TEST_F(ScriptWorkBudget, ARunawayNoteCallbackIsStoppedInItsBufferAndTheNoteStillSounds)
{
    for (const uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeRack(RunawayScript()));
        const std::vector<float> out = Play(length, {{5, 0x90, 60, 100}, {3000, 0x90, 64, 100}});
        ASSERT_FALSE(shown_.empty());
        EXPECT_NE(shown_.front().find("on note stopped (too much work in one audio buffer"), std::string::npos)
            << shown_.front();
        EXPECT_EQ(Read("$notes"), 2);
        EXPECT_LT(Read("$n"), 1 << 24);
        // The instrument plays on: the note of the stopped callback sounds from
        // its own buffer on, and so does the next one.
        EXPECT_GT(rendered_output::Peak(out, 5, 5 + 441), 0.1f);
        EXPECT_GT(rendered_output::Peak(out, 3000, 3000 + 441), 0.1f);
        TearDown();
        SetUp();
    }
}

} // namespace script_work_budget_test

// The scripts' work budget as a player meets it, through the host's own
// buffer entry: the system scripts of a busy instrument and a script doing
// honest work run to their ends at every buffer length, and runaway note
// callbacks in any number of notes and script slots spend no more than their
// buffer's share together, while their notes and the next ones sound.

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
#include "engine/scripting/BScriptBridge.h"
#include "script/BScriptParser.h"
#include "script/ScriptStatusText.h"
#include "script/ScriptWorkBudget.h"

#include <gtest/gtest.h>

#include <algorithm>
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
// script does: two chords of sixteen in one buffer stay well inside the
// shortest buffer's share.
constexpr const char* kPlayingScript =
    "on init\ndeclare $notes\ndeclare $releases\ndeclare $controllers\ndeclare $i\ndeclare $v\n"
    "declare !names[128]\ndeclare %velocities[128]\nend on\n"
    "on note\n$i := 0\nwhile ($i < 100)\n$v := random(1, 10)\ninc($i)\nend while\n"
    "!names[$EVENT_NOTE] := \"key \" & $EVENT_NOTE & \" at \" & $EVENT_VELOCITY\n"
    "%velocities[$EVENT_NOTE] := $EVENT_VELOCITY\ninc($notes)\nend on\n"
    "on release\n%velocities[$EVENT_NOTE] := 0\ninc($releases)\nend on\n"
    "on controller\ninc($controllers)\nend on\n";

// Keys below 72 run away: f_k calls f_(k-1) twice, 2^24 counts, far past
// any buffer's work. Higher keys count themselves and end.
std::string RunawayScript()
{
    std::string text = "on init\ndeclare $n\ndeclare $notes\ndeclare $normal\nend on\n"
                       "function f0\ninc($n)\nend function\n";
    for (int32_t k = 1; k <= 24; ++k) {
        const std::string inner = "call f" + std::to_string(k - 1) + "\n";
        text += "function f" + std::to_string(k) + "\n" + inner + inner + "end function\n";
    }
    return text + "on note\ninc($notes)\nif ($EVENT_NOTE < 72)\ncall f24\nelse\ninc($normal)\nend if\nend on\n";
}

struct TimedMidi {
    size_t frame;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};

class ScriptWorkPerBuffer : public EngineTest {
protected:
    void TearDown() override
    {
        engine_test::ReleaseZoneSamples(program_);
        program_ = nullptr;
        host_.reset();
        sample_.reset();
        shown_.clear();
        EngineTest::TearDown();
    }

    // Round robin over groups 0 and 1, release triggers in group 2, the
    // standard controllers and a transposition: every system script has work.
    // Script slots 0 to `slots` - 1 run `script`; the sine plays `sineFrames`.
    void MakeRack(const std::string& script, int32_t slots = 1, size_t sineFrames = size_t(kRate))
    {
        rack_ = engine_test::HostRack(host_, kRate, 64);
        ASSERT_NE(rack_, nullptr);
        program_ = rack_->GetRack()->CreateProgram(0);
        ASSERT_NE(program_, nullptr);
        program_->outputChannelCount = 2;
        sample_signals::Signal sine(1, std::vector<float>(sineFrames));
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
        for (int32_t s = 0; s < slots; ++s) {
            program_->GetScriptSlot(s)->text = script.c_str();
            program_->GetScriptSlot(s)->applyPending = true;
        }
        rack_->RecompileScripts(program_->GetProgramIndex(), false);
        for (int32_t s = 0; s < slots; ++s)
            ASSERT_EQ(program_->GetScriptSlot(s)->compileError, "") << s;
        for (int32_t slot = BProgram::kFirstSystemScriptSlot; slot < BProgram::kFirstSystemScriptSlot + 3; ++slot)
            ASSERT_EQ(program_->GetScriptSlot(slot)->compileError, "") << slot;
        ASSERT_TRUE(host_->open());
    }

    // Renders kFrames in buffers of `length`, each event posted in the
    // buffer that holds its frame; keeps every status text shown and calls
    // `afterBuffer` with the first frame of each buffer rendered.
    template <typename AfterBuffer>
    std::vector<float> Play(uint32_t length, const std::vector<TimedMidi>& events, AfterBuffer afterBuffer)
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
            if (rack_->GetScriptBridge().GetScriptStatusText().TakeIfChanged(text))
                shown_.emplace_back(text);
            afterBuffer(start);
        }
        return out;
    }

    std::vector<float> Play(uint32_t length, const std::vector<TimedMidi>& events)
    {
        return Play(length, events, [](size_t) {});
    }

    int32_t Read(const char* name, int32_t slot = 0)
    {
        int32_t value = 0;
        EXPECT_TRUE(program_->GetScriptEngine(slot)->ReadIntByName(name, 0, value)) << name;
        return value;
    }

    std::unique_ptr<OV::AB::InterfaceBase> host_;
    BInstrument* rack_ = nullptr;
    BProgram* program_ = nullptr;
    std::unique_ptr<BSamplePoolItem> sample_;
    std::vector<std::string> shown_;
};

TEST_F(ScriptWorkPerBuffer, SystemScriptsAndHonestWorkRunToTheirEndsAtEveryBufferLength)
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

// Every buffer gets the share of its own length at the rate in force: a
// length or rate that changes between two buffers changes the share.
TEST_F(ScriptWorkPerBuffer, EachBufferGetsTheShareOfItsOwnLengthAndRate)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack(kPlayingScript));
    const auto expectShares = [this](float rate) {
        for (const uint32_t length : {441u, 441u, 17u, 17u, 100u, 1u, 33u, 441u}) {
            SCOPED_TRACE(std::to_string(length) + " frames at " + std::to_string(rate));
            ASSERT_TRUE(host_->renderBuffer(length));
            EXPECT_EQ(rack_->GetScriptBridge().GetWorkBudget().GetLimit(),
                      ScriptWorkBudget::ForBuffer(int32_t(length), rate));
        }
    };
    expectShares(kRate);
    host_->setDeviceSampleRate(96000);
    ASSERT_FALSE(host_->isResamplingOn());
    ASSERT_EQ(host_->getInstrumentSampleRate(), 96000u);
    expectShares(96000.0f);
}

TEST_F(ScriptWorkPerBuffer, RunawayNotesInAnyNumberOfSlotsSpendNoMoreThanTheirBuffersShareAndTheInstrumentPlaysOn)
{
    // The most one statement of the runaway script counts.
    constexpr int64_t kLargestStatement = 16;
    constexpr size_t kNormalFrame = 3000;
    struct Row {
        int32_t notes;
        int32_t slots;
        uint32_t length;
    };
    const Row rows[] = {{1, 1, 17},   {1, 1, 441},  {1, 4, 100},  {4, 2, 441},  {16, 1, 17},
                        {16, 4, 17},  {16, 4, 100}, {16, 4, 441}, {16, 2, 100}, {4, 4, 17}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.notes) + " notes, " + std::to_string(row.slots) + " slots, buffers of " +
                     std::to_string(row.length));
        // A short sine: the runaway notes have ended when the normal one comes.
        ASSERT_NO_FATAL_FAILURE(MakeRack(RunawayScript(), row.slots, 1000));
        std::vector<TimedMidi> events;
        for (int32_t k = 0; k < row.notes; ++k)
            events.push_back({size_t(1 + k), 0x90, uint8_t(48 + k), 100});
        events.push_back({kNormalFrame, 0x90, 76, 100});

        const int64_t share = ScriptWorkBudget::ForBuffer(int32_t(row.length), kRate);
        int64_t counted = 0;
        int64_t mostCounted = 0;
        const std::vector<float> out = Play(row.length, events, [&](size_t start) {
            // What the buffer charged, by the engine's count and by the
            // scripts' own (each inc counts one unit at least).
            const int64_t spent = rack_->GetScriptBridge().GetWorkBudget().GetSpent();
            EXPECT_LE(spent, share + kLargestStatement) << start;
            int64_t now = 0;
            for (int32_t s = 0; s < row.slots; ++s)
                now += Read("$n", s);
            EXPECT_LE(now - counted, share + kLargestStatement) << start;
            mostCounted = std::max(mostCounted, now - counted);
            counted = now;
        });
        // The buffer's share was worked, not refused at once.
        EXPECT_GT(mostCounted, share / 4);
        ASSERT_FALSE(shown_.empty());
        EXPECT_EQ(shown_.front().find("SCRIPT WARNING (Line: "), 0u) << shown_.front();
        EXPECT_NE(shown_.front().find(", Script: 0):   on note stopped (too much work in one audio buffer, "
                                      "no wait statement)"),
                  std::string::npos)
            << shown_.front();
        // The notes of the stopped callbacks sound from their frames, and a
        // normal note after them runs its callbacks to their end and sounds.
        EXPECT_GT(rendered_output::Peak(out, 1, 1 + 100), 0.2f);
        EXPECT_EQ(rendered_output::Peak(out, 2500, kNormalFrame), 0.0f);
        EXPECT_GT(rendered_output::Peak(out, kNormalFrame, kNormalFrame + 100), 0.2f);
        for (int32_t s = 0; s < row.slots; ++s)
            EXPECT_EQ(Read("$normal", s), 1) << s;
        TearDown();
        SetUp();
    }
}

} // namespace script_work_budget_test

// The sustain pedal as the system script plays it, heard through the host's
// render entry: a note let go under the pedal sounds on beside another held
// note, and ends where the pedal comes up.

#include "engine/patch/BProgram.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace sustain_pedal_heard {

using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr int32_t kFrames = 30000;
// A held note goes down before the cluster and comes up after it, so that
// the pedal's by-id and by-mark look-ups pass more than one record.
constexpr int32_t kHeldOn = 100;
constexpr int32_t kHeldOff = 25013;
// Pedal down, the note let go and the pedal lifted: spread over several
// buffers of the shorter lengths, within one of 400, 441 or 600 frames.
constexpr int32_t kPedalDown = 12001;
constexpr int32_t kNoteOff = 12101;
constexpr int32_t kPedalUp = 12301;
// Frames after the lifting by which the note's release has ended.
constexpr int32_t kSilent = 1500;
// The pedalled note struck at the start, or just before the pedal: then the
// whole cluster from the note-on lies in one buffer of 441 frames.
constexpr int32_t kNoteOns[] = {0, 11950};

class SustainPedalHeard : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate, Open::kAtHostRate));
        ASSERT_NE(AddZone(sample_signals::Sine(int64_t(kFrames) * 2, double(kRate), 441.0, 0.25)), nullptr);
        rack_->RecompileScripts(0, false);
        ASSERT_NE(program_->GetScriptEngine(BProgram::kFirstSystemScriptSlot), nullptr);
        ASSERT_EQ(program_->GetScriptSlot(BProgram::kFirstSystemScriptSlot)->compileError, "");
    }

    Signal PlayCluster(uint32_t length, bool pedal, int32_t noteOn)
    {
        std::vector<Event> events = {{kHeldOn, 0x90, 72, 90}, {noteOn, 0x90, 60, 100}, {kHeldOff, 0x80, 72, 0}};
        if (pedal) {
            events.push_back({kPedalDown, 0xB0, 64, 127});
            events.push_back({kNoteOff, 0x80, 60, 0});
            events.push_back({kPedalUp, 0xB0, 64, 0});
        } else {
            // The same note let go where the pedal comes up.
            events.push_back({kPedalUp, 0x80, 60, 0});
        }
        return Play(events, kFrames, int32_t(length));
    }
};

// The pedalled note sounds on between its note-off and the lifting and is
// gone after it as if let go there; every buffer length renders the same
// bits as 512 frames, the other key's note sounding on throughout.
TEST_F(SustainPedalHeard, ANoteLetGoUnderThePedalEndsWhereThePedalIsLifted)
{
    const auto level = [](const Signal& x, int32_t first, int32_t last) {
        return sample_signals::RmsDb(x[0], size_t(first), size_t(last));
    };
    for (const int32_t noteOn : kNoteOns) {
        SCOPED_TRACE(noteOn);
        const Signal plain = PlayCluster(512, false, noteOn);
        const Signal pedalled = PlayCluster(512, true, noteOn);
        EXPECT_NEAR(level(pedalled, kNoteOff, kPedalUp), level(plain, kNoteOff, kPedalUp), 0.1);
        EXPECT_NEAR(level(pedalled, kPedalUp - 20, kPedalUp), level(plain, kPedalUp - 20, kPedalUp), 0.1);
        EXPECT_NEAR(level(pedalled, kPedalUp + kSilent, kHeldOff), level(plain, kPedalUp + kSilent, kHeldOff),
                    0.05);
        // Both notes before the lifting, the held one alone after it.
        EXPECT_GT(level(plain, kNoteOff, kPedalUp), level(plain, kPedalUp + kSilent, kHeldOff) + 3.0);
        for (const uint32_t length : {1u, 17u, 33u, 100u, 400u, 441u, 600u}) {
            SCOPED_TRACE(length);
            const Signal heard = PlayCluster(length, true, noteOn);
            ASSERT_NO_FATAL_FAILURE(sample_signals::ExpectSameBits(heard, pedalled, kFrames));
        }
    }
}

} // namespace sustain_pedal_heard

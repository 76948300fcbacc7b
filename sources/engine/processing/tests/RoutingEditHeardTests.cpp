// An edit of a group's output matrix or of the instrument's output width
// made while a note sounds is heard from the next block on, at every buffer
// length as at 512 frames.

#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

namespace routing_edit_heard {

using sample_signals::Signal;
using sample_signals::SineRmsDb;

constexpr float kRate = 44100.0f;
constexpr double kToneHz = 441.0;
constexpr int32_t kFrames = 16000;
// Every buffer length edits at this frame: the buffer before it is cut short.
constexpr int32_t kEdit = 9024;
// The voice's left channel at 0.5, its right 12 dB lower.
constexpr double kLeft = 0.5;
constexpr double kRight = 0.125;
constexpr int32_t kUnityCode = 4;
constexpr int32_t kMinus12Code = 3;

struct RoutingEdit {
    const char* name;
    std::function<void(BInstrument&, BProgram&)> apply;
    // Levels of the two outputs after the edit, dB RMS; below -200 silent.
    double leftDb;
    double rightDb;
};

void PrintTo(const RoutingEdit& edit, std::ostream* out)
{
    *out << edit.name;
}

class RoutingEditHeard : public engine_test::HostedGroupTest,
                         public ::testing::WithParamInterface<RoutingEdit> {
protected:
    Signal Play(uint32_t length)
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        const Signal left = sample_signals::Sine(int64_t(kFrames) * 2, double(kRate), kToneHz, kLeft);
        const Signal right = sample_signals::Sine(int64_t(kFrames) * 2, double(kRate), kToneHz, kRight);
        EXPECT_NE(AddZone(Signal{left[0], right[0]}), nullptr);
        Signal out(2);
        for (int32_t at = 0; at < kFrames;) {
            if (at == kEdit)
                GetParam().apply(*rack_, *program_);
            const int32_t frames = at < kEdit ? std::min(int32_t(length), kEdit - at) : int32_t(length);
            if (at == 0)
                NoteOn(0);
            RenderBufferInto(out, uint32_t(frames));
            at += frames;
        }
        return out;
    }
};

TEST_P(RoutingEditHeard, IsHeardFromTheNextBlockAtEveryBufferLength)
{
    const Signal reference = Play(512);
    // Before the edit straight at 0 dB; after it the new levels from its
    // first frame on.
    EXPECT_NEAR(sample_signals::RmsDb(reference[0], kEdit - 4000, kEdit), SineRmsDb(kLeft), 0.05);
    EXPECT_NEAR(sample_signals::RmsDb(reference[1], kEdit - 4000, kEdit), SineRmsDb(kRight), 0.05);
    const RoutingEdit& edit = GetParam();
    const auto expectLevel = [](const std::vector<float>& channel, double db) {
        const double heard = sample_signals::RmsDb(channel, kEdit, kEdit + 400);
        if (db < -200.0)
            EXPECT_LT(sample_signals::PeakDb(channel, kEdit, kFrames), -200.0);
        else
            EXPECT_NEAR(heard, db, 0.1);
    };
    expectLevel(reference[0], edit.leftDb);
    expectLevel(reference[1], edit.rightDb);
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        const Signal heard = Play(length);
        ASSERT_NO_FATAL_FAILURE(sample_signals::ExpectSameBits(heard, reference, kFrames));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, RoutingEditHeard,
    ::testing::Values(
        // The left channel goes to the right output at 0 dB, the right to
        // the left at -12 dB, as the editors and scripts set cells.
        RoutingEdit{"Crossed",
                    [](BInstrument& rack, BProgram&) {
                        rack.GetVoiceRenderer().SetRoutingCode(0, 0, 0, 0, 0);
                        rack.GetVoiceRenderer().SetRoutingCode(0, 0, 1, 1, 0);
                        rack.GetVoiceRenderer().SetRoutingCode(0, 0, 0, 1, kUnityCode);
                        rack.GetVoiceRenderer().SetRoutingCode(0, 0, 1, 0, kMinus12Code);
                    },
                    SineRmsDb(kRight) - 12.0412, SineRmsDb(kLeft)},
        // Straight, the right side at -12 dB.
        RoutingEdit{"RightLower",
                    [](BInstrument& rack, BProgram&) { rack.GetVoiceRenderer().SetRoutingCode(0, 0, 1, 1, kMinus12Code); },
                    SineRmsDb(kLeft), SineRmsDb(kRight) - 12.0412},
        // One output channel: its matrix takes the left channel alone.
        RoutingEdit{"OneOutputChannel", [](BInstrument&, BProgram& program) { program.outputChannelCount = 1; },
                    SineRmsDb(kLeft), -300.0}),
    [](const ::testing::TestParamInfo<RoutingEdit>& info) { return std::string(info.param.name); });

} // namespace routing_edit_heard

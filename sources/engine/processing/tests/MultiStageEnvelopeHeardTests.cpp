// A breakpoint envelope on the volume as a musician hears it: the group's
// envelope block put into service by the modulation rebuild, notes posted to
// the host and the output taken from the host's own buffer entry at buffer
// lengths that are not multiples of 32, and after a change of sample rate. The level of a
// constant sample follows the contour worked out in MultiStageReference.h
// frame by frame: one value per 32 frames of the voice, the volume moving
// linearly to each tick's value over the tick after it.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/modulation/tests/MultiStageBlock.h"
#include "engine/modulation/tests/MultiStageReference.h"
#include "engine/modulation/BEnvelopeZQ3.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"

#include "RenderedOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace multi_stage_heard_test {

using multi_stage_reference::Reference;
using multi_stage_reference::Shape;

constexpr double kLevel = 0.5;

struct HeardCase {
    const char* what;
    Shape shape;
    int32_t noteOnFrame, noteOffFrame;
};

const HeardCase kCases[] = {
    {"decay to a held sustain, released in the hold",
     {{{1.0, 30.0, 0.3}, {0.4, 60.0, 0.7}, {0.0, 80.0, 0.5}}, 0, 1},
     0,
     9000},
    {"two stages looping while held, released inside the loop",
     {{{1.0, 20.0, 0.5}, {0.2, 30.0, 0.7}, {0.8, 30.0, 0.3}, {0.0, 50.0, 0.4}}, 0, 2},
     37,
     13000},
    {"a long first stage after the 5 ms hold, released in it",
     {{{1.0, 150.0, 0.2}, {0.5, 40.0, 0.5}, {0.0, 60.0, 0.8}}, 0, 1},
     5,
     3000},
};

// Buffer lengths, repeated in turn; the last pattern splits 1024 frames
// unequally.
const std::vector<std::vector<uint32_t>> kPatterns = {{17}, {32}, {33}, {100}, {441}, {512}, {1000},
                                                      {1, 17, 100, 441, 465}};

class MultiStageEnvelopeHeard : public engine_test::HostedGroupTest {
protected:
    // `more`, when given, adds to the group before its modulation is built.
    void MakeRack(float rate, const Shape& shape, int32_t frames, const std::function<void(BGroup&)>& more = {})
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f, Open::kLater));
        BSamplePoolItem& sample = NewSample(sample_signals::Constant(frames + 4096, float(kLevel)));
        // Recorded at the rate it plays at: no interpolation between frames,
        // so the output is the level times the volume.
        sample.info.sampleRate = int32_t(rate);
        ASSERT_NE(engine_test::AddSampleZone(*program_, sample), nullptr);

        // The envelope as a loaded instrument has it.
        BGroup& group = *program_->GetGroup(0);
        BParInternalMod* block = group.internalModulators.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        multi_stage_reference::MakeVolumeEnvelope(*block, shape);
        if (more)
            more(group);
        group.RebuildModulation(true, true, false, true);
        ASSERT_TRUE(group.modulatorInstances[0].IsLive());
        ASSERT_NO_FATAL_FAILURE(OpenHost());
        // The instrument was built at 44.1 kHz; another rate comes as the
        // device's change of rate.
        if (rate != 44100.0f) {
            ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
        }
    }

    // Both outputs of `frames` frames in buffers of the pattern's lengths,
    // each note posted before the buffer that holds its frame.
    sample_signals::Signal Play(int32_t noteOn, int32_t noteOff, int32_t frames, const std::vector<uint32_t>& pattern,
                                uint8_t velocity = 100)
    {
        sample_signals::Signal out(2);
        size_t turn = 0;
        while (int32_t(out[0].size()) < frames) {
            const uint32_t n = pattern[turn++ % pattern.size()];
            const auto done = int32_t(out[0].size());
            for (const auto& [frame, status] : {std::pair{noteOn, uint8_t(0x90)}, std::pair{noteOff, uint8_t(0x80)}})
                if (frame >= done && frame < done + int32_t(n))
                    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(uint32_t(frame - done), 0, status, 60,
                                                                      status == 0x90 ? velocity : 64));
            RenderBufferInto(out, n);
        }
        return out;
    }

    // The level of the constant sample as the contour of `reference`
    // released before tick `releaseTick` gives it, frame by frame.
    static void ExpectContour(const sample_signals::Signal& out, Reference reference, int32_t noteOn,
                              int32_t releaseTick)
    {
        reference.Restart();
        std::vector<double> ticks;
        for (int32_t f = noteOn; f < int32_t(out[0].size()); f += 32) {
            if (int32_t(ticks.size()) == releaseTick)
                reference.NoteOff();
            ticks.push_back(reference.Tick());
        }
        for (int32_t f = noteOn; f < int32_t(out[0].size()); ++f) {
            const int32_t v = f - noteOn;
            const int32_t k = v / 32;
            const double previous = ticks[size_t(std::max(k - 1, 0))];
            const double expected = kLevel * (previous + (ticks[size_t(k)] - previous) * (v % 32) / 32.0);
            ASSERT_NEAR(out[0][size_t(f)], expected, 1e-4) << "frame " << f << " tick " << k;
        }
    }
};

TEST_F(MultiStageEnvelopeHeard, TheVolumeFollowsTheContourLoopsWhileHeldReleasesFromItsStageAndEndsTheVoice)
{
    for (const float rate : {44100.0f, 48000.0f}) {
        for (const auto& pattern : kPatterns) {
            // The second rate through two of the patterns only.
            if (rate != 44100.0f && pattern.size() == 1 && pattern[0] != 441)
                continue;
            for (const HeardCase& c : kCases) {
                SCOPED_TRACE(c.what);
                SCOPED_TRACE("rate " + std::to_string(rate) + ", first buffer " + std::to_string(pattern[0]) +
                             " of " + std::to_string(pattern.size()));
                // The tick values of the note, its release at the first tick
                // at or after the note-off, up to the tick that ends it.
                const int32_t releaseTick = (c.noteOffFrame - c.noteOnFrame + 31) / 32;
                Reference reference(c.shape, rate * 0.03125);
                reference.Restart();
                std::vector<double> ticks;
                int32_t doneTick = -1;
                while (doneTick < 0) {
                    if (int32_t(ticks.size()) == releaseTick)
                        reference.NoteOff();
                    ticks.push_back(reference.Tick());
                    if (reference.Done())
                        doneTick = int32_t(ticks.size()) - 1;
                    ASSERT_LT(ticks.size(), 100000u);
                }
                const int32_t frames = c.noteOnFrame + (doneTick + 2) * 32 + 2048;
                ASSERT_NO_FATAL_FAILURE(MakeRack(rate, c.shape, frames));
                const sample_signals::Signal out = Play(c.noteOnFrame, c.noteOffFrame, frames, pattern);

                const auto tick = [&](int32_t k) { return ticks[size_t(std::min(k, doneTick))]; };
                for (size_t ch = 0; ch < 2; ++ch) {
                    for (int32_t f = 0; f < c.noteOnFrame; ++f)
                        ASSERT_EQ(out[ch][size_t(f)], 0.0f) << "channel " << ch << " frame " << f;
                    for (int32_t f = c.noteOnFrame; f < frames; ++f) {
                        const int32_t v = f - c.noteOnFrame;
                        const int32_t k = v / 32;
                        const double previous = tick(std::max(k - 1, 0));
                        const double expected = kLevel * (previous + (tick(k) - previous) * (v % 32) / 32.0);
                        // The voice ends with the block that reached the end,
                        // which may cut the last tick's move short.
                        if (k >= doneTick && out[ch][size_t(f)] == 0.0f)
                            continue;
                        ASSERT_NEAR(out[ch][size_t(f)], expected, 1e-4)
                            << "channel " << ch << " frame " << f << " tick " << k;
                    }
                }
                // The finished release ended the voice.
                EXPECT_EQ(rendered_output::ActiveVoices(*rack_), 0);
                TearDown();
                SetUp();
            }
        }
    }
}

// Another modulator drives the first stage's time and the second stage's
// level: a velocity source read at the note's start, the time scaling the
// group's own (base 1), the level adding to the stage's (base its level).
TEST_F(MultiStageEnvelopeHeard, ModulatedTimesAndLevelsAreHeardFromTheNotesStart)
{
    const Shape shape{{{1.0, 30.0, 0.3}, {0.4, 60.0, 0.7}, {0.0, 80.0, 0.5}}, 0, 1};
    const auto velocitySource = [](BGroup& group) {
        BParExternalMod* source = group.externalModulators.ResetSlot(0);
        ASSERT_NE(source, nullptr);
        source->sourceClass = BParExternalMod::kSource;
        source->sourceKind = BParExternalMod::kVelocity;
        // Both of the modulator in slot 0.
        source->assignments[0].qualifier = 0;
        source->assignments[1].qualifier = 0;
        source->assignments[0].targetKind = BEnvelopeZQ3::kFirstTimeTarget;
        source->assignments[0].intensity = 1.0f;
        source->assignments[1].targetKind = BEnvelopeZQ3::kFirstLevelTarget + 1;
        source->assignments[1].intensity = -0.3f;
        source->assignmentCount = 2;
    };
    for (const uint32_t hostFrames : {33u, 441u}) {
        SCOPED_TRACE(hostFrames);
        ASSERT_NO_FATAL_FAILURE(MakeRack(44100.0f, shape, 20000, velocitySource));
        const sample_signals::Signal out = Play(11, 12000, 20000, {hostFrames}, 127);
        // Full velocity: twice the time, 0.3 below the level.
        const Shape heard{{{1.0, 60.0, 0.3}, {0.1, 60.0, 0.7}, {0.0, 80.0, 0.5}}, 0, 1};
        ASSERT_NO_FATAL_FAILURE(ExpectContour(out, Reference(heard, 44100.0 * 0.03125), 11, (12000 - 11 + 31) / 32));
        EXPECT_EQ(rendered_output::ActiveVoices(*rack_), 0);
        TearDown();
        SetUp();
    }
}

} // namespace multi_stage_heard_test

namespace multi_stage_synced_heard_test {

using multi_stage_reference::Reference;
using multi_stage_reference::Shape;

// Counts of a sixteenth note (a quarter beat): 250, 500 and 250 ms at 120
// BPM, each twice as long at 60.
constexpr float kSixteenth = 0.25f;
const Shape kCounts{{{1.0, 2.0, 0.3}, {0.4, 4.0, 0.7}, {0.0, 2.0, 0.5}}, 0, 1};

Shape InMilliseconds(float tempo)
{
    Shape shape = kCounts;
    for (auto& stage : shape.stages) stage.timeMs *= kSixteenth * 60000.0 / tempo;
    return shape;
}

class SyncedMultiStageEnvelopeHeard : public multi_stage_heard_test::MultiStageEnvelopeHeard {
protected:
    // The frame where the first stage ends: the contour's peak.
    static int32_t PeakFrame(const sample_signals::Signal& out, int32_t frames)
    {
        return int32_t(std::max_element(out[0].begin(), out[0].begin() + frames) - out[0].begin());
    }
};

// A tempo-synced envelope counts its stages in note units: at 60 BPM each
// stage is heard twice as long as at 120, frame by frame as the contour of
// those milliseconds, in host buffers of 1 to 441 frames. The tempo reaches
// the group's envelope as the interface's tick serves it, before the note.
TEST_F(SyncedMultiStageEnvelopeHeard, StageLengthsFollowTheHostTempo)
{
    constexpr int32_t kNoteOff = 60000;
    constexpr int32_t kFrames = 80000;
    const auto synced = [](BGroup& group) {
        BNoteValueTime& sync = group.internalModulators.Get(0)->env.zq3.gridSync;
        sync.synced = true;
        sync.unit = kSixteenth;
    };
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        int32_t peaks[2] = {};
        for (const float tempo : {120.0f, 60.0f}) {
            SCOPED_TRACE("buffers of " + std::to_string(length) + " at " + std::to_string(tempo) + " BPM");
            ASSERT_NO_FATAL_FAILURE(MakeRack(44100.0f, kCounts, kFrames, synced));
            host_->getMasterClock()->changeTempo(tempo);
            // The engine hears the tempo in a block; the tick then rebuilds.
            sample_signals::Signal before(2);
            RenderBufferInto(before, 64);
            rack_->FollowTempoChange();
            const sample_signals::Signal out = Play(0, kNoteOff, kFrames, {length});
            ASSERT_NO_FATAL_FAILURE(
                ExpectContour(out, Reference(InMilliseconds(tempo), 44100.0 * 0.03125), 0, (kNoteOff + 31) / 32));
            peaks[tempo == 60.0f ? 1 : 0] = PeakFrame(out, kNoteOff);
            TearDown();
            SetUp();
        }
        std::printf("buffers of %u: first stage ends at frame %d at 120 BPM, %d at 60 BPM\n", length, peaks[0],
                    peaks[1]);
        // 5 ms before the envelope starts, then 250 or 500 ms, to a tick.
        EXPECT_NEAR(peaks[0], 221 + 11025, 32);
        EXPECT_NEAR(peaks[1], 221 + 22050, 32);
    }
}

} // namespace multi_stage_synced_heard_test

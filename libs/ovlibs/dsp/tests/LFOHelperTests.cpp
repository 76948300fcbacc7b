// LFO rates from note values and free curves, and the song-position phase sync.

#include "dsp/LFOHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// As every owner of the library configures its LFOs.
OV::DSP::LFOHelper MakeOwnersLfo()
{
    OV::DSP::LFOHelper lfo;
    lfo.freeMinRate = lfo.syncMinRate = static_cast<double>(0.1f);
    lfo.freeMaxRate = lfo.syncMaxRate = 10.0;
    lfo.curveKind = 3;
    lfo.curveShape = 2.0;
    lfo.firstIndex = 13;
    lfo.lastIndex = 34;
    lfo.indexCount = 22;
    lfo.indexWidth = 1.0 / 22.0;
    lfo.sampleRate = 48000.0;
    return lfo;
}

TEST(LFOHelper, NoteValuesFrom13To34InCyclesPerBeat)
{
    const double cyclesPerBeat[] = {8,       6,       16.0 / 3, 4,        3,       8.0 / 3, 2,      1.5,
                                    4.0 / 3, 1,       0.75,     2.0 / 3,  0.5,     0.375,   1.0 / 3, 0.25,
                                    0.1875,  1.0 / 6, 0.125,    3.0 / 32, 1.0 / 12, 1.0 / 16};
    OV::DSP::LFOHelper lfo = MakeOwnersLfo();
    lfo.setSyncMode(true);
    lfo.setTempo(90.0);
    for (int32_t i = 13; i <= 34; ++i)
        EXPECT_NEAR(lfo.rateForIndex(i), cyclesPerBeat[i - 13] * 1.5, 1e-6) << "index " << i;
    // Free mode clamps a note value into the free range.
    lfo.setSyncMode(false);
    EXPECT_EQ(lfo.rateForIndex(13), 10.0);
}

TEST(LFOHelper, SyncedControlSelectsNoteValueAndFollowsTempo)
{
    OV::DSP::LFOHelper lfo = MakeOwnersLfo();
    lfo.setSyncMode(true);
    EXPECT_TRUE(lfo.isSynced());
    // Slowest end: 16 beats per cycle at 120 bpm.
    EXPECT_DOUBLE_EQ(lfo.setRateNormalised(0.0), 2.0 * 0.125 / 48000.0);
    EXPECT_DOUBLE_EQ(lfo.rate, 0.125);
    EXPECT_DOUBLE_EQ(lfo.cyclesPerBeat, 1.0 / 16);
    // The note value keeps its length: twice the tempo, twice the rate.
    lfo.setTempo(240.0);
    EXPECT_DOUBLE_EQ(lfo.rate, 0.25);
    EXPECT_DOUBLE_EQ(lfo.cyclesPerBeat, 1.0 / 16);
    EXPECT_EQ(lfo.getTimeInfoNeeds(), 3);
}

TEST(LFOHelper, FreeCurvesAndBadControls)
{
    OV::DSP::LFOHelper lfo = MakeOwnersLfo();
    lfo.curveKind = 2;
    lfo.curveShape = 10.0;
    lfo.freeMaxRate = 3.0;
    EXPECT_NEAR(lfo.setRateNormalised(0.0) * 48000.0 / 2.0, 0.1, 1e-7);
    EXPECT_NEAR(lfo.setRateNormalised(1.0) * 48000.0 / 2.0, 10.0, 1e-6);

    lfo = MakeOwnersLfo();
    lfo.setRateNormalised(0.5);
    EXPECT_NEAR(lfo.rate, 1.0, 1e-6); // halfway in pitch between 0.1 and 10 Hz
    for (double control : {std::numeric_limits<double>::quiet_NaN(), -3.0, 7.0})
    {
        EXPECT_TRUE(std::isfinite(lfo.setRateNormalised(control))) << control;
        EXPECT_TRUE(lfo.rate >= lfo.freeMinRate && lfo.rate <= lfo.freeMaxRate + 1e-9) << control;
    }
    EXPECT_DOUBLE_EQ(lfo.setRateHz(50.0), 2.0 * 10.0 / 48000.0);
    EXPECT_DOUBLE_EQ(lfo.setRateHz(std::numeric_limits<double>::quiet_NaN()), 2.0 * lfo.freeMinRate / 48000.0);
}

TEST(LFOHelper, SongPositionOnlyWhileSyncedAndPlaying)
{
    OV::DSP::LFOHelper lfo = MakeOwnersLfo();
    lfo.phase = 0.5;
    lfo.setSongPosition(0.5, true); // free mode
    EXPECT_EQ(lfo.phase, 0.5);
    lfo.setSyncMode(true);
    lfo.setRateHz(2.0); // one cycle per beat at 120 bpm
    lfo.setSongPosition(0.5, false);
    EXPECT_EQ(lfo.phase, 0.5);
    EXPECT_FALSE(lfo.correcting);
    lfo.holdSync = true;
    lfo.setSongPosition(0.25, true);
    EXPECT_EQ(lfo.phase, 0.5);

    lfo.holdSync = false;
    lfo.setSongPosition(0.25, true);
    EXPECT_DOUBLE_EQ(lfo.phase, 0.5);
    lfo.setSongPosition(0.75, true);
    EXPECT_DOUBLE_EQ(lfo.phase, -0.5);

    // A smooth follow corrects 0.5 -> 1 in 2500 steps of 0.0002.
    lfo.followSmoothly = true;
    lfo.phase = 0.5;
    lfo.setSongPosition(0.5, true);
    EXPECT_TRUE(lfo.correcting);
    EXPECT_EQ(lfo.correctionTicks, 2500);
    EXPECT_DOUBLE_EQ(lfo.correctionStep, 0.0002);
    EXPECT_DOUBLE_EQ(lfo.phaseError, 0.5);
    EXPECT_EQ(lfo.phase, 0.5);
}

TEST(LFOHelper, TheOwnersStepRunsTheCorrectionThenTheIncrement)
{
    // With the rate held at 0 only the correction moves the phase: 0.5 -> 1,
    // which reads as the wrap to -1, after its 2500 ticks and not before.
    OV::DSP::LFOHelper lfo = MakeOwnersLfo();
    lfo.setSyncMode(true);
    lfo.setRateHz(2.0);
    lfo.setTempo(0.0);
    EXPECT_EQ(lfo.phaseIncrement, 0.0);
    lfo.followSmoothly = true;
    lfo.phase = 0.5;
    lfo.setSongPosition(0.5, true);
    for (int32_t tick = 1; tick < 2500; ++tick)
        lfo.advancePhase();
    EXPECT_TRUE(lfo.correcting);
    EXPECT_NEAR(lfo.phase, 0.5 + 2499 * 0.0002, 1e-9);
    EXPECT_NEAR(std::fabs(lfo.advancePhase()), 1.0, 1e-9);
    EXPECT_FALSE(lfo.correcting);

    // The increment of a rate; the read position adds the offset, wrapped.
    lfo.setTempo(120.0);
    lfo.setSampleRate(48000.0);
    EXPECT_DOUBLE_EQ(lfo.phaseIncrement, 2.0 * lfo.rate / 48000.0);
    lfo.phase = 0.0;
    lfo.phaseOffset = 1.5;
    EXPECT_NEAR(lfo.advancePhase(), lfo.phaseIncrement - 0.5, 1e-12);
    // A tempo of no number keeps the one before.
    const double rate = lfo.rate;
    lfo.setTempo(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(lfo.rate, rate);
}

} // namespace

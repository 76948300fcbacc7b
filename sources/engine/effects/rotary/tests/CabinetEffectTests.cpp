// The speaker cabinet alone, run as a chain runs it (in place, in blocks,
// the channel count set every block): its lines and taps at the common
// rates, the type table's ends, a type change heard as fade-out, 75 ms of
// silence and fade-in, knobs that glide, the tail, and what bad input does.

#include "engine/effects/ampmodels/tests/PedalRig.h"
#include "engine/effects/rotary/BEffectCabinet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace cabinet_effect_test {

using pedal_rig::PedalRig;
using pedal_rig::Signal;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::unique_ptr<BEffectCabinet> Cabinet(float rate, const BEffectCabinet::Knobs& knobs = {})
{
    auto cabinet = std::make_unique<BEffectCabinet>();
    cabinet->SetParameters(knobs);
    cabinet->SetValue(rate);
    cabinet->SetInputActive(true);
    return cabinet;
}

bool AllFinite(const Signal& s)
{
    for (const auto& channel : s)
        for (const float v : channel)
            if (!std::isfinite(v))
                return false;
    return true;
}

// The largest second difference: what a click adds to a smooth signal.
double SecondDifference(const std::vector<float>& x, size_t first, size_t last)
{
    double largest = 0.0;
    for (size_t i = first + 2; i < last; ++i)
        largest = std::max(largest, std::fabs(double(x[i]) - 2.0 * double(x[i - 1]) + double(x[i - 2])));
    return largest;
}

TEST(CabinetEffect, LinesAndTapsFollowTheRateAndTheTypeIndexIsClamped)
{
    struct Row {
        float rate;
        int32_t lineLength;
        int32_t firstTap, lastTap;
    };
    for (const Row& row : {Row{44100.0f, 2048, 661, 1985}, Row{48000.0f, 4096, 720, 2160},
                           Row{96000.0f, 8192, 1440, 4321}}) {
        SCOPED_TRACE(row.rate);
        auto cabinet = Cabinet(row.rate);
        const CabinetRateCoefficients& c = cabinet->RateCoefficients();
        EXPECT_EQ(c.lineLength, row.lineLength);
        EXPECT_EQ(c.evenTaps[0], row.firstTap);
        EXPECT_EQ(c.oddTaps[3], row.lastTap);
        // Carved for every channel an effect can have, so a chain's channel
        // count never reallocates them.
        EXPECT_EQ(cabinet->Lines().ChannelCount(), BEffectCabinet::kLineChannels);
        EXPECT_EQ(cabinet->Lines().LineLength(), row.lineLength);
        const float* first = cabinet->Lines().Line(0);
        PedalRig rig;
        rig.Run(*cabinet, pedal_rig::Sine(220.0, 0.3, 300, row.rate, 3), 100);
        rig.Run(*cabinet, pedal_rig::Sine(220.0, 0.3, 300, row.rate, 1), 100);
        EXPECT_EQ(cabinet->Lines().Line(0), first);
    }
    struct TypeRow {
        int32_t index;
        int32_t clamped;
        std::string name;
    };
    for (const TypeRow& row : {TypeRow{-5, 0, "Tweed Green"}, TypeRow{0, 0, "Tweed Green"},
                               TypeRow{9, 9, "Bass-WR"}, TypeRow{10, 10, "Leslie 122"},
                               TypeRow{99, 10, "Leslie 122"}, TypeRow{std::numeric_limits<int32_t>::min(), 0, "Tweed Green"}}) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(CabinetTypeAt(row.index).name, row.name);
        BEffectCabinet::Knobs knobs;
        knobs.type = row.index;
        auto cabinet = Cabinet(44100.0f, knobs);
        EXPECT_EQ(cabinet->Parameters().type, row.clamped);
    }
    EXPECT_EQ(std::string(CabinetTypeAt(9).microphone), "(Horn)");
    EXPECT_EQ(std::string(CabinetTypeAt(3).microphone), "(Back)");
}

// Every cabinet colours the signal: a low E (82 Hz), a mid tone and a high
// one come out in the proportions of a guitar speaker (highs well down), and
// no section runs away at the ends of the size knob.
TEST(CabinetEffect, EveryTypeRollsOffTheHighsAndStaysBounded)
{
    for (int32_t type = 0; type < kCabinetTypeCount; ++type)
        for (const float size : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " size " << size);
            BEffectCabinet::Knobs knobs;
            knobs.type = type;
            knobs.size = size;
            knobs.treble = knobs.bass = 0.0f;
            auto low = Cabinet(44100.0f, knobs);
            auto high = Cabinet(44100.0f, knobs);
            PedalRig rig;
            const Signal mid = rig.Run(*low, pedal_rig::Sine(1000.0, 0.5, 22050, 44100.0), 441);
            const Signal top = rig.Run(*high, pedal_rig::Sine(12000.0, 0.5, 22050, 44100.0), 441);
            const double midPeak = pedal_rig::PeakOf(mid[0], 11025);
            const double topPeak = pedal_rig::PeakOf(top[0], 11025);
            EXPECT_GT(midPeak, 0.01);
            EXPECT_LT(midPeak, 1.0);
            EXPECT_LT(20.0 * std::log10(topPeak / midPeak), -12.0);
        }
}

// A type change while a note sounds: the output fades out within 10 ms,
// gives exact zeros for 75 ms, and fades back in within 10 ms, the same at
// every block length (the switch waits for the control grid).
TEST(CabinetEffect, ATypeChangeFadesOutFallsSilentFor75MsAndFadesIn)
{
    constexpr int32_t kChangeAt = 7497 * 2;  // a boundary of blocks of 441 and of 17
    const Signal input = pedal_rig::Sine(196.0, 0.4, 44100, 44100.0);
    Signal reference;
    for (const int32_t block : {441, 17, 1}) {
        SCOPED_TRACE(block);
        auto holder = Cabinet(44100.0f);
        auto sounding = Cabinet(44100.0f);
        sounding->CopyState(*holder);
        PedalRig rig;
        Signal before(2), after(2);
        for (size_t ch = 0; ch < 2; ++ch) {
            before[ch].assign(input[ch].begin(), input[ch].begin() + kChangeAt);
            after[ch].assign(input[ch].begin() + kChangeAt, input[ch].end());
        }
        Signal out = rig.Run(*sounding, before, block);
        BEffectCabinet::Knobs knobs;
        knobs.type = 6;
        holder->SetParameters(knobs);
        sounding->CopyState(*holder);
        EXPECT_EQ(sounding->FadeState(), BEffectCabinet::Fade::FadingOut);
        const Signal tail = rig.Run(*sounding, after, block);
        for (size_t ch = 0; ch < 2; ++ch)
            out[ch].insert(out[ch].end(), tail[ch].begin(), tail[ch].end());
        EXPECT_EQ(sounding->Parameters().type, 6);
        EXPECT_EQ(sounding->FadeState(), BEffectCabinet::Fade::Idle);
        const auto& left = out[0];
        const size_t change = kChangeAt;
        size_t firstZero = change;
        while (firstZero < left.size() && left[firstZero] != 0.0f)
            ++firstZero;
        size_t zeroEnd = firstZero;
        while (zeroEnd < left.size() && left[zeroEnd] == 0.0f)
            ++zeroEnd;
        EXPECT_NEAR(double(firstZero - change), 441.0, 1.0) << "fade-out frames";
        // trunc(0.075 x 44100) muted frames after the one the fade ends on.
        EXPECT_NEAR(double(zeroEnd - firstZero), 3308.0, 1.0) << "silent frames";
        // The fade-in rises no faster than a 10 ms ramp on the new cabinet.
        const double steady = pedal_rig::PeakOf(left, zeroEnd + 2000);
        for (size_t i = 0; i < 441; ++i)
            EXPECT_LE(std::fabs(left[zeroEnd + i]), steady * double(i + 2) / 441.0) << "frame " << i;
        EXPECT_GT(pedal_rig::PeakOf(left, zeroEnd + 441), 0.5 * steady);
        if (block == 441)
            reference = out;
        else
            EXPECT_EQ(out, reference);
    }
}

// Air, bass and treble glide over the ramp's 69 control periods (2208
// frames at 44.1 kHz): jumping each from one end to the other while a tone
// plays adds no click (the second difference stays near the steady tone's).
TEST(CabinetEffect, KnobChangesGlideWithoutClicks)
{
    struct Row {
        const char* name;
        float BEffectCabinet::Knobs::*knob;
    };
    for (const Row& row : {Row{"Air", &BEffectCabinet::Knobs::air}, Row{"Bass", &BEffectCabinet::Knobs::bass},
                           Row{"Treble", &BEffectCabinet::Knobs::treble}}) {
        SCOPED_TRACE(row.name);
        BEffectCabinet::Knobs knobs;
        knobs.*row.knob = 0.0f;
        auto holder = Cabinet(44100.0f, knobs);
        auto sounding = Cabinet(44100.0f, knobs);
        sounding->CopyState(*holder);
        PedalRig rig;
        const Signal steadyIn = pedal_rig::Sine(330.0, 0.3, 8820, 44100.0);
        const Signal steady = rig.Run(*sounding, steadyIn, 441);
        const double smooth = SecondDifference(steady[0], 4410, 8820);
        knobs.*row.knob = 1.0f;
        holder->SetParameters(knobs);
        sounding->CopyState(*holder);
        EXPECT_EQ(sounding->FadeState(), BEffectCabinet::Fade::Idle);
        Signal moving = pedal_rig::Sine(330.0, 0.3, 8820 + 4410, 44100.0);
        for (auto& channel : moving)
            channel.erase(channel.begin(), channel.begin() + 8820);
        const Signal glided = rig.Run(*sounding, moving, 441);
        EXPECT_LT(SecondDifference(glided[0], 0, 4410), 6.0 * smooth);
    }
}

// A loud chord, then silence: the tail ends within half a second, then the
// output is exact zeros (no state left to decay into denormals).
TEST(CabinetEffect, TheTailEndsAfterLoudInput)
{
    for (int32_t type : {0, 6, 10}) {
        SCOPED_TRACE(type);
        BEffectCabinet::Knobs knobs;
        knobs.type = type;
        knobs.bass = knobs.treble = knobs.air = 1.0f;
        auto cabinet = Cabinet(44100.0f, knobs);
        PedalRig rig;
        Signal chord = pedal_rig::Sine(82.4, 0.45, 22050, 44100.0);
        const Signal fifth = pedal_rig::Sine(123.5, 0.45, 22050, 44100.0);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < chord[ch].size(); ++i)
                chord[ch][i] += fifth[ch][i];
        rig.Run(*cabinet, chord, 441);
        cabinet->SetInputActive(false);
        int32_t frames = 0;
        while (cabinet->IsSounding() && frames < 44100) {
            rig.Run(*cabinet, pedal_rig::Silence(441), 441);
            frames += 441;
        }
        EXPECT_LT(frames, 22050);
        Signal later = pedal_rig::Silence(44100);
        later = rig.Run(*cabinet, later, 441);
        EXPECT_EQ(pedal_rig::PeakOf(later[0], 22050), 0.0);
    }
}

// Bad input of every kind: nothing non-finite comes out (a NaN block is
// silence and the next block is heard again), a refused rate keeps the old
// setup, odd channel counts render.
TEST(CabinetEffect, BadInputLosesNothing)
{
    const float bad[] = {kNaN, -1.0f, 2.0f, std::numeric_limits<float>::infinity()};
    for (const float value : bad) {
        SCOPED_TRACE(value);
        auto cabinet = Cabinet(44100.0f, {value, value, value, value, 3});
        PedalRig rig;
        const Signal out = rig.Run(*cabinet, pedal_rig::Sine(440.0, 0.5, 4410, 44100.0), 33);
        EXPECT_TRUE(AllFinite(out));
        EXPECT_GT(pedal_rig::PeakOf(out[0]), 0.01);
    }
    {
        SCOPED_TRACE("a NaN block");
        auto cabinet = Cabinet(44100.0f);
        PedalRig rig;
        Signal poisoned = pedal_rig::Sine(440.0, 0.5, 441, 44100.0);
        poisoned[0][100] = kNaN;
        poisoned[1][7] = std::numeric_limits<float>::infinity();
        EXPECT_TRUE(AllFinite(rig.Run(*cabinet, poisoned, 441)));
        const Signal next = rig.Run(*cabinet, pedal_rig::Sine(440.0, 0.5, 4410, 44100.0), 441);
        EXPECT_TRUE(AllFinite(next));
        EXPECT_GT(pedal_rig::PeakOf(next[0], 2205), 0.01);
    }
    for (const float rate : {0.0f, 100.0f, -44100.0f, kNaN, 1.0e9f}) {
        SCOPED_TRACE(rate);
        auto cabinet = Cabinet(44100.0f);
        auto twin = Cabinet(44100.0f);
        PedalRig rig;
        const Signal input = pedal_rig::Sine(440.0, 0.5, 2205, 44100.0);
        rig.Run(*cabinet, input, 441);
        rig.Run(*twin, input, 441);
        cabinet->SetValueDirect(rate);
        EXPECT_EQ(cabinet->RateCoefficients().lineLength, 2048);
        EXPECT_EQ(cabinet->RateCoefficients().rampTicks, 69);
        EXPECT_EQ(rig.Run(*cabinet, input, 441), rig.Run(*twin, input, 441));
        cabinet->SetValue(rate);
        EXPECT_EQ(cabinet->RateCoefficients().lineLength, 2048);
        // An unprepared cabinet takes 44.1 kHz.
        BEffectCabinet fresh;
        fresh.SetValue(rate);
        EXPECT_EQ(fresh.RateCoefficients().lineLength, 2048);
    }
    for (const float rate : {320.0f, 384000.0f}) {
        SCOPED_TRACE(rate);
        auto cabinet = Cabinet(rate);
        PedalRig rig;
        EXPECT_TRUE(AllFinite(rig.Run(*cabinet, pedal_rig::Sine(50.0, 0.5, 4096, rate), 441)));
    }
    for (const int32_t channels : {0, 1, 3, 16, 17}) {
        SCOPED_TRACE(channels);
        auto cabinet = Cabinet(44100.0f);
        PedalRig rig;
        const int32_t wired = std::min(channels, 16);
        Signal input = pedal_rig::Sine(440.0, 0.5, 2205, 44100.0, wired);
        cabinet->SetChannelCount(channels);
        const Signal out = rig.Run(*cabinet, input, 441);
        EXPECT_TRUE(AllFinite(out));
        if (wired > 0) {
            EXPECT_GT(pedal_rig::PeakOf(out[size_t(wired - 1)], 1000), 0.01);
        }
    }
}

} // namespace cabinet_effect_test

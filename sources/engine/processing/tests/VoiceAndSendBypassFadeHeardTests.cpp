// Bypass switched while a note is held, on a group's insert effect (each
// voice runs its own copy) and on a send effect: the copy or the return
// crossfades in 10 ms, so neither switch clicks, the fade lies on the same
// frames at every host buffer length, every voice fades on its own, and what
// an effect held before its bypass does not come back with it.

#include "engine/effects/BEffectCreation.h"
#include "engine/effects/BEffectSends.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace voice_send_bypass_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr double kTone = 183.73;  // key 60; the equaliser's LF bell sits on it
// Boundaries of 1-, 17- and 441-frame buffers, the first once the
// compressor has settled.
constexpr size_t kOffAt = 3 * 7497;
constexpr size_t kOnAt = 5 * 7497;
constexpr size_t kLength = size_t(kRate * 1.2);
constexpr double kFadeFrames = kRate * 0.01;
constexpr int32_t kSendsSlot = 7; // after the amplifier: what is sent is what the group plays
constexpr int32_t kSendChain = 0; // the selector of the instrument's own send effects

struct Place {
    const char* name;
    bool send;
    double sampleLevel;
    // A type the place offers whose line holds what it heard.
    int32_t lineType;
};

// A compressor some 20 dB down on a loud tone in the group's first slot; a
// gainer of 2 as the instrument's first send effect, the group sending
// at unity and not heard itself: the return is all that sounds.
const Place kPlaces[] = {
    {"group insert compressor", false, 0.5, BParFX::kLimiter},
    {"send effect gainer", true, 0.25, BParFX::kChorus},
};

// The amplitude of `frequency` over `count` frames from `first`: a least-
// squares fit of its sine and cosine, so that a window shorter than a period
// still measures it.
double Amplitude(const std::vector<float>& x, double frequency, size_t first, size_t count)
{
    double ss = 0.0, sc = 0.0, cc = 0.0, xs = 0.0, xc = 0.0;
    for (size_t i = first; i < first + count; ++i) {
        const double phase = 2.0 * std::numbers::pi * frequency * double(i) / kRate;
        const double s = std::sin(phase), c = std::cos(phase);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += x[i] * s;
        xc += x[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    return std::hypot(a, b);
}

class VoiceAndSendBypassFadeHeard : public HostedGroupTest {
protected:
    // The place's own effect, or its line type at its defaults in its stead.
    void SetUpPlace(const Place& place, bool lineType = false)
    {
        place_ = &place;
        MakeHostedGroup(kRate);
        ASSERT_NO_FATAL_FAILURE(AddSineWavZone(place.sampleLevel));
        if (!place.send) {
            BParFX* block = Group().insertEffects.ResetSlot(0);
            ASSERT_NE(block, nullptr);
            block->effectType = lineType ? place.lineType : BParFX::kCompressor;
            block->outputLevel = 1.0f;
            block->compressor.values[BParFXCompressor::Threshold] = -30.0f;
            block->compressor.mode = 0;
            Group().RebuildModulation(true, false, false, true);
            ASSERT_TRUE(Group().effectInstances[0].IsLive());
            block_ = block;
            return;
        }
        BParFX* block = program_->sendEffects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = lineType ? place.lineType : BParFX::kGainer;
        block->outputLevel = 1.0f;
        block->dryLevel = 0.0f;
        block->gainer.values[BParFXGainer::Gain] = 2.0f;
        RecreateSendEffects(*program_, true, false, false, -1);
        ASSERT_TRUE(program_->sendEffectInstances[0].IsLive() || program_->pendingSendEffectInstances[0].IsLive());
        for (int32_t c = 0; c < 2; ++c)
            rack_->GetVoiceRenderer().SetRoutingCode(0, 0, c, c, 0);
        BParFX* sends = Group().insertEffects.ResetSlot(kSendsSlot);
        ASSERT_NE(sends, nullptr);
        sends->effectType = BParFX::kSendLevels;
        std::fill(std::begin(sends->sendLevels.values), std::end(sends->sendLevels.values), 0.0f);
        sends->sendLevels.values[BEffectSends::SendLevel(0)] = 1.0f;
        Group().RebuildModulation(true, true, false, true);
        ASSERT_TRUE(Group().effectInstances[kSendsSlot].IsLive());
        block_ = block;
    }

    // A sine at `level` on both channels, as a WAV file read back into the zone.
    void AddSineWavZone(double level)
    {
        const Signal signal = sample_signals::Sine(int64_t(kRate) * 3, kRate, kTone, level);
        AddWavFileZone(signal);
    }

    void SetBypass(bool on)
    {
        const BParameterCell value = BParameterCell::Int(on ? 1 : 0);
        const int32_t result =
            place_->send ? rack_->SetEngineParameter(0, ParameterId::send_effect_bypass, kValuePlain, &value, 0, -1,
                                                     kSendChain, true, false, true, false)
                         : rack_->SetEngineParameter(0, ParameterId::effect_bypass, kValuePlain, &value, 0, 0, -1,
                                                     true, false, true, false);
        EXPECT_EQ(result, kParameterWriteDone);
        EXPECT_EQ(block_->bypassed != 0, on);
    }

    // Keys struck at the frames given, bypass on at kOffAt and off at kOnAt.
    std::vector<float> PlaySwitchingBypass(uint32_t bufferFrames, const std::vector<Event>& notes)
    {
        Signal out = Play(notes, int32_t(kLength), int32_t(bufferFrames), [&](int32_t done) {
            if (size_t(done) == kOffAt)
                SetBypass(true);
            if (size_t(done) == kOnAt)
                SetBypass(false);
        });
        out[0].resize(kLength);
        return out[0];
    }

    const Place* place_ = nullptr;
    BParFX* block_ = nullptr;
};

// No step between two frames beyond the louder tone's own slope plus what
// the 10 ms crossfade between the two adds; half way through, the level lies
// between the two.
TEST_F(VoiceAndSendBypassFadeHeard, SwitchingBypassOnAHeldNoteFadesWithoutAClick)
{
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.name);
        ASSERT_NO_FATAL_FAILURE(SetUpPlace(place));
        const std::vector<float> y = PlaySwitchingBypass(441, {{0, 0x90, 60, 100}});
        const size_t window = 2400; // some ten periods of the tone
        const double effected = Amplitude(y, kTone, kOffAt - window, window);
        const double plain = Amplitude(y, kTone, kOffAt + 2000, window);
        const double again = Amplitude(y, kTone, kOnAt + 4000, window);
        const double louder = std::max(effected, plain);
        const double quieter = std::min(effected, plain);
        EXPECT_GT(20.0 * std::log10(louder / quieter), 15.0);
        EXPECT_NEAR(again / effected, 1.0, 0.02);
        const double bound = louder * 2.0 * std::sin(std::numbers::pi * kTone / kRate) + (louder - quieter) / kFadeFrames;
        for (const size_t at : {kOffAt, kOnAt}) {
            double largest = 0.0;
            for (size_t i = at - 64; i < at + size_t(2 * kFadeFrames); ++i)
                largest = std::max(largest, double(std::fabs(y[i + 1] - y[i])));
            EXPECT_LT(largest, 1.05 * bound) << "switch at " << at << ", bound " << bound;
        }
        const double middle = Amplitude(y, kTone, kOffAt + size_t(kFadeFrames / 2) - 40, 80);
        EXPECT_GT(middle, quieter + 0.25 * (louder - quieter));
        EXPECT_LT(middle, louder - 0.25 * (louder - quieter));
    }
}

TEST_F(VoiceAndSendBypassFadeHeard, TheFadeLiesOnTheSameFramesAtEveryBufferLength)
{
    for (const Place& place : kPlaces) {
        std::vector<float> reference;
        for (const uint32_t length : {441u, 17u, 1u}) {
            SCOPED_TRACE(std::string(place.name) + ", buffers of " + std::to_string(length));
            ASSERT_NO_FATAL_FAILURE(SetUpPlace(place));
            const std::vector<float> y = PlaySwitchingBypass(length, {{0, 0x90, 60, 100}});
            if (reference.empty()) {
                reference = y;
                continue;
            }
            size_t first = 0;
            while (first < y.size() && y[first] == reference[first])
                ++first;
            ASSERT_EQ(first, y.size()) << y[first] << " against " << reference[first];
        }
    }
}

// An effect with a line switched back on replays nothing it heard before its
// bypass: in each voice's copy (a limiter's look-ahead) and in the send
// return (a chorus), no step between two frames beyond twice the effect's
// own before the switch.
TEST_F(VoiceAndSendBypassFadeHeard, ALineSwitchedBackOnReplaysNothingItHeld)
{
    for (const Place& place : kPlaces) {
        for (const uint32_t length : {17u, 441u}) {
            SCOPED_TRACE(std::string(place.name) + ", type " + std::to_string(place.lineType) + ", buffers of " +
                         std::to_string(length));
            ASSERT_NO_FATAL_FAILURE(SetUpPlace(place, true));
            const std::vector<float> y = PlaySwitchingBypass(length, {{0, 0x90, 60, 100}});
            auto largestStep = [&](size_t first, size_t last) {
                double largest = 0.0;
                for (size_t i = first; i + 1 < last; ++i)
                    largest = std::max(largest, std::fabs(double(y[i + 1]) - double(y[i])));
                return largest;
            };
            const double own = largestStep(kOffAt - 4410, kOffAt);
            EXPECT_GT(own, 0.001);
            const double on = largestStep(kOnAt - 1, kLength);
            EXPECT_LE(on, 2.0 * own) << "own " << own;
        }
    }
}

// Two voices of the group, the second struck half way through the first's
// fade into bypass: the second starts bypassed, and both fade back in from
// their own signals, so the pair sounds as the two notes played alone.
TEST_F(VoiceAndSendBypassFadeHeard, EveryVoiceFadesOnItsOwn)
{
    const Place& insert = kPlaces[0];
    const Event struckFirst{0, 0x90, 60, 100};
    const Event second{int32_t(kOffAt + 220), 0x90, 72, 100};
    std::vector<std::vector<float>> outputs;
    for (const std::vector<Event>& notes : {std::vector<Event>{struckFirst, second}, {struckFirst}, {second}}) {
        ASSERT_NO_FATAL_FAILURE(SetUpPlace(insert));
        outputs.push_back(PlaySwitchingBypass(17, notes));
    }
    const std::vector<float>& both = outputs[0];
    double largest = 0.0;
    for (size_t i = 0; i < kLength; ++i)
        largest = std::max(largest, std::fabs(double(both[i]) - double(outputs[1][i]) - double(outputs[2][i])));
    EXPECT_LT(largest, 1e-5);
    // The first note, half way through the fade back in: its level lies
    // between its bypassed and its compressed one.
    const std::vector<float>& first = outputs[1];
    const double bypassed = Amplitude(first, kTone, kOnAt - 4400, 4400);
    const double compressed = Amplitude(first, kTone, kOnAt + 8000, 4400);
    const double middle = Amplitude(first, kTone, kOnAt + size_t(kFadeFrames / 2) - 40, 80);
    EXPECT_GT(bypassed / compressed, 5.0);
    EXPECT_LT(middle, bypassed - 0.2 * (bypassed - compressed));
    EXPECT_GT(middle, compressed + 0.2 * (bypassed - compressed));
    // The second starts bypassed, as it is from the frame it is struck on.
    const std::vector<float>& later = outputs[2];
    const size_t struck = size_t(second.frame);
    EXPECT_NEAR(Amplitude(later, 2.0 * kTone, struck + 200, 2000) / Amplitude(later, 2.0 * kTone, kOnAt - 2000, 2000),
                1.0, 0.01);
}

} // namespace voice_send_bypass_heard

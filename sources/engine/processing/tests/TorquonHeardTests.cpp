// The Torquon GT compressor on an instrument's main bus, heard through the
// host's render entry: a loud note is turned down more than a quiet one and
// the reduction is metered, the same at 96 kHz after a rate change; the
// render is bit-identical at every buffer length with note-on and note-off in
// one buffer; a compressor edit and bypass on a playing note do not click;
// after the note the effect falls silent.

#include "engine/effects/BEffectSends.h"
#include "engine/effects/BEffectTorquon.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParFX.h"
#include "engine/units/BFXDataCollector.h"
#include "engine/patch/BInsertBus.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace torquon_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

constexpr double kToneHz = 220.0;

Signal StereoSine(int64_t frames, double rate, double level)
{
    Signal mono = sample_signals::Sine(frames, rate, kToneHz, level);
    return Signal{mono[0], mono[0]};
}

class TorquonHeard : public HostedGroupTest {
protected:
    // An instrument whose one zone plays a sine at `level`, the compressor
    // on its main bus at full compression.
    void MakeCompressedTone(float rate, double level, bool bypassed = false)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(rate));
        AddZone(StereoSine(int64_t(rate * 8.0f), rate, level));
        block_ = program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block_, nullptr);
        block_->effectType = BParFX::kTorquon;
        block_->outputLevel = 1.0f;
        block_->dryLevel = 0.0f;
        block_->bypassed = bypassed ? 1 : 0;
        block_->torquon.values[BParFXTorquon::Compress] = 1.0f;
        program_->RecreateEffectInChain(false, false, true, -1, false);
        effect_ = dynamic_cast<BEffectTorquonSC*>(program_->GetMainBus().effectInstances[0].object);
        ASSERT_NE(effect_, nullptr);
    }

    // The instance that sounds: the second one when the slot has it in service.
    BEffectTorquonSC& Sounding() const
    {
        auto* sounding = dynamic_cast<BEffectTorquonSC*>(SoundingMainBusEffect());
        EXPECT_NE(sounding, nullptr);
        return sounding != nullptr ? *sounding : *effect_;
    }

    void Edit(ParameterId::Id id, float value) { EXPECT_TRUE(EditMainBusEffect(id, BParameterCell::Float(value))); }

    BParFX* block_ = nullptr;
    BEffectTorquonSC* effect_ = nullptr;
};

struct Levels {
    double loud;
    double quiet;
    float reduction;
};

TEST_F(TorquonHeard, ALoudNoteIsTurnedDownMoreThanAQuietOneAtBothRates)
{
    for (const bool bypassed : {true, false}) {
        Levels at[2] = {};
        for (int32_t r = 0; r < 2; ++r) {
            const float rate = r == 0 ? 44100.0f : 96000.0f;
            for (const double level : {0.9, 0.09}) {
                ASSERT_NO_FATAL_FAILURE(MakeCompressedTone(44100.0f, level, bypassed));
                // The settings hold across the rate change: they are heard at 96 kHz as at 44.1 kHz.
                if (rate != 44100.0f) {
                    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
                }
                const size_t frames = size_t(rate * 2.0f);
                const Signal out = Render(frames, 441, [&](size_t done) {
                    if (done == 0)
                        NoteOn(100);
                });
                const double db = sample_signals::RmsDb(out[0], size_t(rate * 1.5f), frames);
                (level > 0.5 ? at[r].loud : at[r].quiet) = db;
                if (level > 0.5)
                    at[r].reduction = Sounding().GetCoreParameter(60);
                if (!bypassed) {
                    EXPECT_EQ(Sounding().GetCoreParameter(68), 600.0f);
                    EXPECT_EQ(Sounding().GetCoreParameter(69), 1.0f);
                }
            }
        }
        for (const Levels& l : at) {
            if (bypassed) {
                EXPECT_NEAR(l.loud - l.quiet, 20.0, 0.1);
            } else {
                // Compressed, the 20 dB between the notes shrinks, and the meter shows the reduction.
                EXPECT_LT(l.loud - l.quiet, 17.0);
                EXPECT_GT(l.reduction, 0.05f);
            }
        }
        EXPECT_NEAR(at[0].loud - at[0].quiet, at[1].loud - at[1].quiet, 0.5) << "bypassed " << bypassed;
        EXPECT_NEAR(at[0].loud, at[1].loud, 0.5) << "bypassed " << bypassed;
    }
}

TEST_F(TorquonHeard, RendersBitIdenticalAtEveryBufferLength)
{
    const float rate = 44100.0f;
    const std::vector<Event> events = {{3, 0x90, 60, 100}, {11, 0x80, 60, 0}, {500, 0x90, 60, 100}, {9000, 0x80, 60, 0}};
    Signal reference;
    for (const int32_t length : {441, 1, 17, 33, 100}) {
        ASSERT_NO_FATAL_FAILURE(MakeCompressedTone(rate, 0.8));
        const Signal out = Play(events, 12000, length);
        if (reference.empty()) {
            reference = out;
            EXPECT_GT(sample_signals::PeakDb(reference[0], 500, 9000), -20.0);
            continue;
        }
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < 12000; ++i)
                ASSERT_EQ(out[c][i], reference[c][i]) << "length " << length << " channel " << c << " frame " << i;
    }
}

// A step between neighbouring samples well above what the compressed tone
// itself moves is a click.
double LargestStep(const std::vector<float>& channel, size_t first, size_t last)
{
    double largest = 0.0;
    for (size_t i = first + 1; i < last; ++i)
        largest = std::max(largest, std::fabs(double(channel[i]) - channel[i - 1]));
    return largest;
}

TEST_F(TorquonHeard, CompressorEditsAndBypassOnAPlayingNoteDoNotClick)
{
    const float rate = 44100.0f;
    ASSERT_NO_FATAL_FAILURE(MakeCompressedTone(rate, 0.5));
    const size_t edits[] = {44100, 66150, 88200};
    const size_t frames = size_t(rate * 2.5f);
    const Signal out = Render(frames, 100, [&](size_t done) {
        if (done == 0)
            NoteOn(0);
        if (done == edits[0])
            Edit(ParameterId::torquon_compressor, 0.2f);
        if (done == edits[1])
            Edit(ParameterId::effect_bypass, 1.0f);
        if (done == edits[2])
            Edit(ParameterId::effect_bypass, 0.0f);
    });
    // Around each edit the signal moves no faster than the louder of the
    // tones on either side of it; a step at the edit would.
    for (const size_t at : edits) {
        const double before = LargestStep(out[0], at - 4410, at);
        const double after = LargestStep(out[0], at + 8820, at + 13230);
        ASSERT_GT(before, 0.0);
        const double across = LargestStep(out[0], at, at + 8820);
        EXPECT_LE(across, 1.1 * std::max(before, after)) << "edit at " << at;
    }
}

TEST_F(TorquonHeard, AfterALoudNoteTheEffectFallsSilent)
{
    const float rate = 44100.0f;
    ASSERT_NO_FATAL_FAILURE(MakeCompressedTone(rate, 0.9));
    const std::vector<Event> events = {{0, 0x90, 60, 127}, {22050, 0x80, 60, 0}};
    const Signal out = Play(events, int32_t(rate * 4.0f), 441);
    EXPECT_GT(sample_signals::PeakDb(out[0], 0, 22050), -12.0);
    EXPECT_FALSE(Sounding().IsSounding());
    const size_t end = out[0].size();
    for (size_t i = end - 4410; i < end; ++i)
        ASSERT_EQ(out[0][i], 0.0f) << i;
    EXPECT_EQ(effect_->GetLatency(), 16);
}

// The editor's meter reads the largest reduction of the core's second meter
// and the input level plus 100 while the effect sounds, 0 once it is silent.
TEST_F(TorquonHeard, TheMeterCollectorReadsTheReductionAndTheInputLevel)
{
    const float rate = 44100.0f;
    ASSERT_NO_FATAL_FAILURE(MakeCompressedTone(rate, 0.9));
    const std::vector<Event> events = {{0, 0x90, 60, 127}, {40000, 0x80, 60, 0}};
    BFXDataCollTorquon collector;
    Play(events, 44100, 441);
    BEffectTorquonSC& sounding = Sounding();
    collector.CollectFromEffect(sounding);
    const float(&collected)[2] = collector.values[1 - collector.publishIndex];
    EXPECT_GT(collected[0], 0.5f);
    EXPECT_EQ(collected[0], sounding.GetCoreParameter(60));
    EXPECT_NEAR(collected[1], sounding.GetCoreParameter(55) + 100.0f, 1e-4f);
    EXPECT_GT(collected[1], 50.0f);
    collector.Swap();
    Play({}, int32_t(rate * 3.0f), 441);
    ASSERT_FALSE(sounding.IsSounding());
    collector.CollectFromEffect(sounding);
    EXPECT_EQ(collector.values[1 - collector.publishIndex][1], 0.0f);
}

class TorquonKeyedHeard : public TorquonHeard {
protected:
    static constexpr int32_t kBus = 3;
    static constexpr int32_t kSendLevelsSlot = 7;

    // A pad of group 0 plays into bus 3, whose Torquon keys from the side
    // chain when `keyed`; group 1 plays `kick` into that side chain only.
    void MakeKeyedPad(float rate, const Signal& kick, bool keyed)
    {
        engine_test::ReleaseZoneSamples(program_);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(rate));
        ASSERT_EQ(program_->AddGroup(), 1);
        engine_test::MakeUnityPath(*rack_, *program_, 1);
        AddZone(StereoSine(int64_t(rate * 4.0f), rate, 0.1));
        Group().output = BVoice::kDestinationBusBase + kBus;
        engine_test::AddSampleZone(*program_, NewSample(kick), 0, 127, 1);
        BGroup& kickGroup = *program_->GetGroup(1);
        BParFX* sends = kickGroup.insertEffects.ResetSlot(kSendLevelsSlot);
        ASSERT_NE(sends, nullptr);
        sends->effectType = BParFX::kSendLevels;
        std::fill(std::begin(sends->sendLevels.values), std::end(sends->sendLevels.values), 0.0f);
        sends->sendLevels.values[BEffectSends::SideChainLevel(kBus)] = 1.0f;
        kickGroup.RebuildModulation(true, true, false, true);
        for (int32_t c = 0; c < 2; ++c)
            rack_->GetVoiceRenderer().SetRoutingCode(0, 1, c, c, 0);

        BInsertBus& bus = *program_->GetBus(kBus);
        BParFX* block = bus.effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = BParFX::kTorquon;
        block->outputLevel = 1.0f;
        block->torquon.values[BParFXTorquon::Compress] = 1.0f;
        block->torquon.option632 = keyed;
        bus.RecreateEffects(true, false, false, -1, true);
        ASSERT_TRUE(bus.effectInstances[0].IsLive());
    }
};

// With the key switch on the pad is turned down while the kick sounds and
// comes back after it; with it off the kick changes nothing.
TEST_F(TorquonKeyedHeard, AKickOnTheSideChainDucksAPadOnTheBus)
{
    const float rate = 44100.0f;
    const int32_t kickFrames = int32_t(rate * 0.5f);
    const Signal kick = StereoSine(kickFrames, rate, 0.9);
    double ratioDb[2] = {};
    for (int32_t keyed = 0; keyed < 2; ++keyed) {
        ASSERT_NO_FATAL_FAILURE(MakeKeyedPad(rate, kick, keyed != 0));
        const Signal out = Render(size_t(rate * 3.0f), 441, [&](size_t done) {
            if (done == 0)
                NoteOn(0);
        });
        const double during = sample_signals::RmsDb(out[0], size_t(kickFrames / 2), size_t(kickFrames));
        const double after = sample_signals::RmsDb(out[0], size_t(rate * 2.5f), size_t(rate * 3.0f));
        ratioDb[keyed] = during - after;
    }
    EXPECT_NEAR(ratioDb[0], 0.0, 1.0);
    EXPECT_LT(ratioDb[1], -6.0) << "the pad during the kick against after it";
}

// Turning the key off while the pad plays hands the detector back to the pad
// and the character macro to the pad's row: the level moves at the pace of
// the smoothed gains, without a step.
TEST_F(TorquonKeyedHeard, SwitchingTheSideChainOffWhileANotePlaysDoesNotClick)
{
    const float rate = 44100.0f;
    const Signal kick = StereoSine(2205, rate, 0.9);
    ASSERT_NO_FATAL_FAILURE(MakeKeyedPad(rate, kick, true));
    const size_t at = 44100;
    const Signal out = Render(size_t(rate * 2.0f), 100, [&](size_t done) {
        if (done == 0)
            NoteOn(0);
        if (done == at) {
            const BParameterCell cell = BParameterCell::Float(0.0f);
            // Selector 3 + n: the chain of bus n.
            EXPECT_EQ(rack_->SetEngineParameter(0, ParameterId::torquon_option_632, kValuePlain, &cell, 0, -1, 3 + kBus,
                                                true, false, true, false),
                      kParameterWriteDone);
        }
    });
    const double before = LargestStep(out[0], at - 4410, at);
    const double after = LargestStep(out[0], at + 8820, at + 13230);
    ASSERT_GT(before, 0.0);
    EXPECT_LE(LargestStep(out[0], at, at + 8820), 1.1 * std::max(before, after));
    // The key's own character row gives way to the pad's: the level moves, smoothly.
    EXPECT_GT(std::fabs(sample_signals::RmsDb(out[0], at + 22050, at + 44100) - sample_signals::RmsDb(out[0], at - 22050, at)),
              3.0);
}

} // namespace torquon_heard

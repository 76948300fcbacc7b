// The speaker cabinet heard on an instrument's main bus through the host's
// render entry, with a sampled instrument (a harmonic tone written to a WAV
// file and read back): the same output at every host buffer length, a size
// change heard as fade-out, 75 ms of silence and fade-in, knob and bypass
// changes without a click, the speaker's colour held across a device rate
// change, a type change heard as the same fade into the new speaker's
// colour, and silence once the note is over; in a group's inserts each
// voice's copy sounds as the instrument's cabinet, reflections included.

#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/processing/tests/WetEffectHeardTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace cabinet_heard {

using sample_signals::Signal;

class CabinetHeard : public engine_test::WetEffectHeardTest {
protected:
    void UseCabinet(int32_t type, bool inGroup = false, float air = -1.0f)
    {
        UseWetEffect<BEffectBase>(BParFX::kCabinet, inGroup, [&](BParFX& block) {
            block.cabinet.SetDefaults();
            block.cabinet.cabinetType = type;
            if (air >= 0.0f)
                block.cabinet.values[BParFXCabinet::Air] = air;
        });
    }
};

TEST_F(CabinetHeard, SoundsAlikeAtEveryHostBufferLength)
{
    const std::vector<Event> events = {{0, 0x90, 60, 100}, {5000, 0x90, 64, 90}, {5009, 0x80, 64, 0}};
    const std::vector<Signal> outs = PlayAtEveryHostBufferLength(events, [&] {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddHarmonicToneZone());
        UseCabinet(4);
    });
    ASSERT_EQ(outs.size(), kHostBufferLengths.size());
    EXPECT_GT(sample_signals::PeakDb(outs[0][0], 2000, 12000), -30.0);
    for (size_t i = 1; i < outs.size(); ++i)
        EXPECT_EQ(outs[i], outs[0]) << "buffers of " << kHostBufferLengths[i];
}

// A bigger box is another set of sections: the bus fades out within 10 ms,
// gives 75 ms of exact zeros, and fades in again.
TEST_F(CabinetHeard, ASizeChangeFadesOutRestsSilentAndFadesIn)
{
    constexpr size_t kChangeAt = 22050;
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    ASSERT_NO_FATAL_FAILURE(AddHarmonicToneZone());
    ASSERT_NO_FATAL_FAILURE(UseCabinet(2));
    const Signal out = Render(44100 + 22050, 441, [&](size_t done) {
        if (done == 0)
            NoteOn(0);
        if (done == kChangeAt) {
            EXPECT_TRUE(EditMainBusEffect(ParameterId::cb_size, BParameterCell::Float(1.0f)));
        }
    });
    const auto& left = out[0];
    const size_t firstZero = size_t(std::find(left.begin() + kChangeAt, left.end(), 0.0f) - left.begin());
    const size_t zeroEnd = size_t(std::find_if(left.begin() + long(firstZero), left.end(), [](float v) { return v != 0.0f; }) -
                                  left.begin());
    EXPECT_LE(firstZero - kChangeAt, 442u) << "fade-out frames";
    EXPECT_GE(firstZero - kChangeAt, 440u) << "fade-out frames";
    EXPECT_NEAR(double(zeroEnd - firstZero), 3308.0, 1.0) << "silent frames";
    EXPECT_GT(sample_signals::PeakDb(left, zeroEnd + 4410, zeroEnd + 22050), -30.0);
}

// Air, bass, treble and bypass jump while the tone plays: the glide keeps
// the output's curvature within that of the steady tone before and after.
TEST_F(CabinetHeard, KnobAndBypassChangesGlideWithoutAClick)
{
    struct Row {
        const char* name;
        int32_t id;
        float value;
    };
    const Row rows[] = {
        {"Air", ParameterId::cb_air, 1.0f},
        {"Bass", ParameterId::cb_bass, 0.0f},
        {"Treble", ParameterId::cb_treble, 1.0f},
        {"bypass", ParameterId::effect_bypass, 1.0f},
    };
    constexpr size_t kChangeAt = 22050;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddHarmonicToneZone());
        ASSERT_NO_FATAL_FAILURE(UseCabinet(0));
        const Signal out = Render(44100, 33, [&](size_t done) {
            if (done == 0)
                NoteOn(0);
            if (done >= kChangeAt && done < kChangeAt + 33) {
                const BParameterCell cell = row.id == ParameterId::effect_bypass ? BParameterCell::Int(1)
                                                                                 : BParameterCell::Float(row.value);
                EXPECT_TRUE(EditMainBusEffect(row.id, cell));
            }
        });
        for (size_t ch = 0; ch < 2; ++ch) {
            const double before = sample_signals::LargestCurvature(out[ch], 11025, kChangeAt);
            const double after = sample_signals::LargestCurvature(out[ch], kChangeAt + 8820, 44100);
            const double change = sample_signals::LargestCurvature(out[ch], kChangeAt, kChangeAt + 8820);
            EXPECT_LE(change, 1.05 * std::max(before, after)) << "channel " << ch << ": " << before << " / " << after
                                                              << " / " << change;
        }
    }
}

// The speaker's colour (the 1760 Hz harmonic against the 220 Hz one) is the
// same at 44.1 and at 96 kHz: the sections are designed again for the rate.
TEST_F(CabinetHeard, TheColourHoldsAcrossARateChange)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    ASSERT_NO_FATAL_FAILURE(AddHarmonicToneZone());
    ASSERT_NO_FATAL_FAILURE(UseCabinet(6));
    std::array<HarmonicBalance, 2> balance;
    ASSERT_NO_FATAL_FAILURE(balance = HarmonicBalanceAcrossRateChange());
    EXPECT_GT(balance[0].fundamentalDb, -50.0) << "44.1 kHz";
    EXPECT_GT(balance[1].fundamentalDb, -50.0) << "96 kHz";
    EXPECT_NEAR(balance[1].tiltDb, balance[0].tiltDb, 1.0);
}

// Another speaker while the note plays: the bus fades out within 10 ms,
// rests 75 ms on exact zeros and fades in on the new speaker, no corner of
// the fades sharper than the steady tone's, and then has the colour (the
// 1760 Hz harmonic against the 220 Hz one) of a bus that had it from the
// start, not the old one's.
TEST_F(CabinetHeard, ATypeChangeFadesThroughSilenceIntoTheNewSpeaker)
{
    constexpr size_t kChangeAt = 22050;
    const auto tiltAt = [](const Signal& out, size_t from) {
        const double low = sample_signals::ToneLevelDb(out[0], 220.0, from, 8820, 44100.0);
        return sample_signals::ToneLevelDb(out[0], 1760.0, from, 8820, 44100.0) - low;
    };
    std::array<double, 2> fresh{};
    for (size_t k = 0; k < 2; ++k) {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddHarmonicToneZone());
        ASSERT_NO_FATAL_FAILURE(UseCabinet(k == 0 ? 0 : 6));
        fresh[k] = tiltAt(Play({{0, 0x90, 60, 100}}, 22050, 441), 8820);
    }
    ASSERT_GT(std::fabs(fresh[1] - fresh[0]), 1.0) << fresh[0] << " / " << fresh[1];
    for (const int32_t length : {441, 17}) {
        SCOPED_TRACE(testing::Message() << "buffers of " << length);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddHarmonicToneZone());
        ASSERT_NO_FATAL_FAILURE(UseCabinet(0));
        const Signal out = Render(44100, length, [&](size_t done) {
            if (done == 0)
                NoteOn(0);
            if (done >= kChangeAt && done < kChangeAt + size_t(length)) {
                EXPECT_TRUE(EditMainBusEffect(ParameterId::cabinet_type, BParameterCell::Int(6)));
            }
        });
        const auto& left = out[0];
        const size_t firstZero = size_t(std::find(left.begin() + kChangeAt, left.end(), 0.0f) - left.begin());
        const size_t zeroEnd = size_t(
            std::find_if(left.begin() + long(firstZero), left.end(), [](float v) { return v != 0.0f; }) - left.begin());
        EXPECT_LE(firstZero - kChangeAt, 442u + size_t(length)) << "fade-out frames";
        EXPECT_NEAR(double(zeroEnd - firstZero), 3308.0, 1.0) << "silent frames";
        const double before = sample_signals::LargestCurvature(left, 11025, kChangeAt);
        const double after = sample_signals::LargestCurvature(left, zeroEnd + 4410, zeroEnd + 13230);
        EXPECT_LE(sample_signals::LargestCurvature(left, kChangeAt, firstZero), 1.05 * before) << "fade-out";
        EXPECT_LE(sample_signals::LargestCurvature(left, zeroEnd, zeroEnd + 4410), 1.05 * std::max(before, after))
            << "fade-in";
        EXPECT_NEAR(tiltAt(out, 8820), fresh[0], 0.3) << "before the change";
        EXPECT_NEAR(tiltAt(out, zeroEnd + 4410), fresh[1], 0.3) << "after the change";
    }
}

// A group's cabinet runs in each voice's own copy, which carves its early
// reflection lines from the voice's block: a held note sounds as through the
// instrument's cabinet, before and after a short note (on and off in one
// buffer) starts and ends another voice beside it, at every buffer length
// and after a rate change; "Air" is heard, so the reflections are there.
TEST_F(CabinetHeard, AGroupsCabinetSoundsAsTheInstrumentsReflectionsIncluded)
{
    ExpectTheGroupSoundsAsTheInstrument([&](bool inGroup, bool air) { UseCabinet(3, inGroup, air ? 1.0f : 0.0f); });
}

TEST_F(CabinetHeard, SilenceFollowsTheLastNote)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    ASSERT_NO_FATAL_FAILURE(AddHarmonicToneZone());
    ASSERT_NO_FATAL_FAILURE(UseCabinet(8));
    const std::vector<Event> events = {{0, 0x90, 60, 127}, {30000, 0x80, 60, 0}};
    const Signal out = Play(events, 44100 * 4, 441);
    EXPECT_GT(sample_signals::PeakDb(out[0], 0, 20000), -30.0);
    for (const auto& channel : out)
        EXPECT_EQ(std::count(channel.begin() + 44100 * 3, channel.begin() + 44100 * 4, 0.0f), 44100);
}

} // namespace cabinet_heard

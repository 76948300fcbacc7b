/*
 * Checks how a host picks the instrument's rate for a given device rate, and how channel
 * connections from the host reach the audio blocks. The rate tests choose which rates the
 * recording instrument accepts, set the device rate and then read back the engine rate, the ratio
 * and whether processing runs. The mask test changes pins, which only counts as pending until a
 * refresh, and then looks at the block lists of both the instrument and the host.
 */
#include "EventRecordingInstrument.h"

#include "ab/InterfaceBase.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using ab_testing::EventRecordingInstrument;
using OV::AB::InterfaceBase;

// An open host with its instrument attached. An unset list accepts every rate, an empty one
// accepts none.
struct RateHost {
    explicit RateHost(std::optional<std::vector<uint32_t>> accepted, int32_t inputs = 0, int32_t outputs = 2)
        : host(inputs, outputs), instrument(new EventRecordingInstrument(&host))
    {
        // Set before the instrument is attached and the host opened, so a rate question asked
        // during either step already gets the test's answer.
        instrument->acceptedRates = std::move(accepted);
        host.setInstrument(instrument);
        EXPECT_TRUE(host.open());
    }
    InterfaceBase host;
    EventRecordingInstrument* instrument;
};

// Numerator and denominator describe engine rate over device rate: 32000 to 48000 is 3/2, and
// 192000 to 48000 is 1/4.
TEST(EngineRate, DeviceRatesAndTheEngineRateChosenForThem)
{
    using Rates = std::optional<std::vector<uint32_t>>;
    struct Case {
        Rates accepted;
        uint32_t device;
        uint32_t engine; // 0: nothing usable
        uint32_t numerator;
        uint32_t denominator;
    };
    const Rates everything;
    const Rates common = std::vector<uint32_t>{44100, 48000};
    const Rates only48 = std::vector<uint32_t>{48000};
    const Rates nothing = std::vector<uint32_t>{};
    const Case cases[] = {
        {everything, 96000, 96000, 1, 1},
        {common, 96000, 48000, 1, 2},
        {common, 88200, 44100, 1, 2},
        {common, 32000, 48000, 3, 2},
        {common, 22050, 44100, 2, 1},
        {common, 44100, 44100, 1, 1},
        // No ratio reaches 48000: the fallback takes what the instrument
        // accepts, not 44100 which only counts as usable.
        {only48, 11025, 48000, 1, 1},
        {only48, 44100, 48000, 1, 1},
        {only48, 192000, 48000, 1, 4},
        {nothing, 48000, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "device " << c.device << " engine " << c.engine);
        RateHost rate(c.accepted);
        rate.host.setDeviceSampleRate(c.device);
        EXPECT_EQ(rate.host.getDeviceSampleRate(), c.device);
        // With no usable rate the host stops and refuses to render, so the remaining values have
        // nothing to be compared with.
        if (c.engine == 0) {
            EXPECT_FALSE(rate.host.isRunning());
            EXPECT_FALSE(rate.host.renderBuffer(64));
            continue;
        }
        EXPECT_TRUE(rate.host.isRunning());
        EXPECT_EQ(rate.host.getInstrumentSampleRate(), c.engine);
        EXPECT_EQ(rate.instrument->sampleRate, c.engine);
        const bool resampling = c.engine != c.device;
        EXPECT_EQ(rate.host.isResamplingOn(), resampling);
        EXPECT_EQ(rate.host.isRatioInForce(), resampling);
        EXPECT_EQ(rate.host.didInstrumentRefuseDeviceRate(), resampling);
        EXPECT_DOUBLE_EQ(rate.host.getRatio(), resampling ? double(c.engine) / c.device : 1.0);
        // Entries of 1/1 are not compared, because they also mark rows that no listed ratio
        // describes. From 11025 to 48000 only getRatio tells the relation, about 4.354.
        if (c.numerator != 1 || c.denominator != 1) {
            EXPECT_EQ(rate.host.getEffectiveNumerator(), c.numerator);
            EXPECT_EQ(rate.host.getEffectiveDenominator(), c.denominator);
        }
        EXPECT_TRUE(rate.host.renderBuffer(64));
    }
}

// Stopped for want of a rate, running again at the next usable one.
TEST(EngineRate, AUsableRateRestartsProcessing)
{
    RateHost rate(std::vector<uint32_t>{});
    rate.host.setDeviceSampleRate(48000);
    EXPECT_FALSE(rate.host.isProcessing());
    rate.instrument->acceptedRates = {96000};
    // The device rate is the same as before, yet setting it must ask the instrument again. 48000
    // is still refused, but twice that rate is now accepted.
    rate.host.setDeviceSampleRate(48000);
    EXPECT_TRUE(rate.host.isProcessing());
    EXPECT_EQ(rate.instrument->sampleRate, 96000u);
    rate.host.setDeviceSampleRate(96000);
    EXPECT_FALSE(rate.host.isResamplingOn());
    EXPECT_FALSE(rate.host.isRatioInForce());
}

TEST(EngineRate, UsableRatesIncludeRatiosAndTheOtherCommonRate)
{
    struct Case {
        std::vector<uint32_t> accepted;
        uint32_t rate;
        bool usable;
    };
    // 12000 counts because four times it is 48000. From 11025 the reduced ratio would be 640/147,
    // which is not among those tried.
    const Case cases[] = {
        {{48000}, 48000, true},  {{48000}, 96000, true}, {{48000}, 12000, true},
        {{48000}, 44100, true},  // covered by 48000
        {{48000}, 11025, false}, // no ratio, and no cover for other rates
        {{96000}, 44100, true},  // 48000 reaches 96000 at 2/1
        {{88200}, 48000, true},  // 44100 reaches 88200
        {{}, 48000, false},
    };
    for (const Case& c : cases) {
        RateHost rate(c.accepted);
        EXPECT_EQ(rate.host.isUsableEngineRate(c.rate), c.usable) << c.rate;
    }
    // Without an instrument there is nobody to accept a rate, so even 48000 is not usable.
    InterfaceBase empty;
    EXPECT_FALSE(empty.isUsableEngineRate(48000));
}

// Host masks per bus: the whole bus, one channel (its index taken modulo 32),
// and the bits past a bus's channels always set. A change reaches the blocks
// of both lists once refreshed, and the instrument hears of it.
TEST(ChannelMasks, HostMasksReachBothListsOfTheirDirection)
{
    // Six output channels make three buses of two.
    RateHost rate(std::nullopt, 2, 6);
    InterfaceBase& host = rate.host;
    OV::AB::AudioBlockList& outputs = rate.instrument->getOutputBuses();
    ASSERT_EQ(outputs.size(), 3u);

    // Channel -1 means the whole bus. A set bit stands for a disconnected channel, so all 32 bits
    // are set.
    host.setOutputPinConnected(1, -1, false);
    EXPECT_EQ(host.getHostOutputMask(1), ~0u);
    // 33 modulo 32 is channel 1, hence mask 2.
    host.setOutputPinConnected(2, 33, false);
    EXPECT_EQ(host.getHostOutputMask(2), 2u);
    host.setOutputPinConnected(2, 1, false); // already so
    host.setOutputPinConnected(5, 0, false); // no such bus
    EXPECT_EQ(host.getOutputMaskChanges(), 2);
    // All four calls told the instrument, including the two that changed nothing, while the count
    // of changes stayed at 2.
    EXPECT_EQ(rate.instrument->maskChanges, 4); // told while changes are pending
    EXPECT_FALSE(outputs.at(1)->hasNoSignal()); // not before a refresh

    host.refreshOutputMasks();
    EXPECT_EQ(host.getOutputMaskChanges(), 0);
    for (OV::AB::AudioBlockList* list : {&outputs, &host.getOwnOutputBuses()}) {
        EXPECT_FALSE(list->at(0)->hasNoSignal());
        // Bits 0 and 1 are the connected channels of the bus; bits 2 to 31 lie past its end and
        // stay disabled.
        EXPECT_EQ(list->at(0)->getDisabledMask().to_ullong(), 0xFFFFFFFCull);
        EXPECT_TRUE(list->at(1)->hasNoSignal());
        EXPECT_TRUE(list->at(2)->isChannelEnabled(0));
        EXPECT_FALSE(list->at(2)->isChannelEnabled(1));
        EXPECT_FALSE(list->at(2)->isChannelEnabled(2)); // past the bus
        EXPECT_FALSE(list->at(2)->isChannelEnabled(31));
        EXPECT_TRUE(list->at(2)->isChannelEnabled(32)); // the mask is 32 bits
    }

    host.setOutputPinConnected(1, -1, true);
    host.setOutputPinConnected(2, 1, true);
    // Inputs keep their own count and need their own refresh, so the two output changes just made
    // do not show in it.
    host.setInputPinConnected(0, 0, false);
    EXPECT_EQ(host.getInputMaskChanges(), 1);
    host.refreshOutputMasks();
    host.refreshInputMasks();
    EXPECT_FALSE(outputs.at(1)->hasNoSignal());
    EXPECT_TRUE(outputs.at(2)->isChannelEnabled(1));
    EXPECT_EQ(host.getHostOutputMask(1), 0u);
    EXPECT_FALSE(rate.instrument->getInputBuses().at(0)->isChannelEnabled(0));
    EXPECT_TRUE(rate.instrument->getInputBuses().at(0)->isChannelEnabled(1));
    EXPECT_FALSE(host.getOwnInputBuses().at(0)->isChannelEnabled(0));
}

} // namespace

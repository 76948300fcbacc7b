#include "EventRecordingInstrument.h"

#include "ab/IInstrument.h"
#include "ab/InterfaceBase.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using ab_testing::EventRecordingInstrument;
using OV::AB::InterfaceBase;

// Describes its output buses from a list (the last entry repeats); false
// for every bus when the list is empty.
class BusListInstrument : public EventRecordingInstrument {
public:
    BusListInstrument(InterfaceBase* host, std::vector<int32_t> layouts)
        : EventRecordingInstrument(host), layouts_(std::move(layouts))
    {
    }
    bool getOutputBusInfo(int32_t bus, OV::AB::BusInfo& info) override
    {
        if (layouts_.empty()) return false;
        info.layout = layouts_[std::min(size_t(bus), layouts_.size() - 1)];
        return true;
    }

private:
    std::vector<int32_t> layouts_;
};

std::vector<uint32_t> channelsOf(OV::AB::AudioBlockList& list)
{
    std::vector<uint32_t> channels;
    for (size_t b = 0; b < list.size(); ++b)
        channels.push_back(list.at(b)->getChannelCount());
    return channels;
}

TEST(InterfaceLifecycle, OpenNeedsAnInstrumentThatActivates)
{
    InterfaceBase empty;
    EXPECT_FALSE(empty.open());
    EXPECT_FALSE(empty.isRunning());

    InterfaceBase host(0, 2);
    auto* refusing = new EventRecordingInstrument(&host);
    refusing->activateResult = false;
    host.setInstrument(refusing);
    EXPECT_FALSE(host.open());
    EXPECT_FALSE(host.isRunning());
    EXPECT_FALSE(host.isActive());
    EXPECT_EQ(refusing->getOutputBuses().size(), 0u); // nothing built
    EXPECT_EQ(refusing->configurationChanges, 0);
    EXPECT_FALSE(host.renderBuffer(64));
}

TEST(InterfaceLifecycle, OpenBuildsBusesAndCloseDeletesTheInstrument)
{
    const int32_t live = OV::AB::IInstrument::liveCount();
    InterfaceBase host(0, 6);
    host.setDeviceSampleRate(48000);
    auto* instrument = new EventRecordingInstrument(&host);
    host.setInstrument(instrument);
    ASSERT_TRUE(host.open());
    EXPECT_TRUE(host.isRunning());
    EXPECT_TRUE(host.isActive());
    EXPECT_TRUE(host.isProcessing());
    EXPECT_EQ(instrument->sampleRate, 48000u);
    EXPECT_EQ(instrument->configurationChanges, 1);
    EXPECT_EQ(channelsOf(instrument->getOutputBuses()), (std::vector<uint32_t>{2, 2, 2}));
    EXPECT_EQ(channelsOf(host.getOwnOutputBuses()), (std::vector<uint32_t>{2, 2, 2}));
    EXPECT_EQ(instrument->getOutputBuses().at(0)->getLayout(), 2u);
    EXPECT_EQ(instrument->getInputBuses().size(), 0u);

    host.suspend(true);
    EXPECT_FALSE(host.isProcessing());
    EXPECT_FALSE(host.renderBuffer(64));
    host.suspend(false);
    host.suspend(false); // already at zero: nothing
    EXPECT_EQ(host.getSuspendCount(), 0);
    EXPECT_TRUE(host.renderBuffer(64));
    EXPECT_EQ(instrument->getOutputBuses().at(2)->getChannel(1)[63], 0.0f);

    host.setChannelCounts(0, 5);
    EXPECT_EQ(instrument->configurationChanges, 2);
    EXPECT_EQ(channelsOf(instrument->getOutputBuses()), (std::vector<uint32_t>{2, 2, 2}));
    host.setChannelCounts(0, 1);
    EXPECT_EQ(channelsOf(instrument->getOutputBuses()), (std::vector<uint32_t>{1}));
    EXPECT_EQ(instrument->getOutputBuses().at(0)->getLayout(), 1u);

    EXPECT_EQ(OV::AB::IInstrument::liveCount(), live + 1);
    host.postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 1, 1)); // left queued
    host.close();
    EXPECT_EQ(host.getInstrument(), nullptr);
    EXPECT_EQ(OV::AB::IInstrument::liveCount(), live);
    EXPECT_FALSE(host.isProcessing());
    EXPECT_FALSE(host.isActive());
    EXPECT_FALSE(host.renderBuffer(64));
    host.close();
}

TEST(InterfaceLifecycle, BusesAreAddedUntilTheyHoldTheChannels)
{
    struct Case {
        int32_t outputs;
        std::vector<int32_t> layouts;
        std::vector<uint32_t> channels;
    };
    const Case cases[] = {
        {6, {7}, {6}},
        {6, {2, 0}, {2, 0}}, // a bus without channels ends the walk
        {5, {4}, {3, 3}},
        {8, {1, 9}, {1, 8}},
        {4, {}, {0}},        // a bus the instrument does not describe
        {0, {2}, {}},
    };
    for (const Case& c : cases) {
        InterfaceBase host(0, c.outputs);
        auto* instrument = new BusListInstrument(&host, c.layouts);
        host.setInstrument(instrument);
        ASSERT_TRUE(host.open());
        EXPECT_EQ(channelsOf(instrument->getOutputBuses()), c.channels) << c.outputs;
        if (!c.layouts.empty() && !c.channels.empty()) {
            EXPECT_EQ(instrument->getOutputBuses().at(0)->getLayout(), uint32_t(c.layouts[0]));
        }
    }
}

TEST(InterfaceLifecycle, SilentOutputChannelsReachTheBlocksThroughTheMasks)
{
    InterfaceBase host(0, 4);
    auto* instrument = new EventRecordingInstrument(&host);
    host.setInstrument(instrument);
    ASSERT_TRUE(host.open());
    OV::AB::AudioBlockList& outputs = instrument->getOutputBuses();

    EXPECT_TRUE(host.setOutputChannelSilent(1, 33, true)); // bit 33 & 31
    EXPECT_EQ(host.getInstrumentOutputMask(1), 2u);
    EXPECT_EQ(host.getOutputMaskChanges(), 1);
    host.setOutputChannelSilent(1, 1, true); // no change
    EXPECT_EQ(host.getOutputMaskChanges(), 1);
    host.setOutputChannelSilent(0, -1, true);
    EXPECT_EQ(host.getInstrumentOutputMask(0), ~0u);
    EXPECT_FALSE(host.setOutputChannelSilent(7, 0, false)); // no such bus
    EXPECT_EQ(host.getOutputMaskChanges(), 2);

    ASSERT_TRUE(host.renderBuffer(16));
    EXPECT_EQ(host.getOutputMaskChanges(), 0);
    EXPECT_TRUE(outputs.at(0)->hasNoSignal());
    EXPECT_FALSE(outputs.at(1)->hasNoSignal());
    EXPECT_TRUE(outputs.at(1)->isChannelEnabled(0));
    EXPECT_FALSE(outputs.at(1)->isChannelEnabled(1));
    EXPECT_FALSE(outputs.at(1)->isChannelEnabled(2)); // beyond the bus

    host.setOutputChannelSilent(0, -1, false);
    host.setOutputChannelSilent(1, 1, false);
    ASSERT_TRUE(host.renderBuffer(16));
    EXPECT_FALSE(outputs.at(0)->hasNoSignal());
    EXPECT_TRUE(outputs.at(1)->isChannelEnabled(1));
}

TEST(InterfaceLifecycle, DefaultBusNamesFitTheirLength)
{
    InterfaceBase host(1, 3);
    EventRecordingInstrument instrument(&host);
    const std::array<const char*, 7> inputs = {"", "1", "I1", "In1", "In 1", "In 1", "In 1"};
    const std::array<const char*, 7> outputs = {"", "1", "O1", "O1", "Out1", "Out 1", "Out 1"};
    for (int32_t length = 0; length < 7; ++length) {
        OV::AB::BusInfo in;
        in.maxNameLength = length;
        EXPECT_TRUE(instrument.getInputBusInfo(0, in));
        EXPECT_EQ(in.name, inputs[size_t(length)]) << length;
        EXPECT_EQ(in.layout, 1); // one input channel: mono
        OV::AB::BusInfo out;
        out.maxNameLength = length;
        EXPECT_TRUE(instrument.getOutputBusInfo(0, out));
        EXPECT_EQ(out.name, outputs[size_t(length)]) << length;
        EXPECT_EQ(out.layout, 2);
    }
    OV::AB::BusInfo third;
    third.maxNameLength = 8;
    instrument.getOutputBusInfo(11, third);
    EXPECT_EQ(third.name, "Out 12");
}

// A parameter whose range has no width.
class FixedParameterInstrument : public EventRecordingInstrument {
public:
    using EventRecordingInstrument::EventRecordingInstrument;
    void getParameterInfo(int32_t index, OV::AB::ParameterInfo& info) override
    {
        EventRecordingInstrument::getParameterInfo(index, info);
        info.minimum = info.maximum = 3.0f;
    }
};

TEST(IInstrumentDefaults, ParametersNamesTextsAndRanges)
{
    InterfaceBase host;
    EventRecordingInstrument instrument(&host);
    std::string name;
    instrument.getParameterName(9, 32, name);
    EXPECT_EQ(name, "Param 10");
    OV::AB::ParameterInfo info;
    info.maxNameLength = 16;
    instrument.getParameterInfo(0, info);
    EXPECT_EQ(info.name, "Param 1");
    EXPECT_TRUE(info.flagA);
    EXPECT_EQ(info.maximum, 1.0f);
    EXPECT_EQ(info.defaultValue, 0.5f);
    EXPECT_EQ(info.valueB, -1); // the host's initial value is left alone

    EXPECT_EQ(instrument.plainToNormalised(0, 2.0f), 1.0f);
    EXPECT_EQ(instrument.plainToNormalised(0, -1.0f), 0.0f);
    EXPECT_EQ(instrument.normalisedToPlain(0, 0.25f), 0.25f);
    std::string text;
    EXPECT_TRUE(instrument.getParameterText(0, 0.25, text));
    EXPECT_EQ(text, "0.250000");

    float value = 0.7f;
    for (const char* bad : {"", "abc", "nan", "inf"}) {
        EXPECT_FALSE(instrument.parseParameterText(0, bad, &value)) << bad;
        EXPECT_EQ(value, 0.7f);
    }
    EXPECT_TRUE(instrument.parseParameterText(0, " 0.3 dB", &value));
    EXPECT_FLOAT_EQ(value, 0.3f);

    FixedParameterInstrument fixed(&host);
    EXPECT_EQ(fixed.plainToNormalised(0, 3.0f), 0.0f);
    std::string program;
    fixed.getProgramName(3, program);
    EXPECT_EQ(program, "<empty>");
}

TEST(InterfaceRequests, SizesAndParameterTextIntoTheCallersBuffer)
{
    InterfaceBase host;
    host.setInstrument(new EventRecordingInstrument(&host));
    for (auto [kind, size] : {std::pair{0, 0u}, {1, 24u}, {5, 280u}}) {
        uint64_t got = 99;
        bool flag = true;
        EXPECT_TRUE(host.getRequestSize(kind, &got, &flag)) << kind;
        EXPECT_EQ(got, size);
        EXPECT_FALSE(flag);
    }
    uint64_t got = 99;
    EXPECT_FALSE(host.getRequestSize(7, &got, nullptr));

    OV::AB::ParameterTextRequest request;
    request.value = 0.25f;
    request.capacity = 4;
    request.text = request.storage;
    std::memset(request.storage, 'x', sizeof request.storage);
    ASSERT_TRUE(host.handleRequest(5, &request));
    EXPECT_STREQ(request.storage, "0.2");
    request.capacity = sizeof request.storage;
    ASSERT_TRUE(host.handleRequest(5, &request));
    EXPECT_STREQ(request.storage, "0.250000");

    OV::AB::ParameterTextRequest noRoom;
    noRoom.capacity = 0;
    noRoom.text = noRoom.storage;
    noRoom.storage[0] = 'x';
    EXPECT_FALSE(host.handleRequest(5, &noRoom));
    EXPECT_EQ(noRoom.storage[0], 'x');
    EXPECT_TRUE(host.handleRequest(0, nullptr));
    EXPECT_FALSE(host.handleRequest(3, &request));
    EXPECT_FALSE(host.handleRequest(5, nullptr));
}

// Holds a host thread inside getParameterText until released, and says
// whether it was freed meanwhile.
struct TextRequestState {
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<bool> deactivated{false};
    std::atomic<bool> destroyed{false};
    std::atomic<bool> destroyedWhileInside{false};
};

class HeldTextInstrument : public EventRecordingInstrument {
public:
    HeldTextInstrument(InterfaceBase* host, TextRequestState& state) : EventRecordingInstrument(host), state_(state) {}
    ~HeldTextInstrument() override { state_.destroyed = true; }
    void deactivate() override { state_.deactivated = true; }
    bool getParameterText(int32_t, double, std::string& text) override
    {
        state_.inside = true;
        while (!state_.release)
            std::this_thread::yield();
        text = "held";
        state_.destroyedWhileInside = state_.destroyed.load();
        return true;
    }

private:
    TextRequestState& state_;
};

// At exit the interface closes while a host thread may still ask for a
// parameter's text: the close waits for the request inside the instrument
// before it frees it, and a later request finds none.
TEST(InterfaceRequests, CloseWaitsForATextRequestInsideTheInstrument)
{
    TextRequestState state;
    InterfaceBase host(0, 2);
    host.setInstrument(new HeldTextInstrument(&host, state));
    ASSERT_TRUE(host.open());

    OV::AB::ParameterTextRequest request;
    request.capacity = sizeof request.storage;
    request.text = request.storage;
    bool answered = false;
    std::thread asking([&] { answered = host.handleRequest(5, &request); });
    while (!state.inside)
        std::this_thread::yield();
    std::thread closing([&] { host.close(); });
    while (!state.deactivated)
        std::this_thread::yield();
    // Time for a close that did not wait to free the instrument.
    for (int i = 0; i < 100 && !state.destroyed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(state.destroyed);
    state.release = true;
    asking.join();
    closing.join();
    EXPECT_TRUE(answered);
    EXPECT_STREQ(request.storage, "held");
    EXPECT_FALSE(state.destroyedWhileInside);
    EXPECT_TRUE(state.destroyed);
    EXPECT_FALSE(host.handleRequest(5, &request));
}

TEST(InterfaceRequests, ChallengeAnswersDependOnEveryByte)
{
    InterfaceBase host;
    std::array<uint8_t, 19> challenge{};
    for (size_t i = 0; i < challenge.size(); ++i)
        challenge[i] = uint8_t(i * 37 + 5);
    auto answer = [&](const std::array<uint8_t, 19>& bytes, bool direct) {
        std::array<uint8_t, 19> out{};
        OV::AB::ChallengeRequest request;
        request.length = uint32_t(bytes.size());
        request.challenge = bytes.data();
        request.answer = out.data();
        EXPECT_TRUE(direct ? host.handleRequestDirect(1, &request, 0) : host.handleRequest(1, &request));
        return out;
    };
    const auto first = answer(challenge, false);
    EXPECT_EQ(answer(challenge, true), first);
    EXPECT_NE(first, challenge);
    for (size_t i = 0; i < challenge.size(); ++i) {
        auto changed = challenge;
        changed[i] ^= 0x40;
        EXPECT_NE(answer(changed, false), first) << i;
    }

    std::array<uint8_t, 4> out{1, 2, 3, 4};
    OV::AB::ChallengeRequest wrongKind;
    wrongKind.kind = 2;
    wrongKind.length = 4;
    wrongKind.challenge = challenge.data();
    wrongKind.answer = out.data();
    EXPECT_FALSE(host.handleRequest(1, &wrongKind));
    EXPECT_FALSE(host.handleRequestDirect(1, &wrongKind, 0));
    EXPECT_EQ(out, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    wrongKind.kind = 1;
    EXPECT_FALSE(host.handleRequestDirect(1, &wrongKind, 1));
    EXPECT_FALSE(host.handleRequestDirect(5, &wrongKind, 0));
}

TEST(InterfaceTransport, TimeInfoAndPositionFollowTheClock)
{
    InterfaceBase host(0, 2);
    host.setInstrument(new EventRecordingInstrument(&host));
    ASSERT_TRUE(host.open());
    OV::AB::SyncedClock& clock = *host.getMasterClock();

    OV::AB::TimeInfo info;
    host.getTimeInfo(&info);
    EXPECT_EQ(info.flags, 0x3000u);
    EXPECT_EQ(info.tempo, 120.0f);
    EXPECT_EQ(info.numerator, 4);

    // Stopped: only the frame count moves.
    ASSERT_TRUE(host.renderBuffer(441));
    EXPECT_EQ(clock.frames, 441u);
    EXPECT_TRUE(clock.endPosition.isZero());

    // 120 BPM at 44100 Hz: 441 frames are 0.02 quarters, a hundred of them
    // land exactly on beat 2 with no drift.
    clock.changeToPlaying();
    clock.changeLoopActive(1);
    OV::AB::MusicalPosition loopEnd;
    loopEnd.set(8, 0);
    clock.storeLoopEnd(loopEnd);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(host.renderBuffer(441));
    EXPECT_EQ(clock.endPosition.beat, 2);
    EXPECT_EQ(clock.endPosition.tick, 0u);
    EXPECT_EQ(clock.position.beat, 2); // where the next buffer starts

    host.getTimeInfo(&info);
    EXPECT_EQ(info.flags, 0x3006u);
    EXPECT_EQ(info.position.beat, 2);
    EXPECT_EQ(info.loopEnd.beat, 8);

    // A locate between buffers is where the next one starts.
    OV::AB::MusicalPosition locate;
    locate.set(10, 120000);
    clock.changePosition(locate);
    ASSERT_TRUE(host.renderBuffer(441));
    EXPECT_EQ(clock.endPosition.beat, 10);
    EXPECT_EQ(clock.endPosition.tick, 124800u);
}

TEST(InterfaceLifecycle, ProcessModeIsTheInstruments)
{
    class OfflineInstrument : public EventRecordingInstrument {
    public:
        using EventRecordingInstrument::EventRecordingInstrument;
        bool setProcessMode(int32_t mode, int32_t, int32_t) override { return mode == 1; }
    };
    InterfaceBase host;
    EXPECT_FALSE(host.setProcessMode(1, 0, 0));
    host.setInstrument(new OfflineInstrument(&host));
    EXPECT_TRUE(host.setProcessMode(1, 0, 0));
    EXPECT_FALSE(host.setProcessMode(0, 0, 0));
}

} // namespace

#include "ProcessProbeInstrument.h"

#include "ab/MasterClock.h"
#include "ab/MasterClockLink.h"
#include "ab/EventList.h"
#include "abframework/InterfaceHAF.h"
#include "abframework/MidiDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <future>
#include <list>
#include <string>
#include <tuple>
#include <thread>
#include <vector>

namespace {

using OV::AB::AudioBlock;
using OV::AB::InterfaceHAF;
using OV::AB::MidiEvent;
using abframework_testing::ProcessProbeInstrument;

constexpr uint64_t kStartUs = 1000000;
constexpr uint32_t kProcessFrames = 512;
// 512 frames at 48 kHz, whole microseconds.
constexpr uint64_t kBufferUs = 10666;

// A clock that only records what the host hands it.
class RecordingClock : public OV::AB::MasterClock {
public:
    RecordingClock() : MasterClock(nullptr, 120.0f, OV::AB::SyncMode::Internal) {}

    void sampleRateChanged() override { ++rateChanges; }
    void setTempo(float bpm) override { tempo = bpm; }
    void setTimeSignature(uint32_t, uint32_t) override {}
    float getTempo() const override { return tempo; }
    uint32_t getNumerator() const override { return numerator; }
    uint32_t getDenominator() const override { return denominator; }
    void start() override {}
    void stop(bool) override {}
    void setPosition(const OV::AB::MusicalPosition&) override {}
    void setReferencePosition(const OV::AB::MusicalPosition&) override {}
    void setLoopActive(bool) override {}
    void setLoopStart(const OV::AB::MusicalPosition&) override {}
    void setLoopEnd(const OV::AB::MusicalPosition&) override {}
    void setSyncMode(int32_t mode) override { syncMode = uint32_t(mode); }
    void process(OV::AB::EventList& inputEvents, OV::AB::EventList& outputEvents, OV::AB::EventList&, uint32_t flags,
                 uint32_t deviceFrames, uint64_t time) override
    {
        for (const MidiEvent& event : toSend) outputEvents.insert(event.frameOffset, event);
        for (const OV::AB::EventNode* node = inputEvents.head(); node != nullptr; node = node->next)
            received.push_back(node->event);
        lastFlags = flags;
        lastFrames = deviceFrames;
        lastTimeNs = time;
        ++buffers;
    }
    uint32_t getLatencyMs() const override { return 0; }
    void setLatencyMs(uint32_t) override {}
    double getLatencySamples() const override { return 0.0; }
    double getTicksPerSample() const override { return 0.0; }
    void takeOver(const MasterClock& previous) override
    {
        tookOverFrom = &previous;
        tempo = previous.tempo;
    }

    int rateChanges = 0;
    int buffers = 0;
    const MasterClock* tookOverFrom = nullptr;
    std::vector<MidiEvent> received;
    std::vector<MidiEvent> toSend; // device frames
    uint32_t lastFlags = 0;
    uint32_t lastFrames = 0;
    uint64_t lastTimeNs = 0;
};

// A MIDI port that keeps what it is sent.
class RecordingMidiPort : public OV::HAF::MidiDevice {
public:
    struct Sent {
        uint32_t frame;
        uint64_t hostTime;
        uint8_t data1;
        bool operator==(const Sent&) const = default;
    };

    RecordingMidiPort(int32_t type, bool running) : MidiDevice(nullptr, type), running(running) {}

    std::string getName() override { return "port " + std::to_string(id); }
    std::string getUniqueId() override { return std::to_string(id); }
    bool open() override { return true; }
    int32_t close() override { return 0; }
    bool start() override { return true; }
    int32_t stop() override { return 0; }
    bool isOpen() override { return true; }
    bool isRunning() override { return running; }
    bool send(const OV::AB::EventList& events) override
    {
        for (const OV::AB::EventNode* node = events.head(); node != nullptr; node = node->next)
            sent.push_back({node->event.frameOffset, node->event.hostTime, node->event.data1()});
        return true;
    }
    bool sendSysEx(std::shared_ptr<OV::AB::MidiSysExEvent>) override { return false; }

    static inline int nextId = 0;
    int id = nextId++;
    bool running;
    std::vector<Sent> sent;
};

// Lets a test hold the interface lock from another thread, as a
// reconfiguration does.
class LockableInterface : public InterfaceHAF {
public:
    using InterfaceHAF::InterfaceHAF;
    OV::AB::BufferLock& interfaceLock() { return lock_; }
};

// An open interface with the probe instrument at a device rate, and device
// blocks of its own.
struct ProcessHost {
    ProcessHost(uint32_t inputs, uint32_t outputs, uint32_t deviceRate = 48000, uint32_t onlyRate = 0,
                uint32_t deviceInputs = 2, uint32_t deviceOutputs = 2)
        : host(inputs, outputs), instrument(new ProcessProbeInstrument(&host))
    {
        instrument->onlyRate = onlyRate;
        host.setInstrument(instrument);
        EXPECT_TRUE(host.open());
        host.setDeviceSampleRate(deviceRate);
        input.allocate(deviceInputs, kProcessFrames);
        output.allocate(deviceOutputs, kProcessFrames);
        for (uint32_t c = 0; c < deviceInputs; ++c) std::fill_n(input.getChannel(c), kProcessFrames, 0.0f);
        for (uint32_t c = 0; c < deviceOutputs; ++c) std::fill_n(output.getChannel(c), kProcessFrames, 9.0f);
    }

    // No device is open in these tests, so the maps are set the way a
    // routing change leaves them.
    void route(bool toOutput, uint32_t channel, int32_t deviceChannel)
    {
        auto& map = const_cast<std::vector<int32_t>&>(toOutput ? host.getOutputMap() : host.getInputMap());
        map.at(channel) = deviceChannel;
    }

    void runBuffer(uint32_t index)
    {
        const uint64_t time = kStartUs + index * kBufferUs;
        host.processAudio(nullptr, &input, time, &output, time + 5000);
    }

    void receive(const MidiEvent& event) { host.midiEventReceived(nullptr, &event); }

    bool outputIsSilent() const
    {
        for (uint32_t c = 0; c < output.getChannelCount(); ++c)
            if (output.isChannelEnabled(c))
                for (uint32_t i = 0; i < kProcessFrames; ++i)
                    if (output.getChannel(c)[i] != 0.0f) return false;
        return true;
    }

    LockableInterface host;
    ProcessProbeInstrument* instrument;
    AudioBlock input;
    AudioBlock output;
};

MidiEvent stampedEvent(uint8_t status, uint8_t data1, int64_t afterStartUs)
{
    MidiEvent event = MidiEvent::makeShort(0, 0, status, data1, 100);
    event.hostTime = uint64_t(int64_t(kStartUs) + afterStartUs);
    return event;
}

struct PlacementCase {
    const char* name;
    uint32_t deviceRate;
    uint32_t onlyRate;
    int64_t afterStartUs;
    uint32_t buffer;
    uint32_t frame;
};

// Events are placed by their time stamp within the buffer that covers it;
// one stamped past the buffer's end waits, as often as needed, and arrives
// at its frame in the later buffer. While the engine runs at another rate,
// the device frame is scaled to the engine's.
TEST(InterfaceProcess, PlacesReceivedEventsByTimeStamp)
{
    const PlacementCase cases[] = {
        {"1 ms late", 48000, 0, 1000, 0, 48},
        {"before the buffer", 48000, 0, -3000, 0, 0},
        {"20 ms late in a 512-frame buffer", 48000, 0, 20000, 1, 448},
        {"25 ms late: held back twice", 48000, 0, 25000, 2, 176},
        {"1 ms late at 96 kHz, engine at 48 kHz", 96000, 48000, 1000, 0, 48},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessHost probe(0, 2, c.deviceRate, c.onlyRate);
        probe.receive(stampedEvent(0x90, 60, c.afterStartUs));
        for (uint32_t b = 0; b < 4; ++b) probe.runBuffer(b);
        ASSERT_EQ(probe.instrument->seen.size(), 1u);
        EXPECT_EQ(probe.instrument->seen[0].buffer, c.buffer);
        EXPECT_EQ(probe.instrument->seen[0].frame, c.frame);
        EXPECT_EQ(probe.instrument->seen[0].event.data1(), 60);
    }
}

struct SystemMessageCase {
    uint8_t status;
    uint32_t midiFlags;
    bool externalSync;
    bool reachesInstrument;
    bool reachesClock;
};

// System messages reach the instrument only when they move the transport and
// the host passes those on; with external sync every system message also goes
// to the clock. Without the accept bit nothing is taken at all.
TEST(InterfaceProcess, SystemMessagesGoWhereTheFlagsSay)
{
    const SystemMessageCase cases[] = {
        {0xFA, 7, false, false, false},   {0xFA, 0x27, false, true, false}, {0xFA, 7, true, false, true},
        {0xF8, 0x27, false, false, false}, {0xF8, 0x27, true, false, true}, {0xF2, 0x27, false, true, false},
        {0xFC, 0x27, true, true, true},   {0x90, 7, true, true, false},    {0x90, 6, true, false, false},
        {0xFA, 0x26, true, false, false},
    };
    for (const SystemMessageCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "status " << int(c.status) << " flags " << c.midiFlags
                                        << " sync " << c.externalSync);
        ProcessHost probe(0, 2);
        auto clock = std::make_shared<RecordingClock>();
        probe.host.handOverMasterClock(clock);
        probe.host.setMidiFlags(c.midiFlags);
        probe.host.followExternalClock(c.externalSync);
        probe.receive(stampedEvent(c.status, 0, 1000));
        probe.runBuffer(0);
        EXPECT_EQ(probe.instrument->seen.size(), c.reachesInstrument ? 1u : 0u);
        ASSERT_EQ(clock->received.size(), c.reachesClock ? 1u : 0u);
        if (c.reachesClock) {
            EXPECT_EQ(clock->received[0].status(), c.status);
            EXPECT_EQ(clock->received[0].frameOffset, 48u);
        }
    }
}

// The host's own Link clock, handed over while the MIDI clock plays, plays
// on at once from the MIDI clock's song position at the session's tempo, and
// the instrument reads its transport.
TEST(InterfaceProcess, HandedOverLinkClockPlaysOnFromTheMidiClock)
{
    ProcessHost probe(0, 2);
    auto* midi = dynamic_cast<OV::AB::MasterClock*>(probe.host.getMasterClock());
    ASSERT_NE(midi, nullptr);
    midi->setTempo(100.0f);
    midi->setPosition(OV::AB::MusicalPosition::at(4, 0));
    midi->start();
    probe.runBuffer(0);
    ASSERT_EQ(midi->playing, 1);

    const std::shared_ptr<OV::AB::MasterClockLink> link = probe.host.getLinkClock();
    probe.host.handOverMasterClock(link);
    EXPECT_EQ(probe.host.getMasterClock(), link.get());
    EXPECT_EQ(link->playing, 1);
    probe.runBuffer(1);
    OV::AB::TimeInfo info;
    probe.host.getTimeInfo(&info);
    EXPECT_EQ(info.flags, 0x3002u);
    EXPECT_EQ(info.position, OV::AB::MusicalPosition::at(4, 0));
    EXPECT_EQ(info.tempo, 120.0f);
    // 512 frames at 120 BPM and 48 kHz.
    EXPECT_EQ(link->endPosition, OV::AB::MusicalPosition::at(4, 5120));
}

// A handed-over clock takes the transport over from the current one between
// two buffers and is the one the next buffer advances, with the host's flags,
// the device frames and the output time in nanoseconds.
TEST(InterfaceProcess, HandedOverClockTakesOverAtTheNextBuffer)
{
    ProcessHost probe(0, 2);
    auto first = std::make_shared<RecordingClock>();
    auto second = std::make_shared<RecordingClock>();
    probe.host.handOverMasterClock(first);
    first->tempo = 97.0f;
    probe.runBuffer(0);
    EXPECT_EQ(first->buffers, 1);

    probe.host.handOverMasterClock(second);
    EXPECT_EQ(second->tookOverFrom, first.get());
    EXPECT_EQ(second->tempo, 97.0f);
    EXPECT_GE(second->rateChanges, 1);
    EXPECT_EQ(probe.host.masterClock(), second.get());
    EXPECT_EQ(probe.host.getMasterClock(), second.get());

    probe.host.setMidiFlags(0x0D);
    probe.runBuffer(1);
    EXPECT_EQ(first->buffers, 1);
    EXPECT_EQ(second->buffers, 1);
    EXPECT_EQ(second->lastFlags, 0x0Du);
    EXPECT_EQ(second->lastFrames, kProcessFrames);
    EXPECT_EQ(second->lastTimeNs, (kStartUs + kBufferUs + 5000) * 1000);
}

// Device channels reach the instrument's inputs by the input map (one device
// channel may feed two inputs); the instrument's outputs reach the device by
// the output map, clipped to [-1, 1]. An unrouted device channel is left
// alone, a disabled one is silenced, and every hint the buffer raised is let
// go again.
TEST(InterfaceProcess, WiresDeviceChannelsByTheRoutingMaps)
{
    ProcessHost probe(2, 4, 48000, 0, 2, 4);
    std::fill_n(probe.input.getChannel(0), kProcessFrames, 0.25f);
    std::fill_n(probe.input.getChannel(1), kProcessFrames, 0.75f);
    probe.route(false, 0, 0);
    probe.route(false, 1, 0);
    probe.route(true, 0, 2);
    probe.route(true, 1, 0);
    probe.route(true, 2, -1);
    probe.route(true, 3, 3);
    probe.instrument->outputLevels = {1.5f, -3.0f, 0.3f, 0.4f};
    probe.output.setChannelEnabled(3, false);

    probe.runBuffer(0);
    ASSERT_EQ(probe.instrument->buffers, 1u);
    EXPECT_EQ(probe.instrument->firstInputSample[0], 0.25f);
    EXPECT_EQ(probe.instrument->firstInputSample[1], 0.25f);
    const float expected[4] = {-1.0f, 9.0f, 1.0f, 0.0f};
    for (uint32_t c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        for (uint32_t i = 0; i < kProcessFrames; ++i) ASSERT_EQ(probe.output.getChannel(c)[i], expected[c]) << i;
        EXPECT_EQ(probe.output.hint(c).writers, 0);
    }
    EXPECT_FALSE(probe.output.hint(2).valid);

    // Without a route an input has no buffer behind it.
    probe.route(false, 1, -1);
    probe.runBuffer(1);
    EXPECT_EQ(probe.instrument->firstInputSample[0], 0.25f);
    EXPECT_TRUE(std::isnan(probe.instrument->firstInputSample[1]));

    // The wiring lives as long as the buffer: afterwards no bus points into
    // the audio thread's stack or the device's buffers.
    for (auto* buses : {&probe.instrument->getInputBuses(), &probe.instrument->getOutputBuses()})
        for (size_t b = 0; b < buses->size(); ++b) {
            EXPECT_EQ(buses->at(b)->getChannels(), nullptr);
            EXPECT_EQ(buses->at(b)->getChannelCount(), 2u);
        }
}

// A buffer that cannot be processed is silent in its enabled channels, with
// hints saying so; disabled channels are left as they were.
TEST(InterfaceProcess, UnprocessedBuffersAreSilent)
{
    ProcessHost probe(0, 2);
    probe.route(true, 0, 0);
    probe.route(true, 1, 1);
    probe.output.setChannelEnabled(1, false);

    probe.host.suspend(true);
    probe.runBuffer(0);
    EXPECT_EQ(probe.instrument->buffers, 0u);
    EXPECT_TRUE(probe.outputIsSilent());
    EXPECT_TRUE(probe.output.hint(0).valid);
    EXPECT_EQ(probe.output.hint(0).value, 0.0f);
    EXPECT_EQ(probe.output.getChannel(1)[0], 9.0f);

    probe.host.suspend(false);
    probe.runBuffer(1);
    EXPECT_EQ(probe.instrument->buffers, 1u);
    EXPECT_EQ(probe.output.getChannel(0)[0], 0.5f);

    probe.host.close();
    std::fill_n(probe.output.getChannel(0), kProcessFrames, 9.0f);
    probe.runBuffer(2);
    EXPECT_TRUE(probe.outputIsSilent());
}

// While another thread holds the interface lock every buffer is silent and
// MIDI input waits in its queue, at most 500 events; the first buffer that
// gets the lock hands them all over at frame 0, in arrival order.
TEST(InterfaceProcess, BusyLockGivesSilenceAndKeepsTheMidiForLater)
{
    ProcessHost probe(0, 2);
    probe.route(true, 0, 0);
    std::promise<void> locked, release;
    std::thread holder([&] {
        std::lock_guard guard(probe.host.interfaceLock());
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    for (uint32_t i = 0; i < 600; ++i) {
        MidiEvent event = stampedEvent(0x90, uint8_t(i % 128), -1000);
        event.sourceId = i;
        probe.receive(event);
    }
    for (uint32_t b = 0; b < 3; ++b) {
        std::fill_n(probe.output.getChannel(0), kProcessFrames, 9.0f);
        probe.runBuffer(b);
        EXPECT_TRUE(probe.outputIsSilent()) << b;
    }
    release.set_value();
    holder.join();

    probe.runBuffer(3);
    ASSERT_EQ(probe.instrument->seen.size(), 500u);
    for (uint32_t i = 0; i < 500; ++i) {
        EXPECT_EQ(probe.instrument->seen[i].event.sourceId, i);
        EXPECT_EQ(probe.instrument->seen[i].frame, 0u);
        EXPECT_EQ(probe.instrument->seen[i].buffer, 0u);
    }
    EXPECT_EQ(probe.output.getChannel(0)[0], 0.5f);
}

// MIDI out reaches the running output ports: an event for port -1 goes to
// all of them, one for port 2 only to ports set to 2, each stamped with the
// time its frame is heard. The instrument counts in engine frames, the clock
// in device frames; while the two rates differ both land on device frames.
TEST(InterfaceProcess, SendsMidiOutToRunningOutputPortsByPort)
{
    struct RateCase {
        uint32_t deviceRate, onlyRate, scale;
    };
    for (const RateCase rates : {RateCase{48000, 0, 1}, RateCase{96000, 48000, 2}}) {
        SCOPED_TRACE(rates.deviceRate);
        RecordingMidiPort first(OV::HAF::MidiDevice::kOutput, true), second(OV::HAF::MidiDevice::kOutput, true),
            stopped(OV::HAF::MidiDevice::kOutput, false), input(OV::HAF::MidiDevice::kInput, true);
        ProcessHost probe(0, 2, rates.deviceRate, rates.onlyRate);
        for (RecordingMidiPort* port : {&first, &second, &stopped, &input}) probe.host.midiDeviceAdded(port);
        std::list<OV::AB::LockedMidiDevice*> slots;
        probe.host.getMidiDevices(slots);
        ASSERT_EQ(slots.size(), 4u);
        const int32_t ports[] = {0, 2, 2, 2};
        int32_t n = 0;
        for (OV::AB::LockedMidiDevice* slot : slots) slot->setPort(ports[n++]);

        auto clock = std::make_shared<RecordingClock>();
        clock->toSend.push_back(MidiEvent::makeShort(960, -1, 0xF8, 4, 0));
        probe.host.handOverMasterClock(clock);
        for (auto [frame, port, key] : {std::tuple{480u, -1, 1}, {100u, 2, 2}, {10u, 0, 3}}) {
            const MidiEvent event = MidiEvent::makeShort(frame, port, 0x90, uint8_t(key), 100);
            ASSERT_TRUE(probe.host.sendMidiEvent(&event));
        }
        probe.runBuffer(0);

        const uint64_t out = kStartUs + 5000;
        const uint32_t s = rates.scale;
        using Sent = RecordingMidiPort::Sent;
        const uint32_t clockFrame = 960;
        const uint64_t clockTime = out + uint64_t(clockFrame) * 1000000 / rates.deviceRate;
        std::vector<Sent> toFirst = {{10 * s, out + 208, 3}, {480 * s, out + 10000, 1}};
        std::vector<Sent> toSecond = {{100 * s, out + 2083, 2}, {480 * s, out + 10000, 1}};
        // The clock's events are in the list first, so they lead at equal frames.
        for (auto* list : {&toFirst, &toSecond}) {
            list->insert(list->begin(), {clockFrame, clockTime, 4});
            std::stable_sort(list->begin(), list->end(), [](const Sent& a, const Sent& b) { return a.frame < b.frame; });
        }
        EXPECT_EQ(first.sent, toFirst);
        EXPECT_EQ(second.sent, toSecond);
        EXPECT_TRUE(stopped.sent.empty());
        EXPECT_TRUE(input.sent.empty());

        // Every list is empty again: the next buffer sends nothing.
        first.sent.clear();
        clock->toSend.clear();
        probe.runBuffer(1);
        EXPECT_TRUE(first.sent.empty());
        probe.host.close();
    }
}

// The instrument's event pool is fixed: events that find it empty are
// dropped and counted, and the buffer goes on with the rest.
TEST(InterfaceProcess, EventsBeyondThePoolAreDroppedAndCounted)
{
    ProcessHost probe(0, 2);
    for (uint32_t i = 0; i < 600; ++i) probe.host.postMidiEvent(MidiEvent::makeShort(0, 0, 0x90, 1, 1));
    for (uint32_t i = 0; i < 500; ++i) probe.receive(stampedEvent(0x90, 2, 0));
    const uint32_t droppedBefore = probe.host.getDroppedEventCount();
    probe.runBuffer(0);
    EXPECT_EQ(probe.host.getDroppedEventCount() - droppedBefore, 100u);
    EXPECT_EQ(probe.instrument->seen.size(), 1000u);
    // The pool is whole again for the next buffer.
    for (uint32_t i = 0; i < 500; ++i) probe.receive(stampedEvent(0x90, 3, 0));
    probe.runBuffer(1);
    EXPECT_EQ(probe.instrument->seen.size(), 1500u);
    EXPECT_EQ(probe.host.getDroppedEventCount() - droppedBefore, 100u);
}

// The overload guard acts from the second buffer in a row at or above its
// threshold. An instrument that answers true holds processing at once; one
// that answers false only has the load pulled back to the threshold, and is
// asked again at most once per second of audio.
TEST(InterfaceProcess, OverloadGuardAsksTheInstrumentOncePerSecond)
{
    {
        ProcessHost probe(0, 2);
        probe.route(true, 0, 0);
        probe.instrument->holdOnOverload = true;
        probe.host.setOverloadGuard(true, 50.0f);
        probe.host.setProcessingLoad(100.0f);
        probe.runBuffer(0);
        EXPECT_EQ(probe.instrument->buffers, 1u);
        EXPECT_EQ(probe.instrument->overloadCalls, 0u);
        probe.host.setProcessingLoad(100.0f);
        std::fill_n(probe.output.getChannel(0), kProcessFrames, 9.0f);
        probe.runBuffer(1);
        EXPECT_EQ(probe.instrument->overloadCalls, 1u);
        EXPECT_EQ(probe.instrument->buffers, 1u);
        EXPECT_EQ(probe.host.getSuspendCount(), 1);
        EXPECT_EQ(probe.host.getProcessingLoad(), 0.0f);
        EXPECT_TRUE(probe.outputIsSilent());
    }
    {
        ProcessHost probe(0, 2);
        probe.host.setOverloadGuard(true, 50.0f);
        std::vector<uint32_t> askedAt;
        for (uint32_t b = 0; b < 200; ++b) {
            probe.host.setProcessingLoad(100.0f);
            const uint32_t before = probe.instrument->overloadCalls;
            probe.runBuffer(b);
            if (probe.instrument->overloadCalls != before) askedAt.push_back(b);
        }
        // 48000 frames are 94 buffers of 512.
        EXPECT_EQ(askedAt, (std::vector<uint32_t>{1, 95, 189}));
        EXPECT_EQ(probe.instrument->buffers, 200u);
        EXPECT_EQ(probe.host.getSuspendCount(), 0);
    }
    {
        // Below the threshold the count starts again.
        ProcessHost probe(0, 2);
        probe.instrument->holdOnOverload = true;
        probe.host.setOverloadGuard(true, 50.0f);
        for (uint32_t b = 0; b < 10; ++b) {
            probe.host.setProcessingLoad(b % 2 == 0 ? 100.0f : 0.0f);
            probe.runBuffer(b);
        }
        EXPECT_EQ(probe.instrument->overloadCalls, 0u);
    }
}

// An xrun counts as a fully loaded buffer: the load figure stands at 100
// percent when the guard looks at the next buffer, so one xrun only shows in
// the load, and two in a row engage the guard.
TEST(InterfaceProcess, XrunsReachTheLoadFigureAndTheOverloadGuard)
{
    {
        ProcessHost probe(0, 2);
        probe.instrument->holdOnOverload = true;
        // At 100 only a missed deadline reaches the threshold.
        probe.host.setOverloadGuard(true, 100.0f);
        probe.runBuffer(0);
        probe.host.deviceOverloaded(nullptr);
        probe.runBuffer(1);
        EXPECT_GE(probe.host.getProcessingLoad(), 70.0f); // 0.3 of the measured plus 0.7 of 100
        probe.runBuffer(2);
        EXPECT_EQ(probe.instrument->overloadCalls, 0u);
        probe.host.deviceOverloaded(nullptr);
        probe.runBuffer(3);
        probe.host.deviceOverloaded(nullptr);
        probe.runBuffer(4);
        EXPECT_EQ(probe.instrument->overloadCalls, 1u);
        EXPECT_EQ(probe.host.getSuspendCount(), 1);
        EXPECT_EQ(probe.host.getDeviceOverloadCount(), 3u);
        EXPECT_EQ(probe.instrument->buffers, 4u);
    }
    {
        // Xruns while nothing is processed wait for the next buffer that is.
        ProcessHost probe(0, 2);
        probe.host.suspend(true);
        probe.host.deviceOverloaded(nullptr);
        probe.runBuffer(0);
        probe.host.suspend(false);
        EXPECT_EQ(probe.host.getProcessingLoad(), 0.0f);
        probe.runBuffer(1);
        EXPECT_GE(probe.host.getProcessingLoad(), 70.0f);
    }
}

} // namespace

// The device wires its own buffers in every buffer: the lists' memory is let
// go when the rate is set, on this thread, not on the audio thread at the
// first wiring.
TEST(InterfaceProcess, DeviceSideListsHoldNoMemoryOfTheirOwnOnceTheRateIsSet)
{
    for (const uint32_t deviceRate : {48000u, 96000u}) {
        ProcessHost rig(2, 2, deviceRate, deviceRate == 96000 ? 48000 : 0);
        OV::AB::AudioBlockList& outputs = rig.host.getOwnOutputBuses();
        OV::AB::AudioBlockList& deviceSide = deviceRate == 48000 ? rig.instrument->getOutputBuses() : outputs;
        ASSERT_GT(deviceSide.size(), 0u);
        for (size_t b = 0; b < deviceSide.size(); ++b) EXPECT_FALSE(deviceSide.at(b)->ownsBuffers()) << deviceRate;
        rig.route(true, 0, 0);
        rig.runBuffer(0);
        EXPECT_EQ(rig.instrument->buffers, 1u) << deviceRate;
    }
}

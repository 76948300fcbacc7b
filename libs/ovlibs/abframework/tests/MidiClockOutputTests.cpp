// MIDI clock out as the host sends it to the MIDI outputs, buffer after
// buffer for a minute of frames: 24 clocks a beat, each on the frame nearest
// its exact place, with no drift, at any device rate and buffer length.

#include "ProcessProbeInstrument.h"

#include "ab/EventList.h"
#include "ab/MasterClockMidi.h"
#include "abframework/InterfaceHAF.h"
#include "abframework/MidiDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// A running output port that keeps the frame of every clock it is sent.
class ClockListener : public OV::HAF::MidiDevice {
public:
    ClockListener() : MidiDevice(nullptr, kOutput) {}

    std::string getName() override { return "clock listener"; }
    std::string getUniqueId() override { return "clock listener"; }
    bool open() override { return true; }
    int32_t close() override { return 0; }
    bool start() override { return true; }
    int32_t stop() override { return 0; }
    bool isOpen() override { return true; }
    bool isRunning() override { return true; }
    bool send(const OV::AB::EventList& events) override
    {
        for (const OV::AB::EventNode* node = events.head(); node != nullptr; node = node->next)
            if (node->event.status() == 0xF8)
                clockFrames.push_back(bufferStart + node->event.frameOffset);
        return true;
    }
    bool sendSysEx(std::shared_ptr<OV::AB::MidiSysExEvent>) override { return false; }

    int64_t bufferStart = 0;
    std::vector<int64_t> clockFrames;
};

TEST(MidiClockOutput, TwentyFourClocksABeatOnTheirFrameForAMinute)
{
    struct Case {
        uint32_t rate;
        uint32_t frames;
    };
    for (const Case c : {Case{48000, 441}, Case{44100, 100}, Case{96000, 17}}) {
        SCOPED_TRACE(c.rate);
        OV::AB::InterfaceHAF host(0, 2);
        auto* instrument = new abframework_testing::ProcessProbeInstrument(&host);
        host.setInstrument(instrument);
        ASSERT_TRUE(host.open());
        host.setDeviceSampleRate(c.rate);
        ClockListener listener;
        host.midiDeviceAdded(&listener);
        auto* clock = dynamic_cast<OV::AB::MasterClockMidi*>(host.masterClock());
        ASSERT_NE(clock, nullptr);
        clock->setSyncMode(int32_t(OV::AB::SyncMode::Master));

        OV::AB::AudioBlock input;
        OV::AB::AudioBlock output;
        input.allocate(2, c.frames);
        output.allocate(2, c.frames);
        const int64_t minute = int64_t(c.rate) * 60;
        for (int64_t start = 0; start < minute; start += c.frames) {
            listener.bufferStart = start;
            const uint64_t time = 1000000 + uint64_t(start) * 1000000 / c.rate;
            host.processAudio(nullptr, &input, time, &output, time);
        }
        host.close();

        // 120 BPM: a clock every rate / 48 frames.
        const double spacing = double(c.rate) / 48.0;
        ASSERT_GE(listener.clockFrames.size(), 2879u);
        EXPECT_LE(listener.clockFrames.size(), 2881u);
        const int64_t first = listener.clockFrames[0];
        double worst = 0.0;
        for (size_t k = 0; k < listener.clockFrames.size(); ++k)
            worst = std::max(worst, std::fabs(double(listener.clockFrames[k] - first) - double(k) * spacing));
        EXPECT_LT(worst, 1.0) << "frames off the clock's grid";
    }
}

// Follows an outside clock or not as the rack does, from the audio thread.
class ClockFollowingInstrument : public abframework_testing::ProcessProbeInstrument {
public:
    using ProcessProbeInstrument::ProcessProbeInstrument;
    void process() override
    {
        getInterface()->setExternalTempoSync(follow.load());
        ProcessProbeInstrument::process();
        processed.fetch_add(1);
    }
    std::atomic<bool> follow{false};
    std::atomic<uint32_t> processed{0};
};

// Counts the clocks it is sent, for a reader on another thread.
class ClockOutCounter : public ClockListener {
public:
    bool send(const OV::AB::EventList& events) override
    {
        for (const OV::AB::EventNode* node = events.head(); node != nullptr; node = node->next)
            if (node->event.status() == 0xF8) clocks.fetch_add(1);
        return true;
    }
    std::atomic<uint32_t> clocks{0};
};

// The clock-out switch of the UI thread against the following the rack sets
// on the audio thread: the clock leads, and clocks go out, exactly while the
// switch is on and nothing is followed.
TEST(MidiClockOutput, ClocksGoOutWhileClockOutIsOnAndNoClockIsFollowed)
{
    constexpr uint32_t kRate = 48000;
    constexpr uint32_t kFrames = 441;
    OV::AB::InterfaceHAF host(0, 2);
    auto* instrument = new ClockFollowingInstrument(&host);
    host.setInstrument(instrument);
    ASSERT_TRUE(host.open());
    host.setDeviceSampleRate(kRate);
    ClockOutCounter listener;
    host.midiDeviceAdded(&listener);

    std::atomic<bool> running{true};
    std::thread audio([&] {
        OV::AB::AudioBlock input;
        OV::AB::AudioBlock output;
        input.allocate(2, kFrames);
        output.allocate(2, kFrames);
        for (uint64_t start = 0; running.load(); start += kFrames) {
            const uint64_t time = 1000000 + start * 1000000 / kRate;
            host.processAudio(nullptr, &input, time, &output, time);
        }
    });
    const auto buffersPass = [&](uint32_t count) {
        const uint32_t until = instrument->processed.load() + count;
        while (instrument->processed.load() < until) std::this_thread::yield();
    };
    struct Step {
        bool clockOut;
        bool follow;
        bool clocks;
    };
    for (const Step step : {Step{true, false, true}, Step{true, true, false}, Step{true, false, true},
                            Step{false, false, false}, Step{false, true, false}, Step{true, true, false}}) {
        SCOPED_TRACE(testing::Message() << "clock out " << step.clockOut << ", follow " << step.follow);
        host.setMidiClockOut(step.clockOut);
        instrument->follow.store(step.follow);
        // The switch and the following take hold within a buffer or two.
        buffersPass(4);
        const uint32_t before = listener.clocks.load();
        // 48 buffers of 441 frames: 21168 frames, a clock each 1000. A
        // buffer's clocks go out after its instrument has run, so either end
        // of the count may miss one buffer: 47 buffers still hold 20 clocks.
        buffersPass(48);
        const uint32_t sent = listener.clocks.load() - before;
        if (step.clocks)
            EXPECT_GE(sent, 20u);
        else
            EXPECT_EQ(sent, 0u);
    }
    running.store(false);
    audio.join();
    host.close();
}

} // namespace

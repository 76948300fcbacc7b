#include "EventRecordingInstrument.h"

#include "ab/InterfaceBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using OV::AB::MidiEvent;
using ab_testing::EventRecordingInstrument;

struct OpenHost {
    explicit OpenHost(int32_t outputs = 2) : host(0, outputs), instrument(new EventRecordingInstrument(&host))
    {
        host.setInstrument(instrument);
        EXPECT_TRUE(host.open());
    }
    OV::AB::InterfaceBase host;
    EventRecordingInstrument* instrument;
};

MidiEvent noteOn(uint32_t frame, uint8_t key) { return MidiEvent::makeShort(frame, 0, 0x90, key, 100); }

TEST(MidiEvent, ShortMessagesPackStatusAndSevenBitData)
{
    const MidiEvent on = MidiEvent::makeShort(7, 2, 0x91, 60, 0xFF);
    EXPECT_EQ(on.message, 0x20913C7Fu);
    EXPECT_EQ(on.size, 40u);
    EXPECT_EQ(on.kind, MidiEvent::kShortMessage);
    EXPECT_EQ(on.frameOffset, 7u);
    EXPECT_EQ(on.port, 2);
    EXPECT_EQ(on.status(), 0x91);
    EXPECT_EQ(on.data2(), 0x7F);
    EXPECT_EQ(MidiEvent::makeShort(0, -1, 0xF8, 0, 0).message, 0x10F80000u);

    const MidiEvent change = MidiEvent::makeParameterChange(3, 17, 0.75f);
    EXPECT_EQ(change.kind, MidiEvent::kParameterChange);
    EXPECT_EQ(change.message, 17u);
    EXPECT_EQ(change.extra, 0x3F400000u);
    EXPECT_EQ(change.parameterValue(), 0.75f);
}

// Events come out by frame; equal frames keep the order they were pushed in,
// also when they arrive behind later frames.
TEST(EventQueue, DeliversByFrameAndKeepsArrivalOrderAtEqualFrames)
{
    OpenHost open;
    for (auto [frame, key] : {std::pair{30u, 1}, {10u, 2}, {30u, 3}, {0u, 4}, {10u, 5}, {63u, 6}})
        open.host.postMidiEvent(noteOn(frame, uint8_t(key)));
    ASSERT_TRUE(open.host.renderBuffer(64));

    std::vector<std::pair<uint32_t, int>> got;
    for (const auto& seen : open.instrument->seen) {
        EXPECT_EQ(seen.frame, seen.event.frameOffset);
        got.emplace_back(seen.frame, seen.event.data1());
    }
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, int>>{{0, 4}, {10, 2}, {10, 5}, {30, 1}, {30, 3}, {63, 6}}));

    // The buffer's events were given back: the next buffer sees none.
    ASSERT_TRUE(open.host.renderBuffer(64));
    EXPECT_EQ(open.instrument->seen.size(), 6u);
}

// The cursor rule: an event not at the asked frame is offered again, the
// frame of the next one is reported, -1 past the end.
TEST(EventQueue, CursorOffersTheSameEventUntilItsFrame)
{
    OV::AB::InterfaceBase host;
    host.postMidiEvent(noteOn(5, 1));
    host.postMidiEvent(noteOn(9, 2));
    host.mergeIncomingEvents();

    const void* cursor = nullptr;
    MidiEvent out;
    int32_t next = 0;
    EXPECT_FALSE(host.nextEvent(cursor, 0, &out, &next));
    EXPECT_EQ(next, 5);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_FALSE(host.nextEvent(cursor, 4, &out, &next));
    EXPECT_EQ(next, 5);
    ASSERT_TRUE(host.nextEvent(cursor, 5, &out, &next));
    EXPECT_EQ(out.data1(), 1);
    EXPECT_FALSE(host.nextEvent(cursor, 5, &out, &next));
    EXPECT_EQ(next, 9);
    ASSERT_TRUE(host.nextEvent(cursor, 9, &out, nullptr));
    EXPECT_EQ(out.data1(), 2);
    EXPECT_FALSE(host.nextEvent(cursor, 9, &out, &next));
    EXPECT_EQ(next, -1);
    host.releaseEvents();
    cursor = nullptr;
    EXPECT_FALSE(host.nextEvent(cursor, 0, &out, &next));
    EXPECT_EQ(next, -1);
}

TEST(EventQueue, OffsetsScaleToInstrumentFramesWhileTheRatesDiffer)
{
    OpenHost open;
    // The device's 44100 refused: twice the rate is the first the instrument takes.
    open.instrument->acceptedRates = {88200, 48000};
    open.host.setDeviceSampleRate(44100);
    EXPECT_TRUE(open.host.isRatioInForce());
    EXPECT_EQ(open.instrument->sampleRate, 88200u);
    open.host.postMidiEvent(noteOn(100, 1));
    open.host.postMidiEvent(noteOn(101, 2));
    ASSERT_TRUE(open.host.renderBuffer(512));
    ASSERT_EQ(open.instrument->seen.size(), 2u);
    EXPECT_EQ(open.instrument->seen[0].frame, 200u);
    EXPECT_EQ(open.instrument->seen[1].frame, 202u);

    // 44100 -> 48000 truncates: 100 * 1.0884... = 108.8
    open.instrument->acceptedRates = {48000};
    open.host.setDeviceSampleRate(44100);
    EXPECT_EQ(open.instrument->sampleRate, 48000u);
    open.host.postMidiEvent(noteOn(100, 3));
    ASSERT_TRUE(open.host.renderBuffer(512));
    EXPECT_EQ(open.instrument->seen.back().frame, 108u);

    open.host.setDeviceSampleRate(48000);
    EXPECT_FALSE(open.host.isRatioInForce());
    open.host.postMidiEvent(noteOn(100, 4));
    ASSERT_TRUE(open.host.renderBuffer(512));
    EXPECT_EQ(open.instrument->seen.back().frame, 100u);
}

// A thousand nodes: the next event is dropped and counted until a buffer
// gives them back; the pool never grows.
TEST(EventQueue, FullPoolDropsAndCountsUntilTheBufferReleasesItsEvents)
{
    OpenHost open;
    for (uint32_t i = 0; i < 1000; ++i)
        open.host.postMidiEvent(noteOn(i % 64, 1));
    EXPECT_EQ(open.host.getDroppedEventCount(), 0u);
    open.host.postMidiEvent(noteOn(0, 1));
    open.host.postMidiEvent(noteOn(0, 1));
    EXPECT_EQ(open.host.getDroppedEventCount(), 2u);
    ASSERT_TRUE(open.host.renderBuffer(64));
    EXPECT_EQ(open.instrument->seen.size(), 1000u);
    for (uint32_t i = 0; i < 1000; ++i)
        open.host.postMidiEvent(noteOn(i % 64, 2));
    EXPECT_EQ(open.host.getDroppedEventCount(), 2u);
    // Closing gives back what was pushed but never merged.
    open.host.close();
    EXPECT_FALSE(open.host.renderBuffer(64));
}

// Producers on several threads while the audio thread renders: every event
// arrives once, and each producer's events in its own order.
TEST(EventQueue, PushesFromManyThreadsArriveOnceInEachProducersOrder)
{
    OpenHost open;
    constexpr int kProducers = 4;
    constexpr int kEach = 250; // all of them fit the pool, so none is dropped
    std::atomic<int> running{kProducers};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                MidiEvent event = noteOn(0, uint8_t(p));
                event.sourceId = uint32_t(i);
                open.host.postMidiEvent(event);
            }
            --running;
        });
    open.instrument->seen.reserve(kProducers * kEach);
    while (running > 0)
        open.host.renderBuffer(32);
    for (auto& producer : producers)
        producer.join();
    open.host.renderBuffer(32);

    ASSERT_EQ(open.instrument->seen.size(), size_t(kProducers * kEach));
    std::vector<int> nextOf(kProducers, 0);
    for (const auto& seen : open.instrument->seen) {
        const int p = seen.event.data1();
        EXPECT_EQ(int(seen.event.sourceId), nextOf[p]);
        nextOf[p] = int(seen.event.sourceId) + 1;
    }
}

} // namespace

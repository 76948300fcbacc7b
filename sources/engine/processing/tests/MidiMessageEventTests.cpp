// Script-made MIDI messages as incoming events: the values each kind stores,
// the refusals, and that a refusal costs the record pool nothing.

#include "engine/events/BEngineEvent.h"
#include "engine/processing/BMidiEventQueue.h"
#include "engine/processing/BMidiMessageEvent.h"

#include <gtest/gtest.h>

namespace midi_message_test {

using E = BEngineEvent;

TEST(MidiMessageEvent, EachKindStoresItsValuesAndOutOfRangeNumbersAreRefused)
{
    struct Case {
        int32_t kind, number, value;
        bool queued;
        int32_t data1, data2;
    };
    // Pitch bend is stored as value + 8192 in 14 bits, low seven bits in data1 and high seven in
    // data2: -1 becomes 8191, which is 127 and 63. Channel pressure ignores its number, 99 here,
    // and puts the value in data1. NRPN numbers end at 16383, the largest 14-bit number.
    const Case cases[] = {
        {E::kControlChange, 7, 100, true, 7, 100},
        {E::kControlChange, 127, 0, true, 127, 0},
        {E::kControlChange, 128, 5, false, 0, 0},
        {E::kControlChange, 130, 5, false, 0, 0},
        {E::kControlChange, -1, 5, false, 0, 0},
        {E::kPitchBend, 0, -8192, true, 0, 0},
        {E::kPitchBend, 0, 8191, true, 127, 127},
        {E::kPitchBend, 0, 0, true, 0, 64},
        {E::kPitchBend, 0, 1, true, 1, 64},
        {E::kPitchBend, 0, -1, true, 127, 63},
        {E::kChannelPressure, 99, 33, true, 33, 0},
        {E::kNoteOn, 60, 100, true, 60, 100},
        {E::kNrpn, 16383, 9, true, 16383, 9},
        {E::kNrpn, 16384, 9, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.number << " " << c.value);
        BMidiEventQueue queue(8);
        // Asking for the next id uses one up, so an accepted event gets idBefore + 1, and after a
        // refusal the next request returns that same number.
        const int32_t idBefore = queue.NextEventId();
        EXPECT_EQ(QueueMidiMessageEvent(queue, {c.kind, c.number, c.value, 3, -5, 2}), c.queued);
        BEngineEvent* event = queue.GetIncoming().Head();
        ASSERT_EQ(event != nullptr, c.queued);
        if (!c.queued) {
            EXPECT_EQ(queue.NextEventId(), idBefore + 1); // no id spent on a refusal
            continue;
        }
        EXPECT_EQ(event->kind, c.kind);
        EXPECT_EQ(event->data1, c.data1);
        EXPECT_EQ(event->data2, c.data2);
        EXPECT_EQ(event->channel, 3);
        // The message asked for time -5, and a negative time is stored as 0.
        EXPECT_EQ(event->time, 0);
        EXPECT_EQ(event->scriptSlot, 2);
        EXPECT_EQ(event->id, idBefore + 1);
        EXPECT_EQ(event->isNew, 1);
    }
}

// There are more refusals (5000) than records (4096), so a refusal that kept its record would
// drain the pool. Filling it afterwards shows that all 4096 are still there, and the failing extra
// message shows that the pool has exactly that size.
TEST(MidiMessageEvent, RefusedMessagesLeaveThePoolWhole)
{
    BMidiEventQueue queue(4096);
    for (int32_t i = 0; i < 5000; ++i)
        EXPECT_FALSE(QueueMidiMessageEvent(queue, {E::kControlChange, 130, i & 127}));
    EXPECT_EQ(queue.GetIncoming().GetCount(), 0);
    // Every record can still be had, and then none.
    for (int32_t i = 0; i < 4096; ++i)
        ASSERT_TRUE(QueueMidiMessageEvent(queue, {E::kControlChange, 1, i & 127})) << i;
    EXPECT_FALSE(QueueMidiMessageEvent(queue, {E::kControlChange, 1, 0}));
}

} // namespace midi_message_test

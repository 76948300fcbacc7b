/*
 * Exercises a table of slice entries (position, float value, flags) that carries one header word
 * beside them. Small helpers flatten a table into plain vectors or build little-endian byte
 * images, so expectations can be written as literal lists. Writing is compared with hand-built
 * words first, and only then are written bytes read back, so that a mistake shared by both
 * directions does not pass. Reads that are refused or find a count of zero must leave the table as
 * it was, which is why those tests look at entries and header. Indices out of range are expected
 * to be clamped or ignored.
 */
#include "engine/patch/SliceTable.h"

#include "engine/patch/LoopFileInfo.h"

#include "formats/serialization/BSerError.h"
#include "gp/MemoryStream.h"
#include "gp/Stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Keeps the table's order and does not sort, so a comparison also catches an entry that landed in
// the wrong place.
std::vector<int32_t> SlicePositions(const SliceTable& table)
{
    std::vector<int32_t> out;
    for (const SliceTable::Entry& e : table)
        out.push_back(e.position);
    return out;
}

// Flags in table order; after an insert or a merge they tell which side an entry came from, which
// positions alone do not.
std::vector<uint32_t> Flags(const SliceTable& table)
{
    std::vector<uint32_t> out;
    for (const SliceTable::Entry& e : table)
        out.push_back(e.flags);
    return out;
}

TEST(SliceTable, BoundariesGoBeforeTheFirstGreaterEntryOrNowhere)
{
    // `index` is the expected return: the slot of the new or already present entry, or -1 when no
    // entry is greater. With 100, 400 and 800 in the table, 500 lands before 800 at index 2, 900
    // finds nothing greater and is not added, and 800 itself is found at index 2.
    struct Case {
        int32_t position;
        int32_t index;
        bool existed;
        std::vector<int32_t> after;
    } cases[] = {
        {500, 2, false, {100, 400, 500, 800}},
        {900, -1, false, {100, 400, 800}},
        {400, 1, true, {100, 400, 800}},
        {0, 0, false, {0, 100, 400, 800}},
        {800, 2, true, {100, 400, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // Each case needs a fresh table because the insert changes it. The value 400.5 differs
        // from its position 400, so finding 400 as existing shows that the match is made on the
        // position.
        SliceTable table(std::vector<SliceTable::Entry>{{100, 100.0f, 1}, {400, 400.5f, 4}, {800, 800.0f, 0}}, 77);
        bool existed = false;
        EXPECT_EQ(table.InsertBoundary(c.position, &existed), c.index);
        EXPECT_EQ(existed, c.existed);
        EXPECT_EQ(SlicePositions(table), c.after);
        EXPECT_EQ(table.GetHeaderValue(), 77u);
        // Only a newly made entry has contents fixed by the call: the position as a float, and
        // flags of 0. The check on the index also keeps -1 away from the subscript, where size_t
        // would turn it into a huge number.
        if (c.index >= 0 && !c.existed) {
            EXPECT_EQ(table[size_t(c.index)].value, float(c.position));
            EXPECT_EQ(table[size_t(c.index)].flags, 0u);
        }
    }
    // The existing entries keep their values and flags.
    SliceTable table(std::vector<SliceTable::Entry>{{100, 100.0f, 1}, {400, 400.5f, 4}});
    // The second argument can be left out when the caller does not need to know whether the
    // boundary existed. The old second entry moves to index 2 here.
    table.InsertBoundary(200);
    EXPECT_EQ(Flags(table), (std::vector<uint32_t>{1, 0, 4}));
    EXPECT_EQ(table[2].value, 400.5f);

    SliceTable empty;
    // With no entries there is none greater, so the insert adds nothing: a table cannot be started
    // through this call.
    EXPECT_EQ(empty.InsertBoundary(10), -1);
    EXPECT_TRUE(empty.empty());
}

TEST(SliceTable, MergeMakesTheUnionAndTakesFlagsWhenAsked)
{
    using E = SliceTable::Entry;
    // `takeFlags` decides for positions found in both tables. Merging 100 and 300 with flags 1
    // into 0 and 100 with flags 8 gives 8, 1, 1 when it is set; when it is not, 100 keeps its 8.
    // Both inputs are in ascending order, as is the expected union.
    struct Case {
        const char* what;
        std::vector<E> own, other;
        bool takeFlags;
        std::vector<int32_t> positions;
        std::vector<uint32_t> flags;
    } cases[] = {
        {"10, 20 into 20", {{20, 20, 0}}, {{10, 10, 0}, {20, 20, 0}}, true, {10, 20}, {0, 0}},
        {"flags taken", {{0, 0, 8}, {100, 100, 8}}, {{100, 100, 1}, {300, 300, 1}}, true, {0, 100, 300}, {8, 1, 1}},
        {"flags kept", {{0, 0, 8}, {100, 100, 8}}, {{100, 100, 1}}, false, {0, 100}, {8, 8}},
        {"into an empty table", {}, {{5, 5, 1}}, true, {5}, {1}},
        {"nothing to merge", {{5, 5, 4}}, {}, true, {5}, {4}},
        {"interleaved", {{10, 10, 0}, {30, 30, 0}}, {{5, 5, 1}, {20, 20, 1}, {40, 40, 1}}, true,
         {5, 10, 20, 30, 40}, {1, 0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SliceTable table(c.own, 9);
        // The other table carries header 3 while the result must still show 9: a merge brings in
        // entries, not the header.
        table.Merge(SliceTable(c.other, 3), c.takeFlags);
        EXPECT_EQ(SlicePositions(table), c.positions);
        EXPECT_EQ(Flags(table), c.flags);
        EXPECT_EQ(table.GetHeaderValue(), 9u);
    }
}

std::vector<uint8_t> Written(const SliceTable& table, bool withExact)
{
    // The stream's position after the write is taken as the length of the output, so nothing may
    // move it between writing and copying. The copy is needed because the stream ends with this
    // function.
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 16, 1.5f));
    table.Write(stream, withExact);
    const uint8_t* data = stream.memory().data();
    return std::vector<uint8_t>(data, data + stream.memory().position());
}

// Shifts put the least significant byte first whatever the byte order of the host, so the expected
// bytes do not depend on the machine.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int32_t i = 0; i < 4; ++i)
            out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

// The bit pattern of the float, not its numeric conversion; memcpy gets it without breaking the
// aliasing rules.
uint32_t FloatWord(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

TEST(SliceTable, WritesCountHeaderAndEntries)
{
    // The positions descend on purpose: writing must keep the order it finds. The -3 is expected
    // as its two's complement word.
    const SliceTable table(std::vector<SliceTable::Entry>{{100, 100.25f, 1}, {-3, -3.0f, 8}}, 17);
    EXPECT_EQ(Written(table, true), Words({2, 17, 100, FloatWord(100.25f), 1, uint32_t(-3), FloatWord(-3.0f), 8}));
    // Without exact values an entry shrinks from three words to two, position and flags.
    EXPECT_EQ(Written(table, false), Words({2, 17, 100, 1, uint32_t(-3), 8}));
    // An empty table is its count alone, with no header word, so a reader has to stop after a
    // count of 0.
    EXPECT_EQ(Written(SliceTable(), true), Words({0}));
}

// Reads `bytes` into `table`; the bytes the read took, or -1 when it threw.
int64_t ReadInto(SliceTable& table, const std::vector<uint8_t>& bytes, bool withExact, int64_t available = -1)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    try {
        table.Read(stream, withExact, available);
    } catch (const SER::BSerError&) {
        // Only serialization errors become -1; another kind of exception would leave this helper
        // and fail the test.
        return -1;
    }
    return stream.memory().position();
}

TEST(SliceTable, ReadsWhatWriteWroteAndACountOfZeroKeepsTheTable)
{
    const SliceTable stored(std::vector<SliceTable::Entry>{{100, 100.25f, 1}, {-3, -3.5f, 8}}, 17);
    for (const bool withExact : {true, false}) {
        SCOPED_TRACE(withExact);
        SliceTable back;
        // Count and header take 8 bytes, then two entries take 2 x 12 or 2 x 8, which makes 32 or
        // 24.
        ASSERT_EQ(ReadInto(back, Written(stored, withExact), withExact), withExact ? 32 : 24);
        EXPECT_EQ(back.GetHeaderValue(), 17u);
        EXPECT_EQ(SlicePositions(back), (std::vector<int32_t>{100, -3}));
        EXPECT_EQ(Flags(back), (std::vector<uint32_t>{1, 8}));
        // Without exact positions the positions stand in for them.
        EXPECT_EQ(back[1].value, withExact ? -3.5f : -3.0f);
    }

    SliceTable existing = stored;
    // Only the count is consumed. Had the read gone on, the first 99 would show up as the header.
    EXPECT_EQ(ReadInto(existing, Words({0, 99, 99}), true), 4);
    EXPECT_EQ(SlicePositions(existing), (std::vector<int32_t>{100, -3}));
    EXPECT_EQ(existing.GetHeaderValue(), 17u);
}

// Counts that the data cannot hold are refused before anything is allocated,
// also where 12 x count wraps around in 32 bits, and the table stays.
TEST(SliceTable, CountsTheChunkCannotHoldAreRefused)
{
    // The first case has 12 bytes after the header, and 0x15555556 x 12 is 2^32 + 8, so a product
    // cut to 32 bits would seem to fit. `available` is the room counted from the count word on,
    // and -1 sets no limit besides the stream's own end.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool withExact;
        int64_t available;
    } cases[] = {
        {"12 x count wraps to 8", Words({0x15555556u, 0, 1, 0, 0}), true, -1},
        {"12 x count wraps to 4", Words({0x15555556u - 1, 0, 1, 0, 0}), true, -1},
        {"8 x count wraps to 0", Words({0x20000000u, 0, 1, 0}), false, -1},
        {"largest count", Words({0xFFFFFFFFu, 0}), true, -1},
        {"one entry short", Words({2, 17, 1, 0, 0}), true, -1},
        {"the chunk ends before the stream", Words({1, 17, 1, 0, 0}), true, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with an entry and a header that are in none of the inputs, so a partly applied
        // read would be noticed.
        SliceTable table(std::vector<SliceTable::Entry>{{5, 5.0f, 4}}, 3);
        EXPECT_EQ(ReadInto(table, c.bytes, c.withExact, c.available), -1);
        EXPECT_EQ(SlicePositions(table), std::vector<int32_t>{5});
        EXPECT_EQ(table.GetHeaderValue(), 3u);
    }
    // The same words as the last refused case, now with room for all of them: 8 bytes of count and
    // header plus one 12-byte entry are exactly 20.
    SliceTable fits;
    EXPECT_EQ(ReadInto(fits, Words({1, 17, 1, 0, 0}), true, 20), 20);
}

TEST(SliceTable, EntryReadsClampTheIndex)
{
    const SliceTable table(std::vector<SliceTable::Entry>{{100, 0, 1}, {200, 0, 4}});
    // Below the range the first entry answers and above it the last; an empty table has no entry
    // to clamp to and gives zero.
    EXPECT_EQ(table.GetEntryFirst(-5), 100);
    EXPECT_EQ(table.GetEntryFirst(1), 200);
    EXPECT_EQ(table.GetEntryFirst(99), 200);
    EXPECT_EQ(table.GetEntryThird(99), 4u);
    EXPECT_EQ(table.GetCount(), 2);
    EXPECT_EQ(SliceTable().GetEntryFirst(0), 0);
    EXPECT_EQ(SliceTable().GetEntryThird(3), 0u);
    EXPECT_EQ(SliceTable().GetEntrySecond(1), 0.0f);
}

TEST(SliceTable, EntrySecondAndEntryCopiesClampTheSourceIndex)
{
    const SliceTable source(std::vector<SliceTable::Entry>{{100, 100.5f, 1}, {200, 199.75f, 4}});
    EXPECT_EQ(source.GetEntrySecond(-1), 100.5f);
    EXPECT_EQ(source.GetEntrySecond(7), 199.75f);

    // The two indices follow different rules: `sourceEntry` is clamped into the source, while a
    // `row` outside the target changes nothing. An empty source writes a zeroed entry.
    struct Case {
        int32_t row;
        int32_t sourceEntry;
        bool emptySource;
        SliceTable::Entry expected[2];
    };
    const Case cases[] = {
        {0, 1, false, {{200, 199.75f, 4}, {20, 20.0f, 2}}},
        {1, -4, false, {{10, 10.0f, 1}, {100, 100.5f, 1}}},
        {1, 9, false, {{10, 10.0f, 1}, {200, 199.75f, 4}}},
        {0, 0, true, {{0, 0.0f, 0}, {20, 20.0f, 2}}},
        {2, 0, false, {{10, 10.0f, 1}, {20, 20.0f, 2}}}, // no such row
        {-1, 0, false, {{10, 10.0f, 1}, {20, 20.0f, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.row << " " << c.sourceEntry);
        SliceTable table(std::vector<SliceTable::Entry>{{10, 10.0f, 1}, {20, 20.0f, 2}});
        table.CopyEntryFrom(c.row, c.emptySource ? SliceTable() : source, c.sourceEntry);
        ASSERT_EQ(table.GetCount(), 2);
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(table[i].position, c.expected[i].position);
            EXPECT_EQ(table[i].value, c.expected[i].value);
            EXPECT_EQ(table[i].flags, c.expected[i].flags);
        }
    }
    SliceTable self(std::vector<SliceTable::Entry>{{10, 10.0f, 1}, {20, 20.0f, 2}});
    // Source and target may be the same table; row 0 must then hold what row 1 held.
    self.CopyEntryFrom(0, self, 1);
    EXPECT_EQ(self[0].position, 20);
    EXPECT_EQ(self[0].value, 20.0f);
}

// A loop's markers as the zone's table: out-of-range ones dropped, 0 first,
// the length last (a marker within 4 frames of it replaced), scaled by x.
TEST(SliceTable, BuildsFromALoopsMarkersAndAScaleOfZeroGivesNone)
{
    using Positions = std::vector<std::pair<int32_t, float>>;
    // The scale divides: 301 at scale 2 gives the value 150.5 and the position 151, and the length
    // of 1000 becomes 500. `bothRead` stands for the tempo only, since the slices are marked as
    // read in every case.
    const struct {
        const char* what;
        std::vector<int32_t> times;
        double scale;
        bool bothRead;
        Positions expected;
    } cases[] = {
        {"out of range", {-5, 0, 1000}, 1.0, true, {{0, 0.0f}, {1000, 1000.0f}}},
        {"0 put first", {300, 600}, 1.0, true, {{0, 0.0f}, {300, 300.0f}, {600, 600.0f}, {1000, 1000.0f}}},
        {"near the end", {0, 500, 997}, 1.0, true, {{0, 0.0f}, {500, 500.0f}, {1000, 1000.0f}}},
        {"halved", {0, 301}, 2.0, true, {{0, 0.0f}, {151, 150.5f}, {500, 500.0f}}},
        {"scale 0", {0, 500}, 0.0, true, {}},
        {"negative scale", {0, 500}, -1.0, true, {}},
        {"no tempo read", {0, 500}, 1.0, false, {}},
        {"no markers", {}, 1.0, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopFileInfo markers;
        markers.slicesRead = true;
        markers.tempoRead = c.bothRead;
        markers.frames = 1000;
        for (int32_t t : c.times)
            markers.slices.push_back({t, float(t)});
        // The entry at 7 must be gone afterwards, also in the cases that end with an empty table.
        SliceTable table{{7, 7.0f, 0}};
        int32_t last = -1;
        table.BuildFromMarkers(markers, c.scale, &last);
        Positions got;
        for (const SliceTable::Entry& e : table)
            got.emplace_back(e.position, e.value);
        EXPECT_EQ(got, c.expected);
        // The header takes the loop's length in frames unscaled, so it is 1000 in the halved case
        // too, and 0 when no table is built.
        EXPECT_EQ(table.GetHeaderValue(), c.expected.empty() ? 0u : 1000u);
        // The last marker is reported as stored, before scaling and dropping: 301 in the halved
        // case, 997 where the end replaced it, and 500 even at scale 0. Without a tempo or markers
        // the test makes no demand on it.
        if (c.bothRead && !c.times.empty()) {
            EXPECT_EQ(last, c.times.back());
        }
    }
}

} // namespace

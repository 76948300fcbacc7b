#include "gp/MemoryStream.h"
#include "gp/Stream.h"
#include "gp/ZLibStorage.h"

#include <gtest/gtest.h>
#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace OV::GP;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes written(MemoryStream& stream)
{
    const auto* data = stream.memory().data();
    return Bytes(data, data + stream.storage()->tell());
}

// A stream over a copy of the bytes, for reading.
struct Reader {
    explicit Reader(Bytes bytes, int32_t order = Stream::kNativeOrder) : data(std::move(bytes))
    {
        stream.openConstBuffer(data.data(), data.size());
        stream.setByteOrder(order);
    }
    Bytes data;
    MemoryStream stream;
};

Bytes writeWith(int32_t order, const std::function<void(Stream&)>& write)
{
    MemoryStream stream;
    EXPECT_TRUE(stream.open(kModeUpdate, 16, 1.5f));
    stream.setByteOrder(order);
    write(stream);
    EXPECT_TRUE(stream.isGood());
    return written(stream);
}

boost::posix_time::ptime exampleTime()
{
    using namespace boost::posix_time;
    return ptime(boost::gregorian::date(2020, 3, 15), hours(13) + minutes(45) + seconds(30) + microseconds(250000));
}

struct LayoutCase {
    const char* name;
    std::function<void(Stream&)> write;
    Bytes native;
    Bytes swapped;
};

} // namespace

TEST(Stream, ByteLayouts)
{
    const LayoutCase cases[] = {
        {"uint32", [](Stream& s) { s.writeUInt32(0x01020304); }, {4, 3, 2, 1}, {1, 2, 3, 4}},
        {"uint8", [](Stream& s) { s.writeUInt8(0xAB); }, {0xAB}, {0xAB}},
        {"int16", [](Stream& s) { s.writeInt16(-2); }, {0xFE, 0xFF}, {0xFF, 0xFE}},
        {"uint64", [](Stream& s) { s.writeUInt64(0x0102030405060708ull); }, {8, 7, 6, 5, 4, 3, 2, 1},
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"float", [](Stream& s) { s.writeFloat(1.0f); }, {0, 0, 0x80, 0x3F}, {0x3F, 0x80, 0, 0}},
        {"double", [](Stream& s) { s.writeDouble(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F},
         {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"empty string", [](Stream& s) { s.writeString(""); }, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"string", [](Stream& s) { s.writeString("abc"); }, {3, 0, 0, 0, 'a', 'b', 'c'}, {0, 0, 0, 3, 'a', 'b', 'c'}},
        {"c string", [](Stream& s) { s.writeCString("ab"); }, {2, 0, 0, 0, 'a', 'b'}, {0, 0, 0, 2, 'a', 'b'}},
        {"wide string", [](Stream& s) { s.writeWString("abc"); }, {3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0},
         {0, 0, 0, 3, 0, 'a', 0, 'b', 0, 'c'}},
        {"wide accent", [](Stream& s) { s.writeWString("\xC3\xA9"); }, {1, 0, 0, 0, 0xE9, 0}, {0, 0, 0, 1, 0, 0xE9}},
        {"date-time", [](Stream& s) { s.writeDateTime(exampleTime()); },
         {1, 0, 0, 0, 1, 0, 0, 0, 0xE4, 0x07, 3, 0x0F, 1, 0, 0, 0, 0x0D, 0x2D, 0x1E, 0x40, 0x42, 0x0F, 0, 0x90, 0xD0,
          0x03, 0},
         {0, 0, 0, 1, 0, 0, 0, 1, 0x07, 0xE4, 3, 0x0F, 0, 0, 0, 1, 0x0D, 0x2D, 0x1E, 0, 0x0F, 0x42, 0x40, 0, 0x03,
          0xD0, 0x90}},
        {"no date-time", [](Stream& s) { s.writeDateTime(boost::posix_time::ptime()); }, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"infinite date-time", [](Stream& s) { s.writeDateTime(boost::posix_time::ptime(boost::date_time::pos_infin)); },
         {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeWith(Stream::kNativeOrder, c.write), c.native);
        EXPECT_EQ(writeWith(2, c.write), c.swapped);
        EXPECT_EQ(writeWith(0, c.write), c.swapped); // any order but 1 reverses
    }
}

TEST(Stream, EveryValueRoundTripsInBothOrders)
{
    const std::string wide = "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\xB9"; // a surrogate pair at the end
    for (const int32_t order : {Stream::kNativeOrder, 2}) {
        SCOPED_TRACE(order);
        const Bytes bytes = writeWith(order, [&](Stream& s) {
            s.writeUInt8(0xFE);
            s.writeInt8(-5);
            s.writeInt16(-12345);
            s.writeUInt16(0xBEEF);
            s.writeInt32(-123456789);
            s.writeUInt32(0xDEADBEEF);
            s.writeUInt64(0x0123456789ABCDEFull);
            s.writeFloat(-3.25f);
            s.writeDouble(6.02214076e23);
            s.writeString(std::string("a\0b", 3));
            s.writeCString("plain");
            s.writeWString(wide);
            s.writeDateTime(exampleTime());
            s.writeTimeDuration(boost::posix_time::hours(25) + boost::posix_time::microseconds(7));
            s.writeUInt32(0x5A5A5A5A);
        });
        Reader reader(bytes, order);
        Stream& s = reader.stream;
        EXPECT_EQ(s.readUInt8(), 0xFE);
        EXPECT_EQ(static_cast<int8_t>(s.readUInt8()), -5);
        EXPECT_EQ(s.readInt16(), -12345);
        EXPECT_EQ(s.readUInt16(), 0xBEEF);
        EXPECT_EQ(s.readInt32(), -123456789);
        EXPECT_EQ(s.readUInt32(), 0xDEADBEEF);
        EXPECT_EQ(s.readUInt64(), 0x0123456789ABCDEFull);
        EXPECT_EQ(s.readFloat(), -3.25f);
        EXPECT_EQ(s.readDouble(), 6.02214076e23);
        EXPECT_EQ(s.readString(), std::string("a\0b", 3));
        EXPECT_EQ(s.readString(), "plain");
        EXPECT_EQ(s.readWString(), wide);
        EXPECT_EQ(s.readDateTime(), exampleTime());
        EXPECT_EQ(s.readTimeDuration(), boost::posix_time::hours(25) + boost::posix_time::microseconds(7));
        EXPECT_EQ(s.readUInt32(), 0x5A5A5A5Au);
        EXPECT_EQ(s.storage()->state(), kStateEnd);
    }
}

TEST(Stream, LongWideStringsLeaveTheStackBuffer)
{
    std::string text;
    for (int i = 0; i < 2000; ++i) text += static_cast<char>('a' + i % 26);
    text += "\xE2\x82\xAC"; // one more unit past 2000, not ASCII
    for (const int32_t order : {Stream::kNativeOrder, 2}) {
        const Bytes bytes = writeWith(order, [&](Stream& s) { s.writeWString(text); });
        EXPECT_EQ(bytes.size(), 4u + 2001u * 2u);
        Reader reader(bytes, order);
        EXPECT_EQ(reader.stream.readWString(), text);
        EXPECT_EQ(reader.stream.storage()->state(), kStateEnd);
    }
}

TEST(Stream, ShortString)
{
    Reader reader({3, 'a', 'b', 'c', 0});
    const auto text = reader.stream.readShortString();
    EXPECT_STREQ(text.get(), "abc");
    EXPECT_TRUE(reader.stream.isGood());
    EXPECT_STREQ(reader.stream.readShortString().get(), "");
}

TEST(Stream, ShortReadsGiveZeroAndState3)
{
    const std::vector<std::pair<const char*, std::function<bool(Stream&)>>> reads = {
        {"int16", [](Stream& s) { return s.readInt16() == 0; }},
        {"uint32", [](Stream& s) { return s.readUInt32() == 0; }},
        {"uint64", [](Stream& s) { return s.readUInt64() == 0; }},
        {"float", [](Stream& s) { return s.readFloat() == 0.0f; }},
        {"double", [](Stream& s) { return s.readDouble() == 0.0; }},
    };
    for (const auto& [name, read] : reads) {
        SCOPED_TRACE(name);
        Reader reader({0xFF});
        EXPECT_TRUE(read(reader.stream));
        EXPECT_EQ(reader.stream.storage()->state(), kStateError);
    }
}

TEST(Stream, CountsPastTheEndReadNothing)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<bool(Stream&)> readsEmpty;
    };
    const Case cases[] = {
        {"string", {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}, [](Stream& s) { return s.readString().empty(); }},
        {"string one too many", {3, 0, 0, 0, 'a', 'b'}, [](Stream& s) { return s.readString().empty(); }},
        {"wide string", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}, [](Stream& s) { return s.readWString().empty(); }},
        {"long wide string", {0x00, 0x10, 0, 0, 'a', 0}, [](Stream& s) { return s.readWString().empty(); }},
        {"short string", {200, 'a', 'b', 'c'}, [](Stream& s) { return s.readShortString()[0] == '\0'; }},
        {"truncated count", {7, 0}, [](Stream& s) { return s.readString().empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader reader(c.bytes);
        EXPECT_TRUE(c.readsEmpty(reader.stream));
        EXPECT_EQ(reader.stream.storage()->state(), kStateError);
    }
}

TEST(Stream, CountsOverAStorageOfUnknownSizeReadWhatArrives)
{
    // A compressed storage without an expected size cannot tell what remains.
    const Bytes plain = {0xFF, 0xFF, 0xFF, 0xFF, 'x', 'y', 'z'};
    Bytes packed(compressBound(plain.size()));
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress(packed.data(), &packedSize, plain.data(), plain.size()), Z_OK);
    packed.resize(packedSize);

    MemoryStorage inner;
    inner.openConstBuffer(packed.data(), packed.size());
    ZLibStorage zlib;
    ASSERT_TRUE(zlib.open(&inner, kModeRead));
    ASSERT_EQ(zlib.remaining(), -1);
    Stream stream(&zlib);
    EXPECT_EQ(stream.readString(), "xyz");
    EXPECT_EQ(zlib.state(), kStateError);
}

TEST(Stream, DatesAndTimes)
{
    using namespace boost::posix_time;
    const auto record = [](uint8_t day, uint8_t month, uint16_t year) {
        return Bytes{1, 0, 0, 0, static_cast<uint8_t>(year), static_cast<uint8_t>(year >> 8), month, day};
    };
    Reader good(record(29, 2, 2024));
    EXPECT_EQ(good.stream.readDate(), boost::gregorian::date(2024, 2, 29));

    Reader absent({0, 0, 0, 0});
    EXPECT_TRUE(absent.stream.readDate().is_not_a_date());

    // Day, then month, then year are checked.
    EXPECT_THROW(Reader(record(32, 13, 1300)).stream.readDate(), boost::gregorian::bad_day_of_month);
    EXPECT_THROW(Reader(record(0, 1, 2000)).stream.readDate(), boost::gregorian::bad_day_of_month);
    EXPECT_THROW(Reader(record(1, 13, 1300)).stream.readDate(), boost::gregorian::bad_month);
    EXPECT_THROW(Reader(record(1, 12, 1399)).stream.readDate(), boost::gregorian::bad_year);

    // Fractions in other resolutions come back as microseconds.
    struct TimeCase {
        uint32_t resolution;
        uint32_t fraction;
        int64_t micros;
    };
    for (const TimeCase& c : {TimeCase{1000, 250, 250000}, TimeCase{10'000'000, 2'500'000, 250000},
                              TimeCase{1'000'000, 17, 17}, TimeCase{3, 2, 666666}}) {
        Bytes bytes = {1, 0, 0, 0, 1, 2, 3};
        for (const uint32_t v : {c.resolution, c.fraction})
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        Reader reader(bytes);
        EXPECT_EQ(reader.stream.readTimeDuration(),
                  hours(1) + minutes(2) + seconds(3) + microseconds(c.micros)) << c.resolution;
    }

    // A date whose own flag is 0 inside a present date-time is no date-time.
    Reader noDate({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(noDate.stream.readDateTime().is_not_a_date_time());
}

TEST(Stream, FailedTimeRecordsLeaveTheValue)
{
    using namespace boost::posix_time;
    const ptime before(boost::gregorian::date(1999, 12, 31), hours(23));

    Bytes full = writeWith(Stream::kNativeOrder, [](Stream& s) { s.writeDateTime(exampleTime()); });
    for (size_t cut = 1; cut < full.size(); ++cut) {
        Reader reader(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
        ptime value = before;
        reader.stream.readDateTime(value);
        EXPECT_EQ(value, before) << cut;
        EXPECT_EQ(reader.stream.storage()->state(), kStateError);
    }

    // No ticks per second: the record is corrupt.
    Reader zero({1, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 5, 0, 0, 0});
    time_duration duration = minutes(9);
    zero.stream.readTimeDuration(duration);
    EXPECT_EQ(duration, minutes(9));
    EXPECT_EQ(zero.stream.storage()->state(), kStateError);
}

TEST(Stream, MemoryStreamStartsClosed)
{
    MemoryStream stream;
    EXPECT_EQ(stream.storage(), &stream.memory());
    EXPECT_FALSE(stream.isGood());
    stream.writeUInt32(1);
    EXPECT_EQ(stream.readUInt32(), 0u);
    EXPECT_EQ(stream.memory().state(), kStateClosed);
}

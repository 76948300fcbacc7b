/*
 * Checks the byte layout and the failure behaviour of the array, pool, mask, string and
 * enumeration helpers. The tests write with WriteBytes, compare or patch the resulting bytes, and
 * read them back through a ReadStream. Two kinds of refusal are kept apart: BStreamBadRead when
 * the data ends too soon, BWrongValue when a count or code is not allowed in itself. Several tests
 * put marker values in the target first, so that a failed or partial read shows up as a changed
 * value.
 */
#include "SerializeTestObjects.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace sertest;

TEST(SerializeFields, EmptyArraysAreACountOnly)
{
    std::vector<Leaf> none;
    // A count is four little-endian bytes, so an empty array is four zeros. The float version
    // accepts a null pointer when the count is 0.
    EXPECT_EQ(WriteBytes([&](auto& s) { SER::WriteObjectArray(s, none, nullptr); }), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(WriteBytes([&](auto& s) { SER::WriteFloatArray(s, nullptr, 0, nullptr); }), (Bytes{0, 0, 0, 0}));
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(WriteBytes([&](auto& s) { SER::WriteByteArray(s, eight, 8, nullptr); }),
              (Bytes{8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(SerializeFields, ValueArraysKeepWhatFollowsAligned)
{
    const float values[5] = {1, 2, 3, 4, 5};
    const Bytes bytes = WriteBytes([&](auto& s) {
        SER::WriteFloatArray(s, values, 5, nullptr);
        // Read back after the array to show where the stream stands. With capacity 2 the reader
        // must still pass the other three floats, 12 bytes, or this value would come out of the
        // array's data.
        s.writeUInt32(0xC0FFEE);
    });
    for (uint32_t capacity : {0u, 2u, 5u, 8u}) {
        ReadStream stream(bytes);
        std::array<float, 8> target{};
        // -7 is not among the stored values, so an element written past the returned count would
        // show.
        target.fill(-7.0f);
        EXPECT_EQ(SER::ReadFloatArray(*stream, target.data(), capacity, nullptr), std::min(capacity, 5u));
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(target[i], i < std::min(capacity, 5u) ? values[i] : -7.0f) << capacity << " " << i;
        EXPECT_EQ((*stream).readUInt32(), 0xC0FFEEu) << capacity;
    }

    // Each value type, stored past a 64-value capacity.
    std::vector<uint16_t> many(70);
    // Values are three times their index, so the last one kept, index 63, is 189. The six left
    // over must be skipped before the int array's count can be read.
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<uint16_t>(i * 3);
    const int32_t ints[3] = {-1, 0, std::numeric_limits<int32_t>::max()};
    const Bytes mixed = WriteBytes([&](auto& s) {
        SER::WriteUInt16Array(s, many.data(), 70, nullptr);
        SER::WriteIntArray(s, ints, 3, nullptr);
    });
    ReadStream stream(mixed);
    std::array<uint16_t, 64> shorts{};
    std::array<int32_t, 3> readInts{};
    EXPECT_EQ(SER::ReadUInt16Array(*stream, shorts.data(), 64, nullptr), 64u);
    EXPECT_EQ(shorts[63], 189);
    EXPECT_EQ(SER::ReadIntArray(*stream, readInts.data(), 3, nullptr), 3u);
    EXPECT_EQ(readInts[2], std::numeric_limits<int32_t>::max());
}

TEST(SerializeFields, CountsPastTheDataAreRefusedBeforeUse)
{
    // Counts that promise more than is left: nothing changes, nothing is allocated for them.
    const Bytes hugeCount{0xFF, 0xFF, 0xFF, 0x0F, 1, 2, 3, 4};
    {
        // The count is 0x0FFFFFFF, 268435455 floats, with four bytes left.
        ReadStream stream(hugeCount);
        std::array<float, 4> target{9, 9, 9, 9};
        EXPECT_THROW(SER::ReadFloatArray(*stream, target.data(), 4, nullptr), SER::BStreamBadRead);
        EXPECT_EQ(target[0], 9.0f);
    }
    {
        ReadStream stream(hugeCount);
        std::vector<Leaf> leaves;
        // The limit is the largest possible value, so that the remaining data and not the limit is
        // what refuses the count.
        EXPECT_THROW(SER::ReadObjectArray<Leaf>(*stream, leaves, nullptr, std::numeric_limits<uint32_t>::max()),
                     SER::BStreamBadRead);
        EXPECT_TRUE(leaves.empty());
    }
    {
        // Above the caller's limit even though the data might hold it.
        ReadStream stream(Bytes{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        std::vector<Leaf> leaves;
        EXPECT_THROW(SER::ReadObjectArray<Leaf>(*stream, leaves, nullptr, 2), SER::BWrongValue);
    }
    {
        ReadStream stream(hugeCount);
        std::vector<BPoolString> list;
        // The same count is reported as a wrong value here, although the data is just as short:
        // callers see another error type than for the float and object arrays.
        EXPECT_THROW(SER::ReadPoolStringList(*stream, list, nullptr), SER::BWrongValue);
    }
    {
        // The length is 0x02000000, 33554432, with two bytes behind it. BWrongValue rather than
        // BStreamBadRead shows that the length is judged before the remaining data is. The length
        // 10 below passes that test and fails for lack of data.
        const Bytes longText{0x00, 0x00, 0x00, 0x02, 'a', 'b'};
        ReadStream stream(longText);
        BPoolString text("kept");
        EXPECT_THROW(SER::ReadPoolString(*stream, text), SER::BWrongValue);
        EXPECT_STREQ(text.c_str(), "kept");
        ReadStream shortStream(Bytes{10, 0, 0, 0, 'a', 'b'});
        EXPECT_THROW(SER::ReadPoolString(*shortStream, text), SER::BStreamBadRead);
        EXPECT_STREQ(text.c_str(), "kept");
    }
}

// A pool of leaves as the engine keeps groups: the slot count comes first.
TEST(SerializeFields, PoolArraysResizeOnlyForCountsTheDataCanHold)
{
    std::vector<Leaf> pool;
    pool.push_back(MakeLeaf(1, 1, "p"));
    pool.push_back(MakeLeaf(2, 2, nullptr));
    const auto at = [&](uint32_t i) -> SER::BSerializable& { return pool[i]; };
    // A pool stores two counts, slots then elements, and an empty pool stops after the first.
    const Bytes bytes = WriteBytes([&](auto& s) { SER::WritePoolObjectArray(s, 2, at, nullptr); });
    EXPECT_EQ(U32At(bytes, 0), 2u);
    EXPECT_EQ(U32At(bytes, 4), 2u);
    EXPECT_EQ(WriteBytes([&](auto& s) { SER::WritePoolObjectArray(s, 0, at, nullptr); }), (Bytes{0, 0, 0, 0}));

    std::vector<Leaf> target;
    // The reader sizes the target through this callback before it asks targetAt for a slot. The
    // target starts empty, so the other order would index past its end.
    const auto resize = [&](uint32_t n) { target.resize(n); };
    const auto targetAt = [&](uint32_t i) -> SER::BSerializable& { return target[i]; };
    {
        ReadStream stream(bytes);
        EXPECT_EQ(SER::ReadPoolObjectArray(*stream, nullptr, 16, resize, targetAt), 2u);
        EXPECT_TRUE(target == pool);
    }

    struct Case {
        uint32_t slots;
        uint32_t count;
        uint32_t limit;
        bool expectValue;  // else a read error
    };
    // More slots than the data could hold; more than the limit; more elements than slots.
    for (const Case& c : {Case{100000, 2, UINT32_MAX, false}, Case{17, 2, 16, true}, Case{2, 3, 16, true}}) {
        Bytes damaged = bytes;
        // Three bytes of the slot count and the low byte of the element count are patched; the
        // others are already zero because both counts were 2. 100000 is 0x0186A0 and becomes A0 86
        // 01.
        damaged[0] = static_cast<uint8_t>(c.slots);
        damaged[1] = static_cast<uint8_t>(c.slots >> 8);
        damaged[2] = static_cast<uint8_t>(c.slots >> 16);
        damaged[4] = static_cast<uint8_t>(c.count);
        ReadStream stream(damaged);
        bool resized = false;
        const auto watch = [&](uint32_t n) {
            resized = true;
            target.resize(n);
        };
        try {
            SER::ReadPoolObjectArray(*stream, nullptr, c.limit, watch, targetAt);
            ADD_FAILURE() << c.slots;
        } catch (const SER::BWrongValue&) {
            EXPECT_TRUE(c.expectValue) << c.slots;
        } catch (const SER::BStreamBadRead&) {
            EXPECT_FALSE(c.expectValue) << c.slots;
        }
        // With two slots the slot count itself is valid, so it is left open whether the resize
        // came before the element count was refused.
        if (c.slots > 2) {
            EXPECT_FALSE(resized) << c.slots;
        }
    }
}

TEST(SerializeFields, MaskedArrays)
{
    std::array<Leaf, 10> slots;
    const auto inUse = [&](uint32_t i) { return slots[i].value != 0; };
    const auto at = [&](uint32_t i) -> SER::BSerializable& { return slots[i]; };
    // Ten slots need ten mask bits, rounded up to two bytes. With no slot in use nothing follows
    // them.
    EXPECT_EQ(WriteBytes([&](auto& s) { SER::WriteMaskedArray(s, 10, inUse, at, nullptr); }), (Bytes{0, 0}));

    slots[0] = MakeLeaf(1, 1, "a");
    slots[9] = MakeLeaf(9, 9, "z");
    const Bytes bytes = WriteBytes([&](auto& s) { SER::WriteMaskedArray(s, 10, inUse, at, nullptr); });
    // Slot i is bit i % 8 of byte i / 8: slot 0 sets bit 0 of the first byte, slot 9 sets bit 1 of
    // the second.
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x02);

    std::array<Leaf, 10> target;
    // Old contents go into every slot, so a slot that is neither read nor reset makes the
    // comparison fail.
    for (auto& leaf : target)
        leaf = MakeLeaf(-5, 0, "old");
    std::vector<uint32_t> reset;
    // The slot is cleared before its reference is handed out, so the record is read into a default
    // leaf.
    const auto readAt = [&](uint32_t i) -> SER::BSerializable& { return target[i] = Leaf(); };
    const auto resetAt = [&](uint32_t i) {
        reset.push_back(i);
        target[i] = Leaf();
    };
    {
        ReadStream stream(bytes);
        SER::ReadMaskedArray(*stream, 10, readAt, resetAt, nullptr);
        EXPECT_TRUE(target == slots);
        EXPECT_EQ(reset, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    }
    {
        // A bit for a slot that does not exist.
        Bytes damaged = bytes;
        // Bit 2 of the second byte stands for slot 10, one past the last.
        damaged[1] |= 0x04;
        ReadStream stream(damaged);
        EXPECT_THROW(SER::ReadMaskedArray(*stream, 10, readAt, resetAt, nullptr), SER::BWrongValue);
    }
    {
        // More used slots than records could fit in what is left.
        ReadStream stream(Bytes{0xFF, 0x03, 0, 0, 0});
        EXPECT_THROW(SER::ReadMaskedArray(*stream, 10, readAt, resetAt, nullptr), SER::BStreamBadRead);
    }
}

TEST(SerializeFields, PoolStringForms)
{
    BPoolString none;
    BPoolString empty("");
    BPoolString text("Pad");
    const Bytes bytes = WriteBytes([&](auto& s) {
        SER::WritePoolString(s, none);
        SER::WritePoolString(s, empty);
        SER::WritePoolString(s, text);
    });
    // A null string is stored as length -1 and an empty one as length 0; neither has text behind
    // it.
    EXPECT_EQ(bytes, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 3, 0, 0, 0, 'P', 'a', 'd'}));

    ReadStream stream(bytes);
    // The first two start with text, so reading null or empty must replace it and not merely leave
    // the target alone.
    BPoolString a("x"), b("x"), c;
    SER::ReadPoolString(*stream, a);
    SER::ReadPoolString(*stream, b);
    SER::ReadPoolString(*stream, c);
    EXPECT_EQ(a.GetData(), nullptr);
    ASSERT_NE(b.GetData(), nullptr);
    EXPECT_STREQ(b.GetData(), "");
    EXPECT_STREQ(c.c_str(), "Pad");

    // This length is -2: negative, but not the null mark, so it is refused.
    ReadStream negative(Bytes{0xFE, 0xFF, 0xFF, 0xFF});
    EXPECT_THROW(SER::ReadPoolString(*negative, a), SER::BWrongValue);

    // A list appends to what is there.
    std::vector<BPoolString> list;
    list.emplace_back("first");
    const std::vector<BPoolString> source{BPoolString("b"), BPoolString("c")};
    ReadStream listStream(WriteBytes([&](auto& s) { SER::WritePoolStringList(s, source, nullptr); }));
    SER::ReadPoolStringList(*listStream, list, nullptr);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_STREQ(list[2].c_str(), "c");
}

TEST(SerializeFields, EnumerationsGoThroughTheirTables)
{
    const Bytes modes = WriteBytes([&](auto& s) {
        for (int32_t mode : {0, 1, 3})
            SER::WriteProgramMode(s, mode);
    });
    // Mode 3 is stored as 2, so the stored number is a code and not the mode itself. Mode 2 has no
    // code, which is why writing it below throws.
    EXPECT_EQ(U32At(modes, 8), 2u);
    ReadStream stream(modes);
    EXPECT_EQ(SER::ReadProgramMode(*stream), 0);
    EXPECT_EQ(SER::ReadProgramMode(*stream), 1);
    EXPECT_EQ(SER::ReadProgramMode(*stream), 3);

    OV::GP::MemoryStream out;
    ASSERT_TRUE(out.open(OV::GP::kModeUpdate, 16, 2.0f));
    EXPECT_THROW(SER::WriteProgramMode(out, 2), SER::BWrongValue);
    EXPECT_THROW(SER::WriteThreeState(out, -1), SER::BWrongValue);

    for (uint8_t code : {3, 0xFF}) {
        ReadStream bad(Bytes{code, 0, 0, 0});
        try {
            SER::ReadThreeState(*bad);
            ADD_FAILURE();
        } catch (const SER::BWrongValue& e) {
            EXPECT_STREQ(e.what(), "wrong value (file corrupt)");
            // This 3 is the error's own code and is the same for both bad inputs.
            EXPECT_EQ(e.GetCode(), 3);
        }
    }
}

TEST(SerializeFields, StringsChangeTheTargetOnlyWhenReadWhole)
{
    const Bytes bytes = WriteBytes([&](auto& s) {
        s.writeString("abc");
        s.writeWString("Größe");
    });
    ReadStream stream(bytes);
    std::string narrow, wide;
    SER::ReadStringInto(*stream, narrow);
    // The wide string comes back into a std::string as the same bytes the literal had, non-ASCII
    // letters included.
    SER::ReadWStringInto(*stream, wide);
    EXPECT_EQ(narrow, "abc");
    EXPECT_EQ(wide, "Größe");

    // Five bytes end inside the first string.
    ReadStream cut(Bytes(bytes.begin(), bytes.begin() + 5));
    std::string kept = "kept";
    EXPECT_THROW(SER::ReadStringInto(*cut, kept), SER::BStreamBadRead);
    EXPECT_EQ(kept, "kept");
}

} // namespace

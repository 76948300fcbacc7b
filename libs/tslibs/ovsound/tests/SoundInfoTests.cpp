/*
 * Checks the sound information record in its two forms, the flat SoundInfo that is stored and the
 * typed PatchInfo, along with the item that wraps it. Record tests compare stored bytes with
 * hand-written tables and feed in damaged ones. Conversion tests run tables of cases through
 * flatOf and typedOf, and item tests add the payload version and the version stamps. In the texts
 * a backslash starts a marker, so a literal one is stored doubled.
 */
#include "tslibs/ovsound/LibraryItems.h"
#include "tslibs/ovsound/PatchInfo.h"
#include "tslibs/ovsound/SoundInfo.h"

#include "gp/MemoryStream.h"

#include "GoldenBytes.h"
#include "SoundInfoRecordIO.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

using namespace OV::SOUND;
using namespace OV::SOUND::test;

namespace {

using Bytes = std::vector<uint8_t>;
using Texts = std::set<std::string>;
using Pairs = std::map<std::string, std::string>;

// A small record with every field set, and its bytes by the payload table.
SoundInfo smallRecord()
{
    // The number of outputs is left at its default, which is stored as -1. The single-element
    // lists keep the byte table below short while still giving each list a count and an entry.
    SoundInfo info;
    info.soundName = "Ab";
    info.numInputs = 2;
    info.tempoTenths = 1200;
    info.deviceType = 1;
    info.bankPath = {"B"};
    info.attributes = {"Bass"};
    info.attributeUserValues = {{"Bass", "1"}};
    info.properties = {{"k", "v"}};
    return info;
}

// Numbers are 32-bit with the low byte first, so 1200, which is 0x04B0, appears as B0 04. A text
// is its length in characters followed by two bytes for each: "Ab" takes 4 + 4 bytes. The tests
// below address this table by offset, so a change to the record moves them: the list count is at
// 64, the attribute count at 78, the user value count at 94 and the property count at 116, of 132
// bytes.
const Bytes kSmallRecordBytes = {
    0x02, 0, 0, 0, 0x01, 0, 0, 0, 0x00, 0, 0, 0,             // format 2, major 1, minor 0
    0x02, 0, 0, 0, 'A', 0, 'b', 0,                           // sound name
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,          // author, vendor, comment, icon
    0x02, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,                   // inputs 2, outputs -1
    0xB0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // tempo 1200, cpu, memory, load time
    0x01, 0, 0, 0,                                           // device type
    0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0, 0, 0, 'B', 0,     // one list of one bank
    0x01, 0, 0, 0, 0x04, 0, 0, 0, 'B', 0, 'a', 0, 's', 0, 's', 0,
    0x01, 0, 0, 0, 0x04, 0, 0, 0, 'B', 0, 'a', 0, 's', 0, 's', 0, 0x01, 0, 0, 0, '1', 0,
    0x01, 0, 0, 0, 0x01, 0, 0, 0, 'k', 0, 0x01, 0, 0, 0, 'v', 0,
};

// Serves bytes without telling how many are left (as a host's stream may); a
// short read is an error, and past throwAt bytes the storage throws.
class UntoldLengthStorage : public OV::GP::IStorage {
public:
    // The default limit is the largest 64-bit value, so unless a test passes a lower one the
    // storage just runs out of bytes and does not throw.
    explicit UntoldLengthStorage(Bytes bytes, uint64_t throwAt = UINT64_MAX)
        : bytes_(std::move(bytes)), throwAt_(throwAt)
    {
        mode_ = OV::GP::kModeRead;
        state_ = OV::GP::kStateGood;
    }
    // A request that would cross throwAt_ throws before anything is copied. Otherwise what is left
    // gets delivered, and a shortfall sets the error state. The position grows only by what was
    // delivered, so it cannot pass the end and the subtraction cannot wrap.
    uint64_t read(void* destination, uint64_t length) override
    {
        if (!isUsable()) return 0;
        if (position_ + length > throwAt_) throw std::runtime_error("device gone");
        const uint64_t got = std::min<uint64_t>(length, bytes_.size() - position_);
        if (got != 0) std::memcpy(destination, bytes_.data() + position_, size_t(got));
        position_ += got;
        if (got < length) state_ = OV::GP::kStateError;
        return got;
    }
    uint64_t write(const void*, uint64_t) override { return 0; }
    int64_t tellImpl() override { return int64_t(position_); }
    // Seeking does nothing, so a record can be read from this storage only from front to back.
    void seekImpl(int64_t, int32_t) override {}

private:
    Bytes bytes_;
    uint64_t throwAt_;
    uint64_t position_ = 0;
};

} // namespace

TEST(SoundInfoRecordTest, WritesThePayloadTableByteForByte)
{
    EXPECT_EQ(written(smallRecord()), kSmallRecordBytes);
    SoundInfo back;
    ASSERT_EQ(readInto(back, kSmallRecordBytes), kStatusOk);
    EXPECT_EQ(back, smallRecord());

    // A default typed record: seven special properties, in key order.
    GoldenBytes golden;
    golden.u32(2).u32(1).u32(0).ascii("").ascii("").ascii("").ascii("").ascii("");
    // Inputs and outputs default to -1, hence the two 0xFFFFFFFF. The five zeros are tempo, cpu,
    // memory, load time and device type.
    golden.u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(0).u32(0).u32(0).u32(0).u32(0);
    // One bank list with no elements, no attributes, no user values, then the count of the seven
    // properties that follow.
    golden.u32(1).u32(0).u32(0).u32(0).u32(7);
    for (const char* key : {"color", "devicetypeflags", "soundtype", "tempo"})
        golden.ascii(std::string("\\@") + key).ascii("0");
    golden.ascii("\\@verl").ascii("0.0.0").ascii("\\@verm").ascii("0.0.0").ascii("\\@visib").ascii("0");
    EXPECT_EQ(written(flatOf(PatchInfo())), golden.bytes);
}

TEST(SoundInfoRecordTest, ReadingKeepsThreeBanksAndAppliesTheListRules)
{
    GoldenBytes golden;
    golden.u32(2).u32(3).u32(4).ascii("n").ascii("a").ascii("v").ascii("c").ascii("i");
    golden.u32(5).u32(6).u32(7).u32(8).u32(9).u32(10).u32(0); // device type 0
    // Elements after the third must still be read, or the second list and all that follows would
    // be taken from the wrong offset. The expected attributes further down would reveal that.
    golden.u32(2).u32(5).ascii("ZQ4").ascii("b").ascii("c").ascii("d").ascii("e"); // two lists, five elements first
    golden.u32(1).ascii("dropped");
    golden.u32(2).ascii("x").ascii("y");
    // Three pairs: an empty name with "z", which is skipped, x with an empty value, and x with
    // "1". Only the last leaves a value behind.
    golden.u32(3).ascii("").ascii("z").ascii("x").ascii("").ascii("x").ascii("1"); // user values; empty attribute skipped
    // The empty value removes k; the empty key is skipped.
    golden.u32(4).ascii("k").ascii("1").ascii("").ascii("2").ascii("m").ascii("3").ascii("k").ascii("");
    SoundInfo info;
    ASSERT_EQ(readInto(info, golden.bytes), kStatusOk);
    EXPECT_EQ(info.soundName, "n");
    EXPECT_EQ(info.majorVersion, 3u);
    EXPECT_EQ(info.loadTime, 10u);
    EXPECT_EQ(info.bankPath, (std::vector<std::string>{"ZQ4", "b", "c"}));
    EXPECT_EQ(info.deviceType, 1); // "ZQ4" with device type 0
    EXPECT_EQ(info.attributes, (Texts{"x", "y"}));
    EXPECT_EQ(info.attributeUserValues, (Pairs{{"x", "1"}}));
    EXPECT_EQ(info.properties, (Pairs{{"m", "3"}}));

    // A bank path of five is written whole.
    SoundInfo five;
    // Writing does not shorten the path; the limit of three applies on reading. The last element
    // of the record read back is therefore "3" and not "5".
    five.bankPath = {"1", "2", "3", "4", "5"};
    SoundInfo back;
    ASSERT_EQ(readInto(back, written(five)), kStatusOk);
    EXPECT_EQ(back.bankPath, (std::vector<std::string>{"1", "2", "3"}));
    std::string last;
    EXPECT_TRUE(back.lastBankPathItem(last));
    EXPECT_EQ(last, "3");
    EXPECT_FALSE(SoundInfo().lastBankPathItem(last));
}

TEST(SoundInfoRecordTest, BadRecordsLeaveTheRecordAsItWas)
{
    const SoundInfo before = smallRecord();
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t status;
    };
    std::vector<Case> cases;
    // The first byte belongs to the format number. A format the reader doesn't know has a status
    // of its own, distinct from damage.
    Bytes format3 = kSmallRecordBytes;
    format3[0] = 3;
    cases.push_back({"format 3", format3, kStatusVersion});
    // Counts that cannot fit what is left: lists, bank elements, a text, attributes, user values, properties.
    for (size_t at : {size_t(64), size_t(68), size_t(72), size_t(78), size_t(94), size_t(116), size_t(120)}) {
        Bytes flipped = kSmallRecordBytes;
        // Turns a count into 0xFFFFFFFF, more than the remaining bytes could hold. Offsets 72 and
        // 120 are the lengths of the bank text "B" and the property key "k".
        std::memset(flipped.data() + at, 0xFF, 4);
        cases.push_back({"count flip", flipped, kStatusMalformed});
    }
    // Each shorter length from 1 to 131 is tried, so the record is cut inside and between all of
    // its fields.
    for (size_t n = 1; n < kSmallRecordBytes.size(); ++n)
        cases.push_back(
            {"truncated", Bytes(kSmallRecordBytes.begin(), kSmallRecordBytes.begin() + long(n)), kStatusMalformed});
    for (const Case& c : cases) {
        SoundInfo info = before;
        // The order matters to the reader: it may change the caller's record only once the whole
        // input has proved readable, as the comparison below demands.
        EXPECT_EQ(readInto(info, c.bytes), c.status) << c.what << " " << c.bytes.size();
        EXPECT_EQ(info, before) << c.what << " " << c.bytes.size();
    }
}

TEST(SoundInfoRecordTest, StorageOfUntoldLengthStopsAtTheFirstFailedRead)
{
    const SoundInfo before = smallRecord();
    // The storage cannot say how much is left, so a count of 0xFFFFFFFF cannot be refused in
    // advance. The reader has to stop at the first failed read; going on to the count would mean
    // billions of empty rounds.
    for (size_t at : {size_t(64), size_t(68), size_t(78), size_t(94), size_t(116)}) {
        Bytes flipped = kSmallRecordBytes;
        std::memset(flipped.data() + at, 0xFF, 4);
        UntoldLengthStorage storage(flipped);
        OV::GP::Stream stream(&storage);
        SoundInfo info = before;
        EXPECT_EQ(info.read(stream), kStatusMalformed) << at;
        EXPECT_EQ(info, before) << at;
    }
    // Byte 30 lies in the length of the comment, which takes offsets 28 to 31, so the storage
    // throws when several fields have already been read. The exception must come back as a status,
    // with the record unchanged.
    UntoldLengthStorage throwing(kSmallRecordBytes, 30);
    OV::GP::Stream stream(&throwing);
    SoundInfo info = before;
    EXPECT_EQ(info.read(stream), kStatusException);
    EXPECT_EQ(info, before);
}

// The result tells whether the call changed something. Setting an empty value on a new name adds
// the attribute without a value, and setting it on one that has a value removes just the value, so
// "a" is still listed at the end.
TEST(SoundInfoRecordTest, SetAttributeUserValueReportsChanges)
{
    SoundInfo info;
    EXPECT_FALSE(info.setAttributeUserValue("", "x"));
    EXPECT_TRUE(info.setAttributeUserValue("a", ""));   // added
    EXPECT_FALSE(info.setAttributeUserValue("a", ""));  // nothing to remove
    EXPECT_TRUE(info.setAttributeUserValue("a", "1"));
    EXPECT_FALSE(info.setAttributeUserValue("a", "1"));
    EXPECT_TRUE(info.setAttributeUserValue("a", "2"));
    EXPECT_TRUE(info.setAttributeUserValue("a", ""));   // removed
    EXPECT_EQ(info.attributes, (Texts{"a"}));
    EXPECT_TRUE(info.attributeUserValues.empty());
}

TEST(SoundInfoConversionTest, TypedRecordToAttributesAndProperties)
{
    struct Case {
        const char* what;
        PatchInfo patch;
        Texts attributes;
    };
    // Sets the device type before running fill, so each case below states only what makes it
    // different.
    auto patch = [](int32_t deviceType, auto fill) {
        PatchInfo p;
        p.deviceType = deviceType;
        fill(p);
        return p;
    };
    // A word the device type's vocabulary knows is stored bare; anything else becomes a marked
    // path that repeats its parents. "Picked Bass" is bare for device type 1 but becomes
    // \:Bass\:Picked Bass for type 2. Modes follow the same rule with the marker \. in front, as
    // LFO and Dry show for type 2.
    const Case cases[] = {
        {"known type and sub-type", patch(1, [](PatchInfo& p) { p.addSubType("Bass", "Picked Bass"); }),
         {"Bass", "Picked Bass"}},
        {"effect device type", patch(2, [](PatchInfo& p) { p.addSubType("Bass", "Picked Bass"); }),
         {"\\:Bass", "\\:Bass\\:Picked Bass"}},
        {"no vocabulary", patch(0, [](PatchInfo& p) { p.addType("Organ"); }), {"\\:Organ"}},
        {"unknown sub-type", patch(1, [](PatchInfo& p) { p.addSubType("Organ", "Own"); }), {"Organ", "\\:Organ\\:Own"}},
        // Bare, it would read back under its own type.
        {"sub-type of another type", patch(1, [](PatchInfo& p) { p.addSubType("Organ", "Harp"); }),
         {"Organ", "\\:Organ\\:Harp"}},
        {"details always escaped", patch(1, [](PatchInfo& p) { p.addTypeDetail("Bass", "Sub Bass", "Deep"); }),
         {"Bass", "Sub Bass", "\\:Bass\\:Sub Bass\\:Deep"}},
        {"backslashes doubled", patch(1, [](PatchInfo& p) { p.addTypeDetail("A\\B", "C", "D\\"); }),
         {"\\:A\\\\B", "\\:A\\\\B\\:C", "\\:A\\\\B\\:C\\:D\\\\"}},
        {"modes", patch(2, [](PatchInfo& p) { p.modes = {"LFO", "Dry", "a\\b"}; }), {"LFO", "\\.Dry", "\\.a\\\\b"}},
        {"raw attributes unchanged", patch(1, [](PatchInfo& p) { p.rawAttributes = {"\\q", "Foo"}; }), {"\\q", "Foo"}},
        {"patch kind", patch(1, [](PatchInfo& p) { p.appType = 7; }), {"TessaroInstrument"}},
        {"unnamed patch kind", patch(1, [](PatchInfo& p) { p.appType = 10; }), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(flatOf(c.patch).attributes, c.attributes) << c.what;

    // Fills both forms of the same key to see which wins. The typed color -5 does not appear in
    // the result, because the unparsed \@color already holds that key, while the user's key of the
    // same name is stored with a doubled backslash and so does not collide.
    PatchInfo p;
    p.tempo = 120.0f;
    p.tempoTenths = 1200;
    // Flags are stored in hexadecimal without a prefix, here as 2A. The tempo is stored as the bit
    // pattern of its float, so 120.0 becomes 42F00000 and loses nothing.
    p.deviceTypeFlags = 0x2A;
    p.appType = -3;
    // The number packs its parts in decimal: 1 times 10000000, 7 times 100000 and 14 give the text
    // 1.7.14.
    p.color = -5;
    p.visibility = 0xFFFFFFFFFFFFFFFFull;
    p.lastWriterVersion = OV::GP::Version(10700014);
    p.highestWriterVersion.majorNumber = 2;
    // The build number does not reach the stored text: the version comes out as 2.0.0.
    p.highestWriterVersion.buildNumber = 9;
    p.userProperties = {{"\\key", "1"}, {"\\@color", "user"}};
    p.unparsedProperties = {{"\\@other", "2"}, {"\\@color", "unparsed"}};
    const SoundInfo info = flatOf(p);
    EXPECT_EQ(info.tempoTenths, 1200u);
    // Earlier insertions win: the user key "\@color" is stored doubled, the unparsed one first.
    EXPECT_EQ(info.properties, (Pairs{{"\\\\key", "1"},
                                     {"\\\\@color", "user"},
                                     {"\\@other", "2"},
                                     {"\\@color", "unparsed"},
                                     {"\\@devicetypeflags", "2A"},
                                     {"\\@soundtype", "-3"},
                                     {"\\@tempo", "42F00000"},
                                     {"\\@visib", "18446744073709551615"},
                                     {"\\@verl", "1.7.14"},
                                     {"\\@verm", "2.0.0"}}));
}

TEST(SoundInfoConversionTest, AttributesParseIntoTheTypedRecord)
{
    // Each case gives a device type with flat attributes, followed by what the typed record must
    // hold. Attributes that appear in none of the expected fields are dropped.
    struct Case {
        const char* what;
        int32_t deviceType;
        Texts attributes;
        std::map<std::string, PatchInfo::SubTypes> types;
        Texts modes;
        Texts raw;
        int32_t appType;
    };
    using S = PatchInfo::SubTypes;
    // The attributes are a sorted set, so \:T\:S is met before \:T\:S\:X and the detail finds its
    // sub-type in place. A detail without that sub-type is dropped. A text with a marker the
    // parser doesn't know, or with the wrong marker inside a path, is kept raw, whereas an unknown
    // bare word is lost.
    const Case cases[] = {
        {"bare words", 1, {"Bass", "Picked Bass", "Dry"}, {{"Bass", S{{"Picked Bass", {}}}}}, {"Dry"}, {}, 0},
        {"sub-type files under its type", 1, {"Harp"}, {{"Plucked Strings", S{{"Harp", {}}}}}, {}, {}, 0},
        {"escaped path", 2, {"\\:Bass", "\\:Bass\\:Picked Bass"}, {{"Bass", S{{"Picked Bass", {}}}}}, {}, {}, 0},
        // Device type 3 asks only the instrument vocabulary whether a word is a sub-type.
        {"effect sub-type with both", 3, {"Space Echo", "Bass"}, {{"Bass", S{}}}, {}, {}, 0},
        {"detail under a known path", 1, {"\\:T\\:S", "\\:T\\:S\\:X"}, {{"T", S{{"S", {"X"}}}}}, {}, {}, 0},
        {"detail alone is dropped", 1, {"\\:T\\:S\\:X"}, {}, {}, {}, 0},
        {"detail ignores what follows", 1, {"\\:T\\:S", "\\:T\\:S\\:X\\:Y"}, {{"T", S{{"S", {"X"}}}}}, {}, {}, 0},
        {"backslash read back single", 1, {"\\:A\\\\B"}, {{"A\\B", S{}}}, {}, {}, 0},
        {"escaped mode", 2, {"\\.Dry", "LFO"}, {}, {"Dry", "LFO"}, {}, 0},
        {"mode of the other vocabulary dropped", 3, {"LFO"}, {}, {}, {}, 0},
        {"unknown marker kept raw", 1, {"\\q", "\\"}, {}, {}, {"\\q", "\\"}, 0},
        {"path with a bad marker kept raw", 1, {"\\:T\\.S", "\\.M\\:x"}, {}, {}, {"\\:T\\.S", "\\.M\\:x"}, 0},
        {"unknown bare word dropped", 1, {"Foo", "bass"}, {}, {}, {}, 0},
        {"doubled backslash word dropped", 1, {"\\\\Bass"}, {}, {}, {}, 0},
        {"Multi tested first", 1, {"TessaroMultiBank"}, {}, {}, {}, 5},
        {"preset kind", 1, {"TessaroPreset"}, {}, {}, {}, 9},
        {"case-sensitive prefix", 1, {"tessaroMulti"}, {}, {}, {}, 0},
        {"no vocabulary", 0, {"Bass", "Dry"}, {}, {}, {}, 0},
    };
    // The last check of each round compares typed records and not attributes, since dropped words
    // cannot return and a lone sub-type such as "Harp" is written back together with its type.
    for (const Case& c : cases) {
        SoundInfo info;
        info.deviceType = c.deviceType;
        info.attributes = c.attributes;
        const PatchInfo p = typedOf(info);
        EXPECT_EQ(p.types, c.types) << c.what;
        EXPECT_EQ(p.modes, c.modes) << c.what;
        EXPECT_EQ(p.rawAttributes, c.raw) << c.what;
        EXPECT_EQ(p.appType, c.appType) << c.what;
        // Written and parsed again, the typed record stays as it is.
        EXPECT_EQ(typedOf(flatOf(p)), p) << c.what;
    }
}

TEST(SoundInfoConversionTest, PropertiesParseIntoTheTypedRecord)
{
    struct Case {
        const char* what;
        int32_t deviceType;
        uint32_t tempoTenths;
        Pairs properties;
        uint32_t flags;
        int32_t typed;
        float tempo;
        uint32_t tenths;
    };
    // The flags text counts only if it maps to the device type given: "4" maps to type 3 and is
    // kept for type 3, but "1" maps to type 1 and is refused for type 2, where the device type
    // itself serves as flags. The float tempo counts only if it agrees with the tenths: 120.43
    // fits 1204 and is kept, while 120.0 against 1300 gives way to 130.0.
    const Case cases[] = {
        {"no flags key", 3, 0, {}, 3, 1, 0.0f, 0},
        {"flags matching", 3, 0, {{"\\@devicetypeflags", "4"}}, 4, 3, 0.0f, 0},
        {"flags with 0x and trailing text", 2, 0, {{"\\@devicetypeflags", " 0x2zz"}}, 2, 2, 0.0f, 0},
        {"flags contradicting", 2, 0, {{"\\@devicetypeflags", "1"}}, 2, 2, 0.0f, 0},
        {"flags not hexadecimal", 1, 0, {{"\\@devicetypeflags", "zz"}}, 1, 1, 0.0f, 0},
        {"tempo agrees", 1, 1200, {{"\\@tempo", "42F00000"}}, 1, 1, 120.0f, 1200},
        {"integer wins", 1, 1300, {{"\\@tempo", "42F00000"}}, 1, 1, 130.0f, 1300},
        {"exact tempo kept", 1, 1204, {{"\\@tempo", "42F0DC29"}}, 1, 1, 120.43f, 1204},
        {"tempo from the integer only", 1, 1205, {}, 1, 1, 120.5f, 1205},
        {"NaN tempo", 1, 900, {{"\\@tempo", "7FC00000"}}, 1, 1, 90.0f, 900},
    };
    for (const Case& c : cases) {
        SoundInfo info;
        info.deviceType = c.deviceType;
        info.tempoTenths = c.tempoTenths;
        info.properties = c.properties;
        const PatchInfo p = typedOf(info);
        EXPECT_EQ(p.deviceTypeFlags, c.flags) << c.what;
        EXPECT_EQ(p.deviceType, c.typed) << c.what;
        EXPECT_EQ(p.tempo, c.tempo) << c.what;
        EXPECT_EQ(p.tempoTenths, c.tenths) << c.what;
        EXPECT_TRUE(p.unparsedProperties.empty()) << c.what;
    }

    SoundInfo info;
    info.majorVersion = 4;
    // "7x" is not a whole number, so the kind stays 0, and the property is not kept as unparsed
    // either, because its key was recognised. For the visibility, "-1" wraps round to the largest
    // 64-bit value.
    info.properties = {{"\\@soundtype", "7x"}, {"\\@color", "-5"},       {"\\@visib", "-1"},
                       {"\\@verl", "1.7.14"},  {"\\@verm", "2.\xC3\xA9"}, {"\\\\user", "u"},
                       {"plain", "p"},         {"\\@unknown", "k"},       {"\\x", "x"},
                       {"\\@tempo\\x", "t"},   {"a\\b", "ab"}};
    const PatchInfo p = typedOf(info);
    EXPECT_EQ(p.majorVersion, 1u); // the record version is not taken over
    EXPECT_EQ(p.appType, 0);
    EXPECT_EQ(p.color, -5);
    EXPECT_EQ(p.visibility, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(p.lastWriterVersion, OV::GP::Version(10700014));
    EXPECT_EQ(p.highestWriterVersion, OV::GP::Version()); // not ASCII
    // A doubled backslash at the start marks a user key and is read back as a single one; a key
    // without backslashes is a user key too. A single backslash that forms no known key sends the
    // pair to the unparsed ones.
    EXPECT_EQ(p.userProperties, (Pairs{{"\\user", "u"}, {"plain", "p"}}));
    EXPECT_EQ(p.unparsedProperties, (Pairs{{"\\@unknown", "k"}, {"\\x", "x"}, {"\\@tempo\\x", "t"}, {"a\\b", "ab"}}));
    // What did not parse is written back unchanged; the user key doubled again.
    const SoundInfo back = flatOf(p);
    for (const char* key : {"\\@unknown", "\\x", "\\@tempo\\x", "a\\b", "\\\\user", "plain"})
        EXPECT_EQ(back.properties.count(key), 1u) << key;
}

TEST(SoundInfoItemTest, WritesStampedPayloadAndReadsIt)
{
    SoundInfoItem item;
    item.info = smallRecord();
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 256, 1.0f));
    stream.setByteOrder(OV::GP::Stream::kNativeOrder);
    WriteContext writing;
    ASSERT_EQ(item.write(stream, writing), kStatusOk);
    const Bytes bytes(stream.memory().data(), stream.memory().data() + stream.memory().tell());

    // The level's payload: version 1, then the record of the stamped typed form.
    PatchInfo typed = typedOf(smallRecord());
    // These literals equal the version the library stamps when it writes, so they have to change
    // together with it. RepositoryTests.cpp avoids this by asking soundLibraryVersion().
    typed.lastWriterVersion = OV::GP::Version(10700014);
    typed.highestWriterVersion = OV::GP::Version(10700014);
    Bytes payload = GoldenBytes().u32(1).bytes;
    const Bytes record = written(flatOf(typed));
    payload.insert(payload.end(), record.begin(), record.end());
    ASSERT_GE(bytes.size(), payload.size());
    // The frames and the nested level's data come first, so this level's payload is found by
    // counting back from the end.
    EXPECT_EQ(Bytes(bytes.end() - long(payload.size()), bytes.end()), payload);
    EXPECT_EQ(flatOf(typed).properties.at("\\@verl"), "1.7.14");
    EXPECT_EQ(flatOf(typed).properties.at("\\@verm"), "1.7.14");

    SoundInfoItem back;
    ReadContext reading;
    // After writing, the stream stands at its end; without going back to the start the read would
    // find nothing.
    stream.storage()->seek(0, OV::GP::kSeekBegin);
    ASSERT_EQ(back.read(stream, reading), kStatusOk);
    EXPECT_EQ(back.info, flatOf(typed));

    // A newer highest writer stays.
    item.info.properties["\\@verm"] = "2.1.0";
    OV::GP::MemoryStream again;
    ASSERT_TRUE(again.open(OV::GP::kModeUpdate, 256, 1.0f));
    again.setByteOrder(OV::GP::Stream::kNativeOrder);
    ASSERT_EQ(item.write(again, writing), kStatusOk);
    again.storage()->seek(0, OV::GP::kSeekBegin);
    ASSERT_EQ(back.read(again, reading), kStatusOk);
    EXPECT_EQ(back.info.properties.at("\\@verm"), "2.1.0");
    EXPECT_EQ(back.info.properties.at("\\@verl"), "1.7.14");

    // Format 3: status 6, the item's record as it was.
    Bytes changed = bytes;
    // The record fills the end of the bytes, so its length counted back from the end gives its
    // first byte, the format number, which goes from 2 to 3 while the frames stay intact.
    changed[changed.size() - record.size()] = 3;
    OV::GP::MemoryStream bad;
    bad.openConstBuffer(changed.data(), changed.size());
    bad.setByteOrder(OV::GP::Stream::kNativeOrder);
    const SoundInfo kept = back.info;
    EXPECT_EQ(back.read(bad, reading), kStatusVersion);
    EXPECT_EQ(back.info, kept);
}

TEST(SoundInfoItemTest, WhatAReadKeepsWritesBackTheSameBytes)
{
    // Records as an item keeps them after a read (through the typed form),
    // each with what its written record holds.
    struct Case {
        // The expected values describe the record after one write and one read, not the record
        // that was put in.
        const char* what;
        SoundInfo record;
        int32_t deviceType;
        uint32_t tempoTenths;
        Texts attributes;
        Pairs properties; // besides the seven special keys
        std::string flags;
        std::string tempo;
    };
    // Goes to the typed form and back through flatOf in the cases, which gives the record the
    // shape an item holds after a read.
    auto record = [](auto fill) {
        SoundInfo info;
        fill(info);
        return typedOf(info);
    };
    // The length is passed because the text starts with a NUL, at which the plain constructor
    // would stop and give an empty string. The NUL and the ten characters of @soundtype make 11.
    const std::string nulFirst("\0@soundtype", 11);
    // The case at the top of the range needs care in the conversion: a tenth of 0xFFFFFFFF rounds
    // to the float 429496736, and ten times that is 4294967360, more than 32 bits hold. The tenths
    // must stay at the maximum and not wrap. A tempo of about -0.05 gives 0 tenths but keeps its
    // sign in the stored float.
    const Case cases[] = {
        // A NUL ends the key at once: a user key with an empty name.
        {"key cut to nothing by a NUL",
         flatOf(record([&](SoundInfo& i) { i.properties = {{nulFirst, "5"}, {"k", "v"}}; })), 0, 0, {}, {{"k", "v"}},
         "0", "0"},
        {"empty user value", flatOf([] {
             PatchInfo p;
             p.userProperties = {{"k", ""}, {"m", "1"}};
             return p;
         }()),
         0, 0, {}, {{"m", "1"}}, "0", "0"},
        {"sub-type of another type with a detail", flatOf(record([](SoundInfo& i) {
             i.deviceType = 1;
             i.attributes = {"\\:Organ\\:Harp", "\\:Organ\\:Harp\\:Low"};
         })),
         1, 0, {"Organ", "\\:Organ\\:Harp", "\\:Organ\\:Harp\\:Low"}, {}, "1", "0"},
        {"tenths at the top of the range", flatOf(record([](SoundInfo& i) { i.tempoTenths = 0xFFFFFFFF; })), 0,
         0xFFFFFFFF, {}, {}, "0", "4DCCCCCD"},
        {"tempo just below zero", flatOf(record([](SoundInfo& i) { i.properties = {{"\\@tempo", "BD4CCCCD"}}; })), 0,
         0, {}, {}, "0", "BD4CCCCD"},
        {"open device type of an old library", flatOf(record([](SoundInfo& i) {
             i.deviceType = 16;
             i.bankPath = {"ZQ4"};
         })),
         1, 0, {}, {}, "1", "0"},
    };
    for (const Case& c : cases) {
        SoundInfoItem item;
        item.info = c.record;
        const Bytes written = writtenItem(item);
        SoundInfoItem back;
        ASSERT_EQ(readItemFrom(back, written), kStatusOk) << c.what;
        // The second write must equal the first, so a file does not keep changing when it is
        // loaded and saved repeatedly.
        EXPECT_EQ(writtenItem(back), written) << c.what;

        const SoundInfo& kept = back.info;
        EXPECT_EQ(kept.deviceType, c.deviceType) << c.what;
        EXPECT_EQ(kept.tempoTenths, c.tempoTenths) << c.what;
        EXPECT_EQ(kept.attributes, c.attributes) << c.what;
        Pairs expected = c.properties;
        // Inserting into a map leaves existing keys alone, so the special keys are added to the
        // case's own pairs without replacing them.
        expected.insert({{"\\@color", "0"},
                         {"\\@devicetypeflags", c.flags},
                         {"\\@soundtype", "0"},
                         {"\\@tempo", c.tempo},
                         {"\\@visib", "0"},
                         {"\\@verl", "1.7.14"},
                         {"\\@verm", "1.7.14"}});
        EXPECT_EQ(kept.properties, expected) << c.what;
    }

    // The first case's record by the payload table: no pair with an empty key.
    SoundInfoItem item;
    item.info = cases[0].record;
    const Bytes written = writtenItem(item);
    GoldenBytes golden;
    golden.u32(1).u32(2).u32(1).u32(0).ascii("").ascii("").ascii("").ascii("").ascii("");
    golden.u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(0).u32(0).u32(0).u32(0).u32(0);
    // Eight properties: the seven special ones and k. The special ones come first because a
    // backslash sorts before a lower-case letter.
    golden.u32(1).u32(0).u32(0).u32(0).u32(8);
    for (const char* key : {"color", "devicetypeflags", "soundtype", "tempo"})
        golden.ascii(std::string("\\@") + key).ascii("0");
    golden.ascii("\\@verl").ascii("1.7.14").ascii("\\@verm").ascii("1.7.14").ascii("\\@visib").ascii("0");
    golden.ascii("k").ascii("v");
    ASSERT_GE(written.size(), golden.bytes.size());
    EXPECT_EQ(Bytes(written.end() - long(golden.bytes.size()), written.end()), golden.bytes);
}

TEST(SoundInfoHelpersTest, TokensNamesAndMarker)
{
    struct Token {
        std::string text;
        size_t start;
        std::string token;
        size_t stop;
    };
    // The cursor stops on the backslash of a marker, at a NUL, at a lone final backslash or at the
    // end. A doubled backslash gives one character but moves the cursor by two, so a\\b yields
    // three characters and stops at 4. Starting at 2 skips the leading marker of a path.
    const Token tokens[] = {
        {"abc", 0, "abc", 3},        {"a\\\\b", 0, "a\\b", 4},       {"a\\:b", 0, "a", 1},
        {"\\:T\\:S", 2, "T", 3},     {std::string("a\0b", 3), 0, "a", 1}, {"a\\", 0, "a", 1},
        {"", 0, "", 0},
    };
    for (const Token& t : tokens) {
        size_t cursor = t.start;
        std::string out;
        readAttributeToken(t.text, cursor, out);
        EXPECT_EQ(out, t.token) << t.text;
        EXPECT_EQ(cursor, t.stop) << t.text;
    }
    EXPECT_EQ(escapeAttributeText("\\:", "a\\b\\"), "\\:a\\\\b\\\\");

    // The prefix must stand at the start with its exact case, but the word for the kind may follow
    // later, as "X Group" shows. Order decides when two words match: Bank is preferred to Preset,
    // so "TessaroPresetBank" gives 6 and not 9.
    const std::pair<const char*, int32_t> names[] = {
        {"TessaroMulti", 5},       {"TessaroBank", 6},     {"TessaroInstrument", 7}, {"TessaroGroup", 8},
        {"TessaroPreset", 9},      {"TessaroPresetBank", 6}, {"Tessaro", 0},        {"tessaroBank", 0},
        {"MultiTessaro", 0},       {"TessaroX Group", 8},
    };
    for (const auto& [text, kind] : names) {
        int32_t got = 0;
        // A kind of 0 in the table stands for a refused name: the function returns false and
        // leaves the result at 0.
        EXPECT_EQ(parseAppTypeName(text, got), kind != 0) << text;
        EXPECT_EQ(got, kind) << text;
    }
    EXPECT_EQ(autoNameMarker(), "<{[autoname]}>");
    // Comparing addresses shows that repeated calls return the same object, so a reference to it
    // may be kept.
    EXPECT_EQ(&autoNameMarker(), &autoNameMarker());

    // Among the four known bits the lowest one set decides. 12 is 8 + 4, and the 4 gives type 3; 3
    // is 2 + 1, and the 1 gives type 1. Bit 16 lies outside the known ones and gives 0.
    const std::pair<uint32_t, int32_t> flags[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 3}, {8, 4}, {12, 3}, {16, 0}};
    for (const auto& [bits, type] : flags) EXPECT_EQ(deviceTypeOfFlags(bits), type) << bits;
}

/*
 * Pins the byte layout of the items' class levels by comparing written bytes with records built by
 * hand. A case creates an item through the repository factory, sets its fields, writes it and
 * compares the result with what Golden and levels assemble. The bytes are then read into a fresh
 * item and written again, which has to give the same bytes. The tests after that cover what a byte
 * comparison cannot show: values left out of the record, reading over old contents, and the status
 * returned for damaged or shortened input.
 */
#include "tslibs/ovsound/ContainerItems.h"
#include "tslibs/ovsound/ItemFactory.h"
#include "tslibs/ovsound/ResourceItems.h"

#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace OV::SOUND;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds expected records field by field, little-endian, as the tables give them.
struct Golden {
    // The setters return *this, so a record is chained in stream order and its bytes are taken
    // from here at the end.
    Bytes bytes;
    Golden& u8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    Golden& u32(uint32_t v)
    {
        // Low byte first, whatever the host's order: 0xFFFFFFFE becomes FE FF FF FF.
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Golden& u64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    // Goes through the bit pattern, so a comparison is exact; 1.0f gives 00 00 80 3F.
    Golden& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    // The prefix counts UTF-16 units, not bytes, and no terminator follows the text: u"AB" gives
    // 02 00 00 00 41 00 42 00, 8 bytes in all.
    Golden& text(const std::u16string& units)
    {
        u32(uint32_t(units.size()));
        for (char16_t unit : units) u8(uint8_t(unit)).u8(uint8_t(unit >> 8));
        return *this;
    }
    Golden& raw(const Bytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    Golden& uuid(const Uuid& id) { return raw(Bytes(id.begin(), id.end())); }
    // An entry takes 20 bytes: 8 for the size, then 4 each for domain, type id and a trailing 1.
    // The domain comes before the type id in the bytes although the parameters run the other way.
    Golden& entry(uint64_t size, uint32_t typeId, uint32_t domain = kDomain) { return u64(size).u32(domain).u32(typeId).u32(1); }
};

// The class levels of an item: entries, then payloads from Item outwards.
// `payloads` are the levels' payloads from the most derived down to Item's.
Bytes levels(const std::vector<uint32_t>& typeIds, const std::vector<Bytes>& payloads)
{
    Golden golden;
    uint64_t size = 0;
    std::vector<uint64_t> sizes(typeIds.size());
    // Runs from Item, the last element, towards the most derived class, because a level's size
    // covers its own entry and payload plus the levels below it. For the Bank case Item gives 20 +
    // 4 = 24 and Bank 24 + 20 + 12 = 56. The condition decrements after the test, so the unsigned
    // index stops at 0 without wrapping.
    for (size_t i = typeIds.size(); i-- > 0;) {
        size += 20 + payloads[i].size();
        sizes[i] = size;
    }
    // The entries stand most derived first and the payloads in the opposite order, so in a
    // two-level item the class payload starts at 2 * 20 + 4 = 44.
    for (size_t i = 0; i < typeIds.size(); ++i) golden.entry(sizes[i], typeIds[i]);
    for (size_t i = payloads.size(); i-- > 0;) golden.raw(payloads[i]);
    return golden.bytes;
}

const Bytes kItemPayload = Golden().u32(1).bytes;

struct Sink : OV::GP::MemoryStream {
    // gtest's ASSERT macros cannot be used in a constructor, so a failed open is recorded without
    // stopping the test.
    Sink() { EXPECT_TRUE(open(OV::GP::kModeUpdate, 1024, 1.0f)); }
};

// Copies from the start up to the current position, so it has to be called right after the last
// write, before the stream is moved.
Bytes written(OV::GP::MemoryStream& stream)
{
    return Bytes(stream.memory().data(), stream.memory().data() + size_t(stream.memory().tell()));
}

// Writes the class levels alone, with no record header around them; the AppSpecific case shows
// such a header for its inner root.
Bytes writeLevels(const Item& item)
{
    Sink stream;
    WriteContext context;
    EXPECT_EQ(item.write(stream, context), kStatusOk);
    return written(stream);
}

// Hands the status back unchecked, because some callers expect a refusal.
Status readLevels(Item& item, const Bytes& bytes)
{
    OV::GP::MemoryStream stream;
    stream.openConstBuffer(bytes.data(), bytes.size());
    ReadContext context;
    return item.read(stream, context);
}

// Uses FilePath's own writer, so the picture case checks where the path sits in the payload, not
// how it is encoded.
Bytes filePathBytes(const OV::GP::FilePath& path)
{
    Sink stream;
    path.write(stream);
    return written(stream);
}

// All four numbers differ, so a swapped pair would show in the text 1.2.3.4.
OV::GP::Version version1234()
{
    OV::GP::Version version;
    version.majorNumber = 1;
    version.minorNumber = 2;
    version.patchNumber = 3;
    version.buildNumber = 4;
    version.hasBuild = true;
    return version;
}

struct PayloadCase {
    const char* name;
    uint32_t typeId;
    // The casts in these functions are unchecked, so typeId must name the class that they cast to.
    std::function<void(Item&)> setUp;
    // Takes the item because some expected bytes are known only at run time, such as the inner
    // root's id or the encoded file path.
    std::function<Bytes(Item&)> expected;
};

std::vector<PayloadCase> payloadCases()
{
    std::vector<PayloadCase> cases;
    cases.push_back({"Item", kTypeItem, [](Item&) {}, [](Item&) { return levels({1}, {kItemPayload}); }});
    cases.push_back({"Bank", kTypeBank, [](Item& item) { static_cast<Bank&>(item).name = "AB"; },
                     [](Item&) { return levels({100, 1}, {Golden().u32(1).text(u"AB").bytes, kItemPayload}); }});
    cases.push_back({"BankContainer", kTypeBankContainer, [](Item&) {},
                     [](Item&) { return levels({102, 1}, {Golden().u32(1).u32(0xFFFFFFFF).bytes, kItemPayload}); }});
    cases.push_back({"PresetContainer", kTypePresetContainer, [](Item&) {},
                     [](Item&) { return levels({103, 1}, {Golden().u32(1).bytes, kItemPayload}); }});
    // The value is set to 9, but the expected payload holds the leading 1 alone, which shows that
    // the value is not stored.
    cases.push_back({"Resources", kTypeResources, [](Item& item) { static_cast<Resources&>(item).value = 9; },
                     [](Item&) { return levels({111, 1}, {Golden().u32(1).bytes, kItemPayload}); }});
    cases.push_back({"ModuleBank", kTypeModuleBank, [](Item& item) { static_cast<ModuleBank&>(item).name = "M"; },
                     [](Item&) { return levels({123, 1}, {Golden().u32(1).text(u"M").bytes, kItemPayload}); }});
    cases.push_back({"InternalResourceReferenceItem", kTypeInternalResourceReferenceItem,
                     [](Item& item) {
                         auto& reference = static_cast<InternalResourceReferenceItem&>(item);
                         // A negative type shows that the sign bits survive: -2 is stored as
                         // 0xFFFFFFFE.
                         reference.resourceType = -2;
                         reference.referenceId = 9;
                     },
                     [](Item&) { return levels({113, 1}, {Golden().u32(1).u32(0xFFFFFFFE).u32(9).bytes, kItemPayload}); }});
    cases.push_back({"ExternalFileReference", kTypeExternalFileReference,
                     [](Item& item) {
                         static_cast<ExternalFileReference&>(item).reference = Reference{2, "lib", "Samples/a.wav", "07f"};
                     },
                     [](Item&) {
                         return levels({110, 1}, {Golden().u32(1).u32(1).u32(2).text(u"lib").text(u"Samples/a.wav").text(u"07f").bytes,
                                                  kItemPayload});
                     }});
    cases.push_back({"BinaryChunkItem", kTypeBinaryChunkItem,
                     [](Item& item) {
                         const uint8_t data[] = {1, 2, 3};
                         static_cast<BinaryChunkItem&>(item).chunk.assign(data, sizeof data);
                         static_cast<BinaryChunkItem&>(item).value = 6; // not written: the chunk key is 0
                     },
                     [](Item&) {
                         return levels({104, 1}, {Golden().u32(1).u32(1).u64(3).u8(1).u8(2).u8(3).u32(0).bytes, kItemPayload});
                     }});
    cases.push_back({"PresetChunkItem", kTypePresetChunkItem,
                     [](Item& item) {
                         const uint8_t data[] = {9};
                         static_cast<PresetChunkItem&>(item).chunk.assign(data, sizeof data);
                         static_cast<PresetChunkItem&>(item).chunk.presetValue = 4;
                     },
                     [](Item&) {
                         return levels({109, 1}, {Golden().u32(1).u32(1).u32(1).u64(1).u8(9).u32(4).u32(0).bytes, kItemPayload});
                     }});
    cases.push_back({"PictureItem", kTypePictureItem,
                     [](Item& item) {
                         auto& picture = static_cast<PictureItem&>(item);
                         picture.pictureType = 2;
                         picture.fileName = OV::GP::FilePath("/tmp/picture.png");
                     },
                     [](Item& item) {
                         const Bytes path = filePathBytes(static_cast<PictureItem&>(item).fileName);
                         // The middle level is the inherited chunk with length 0, written although
                         // the picture sets no data.
                         return levels({114, 104, 1}, {Golden().u32(1).u32(2).raw(path).bytes,
                                                       Golden().u32(1).u32(1).u64(0).u32(0).bytes, kItemPayload});
                     }});
    cases.push_back({"AudioSampleItem", kTypeAudioSampleItem,
                     [](Item& item) {
                         auto& sample = static_cast<AudioSampleItem&>(item);
                         sample.sampleRate = 48000;
                         sample.block.resize(2, 2);
                         const float values[2][2] = {{0.5f, -1.0f}, {0.25f, 2.0f}};
                         for (uint32_t c = 0; c < 2; ++c) std::memcpy(sample.block.getChannel(c), values[c], sizeof values[c]);
                     },
                     [](Item&) {
                         // Samples are stored channel by channel: 0.5 and -1.0 of channel 0, then
                         // 0.25 and 2.0 of channel 1.
                         return levels({112, 1}, {Golden().u32(1).u32(48000).u32(1).u32(2).u32(2).f32(0.5f).f32(-1.0f).f32(0.25f).f32(2.0f).bytes,
                                                  kItemPayload});
                     }});
    cases.push_back({"AutomationParameters", kTypeAutomationParameters,
                     [](Item& item) {
                         auto& parameters = static_cast<AutomationParameters&>(item);
                         // The default entry is checked by its bits: 0x00800000 is the smallest
                         // normal float and 0x7F7FFFFF the largest finite one.
                         parameters.entries.push_back({});
                         parameters.entries.push_back({"Cutoff", "Hz", 0.0f, 1.0f, 0.5f});
                     },
                     [](Item&) {
                         Golden payload;
                         // The 2 is the number of entries; each entry then begins with a version
                         // of its own.
                         payload.u32(1).u32(2);
                         payload.u32(1).text(u"").text(u"").u32(0x00800000).u32(0x7F7FFFFF).u32(0x00800000);
                         payload.u32(1).text(u"Cutoff").text(u"Hz").f32(0.0f).f32(1.0f).f32(0.5f);
                         return levels({120, 1}, {payload.bytes, kItemPayload});
                     }});
    cases.push_back({"ControllerAssignments", kTypeControllerAssignments,
                     [](Item& item) {
                         static_cast<ControllerAssignments&>(item).assignments.pages.push_back({"G", {{"A", 0.0f, 1.0f, 2, 3}}});
                     },
                     [](Item&) {
                         // One group G holding one assignment A: min 0, max 1, client 2, host 3.
                         const Bytes payload = {0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0, 0, 0,
                                                0x01, 0, 0, 0, 0x47, 0, 0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x41, 0, 0, 0, 0, 0,
                                                0, 0, 0x80, 0x3F, 0x02, 0, 0, 0, 0x03, 0, 0, 0};
                         return levels({121, 1}, {payload, kItemPayload});
                     }});
    // This level has no leading number of its own: its payload is the raw block, so an empty block
    // adds only the 20-byte entry, as in the Preset case.
    cases.push_back({"OpaqueBlockItem", kTypeOpaqueBlockItem,
                     [](Item& item) { static_cast<OpaqueBlockItem&>(item).block = {0xAA, 0xBB}; },
                     [](Item&) { return levels({106, 1}, {Bytes{0xAA, 0xBB}, kItemPayload}); }});
    cases.push_back({"Preset", kTypePreset,
                     [](Item& item) {
                         auto& preset = static_cast<Preset&>(item);
                         preset.factoryFlag = 1; // never written
                         preset.appCode = 2;
                         preset.appVersion = version1234();
                     },
                     [](Item&) {
                         return levels({101, 106, 1}, {Golden().u32(1).u8(0).u32(2).u32(1).text(u"1.2.3.4").bytes, Bytes{}, kItemPayload});
                     }});
    cases.push_back({"Module", kTypeModule,
                     [](Item& item) {
                         auto& module = static_cast<Module&>(item);
                         module.appCode = 2;
                         module.appVersion = version1234();
                         module.value = 5;
                         module.block = {0x11};
                     },
                     [](Item&) {
                         return levels({122, 106, 1},
                                       {Golden().u32(1).u32(2).u32(1).text(u"1.2.3.4").u32(5).bytes, Bytes{0x11}, kItemPayload});
                     }});
    cases.push_back({"RepositoryRoot", kTypeRepositoryRoot,
                     [](Item& item) {
                         auto& root = static_cast<RepositoryRoot&>(item);
                         // The writer puts its own version into the record: 0x0010700E is
                         // expected, not the 0x00100500 set here.
                         root.libraryVersion = 0x00100500; // read from an older library
                         root.repositoryMagic = 7;
                         root.repositoryType = 3;
                         root.reference = Reference{1, "a", "b", "c"};
                         for (uint8_t i = 0; i < 16; ++i) root.referencedItem[i] = i;
                     },
                     [](Item& item) {
                         return levels({118, 106, 1}, {Golden()
                                                           .u32(1)
                                                           .u32(0x0010700E)
                                                           .u32(7)
                                                           .u32(3)
                                                           .u32(1)
                                                           .u32(1)
                                                           .text(u"a")
                                                           .text(u"b")
                                                           .text(u"c")
                                                           .uuid(static_cast<RepositoryRoot&>(item).referencedItem)
                                                           .bytes,
                                                       Bytes{}, kItemPayload});
                     }});
    cases.push_back({"AppSpecific", kTypeAppSpecific,
                     [](Item& item) {
                         auto& app = static_cast<AppSpecific&>(item);
                         app.appCode = 9;
                         app.appVersion = version1234();
                     },
                     [](Item& item) {
                         // Not compressed: the inner root's whole record follows the flag.
                         const Item& inner = static_cast<AppSpecific&>(item).innerRoot();
                         Golden record;
                         // The 72 counts the whole record including its own 8 bytes: 8 + 4 * 4 +
                         // 16 for the id + 24 for Item's level + 2 * 4 at the end.
                         record.u64(72).u32(1).u32(0x6F767368).u32(1).u32(0).uuid(inner.getUuid());
                         record.raw(levels({1}, {kItemPayload})).u32(1).u32(0);
                         return levels({117, 115, 1}, {Golden().u32(1).u32(9).text(u"1.2.3.4").bytes,
                                                       Golden().u32(1).u8(0).raw(record.bytes).bytes, kItemPayload});
                     }});
    return cases;
}

} // namespace

TEST(ClassPayloadTest, EveryClassWritesItsLevelsAsTheTablesSayAndReadsThemBack)
{
    for (const PayloadCase& c : payloadCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Item> item(getRepositoryFactory().create(c.typeId, kDomain));
        ASSERT_NE(item, nullptr);
        c.setUp(*item);
        const Bytes bytes = writeLevels(*item);
        EXPECT_EQ(bytes, c.expected(*item));

        // Read into a fresh item and written again: the same bytes, so the reader follows the same layout.
        std::unique_ptr<Item> read(getRepositoryFactory().create(c.typeId, kDomain));
        ASSERT_EQ(readLevels(*read, bytes), kStatusOk);
        // Comparing bytes instead of fields suits all classes alike, but a field that is never
        // written goes unnoticed here; the next test checks such fields.
        EXPECT_EQ(writeLevels(*read), bytes);
    }
}

TEST(ClassPayloadTest, WrittenValuesComeBackAsTheItemsFields)
{
    // EXPECT is used because an ASSERT would need a void return, and this lambda returns the item.
    auto readAs = [](uint32_t typeId, const Item& source) {
        std::unique_ptr<Item> item(getRepositoryFactory().create(typeId, kDomain));
        EXPECT_EQ(readLevels(*item, writeLevels(source)), kStatusOk);
        return item;
    };
    Preset preset;
    preset.factoryFlag = 1;
    preset.appVersion = version1234();
    auto presetRead = readAs(kTypePreset, preset);
    // The flag was 1 in the source, so the 0 in the fresh item shows that it is not carried over.
    EXPECT_EQ(static_cast<Preset&>(*presetRead).factoryFlag, 0);
    EXPECT_EQ(static_cast<Preset&>(*presetRead).appVersion, version1234());

    RepositoryRoot root;
    root.libraryVersion = 0x00100500;
    auto rootRead = readAs(kTypeRepositoryRoot, root);
    EXPECT_EQ(static_cast<RepositoryRoot&>(*rootRead).libraryVersion, 0x0010700Eu);

    AudioSampleItem sample;
    sample.sampleRate = 44100;
    sample.block.resize(3, 4);
    // Steps of 0.125 are exact in binary, so the sums can be compared for equality: channel 2,
    // frame 3 holds 2 + 3 * 0.125 = 2.375.
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < 4; ++i) sample.block.getChannel(c)[i] = float(c) + 0.125f * float(i);
    auto sampleRead = readAs(kTypeAudioSampleItem, sample);
    // A reference into the item, so after the second read below it shows the new contents without
    // being fetched again.
    const auto& block = static_cast<AudioSampleItem&>(*sampleRead).block;
    ASSERT_EQ(block.getChannelCount(), 3u);
    ASSERT_EQ(block.getFrames(), 4u);
    EXPECT_EQ(block.getChannel(2)[3], 2.375f);
    EXPECT_EQ(static_cast<AudioSampleItem&>(*sampleRead).sampleRate, 44100u);

    // Read over an item that held more channels: only the stored ones remain.
    AudioSampleItem mono;
    mono.block.resize(1, 2);
    mono.block.getChannel(0)[0] = 0.75f;
    mono.block.getChannel(0)[1] = 0.5f;
    ASSERT_EQ(readLevels(*sampleRead, writeLevels(mono)), kStatusOk);
    ASSERT_EQ(block.getChannelCount(), 1u);
    ASSERT_EQ(block.getFrames(), 2u);
    EXPECT_EQ(block.getChannel(0)[0], 0.75f);

    AutomationParameters parameters;
    parameters.entries = {{"a", "b", 1.0f, 2.0f, 3.0f}, {}};
    auto parametersRead = readAs(kTypeAutomationParameters, parameters);
    EXPECT_EQ(static_cast<AutomationParameters&>(*parametersRead).entries, parameters.entries);

    PictureItem picture;
    picture.fileName = OV::GP::FilePath("/tmp/picture.png");
    picture.pictureType = -1;
    auto pictureRead = readAs(kTypePictureItem, picture);
    EXPECT_EQ(static_cast<PictureItem&>(*pictureRead).fileName.fullPath(), "/tmp/picture.png");
    EXPECT_EQ(static_cast<PictureItem&>(*pictureRead).pictureType, -1);
}

TEST(ClassPayloadTest, VersionTextsKeepFourNumbers)
{
    OV::GP::Version version;
    version.majorNumber = 5;
    version.minorNumber = 1;
    // A zero in the middle must still be written, so the text keeps its four numbers, and the
    // build number 12 covers one of more than one digit.
    version.patchNumber = 0;
    version.buildNumber = 12;
    version.hasBuild = true;
    Sink stream;
    writeVersionText(stream, version);
    EXPECT_EQ(written(stream), Golden().u32(1).text(u"5.1.0.12").bytes);
}

TEST(ClassPayloadTest, BadCountsAndVersionsAreRefusedBeforeAnythingIsSized)
{
    struct Case {
        const char* name;
        uint32_t typeId;
        std::function<void(Item&)> setUp;
        // Counted from the first entry. For a sample the payload version is at 44, the rate at 48,
        // the block version at 52, the frames at 56 and the channels at 60.
        size_t offset; // into the levels, of the u32 to replace
        // 0x40000000 frames of 4 bytes come to 0x100000000, which is 0 in 32 bits, so a size check
        // done in 32 bits would let it through; 513 is the first channel count above the limit.
        uint32_t value;
        // A wrong payload version or automation entry version gives kStatusVersion; a wrong
        // version of the sample block or the file reference counts as malformed.
        Status expected;
    };
    const auto oneSample = [](Item& item) { static_cast<AudioSampleItem&>(item).block.resize(1, 2); };
    const auto oneEntry = [](Item& item) { static_cast<AutomationParameters&>(item).entries.resize(1); };
    // Levels on Item: 40 bytes of entries and the Item payload, then the class payload.
    const Case cases[] = {
        {"sample block version", kTypeAudioSampleItem, oneSample, 44 + 8, 2, kStatusMalformed},
        {"sample frames past the data", kTypeAudioSampleItem, oneSample, 44 + 12, 0x40000000, kStatusMalformed},
        {"sample channels above 512", kTypeAudioSampleItem, oneSample, 44 + 16, 513, kStatusMalformed},
        {"sample channel count flipped", kTypeAudioSampleItem, oneSample, 44 + 16, 0xFFFFFFFF, kStatusMalformed},
        {"automation count flipped", kTypeAutomationParameters, oneEntry, 44 + 4, 0xFFFFFFFF, kStatusMalformed},
        {"automation entry version", kTypeAutomationParameters, oneEntry, 44 + 8, 2, kStatusVersion},
        {"bank payload version", kTypeBank, [](Item&) {}, 44, 2, kStatusVersion},
        {"bank name past the data", kTypeBank, [](Item&) {}, 44 + 4, 0x7FFFFFFF, kStatusMalformed},
        {"reference version", kTypeExternalFileReference, [](Item&) {}, 44 + 4, 0, kStatusMalformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Item> item(getRepositoryFactory().create(c.typeId, kDomain));
        c.setUp(*item);
        Bytes bytes = writeLevels(*item);
        // Stops before the memcpy could run past the written bytes if a layout got shorter.
        ASSERT_LE(c.offset + 4, bytes.size());
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        std::unique_ptr<Item> read(getRepositoryFactory().create(c.typeId, kDomain));
        EXPECT_EQ(readLevels(*read, bytes), c.expected);
    }

    // Every cut of a sample's levels is refused, never read as a short block.
    AudioSampleItem sample;
    oneSample(sample);
    const Bytes bytes = writeLevels(sample);
    // Starts just after the payload version and ends one byte short of the whole 72, so the 24
    // lengths from 48 to 71 are tried, including cuts inside a number and between two samples.
    for (size_t n = 44 + 4; n < bytes.size(); ++n) {
        AudioSampleItem read;
        EXPECT_EQ(readLevels(read, Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(n))), kStatusMalformed) << n;
    }
}

// The bytes of item records, pinned by hand-built records that follow the
// stored layout field by field, not by what the writer produces.

#include "tslibs/ovsound/ContainerItems.h"
#include "tslibs/ovsound/ItemFactory.h"
#include "tslibs/ovsound/ItemReference.h"
#include "tslibs/ovsound/Repository.h"

#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace OV::SOUND;

namespace {

using FrameBytes = std::vector<uint8_t>;

constexpr uint32_t kFrameOtherDomain = 0x12345678;

// Appends little-endian values in call order and returns itself, so a record reads as one chain.
// Taking .bytes from a temporary builder copies the vector, so the result outlives the builder.
struct FrameGolden {
    FrameBytes bytes;
    FrameGolden& u32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    FrameGolden& u64(uint64_t value)
    {
        for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    FrameGolden& raw(const FrameBytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    // ASCII text as UTF-16 code units behind their count.
    FrameGolden& text(const std::string& ascii)
    {
        u32(uint32_t(ascii.size()));
        for (char c : ascii) bytes.push_back(uint8_t(c)), bytes.push_back(0);
        return *this;
    }
    // Takes 40 bytes: the size in 8, four words in 16 and the identifier in 16. itemSize counts
    // the whole record, these 40 bytes and the children included.
    FrameGolden& header(uint64_t itemSize, const Uuid& uuid)
    {
        u64(itemSize).u32(1).u32(0x6F767368).u32(1).u32(0);
        bytes.insert(bytes.end(), uuid.begin(), uuid.end());
        return *this;
    }
    // Takes 20 bytes, and size counts them together with the nested base levels and the level's
    // own payload. Item's level is thus 24: the entry and one 4-byte word.
    FrameGolden& entry(uint64_t size, uint32_t domain, uint32_t typeId) { return u64(size).u32(domain).u32(typeId).u32(1); }
};

// Consecutive bytes make a shifted or reordered identifier visible, and separate start values tell
// the items of one test apart.
Uuid uuidFrom(uint8_t first)
{
    Uuid uuid;
    for (size_t i = 0; i < uuid.size(); ++i) uuid[i] = uint8_t(first + i);
    return uuid;
}

// Checks with EXPECT because ASSERT cannot be used in a function that returns a value. The bytes
// end at the stream's position, so spare buffer space is not part of the result.
FrameBytes recordOf(const Item& item)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 1024, 1.0f));
    WriteContext context;
    EXPECT_EQ(writeItem(item, stream, context), kStatusOk);
    return FrameBytes(stream.memory().data(), stream.memory().data() + stream.memory().tell());
}

// A bank whose most derived level is another program's class 500, carrying
// `kept` as that level's payload.
FrameBytes genericBankRecord(const std::string& name, const FrameBytes& kept, const Uuid& uuid)
{
    // One word, the count of the text and two bytes for each character. "AB" gives 12, so the
    // bank's level is 20 + 24 + 12 = 56. With 22 kept bytes the outer level is 20 + 56 + 22 = 98
    // and the record 40 + 98 + 8 = 146.
    const uint64_t bankPayload = 4 + 4 + 2 * name.size();
    const uint64_t bankLevel = 20 + 24 + bankPayload;
    const uint64_t unknownLevel = 20 + bankLevel + kept.size();
    FrameGolden g;
    // The entries stand together, outermost first, and the payloads follow in the opposite order:
    // Item's word, the bank's word and name, then the kept bytes. The last 8 bytes are the
    // children block, which belongs to no level and so counts in the record's size alone.
    g.header(40 + unknownLevel + 8, uuid)
        .entry(unknownLevel, kFrameOtherDomain, 500)
        .entry(bankLevel, kDomain, kTypeBank)
        .entry(24, kDomain, kTypeItem)
        .u32(1)
        .u32(1)
        .text(name)
        .raw(kept)
        .u32(1)
        .u32(0);
    return g.bytes;
}

// The handle from getRoot() is a temporary, so the reference is good only while the repository
// itself keeps its root.
Item& rootOf(Repository& repository) { return *repository.getRoot().get(); }

// An empty repository's record with the one child appended to its children block.
FrameBytes repositoryWithChild(uint32_t key, uint32_t domain, uint32_t typeId, const FrameBytes& child)
{
    Repository empty;
    // A fixed identifier makes two records from this helper comparable, as each call builds a new
    // repository.
    rootOf(empty).setUuid(uuidFrom(0x80));
    FrameBytes bytes = recordOf(rootOf(empty));
    // An empty record ends with a child count of 0. Those 4 bytes are cut off and replaced by a
    // count of 1, followed by the child's key, domain, type id and record.
    bytes.resize(bytes.size() - 4);
    FrameGolden g;
    g.raw(bytes).u32(1).u32(key).u32(domain).u32(typeId).raw(child);
    const uint64_t size = g.bytes.size();
    // Only the size at the front has to be corrected, because the sizes of the levels do not
    // include children. The copy takes the host's byte order, so the helper needs a little-endian
    // machine.
    std::memcpy(g.bytes.data(), &size, 8);
    return g.bytes;
}

FrameBytes saveRepository(Repository& repository)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 1024, 1.0f));
    EXPECT_EQ(repository.save(stream), kStatusOk);
    return FrameBytes(stream.memory().data(), stream.memory().data() + stream.memory().tell());
}

Status loadRepository(Repository& repository, const FrameBytes& bytes)
{
    OV::GP::MemoryStream stream;
    stream.openConstBuffer(bytes.data(), bytes.size());
    return repository.load(stream);
}

} // namespace

TEST(ItemFrameTest, BankRecordMatchesTheStoredLayout)
{
    const Uuid bankUuid = uuidFrom(0x10);
    FrameGolden alone;
    // 104 is the header of 40, the bank's level of 56 and the children block of 8.
    alone.header(104, bankUuid).entry(56, kDomain, kTypeBank).entry(24, kDomain, kTypeItem);
    // In order: Item's word, the bank's word, the name, then the children block's word and a count
    // of 0.
    alone.u32(1).u32(1).text("AB").u32(1).u32(0);
    ASSERT_EQ(alone.bytes.size(), 104u);

    Bank bank;
    bank.name = "AB";
    bank.setUuid(bankUuid);
    ASSERT_EQ(bank.getChildCount(), 1u); // the preset list every bank is made with
    Item* list = bank.getChildAt(0);
    const Uuid listUuid = uuidFrom(0x40);
    list->setUuid(listUuid);

    FrameGolden withList;
    // The size grows from 104 to 212: 12 bytes for the child's key, domain and type id, and 96 for
    // its record. The bank's level stays at 56.
    withList.header(212, bankUuid).entry(56, kDomain, kTypeBank).entry(24, kDomain, kTypeItem);
    withList.u32(1).u32(1).text("AB").u32(1).u32(1);
    withList.u32(0).u32(kDomain).u32(kTypePresetContainer);
    // The list's level is 48, made of its entry of 20, Item's 24 and one word of 4. With the
    // header and an empty children block that makes 96.
    withList.header(96, listUuid).entry(48, kDomain, kTypePresetContainer).entry(24, kDomain, kTypeItem);
    withList.u32(1).u32(1).u32(1).u32(0);
    ASSERT_EQ(withList.bytes.size(), 212u);
    EXPECT_EQ(recordOf(bank), withList.bytes);

    // Detached first, so the bank no longer holds the list when it is deleted here.
    ASSERT_TRUE(list->moveTo(nullptr));
    delete list;
    EXPECT_EQ(recordOf(bank), alone.bytes);

    // Read back: the name, no children, the stream at the record's end; with a
    // depth limit of 1 the same end and the status that says so.
    for (const uint32_t maxDepth : {0xFFFFFFFFu, 1u}) {
        OV::GP::MemoryStream stream;
        stream.openConstBuffer(alone.bytes.data(), alone.bytes.size());
        ReadContext context;
        context.maxDepth = maxDepth;
        Bank read;
        EXPECT_EQ(readItem(read, stream, context), maxDepth == 1 ? kStatusDepthLimit : kStatusOk);
        EXPECT_EQ(read.name, "AB");
        EXPECT_EQ(read.getUuid(), bankUuid);
        // The position is checked for both limits: a read stopped by the depth limit still has to
        // end behind the record, or whatever follows it would be read from the wrong place.
        EXPECT_EQ(stream.storage()->tell(), 104);
        // The depth has to be back at 0 after the limited read too, so that the context can serve
        // another one.
        EXPECT_EQ(context.depth, 0u);
        if (maxDepth != 1) {
            // The bank was made with its default preset list, so 0 shows that reading replaced the
            // children and did not add to them.
            EXPECT_EQ(read.getChildCount(), 0u);
        }
    }
}

TEST(ItemFrameTest, ALevelOfAnotherProgramTravelsThroughReadAndWrite)
{
    // Its payload: a number and a text of the other program.
    FrameGolden kept;
    // These are 22 bytes: 4 for the number, 4 for the count and 14 for seven characters.
    kept.u32(0xCAFEF00D).text("foreign");
    const Uuid uuid = uuidFrom(0x60);
    const FrameBytes original = repositoryWithChild(9, kFrameOtherDomain, 500, genericBankRecord("AB", kept.bytes, uuid));

    Repository repository;
    ASSERT_EQ(loadRepository(repository, original), kStatusOk);
    // Looks the child up by the key stored in the record; it is the root's single child, yet its
    // key is 9.
    Item* item = rootOf(repository).findChild(9);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getItemName(), "GenericBank");
    EXPECT_EQ(item->getTypeId(), 500u);
    EXPECT_EQ(item->getDomain(), kFrameOtherDomain);
    EXPECT_TRUE(item->isKindOf(500, kFrameOtherDomain));
    EXPECT_TRUE(item->isKindOf(kTypeBank, kDomain));
    EXPECT_FALSE(item->isKindOf(kTypePreset, kDomain));
    auto* bank = dynamic_cast<Bank*>(item);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->name, "AB");
    // Equality with the hand-built record shows that the kept payload, the key and the identifiers
    // all survive unchanged.
    EXPECT_EQ(saveRepository(repository), original);

    // Renamed, only the sizes that hold the bank's level grow.
    bank->name = "ABCD";
    // Two more characters add 4 bytes: the bank's level goes from 56 to 60, the level of class 500
    // from 98 to 102 and the child's record from 146 to 150. The root record's size grows by 4 as
    // well.
    EXPECT_EQ(saveRepository(repository),
              repositoryWithChild(9, kFrameOtherDomain, 500, genericBankRecord("ABCD", kept.bytes, uuid)));
}

namespace {

// Writes or takes every chunk's bytes itself.
class ChunkTakingListener : public ReadListener {
public:
    bool takesChunks() const override { return true; }
    bool readChunk(OV::GP::Stream& stream, uint64_t length) override
    {
        // Sized before the read, which writes straight into the buffer. Each chunk replaces the
        // one before, so taken holds the latest.
        taken.resize(size_t(length));
        return stream.readBytes(taken.data(), length) == length;
    }
    FrameBytes taken;
};

class ChunkWritingListener : public WriteListener {
public:
    bool handlesChunks() const override { return true; }
    // Writes the payload alone, 8 letters without a terminator; the version word and the length in
    // front of it come from the chunk.
    bool writeChunk(OV::GP::Stream& stream) override { return stream.writeBytes("listener", 8) == 8; }
};

// With expected set to false the write must fail, and the returned bytes then mean nothing.
FrameBytes chunkRecord(const BinaryChunk& chunk, WriteContext& context, bool expected = true)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 64, 1.0f));
    EXPECT_EQ(chunk.write(stream, context), expected);
    return FrameBytes(stream.memory().data(), stream.memory().data() + stream.memory().tell());
}

// A version word, an 8-byte length that counts the payload alone, then the payload. An empty chunk
// thus takes 12 bytes and "abc" 15.
FrameBytes chunkRecordOf(const std::string& bytes)
{
    FrameGolden g;
    g.u32(1).u64(bytes.size());
    g.bytes.insert(g.bytes.end(), bytes.begin(), bytes.end());
    return g.bytes;
}

} // namespace

TEST(ItemFrameTest, ChunkRecordsTakeTheirBytesFromWhoeverProvidesThem)
{
    WriteContext plain;
    BinaryChunk empty;
    EXPECT_EQ(chunkRecord(empty, plain), chunkRecordOf(""));

    BinaryChunk chunk;
    chunk.assign("abc", 3);
    EXPECT_EQ(chunkRecord(chunk, plain), chunkRecordOf("abc"));

    // A producer writes the bytes once; the next write takes the bytes held.
    int produced = 0;
    // The comma counts the call before the write, and the result is true only if all 4 bytes went
    // out.
    chunk.setProducer([&produced](OV::GP::Stream& stream) { return ++produced, stream.writeBytes("XYZW", 4) == 4; });
    EXPECT_EQ(chunkRecord(chunk, plain), chunkRecordOf("XYZW"));
    // "abc" comes back because the producer's output went to the stream without replacing the
    // bytes held.
    EXPECT_EQ(chunkRecord(chunk, plain), chunkRecordOf("abc"));
    EXPECT_EQ(produced, 1);

    // A write listener that handles chunks writes every one of them.
    WriteContext withListener;
    ChunkWritingListener writer;
    withListener.writeListener = &writer;
    EXPECT_EQ(chunkRecord(chunk, withListener), chunkRecordOf("listener"));

    // Reading: the empty record leaves no buffer; a listener that takes the
    // bytes leaves the chunk without them, and it cannot be written then.
    const FrameBytes record = chunkRecordOf("payload");
    OV::GP::MemoryStream source;
    source.openConstBuffer(record.data(), record.size());
    ReadContext reading;
    ChunkTakingListener taker;
    reading.readListener = &taker;
    BinaryChunk read;
    ASSERT_TRUE(read.read(source, reading));
    EXPECT_EQ(std::string(taker.taken.begin(), taker.taken.end()), "payload");
    EXPECT_EQ(source.storage()->tell(), long(record.size()));
    EXPECT_TRUE(read.isHandedOver());
    // With its bytes gone to the listener the chunk has nothing to store, so the write has to fail
    // and not produce an empty record.
    chunkRecord(read, plain, false);

    BinaryChunkItem item;
    OV::GP::MemoryStream itemStream;
    // The item's own empty chunk is recorded and read back into it. Even with no bytes to take, a
    // listener that takes chunks is enough to make the next write report kStatusMalformed.
    const FrameBytes itemRecord = recordOf(item);
    itemStream.openConstBuffer(itemRecord.data(), itemRecord.size());
    ReadContext itemReading;
    itemReading.readListener = &taker;
    ASSERT_EQ(readItem(item, itemStream, itemReading), kStatusOk);
    OV::GP::MemoryStream sink;
    ASSERT_TRUE(sink.open(OV::GP::kModeUpdate, 64, 1.0f));
    EXPECT_EQ(writeItem(item, sink, plain), kStatusMalformed);

    // A consumer set by the owner takes them the same way.
    BinaryChunk consumed;
    std::string seen;
    consumed.setConsumer([&seen](OV::GP::Stream& stream, uint64_t length) {
        seen.resize(size_t(length));
        return stream.readBytes(seen.data(), length) == length;
    });
    // The first read left the source at its end, so it is rewound to give the same record again.
    source.storage()->seekImpl(0, OV::GP::kSeekBegin);
    // Carries no listener, so the bytes can reach the consumer set on the chunk itself.
    ReadContext noListener;
    ASSERT_TRUE(consumed.read(source, noListener));
    EXPECT_EQ(seen, "payload");

    // Version words other than 1, and data that ends before its length.
    const struct {
        FrameBytes bytes;
        // Selects the reader. A preset chunk has two version words, so its two cases spoil one
        // each. In the second binary case the length says 5 but only 4 bytes follow.
        bool preset;
    } bad[] = {{FrameGolden().u32(2).u64(0).bytes, false},
               {FrameGolden().u32(1).u64(5).u32(0).bytes, false},
               {FrameGolden().u32(2).u32(1).u64(0).u32(0).bytes, true},
               {FrameGolden().u32(1).u32(2).u64(0).u32(0).bytes, true}};
    for (const auto& c : bad) {
        OV::GP::MemoryStream stream;
        stream.openConstBuffer(c.bytes.data(), c.bytes.size());
        ReadContext context;
        BinaryChunk binary;
        PresetChunk preset;
        EXPECT_FALSE(c.preset ? preset.read(stream, context) : binary.read(stream, context));
    }
}

TEST(ItemFrameTest, FileItemReferencesReadWholeOrNotAtAll)
{
    const OV::GP::FilePath path("/sounds/piano.ovs");
    const Uuid uuid = uuidFrom(0xA0);
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 256, 1.0f));
    stream.writeUInt32(1);
    path.write(stream);
    stream.writeBytes(uuid.data(), uuid.size());
    const FrameBytes good(stream.memory().data(), stream.memory().data() + stream.memory().tell());

    ItemReference reference;
    OV::GP::MemoryStream source;
    source.openConstBuffer(good.data(), good.size());
    ASSERT_TRUE(readFileItemReference(source, reference));
    EXPECT_EQ(reference.path.text(), path.text());
    EXPECT_EQ(reference.uuid, uuid);
    EXPECT_EQ(source.storage()->tell(), long(good.size()));

    FrameBytes otherVersion = good;
    // Byte 0 is the low byte of the version word, so this turns version 1 into 2 and leaves the
    // rest intact.
    otherVersion[0] = 2;
    // The second case lacks the identifier's last byte. The third stops after 6 bytes, just 2 past
    // the version word and so inside the path.
    const FrameBytes cases[] = {otherVersion, FrameBytes(good.begin(), good.end() - 1),
                                FrameBytes(good.begin(), good.begin() + 6)};
    for (const FrameBytes& bad : cases) {
        ItemReference untouched;
        // The check compares with a copy taken before the call, so it does not assume what
        // identifier a new reference has. A path that was read in full must not be left behind
        // when the identifier turns out short.
        const ItemReference before = untouched;
        OV::GP::MemoryStream badSource;
        badSource.openConstBuffer(bad.data(), bad.size());
        EXPECT_FALSE(readFileItemReference(badSource, untouched)) << bad.size();
        EXPECT_TRUE(untouched.path.isEmpty());
        EXPECT_EQ(untouched.uuid, before.uuid);
    }
}

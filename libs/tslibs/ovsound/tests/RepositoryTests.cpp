/*
 * Saves and loads whole item trees and checks the outcome byte by byte, through real files, memory
 * streams and an item inside a container file. Typically a tree is built in one Repository, turned
 * into bytes, and those bytes, intact or damaged, are fed to a second Repository. A filtered load
 * leaves its unread items recorded in the ReadContext, and loadDeferred later needs that record
 * together with the file it was made from. Failed loads and saves are expected to leave the
 * earlier tree or file as it was.
 */
#include "tslibs/ovsound/ItemFactory.h"
#include "tslibs/ovsound/PatchInfo.h"
#include "tslibs/ovsound/Repository.h"

#include "gp/FileContainerStorage.h"
#include "gp/FileStream.h"
#include "gp/TextConversion.h"
#include "gp/MemoryStream.h"

#include "EveryItemTree.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace OV::SOUND;

namespace {

using Bytes = std::vector<uint8_t>;

// A class of another program: one level of its own above Item.
class ForeignItem : public Item {
public:
    uint32_t getDomain() const override { return 0x12345678; }
    uint32_t getTypeId() const override { return 500; }
    // The frame object is built before Item::write runs and lives until the return, so this
    // class's level encloses the base level, and the number and text land in it behind the nested
    // one. UnknownClassesSurviveAReadAndAWrite relies on these extra bytes: a reader that doesn't
    // know type 500 has to carry them through unchanged.
    Status write(OV::GP::Stream& stream, WriteContext& context) const override
    {
        ItemFrameWriter frame(stream, 0x12345678, 500);
        const Status status = Item::write(stream, context);
        stream.writeUInt32(0xCAFEF00D);
        stream.writeWString("foreign payload");
        return status;
    }
};

Bytes chunkBytes(size_t n)
{
    Bytes bytes(n);
    // The i >> 8 term makes neighbouring 256-byte blocks differ, so a shifted or repeated block
    // shows up in a comparison. For example i = 0 gives 0 and i = 1 gives 7, while i = 256 gives
    // 0x700 ^ 1, whose low byte is 1 and not 0 again.
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t((i * 7) ^ (i >> 8));
    return bytes;
}

// The second page has no assignments, so the round trip also covers a page with an empty list.
ControllerAssignmentList samplePages()
{
    ControllerAssignmentList pages;
    pages.pages.push_back({"Main", {{"Cutoff", 0.25f, 0.75f, 3, 4}, {"Reso", 0.0f, 1.0f, 5, 6}}});
    pages.pages.push_back({"Empty page", {}});
    return pages;
}

// In the form a save writes and a load gives back: the flat form of a typed
// record that this library wrote last.
SoundInfo sampleInfo()
{
    // The tempo is given twice and the two must agree: 120.0 beats are 1200 tenths. If they
    // differed, the conversion would settle on one of them and the record read back would not
    // equal this one.
    PatchInfo patch;
    patch.name = "Grand Piano";
    patch.author = "Someone";
    patch.vendor = "Vendor";
    patch.comment = "A comment with ümlauts";
    patch.icon = "piano";
    patch.numInputs = 0;
    patch.numOutputs = 2;
    patch.tempo = 120.0f;
    patch.tempoTenths = 1200;
    patch.deviceType = 1;
    patch.deviceTypeFlags = 1;
    patch.color = 3;
    patch.bankPath = {"Tessaro", "Pianos"};
    patch.addSubType("Piano/Keys", "Grand Piano");
    patch.addTypeDetail("Keys", "Grand", "Concert");
    patch.modes = {"Dry", "Own mode"};
    patch.userProperties = {{"user key", "user value"}};
    // Writing a sound info item stamps both versions with the library's own. They are set here
    // beforehand, because otherwise the loaded record would differ from sampleInfo() in these two
    // properties.
    patch.lastWriterVersion = soundLibraryVersion();
    patch.highestWriterVersion = soundLibraryVersion();
    SoundInfo info;
    info.fromPatchInfo(patch);
    return info;
}

// root -> AppSpecific -> Preset (sound info, controller pages, preset chunk)
struct SampleTree {
    // The data member has a default initializer, so its 100000 bytes exist before this body copies
    // them into the chunk. The preset pointer refers to an item inside the repository's tree, so
    // it is usable only while the repository keeps that tree.
    explicit SampleTree(Repository& repository)
    {
        Item* app = repository.getRoot()->createChild(kTypeAppSpecific, kDomain);
        preset = dynamic_cast<Preset*>(app->createChild(kTypePreset, kDomain));
        preset->getPresetChunk()->assign(data.data(), data.size());
        preset->getPresetChunk()->presetValue = 17;
        preset->getSoundInfoItem()->info = sampleInfo();
        preset->getControllerAssignmentsItem()->assignments = samplePages();
        uuid = preset->getUuid();
    }
    Bytes data = chunkBytes(100000);
    Preset* preset = nullptr;
    Uuid uuid{};
};

// A sample tree saved to a file of its own.
class RepositoryFileTest : public ::testing::Test {
protected:
    // Members are constructed in the order they are declared, so written has to stand before tree,
    // which fills it, and folder before path, which is named after it. Moving one of them would
    // use an object that does not exist yet.
    RepositoryFileTest() : tree(written) {}
    // The save stands here and not in the constructor because a fatal ASSERT returns from its
    // function, which a constructor does not allow. It runs after the tree is complete, so the
    // file holds the whole sample.
    void SetUp() override { ASSERT_EQ(written.save(path), kStatusOk); }

    testing_support::TempFolder folder;
    Repository written;
    SampleTree tree;
    const OV::GP::FilePath path{folder.file("sound.ovs")};
};

// Loads only the application items; the rest waits for a load on demand.
Status loadApplicationItems(Repository& read, ReadContext& context, const OV::GP::FilePath& path)
{
    // The caller passes in the context because it outlives the load: its deferredItems records
    // what the filter skipped, and loadDeferred is given that record afterwards.
    context.setFilter(kTypeAppSpecific, kDomain, 2);
    return read.load(path, context);
}

// Turns a repository into the bytes a file save would give;
// WholeTreeThroughARealFileReadsBackEqual compares the two. EXPECT is used since a fatal ASSERT
// cannot be used in a function that returns a value.
Bytes saveToMemory(Repository& repository)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 1024, 1.0f));
    stream.setByteOrder(OV::GP::Stream::kNativeOrder);
    EXPECT_EQ(repository.save(stream), kStatusOk);
    // The length comes from the write position, not from the size of the stream's memory, which
    // may be larger than what was written.
    const auto n = size_t(stream.memory().tell());
    return Bytes(stream.memory().data(), stream.memory().data() + n);
}

// Returns the load's status unchecked, so the same helper serves tests that expect success and
// tests that expect a particular failure. The byte order matches the one set in saveToMemory.
Status loadFromMemory(Repository& repository, const Bytes& bytes)
{
    OV::GP::MemoryStream stream;
    stream.openConstBuffer(bytes.data(), bytes.size());
    stream.setByteOrder(OV::GP::Stream::kNativeOrder);
    return repository.load(stream);
}

// Gives null when the tree has no preset, since a dynamic_cast of a null pointer is null. Callers
// that go on to use the result assert on it first.
Preset* firstPreset(Repository& repository)
{
    return dynamic_cast<Preset*>(repository.getRoot()->findFirstOfKind(kTypePreset, kDomain));
}


TEST_F(RepositoryFileTest, WholeTreeThroughARealFileReadsBackEqual)
{
    Repository read;
    ASSERT_EQ(read.load(path), kStatusOk);
    Preset* preset = firstPreset(read);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->getUuid(), tree.uuid);
    const PresetChunk* chunk = read.getPresetChunkData();
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(chunk->length(), tree.data.size());
    EXPECT_EQ(0, std::memcmp(chunk->data(), tree.data.data(), tree.data.size()));
    EXPECT_EQ(chunk->presetValue, 17u);
    EXPECT_EQ(preset->getSoundInfoItem()->info, sampleInfo());
    EXPECT_EQ(preset->getControllerAssignmentsItem()->assignments, samplePages());

    // Writing what was read gives the same bytes: nothing is lost or reordered.
    const std::string fileBytes = folder.read("sound.ovs");
    // Comparing with the file written from the first repository is stricter than the field checks
    // above, as it also covers frames, identifiers and the order of items.
    const Bytes again = saveToMemory(read);
    EXPECT_EQ(std::string(again.begin(), again.end()), fileBytes);
}

// Pins the stored offsets by hand. Each level's entry takes 20 bytes: an 8-byte size, then domain
// and type, then 4 more bytes. The root's three entries therefore start at 40, 60 and 80, which
// puts their types at 52, 72 and 92. The Item frame's 24 bytes are its 20-byte entry plus a
// payload of 4.
TEST(RepositoryTest, FramesFollowTheStoredLayout)
{
    Repository repository;
    repository.getRoot()->createChild(kTypeItem, kDomain);
    const Bytes bytes = saveToMemory(repository);
    // The values are copied out with memcpy because an offset into a byte vector need not be
    // aligned for a wider type. The host's byte order fits, as saveToMemory writes in native
    // order.
    auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, bytes.data() + at, 4); return v; };
    auto u64 = [&](size_t at) { uint64_t v; std::memcpy(&v, bytes.data() + at, 8); return v; };
    EXPECT_EQ(u64(0), bytes.size());         // item size covers the record
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "hsvo");
    EXPECT_EQ(u32(48), kDomain);             // root entry: 118, then 106, then Item
    EXPECT_EQ(u32(52), 118u);
    EXPECT_EQ(u32(72), 106u);
    EXPECT_EQ(u32(92), 1u);
    EXPECT_EQ(u64(80), 24u);                 // the Item frame is always 24 bytes
    // The child, a plain item, ends with an empty children block.
    EXPECT_EQ(u32(bytes.size() - 8), 1u);
    EXPECT_EQ(u32(bytes.size() - 4), 0u);
}

TEST(RepositoryTest, UnknownClassesSurviveAReadAndAWrite)
{
    Repository written;
    // The foreign item goes in under key 7, ahead of the sample tree, so the known items behind it
    // are found only if the reader steps over the unknown payload by the right length.
    written.getRoot()->insertChildAt(7, new ForeignItem());
    SampleTree tree(written);
    const Bytes original = saveToMemory(written);

    Repository read;
    ASSERT_EQ(loadFromMemory(read, original), kStatusOk);
    Item* foreign = read.getRoot()->findChild(7);
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(foreign->getTypeId(), 500u);
    EXPECT_EQ(foreign->getDomain(), 0x12345678u);
    EXPECT_EQ(foreign->getItemName(), "GenericItem");
    EXPECT_EQ(saveToMemory(read), original);
}

TEST_F(RepositoryFileTest, FilteredReadDefersPayloadsUntilAsked)
{
    Repository read;
    ReadContext context;
    ASSERT_EQ(loadApplicationItems(read, context, path), kStatusOk);
    Preset* preset = firstPreset(read);
    ASSERT_NE(preset, nullptr);
    EXPECT_FALSE(preset->isLoaded());
    EXPECT_EQ(preset->getPresetChunk()->length(), 0u);
    // An item that is not loaded cannot be written.
    OV::GP::MemoryStream sink;
    sink.open(OV::GP::kModeUpdate, 1024, 1.0f);
    EXPECT_EQ(read.save(sink), kStatusNotLoaded);

    // The path has to name the file the filtered load read, because the deferred records hold
    // positions in it.
    ASSERT_TRUE(read.loadDeferred(HItem(preset), path, *context.deferredItems, -1));
    EXPECT_TRUE(preset->isLoaded());
    ASSERT_EQ(preset->getPresetChunk()->length(), tree.data.size());
    EXPECT_EQ(0, std::memcmp(preset->getPresetChunk()->data(), tree.data.data(), tree.data.size()));
    EXPECT_EQ(preset->getSoundInfoItem()->info, sampleInfo());
    // An empty handle names no item, so the call reports failure.
    EXPECT_FALSE(read.loadDeferred(HItem(), path, *context.deferredItems, -1));
}

TEST(RepositoryTest, MissingFilesAndFoldersReportTheFileStatus)
{
    testing_support::TempFolder folder;
    Repository repository;
    EXPECT_EQ(repository.load(OV::GP::FilePath(folder.file("missing.ovs"))), kStatusFile);
    // A save does not create missing parent folders; it reports the same status as a load from a
    // missing file.
    EXPECT_EQ(repository.save(OV::GP::FilePath(folder.file("no/such/folder/x.ovs"))), kStatusFile);
}

TEST(RepositoryTest, TruncatedContainersGiveAnError)
{
    Repository written;
    SampleTree tree(written);
    const Bytes bytes = saveToMemory(written);
    // Cuts at each length from 0 to 400, where the headers and first frames lie, and then in steps
    // of 997 (1397, 2394 and so on) to keep the run short. The full length is left out, because
    // each tested prefix must fail.
    for (size_t n = 0; n < bytes.size(); n += (n < 400 ? 1 : 997)) {
        Bytes cut(bytes.begin(), bytes.begin() + long(n));
        Repository read;
        EXPECT_FALSE(isOk(loadFromMemory(read, cut))) << "length " << n;
    }
}

TEST(RepositoryTest, BitFlipsNeverCrashAndSizesAreNotTrusted)
{
    Repository written;
    SampleTree tree(written);
    // Without compression the 100000 chunk bytes stand in the container as they are, so the
    // sampled flips beyond offset 600 fall on plain data as well as on structure.
    tree.preset->setChunkCompressed(false);
    const Bytes bytes = saveToMemory(written);
    for (size_t at = 0; at < bytes.size(); at += (at < 600 ? 1 : 331)) {
        for (uint8_t mask : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            Bytes damaged = bytes;
            damaged[at] ^= mask;
            Repository read;
            // A flip inside payload data can still give a readable tree, so neither success nor
            // failure can be demanded here. A fresh repository for each flip keeps one damaged
            // load from influencing the next.
            loadFromMemory(read, damaged); // any status; the sanitizers watch the rest
        }
    }
}

TEST(RepositoryTest, LyingSizesAreRefused)
{
    Repository written;
    SampleTree tree(written);
    tree.preset->setChunkCompressed(false);
    const Bytes bytes = saveToMemory(written);
    // Takes the bytes by value, so each call damages its own copy and the original stays usable
    // for the next case.
    auto patch64 = [](Bytes b, size_t at, uint64_t value) {
        std::memcpy(b.data() + at, &value, 8);
        return b;
    };
    Repository read;
    // Item size past the end, and the root's first frame larger than its item.
    EXPECT_EQ(loadFromMemory(read, patch64(bytes, 0, bytes.size() + 1)), kStatusMalformed);
    // Offset 40 holds the size of the root's outermost frame. As 40 bytes of the item come before
    // it, a frame as long as the whole item must run past the end.
    EXPECT_EQ(loadFromMemory(read, patch64(bytes, 40, bytes.size())), kStatusMalformed);
    // A frame one byte too small or too large no longer ends where its level does.
    const uint64_t rootFrame = [&] { uint64_t v; std::memcpy(&v, bytes.data() + 40, 8); return v; }();
    EXPECT_EQ(loadFromMemory(read, patch64(bytes, 40, rootFrame - 1)), kStatusMalformed);
    EXPECT_EQ(loadFromMemory(read, patch64(bytes, 40, rootFrame + 1)), kStatusMalformed);

    // A chunk length of many gigabytes: refused before any buffer is sized.
    const std::string text(bytes.begin(), bytes.end());
    const Bytes data = chunkBytes(100000);
    // The chunk is located by its first 64 bytes, which works only because compression was
    // switched off above. Its 64-bit length stands directly in front, at dataAt - 8, and is
    // replaced by 2 to the 40th power, about 1.1 million million bytes.
    const size_t dataAt = text.find(std::string(data.begin(), data.begin() + 64));
    ASSERT_NE(dataAt, std::string::npos);
    EXPECT_EQ(loadFromMemory(read, patch64(bytes, dataAt - 8, uint64_t(1) << 40)), kStatusMalformed);
}

TEST(RepositoryTest, ContainerTestRestoresThePosition)
{
    Repository written;
    SampleTree tree(written);
    Bytes bytes = saveToMemory(written);
    // With three foreign bytes in front, the test can tell a check made at the current position
    // from one made at the start of the storage.
    bytes.insert(bytes.begin(), 3, 0xAA); // the container starts at offset 3

    OV::GP::MemoryStream stream;
    stream.openConstBuffer(bytes.data(), bytes.size());
    stream.storage()->seekImpl(3, OV::GP::kSeekBegin);
    EXPECT_TRUE(isItemStream(stream));
    EXPECT_EQ(stream.storage()->tell(), 3);
    stream.storage()->seekImpl(1, OV::GP::kSeekBegin);
    EXPECT_FALSE(isItemStream(stream));
    EXPECT_EQ(stream.storage()->tell(), 1);

    // These 27 bytes include the mark at offset 12 but end before the first frame at 40. The check
    // must answer no, go back to 0 and leave the stream in a good state, so that a caller can
    // still try another format.
    const Bytes shortBytes(bytes.begin() + 3, bytes.begin() + 30);
    OV::GP::MemoryStream shortStream;
    shortStream.openConstBuffer(shortBytes.data(), shortBytes.size());
    EXPECT_FALSE(isItemStream(shortStream));
    EXPECT_EQ(shortStream.storage()->tell(), 0);
    EXPECT_TRUE(shortStream.isGood());
}

TEST(RepositoryTest, TreeOperationsFollowTheirKeys)
{
    Item root;
    // The gap in the keys separates keys from positions. The item added next gets key 4, one above
    // the highest, but stands at position 3, so position 4 is empty.
    for (int key : {0, 1, 3}) ASSERT_TRUE(root.insertChildAt(key, new Item()));
    Item* added = new Item();
    ASSERT_TRUE(root.addChild(added));
    EXPECT_EQ(root.getChildKey(added), 4);
    EXPECT_EQ(root.getChildAt(4), nullptr);
    Item other;
    EXPECT_EQ(root.getChildKey(&other), -1);

    // Moving keeps the key and appends.
    Item* first = root.getChildAt(0);
    // Moving into the same parent takes the item out of position 0 and puts it last, at position 3
    // of four, while its key stays 0.
    ASSERT_TRUE(first->moveTo(&root));
    EXPECT_EQ(root.getChildAt(3), first);
    EXPECT_EQ(root.getChildKey(first), 0);

    Preset preset;
    EXPECT_NE(preset.getSoundInfoItem(), nullptr);
    EXPECT_NE(preset.getControllerAssignmentsItem(), nullptr);
    EXPECT_NE(preset.getPresetChunkItem(), nullptr);
    // A clone belongs to the caller, here through the unique_ptr. It has an identifier of its own
    // and no parent, but does carry the child items a preset starts with.
    std::unique_ptr<Item> copy(preset.clone());
    EXPECT_NE(copy->getUuid(), preset.getUuid());
    EXPECT_EQ(copy->getParent(), nullptr);
    EXPECT_NE(dynamic_cast<Preset*>(copy.get())->getPresetChunkItem(), nullptr);
}

TEST(RepositoryTest, FactoryCreatesByIdentity)
{
    RepositoryFactory& factory = getRepositoryFactory();
    std::unique_ptr<Item> preset(factory.create(kTypePreset, kDomain));
    EXPECT_NE(dynamic_cast<Preset*>(preset.get()), nullptr);
    // Identity is the pair of type and domain: the preset's type under another domain gives null,
    // as does type 105 in this domain.
    EXPECT_EQ(factory.create(kTypePreset, 0x4F565434), nullptr);
    EXPECT_EQ(factory.create(105, kDomain), nullptr);

    // The levels run from the outermost class to Item, the order in which frames are stored. The
    // result is a real Preset that still answers with the outer identity 200 in domain 7. Asking
    // for 100 fails because no level in the list has that type.
    std::unique_ptr<Item> generic(factory.createGeneric({{0, 7, 200, 1}, {0, kDomain, 101, 1}, {0, kDomain, 106, 1},
                                                         {0, kDomain, 1, 1}}));
    EXPECT_NE(dynamic_cast<Preset*>(generic.get()), nullptr);
    EXPECT_EQ(generic->getTypeId(), 200u);
    EXPECT_TRUE(generic->isKindOf(200, 7));
    EXPECT_TRUE(generic->isKindOf(106, kDomain));
    EXPECT_FALSE(generic->isKindOf(100, kDomain));
}

TEST(RepositoryTest, AFailedSaveLeavesTheFileThatWasThere)
{
    testing_support::TempFolder folder;
    folder.write("sound.ovs", "earlier contents");
    const OV::GP::FilePath path(folder.file("sound.ovs"));

    // An item whose data was never loaded cannot be written.
    Repository repository;
    SampleTree tree(repository);
    // Marking one item deep in the tree is enough to make the whole save fail, after which the
    // file must still hold its earlier text.
    tree.preset->setFlags(Item::kFlagNotLoaded);
    EXPECT_EQ(repository.save(path), kStatusNotLoaded);
    EXPECT_EQ(folder.read("sound.ovs"), "earlier contents");

    // Nothing is left beside it, and a good save replaces it whole.
    tree.preset->setFlags(0);
    ASSERT_EQ(repository.save(path), kStatusOk);
    const Bytes saved = saveToMemory(repository);
    EXPECT_EQ(folder.read("sound.ovs"), std::string(saved.begin(), saved.end()));
    // Counting the folder's entries shows that neither the failed nor the good save left a helper
    // file next to the target.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 1u);
}

TEST(RepositoryTest, WritesThatDoNotReachTheStorageFail)
{
    Repository repository;
    SampleTree tree(repository);
    const Bytes whole = saveToMemory(repository);
    // The sizes run from too small for the first header to one byte short. The last is the hardest
    // to notice, since everything but the final byte reaches the buffer.
    for (const size_t room : {size_t(10), size_t(200), whole.size() / 2, whole.size() - 1}) {
        Bytes buffer(room);
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.openBuffer(OV::GP::kModeWrite, buffer.data(), buffer.size()));
        EXPECT_EQ(repository.save(stream), kStatusMalformed) << room;
    }
    // Even a plain item, whose levels test nothing, reports the lost bytes.
    Bytes small(50);
    OV::GP::MemoryStream plainStream;
    ASSERT_TRUE(plainStream.openBuffer(OV::GP::kModeWrite, small.data(), small.size()));
    WriteContext context;
    EXPECT_EQ(writeItem(Item(), plainStream, context), kStatusMalformed);

    // A buffer of exactly the needed size must succeed, so the failures above come from lost bytes
    // and not from merely reaching the end.
    Bytes buffer(whole.size());
    OV::GP::MemoryStream exact;
    ASSERT_TRUE(exact.openBuffer(OV::GP::kModeWrite, buffer.data(), buffer.size()));
    EXPECT_EQ(repository.save(exact), kStatusOk);
    EXPECT_EQ(buffer, whole);
}

TEST(RepositoryTest, LoadTakesOnlyARepositoryRootAsTheFirstItem)
{
    Preset preset;
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 1024, 1.0f));
    WriteContext context;
    // Writes a preset as the outermost item. The bytes form a well-formed item, so the load below
    // has to refuse them for the item's class and not for damage.
    ASSERT_EQ(writeItem(preset, stream, context), kStatusOk);
    const Bytes bytes(stream.memory().data(), stream.memory().data() + stream.memory().tell());

    Repository repository;
    SampleTree tree(repository);
    EXPECT_EQ(loadFromMemory(repository, bytes), kStatusWrongTag);
    // The tree that was there is untouched.
    EXPECT_EQ(firstPreset(repository), tree.preset);
}

TEST_F(RepositoryFileTest, DeferredLoadsFailWhenTheirPresetDoesNot)
{
    Repository read;
    ReadContext context;
    ASSERT_EQ(loadApplicationItems(read, context, path), kStatusOk);
    Preset* preset = firstPreset(read);
    ASSERT_NE(preset, nullptr);
    SoundInfoItem* info = preset->getSoundInfoItem();
    ASSERT_NE(info, nullptr);
    ASSERT_FALSE(info->isLoaded());

    // The preset's own payload version no longer reads; its sound info alone still would.
    std::string bytes = folder.read("sound.ovs");
    // The record is looked up by the item's address and its position is where the preset's first
    // entry stands in the file. Three entries of 20 bytes and the 4-byte Item payload follow, so
    // the preset's own payload begins 64 bytes further on.
    const DeferredItem& record = context.deferredItems->at(preset);
    const size_t presetPayload = size_t(record.position) + 3 * 20 + 4 + 0; // entries, Item payload, empty block
    // Guards the offset computed above: if the layout changes, the test stops here and does not
    // damage some unrelated byte.
    ASSERT_EQ(bytes[presetPayload], 1);
    bytes[presetPayload] = 2;
    folder.write("damaged.ovs", bytes);
    const OV::GP::FilePath damaged(folder.file("damaged.ovs"));
    EXPECT_FALSE(read.loadDeferred(HItem(info), damaged, *context.deferredItems, 0));
    EXPECT_FALSE(info->isLoaded());

    // The undamaged file succeeds with the same deferred records, so the failed attempt used
    // nothing up. Asking for the sound info alone also loads the preset that holds it.
    EXPECT_TRUE(read.loadDeferred(HItem(info), path, *context.deferredItems, 0));
    EXPECT_TRUE(preset->isLoaded());
    EXPECT_EQ(info->info, sampleInfo());
}

TEST(RepositoryTest, EveryClassSavedLoadedAndSavedAgainGivesTheSameFile)
{
    testing_support::TempFolder folder;
    Repository written;
    ovsound_test::buildEveryItemTree(*written.getRoot().get());
    const OV::GP::FilePath path(folder.file("every.ovs"));
    ASSERT_EQ(written.save(path), kStatusOk);
    const std::string first = folder.read("every.ovs");

    Repository read;
    ASSERT_EQ(read.load(path), kStatusOk);
    // This program's application item shows its preset; the other one keeps it hidden.
    std::vector<const AppSpecific*> apps;
    for (uint32_t i = 0; i < read.getRoot()->getChildCount(); ++i)
        if (auto* app = dynamic_cast<const AppSpecific*>(read.getRoot()->getChildAt(i))) apps.push_back(app);
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0]->getChildCount(), 1u);
    // The second application item hides its preset from the child list but must still write it;
    // the byte comparison at the end would fail if it were lost.
    EXPECT_EQ(apps[1]->getChildCount(), 0u);
    EXPECT_EQ(read.getRoot()->findChild(900)->getItemName(), "GenericItem");

    const OV::GP::FilePath again(folder.file("again.ovs"));
    ASSERT_EQ(read.save(again), kStatusOk);
    EXPECT_EQ(folder.read("again.ovs"), first);
}

TEST(RepositoryTest, AScanLoadsOnlyApplicationItemsUntilTheRestIsAskedFor)
{
    testing_support::TempFolder folder;
    Repository written;
    ovsound_test::buildEveryItemTree(*written.getRoot().get());
    const OV::GP::FilePath path(folder.file("every.ovs"));
    ASSERT_EQ(written.save(path), kStatusOk);

    Repository read;
    ReadContext context;
    ASSERT_EQ(loadApplicationItems(read, context, path), kStatusOk);
    // The filter applies to the root too: its application items are read, yet the root counts as
    // not loaded, and that is why the save below is refused.
    EXPECT_FALSE(read.getRoot()->isLoaded());
    OV::GP::MemoryStream sink;
    ASSERT_TRUE(sink.open(OV::GP::kModeUpdate, 1024, 1.0f));
    EXPECT_EQ(read.save(sink), kStatusNotLoaded);

    ASSERT_TRUE(read.loadDeferred(read.getRoot(), path, *context.deferredItems, -1));
    const OV::GP::FilePath again(folder.file("again.ovs"));
    ASSERT_EQ(read.save(again), kStatusOk);
    EXPECT_EQ(folder.read("again.ovs"), folder.read("every.ovs"));
}

TEST(RepositoryTest, AnItemOfAFileContainerLoadsLikeAFile)
{
    testing_support::TempFolder folder;
    Repository written;
    SampleTree tree(written);
    const Bytes sound = saveToMemory(written);
    // The padding goes in first so that the sound does not start at the beginning of the
    // container. Positions counted from the wrong origin would then miss it.
    const std::string padding(1000, 'p');
    {
        std::vector<OV::GP::FileContainerContentSource> contents(2);
        contents[0].name = "padding";
        contents[0].size = padding.size();
        contents[0].data = padding.data();
        contents[1].name = "sound.ovs";
        contents[1].size = sound.size();
        contents[1].data = sound.data();
        OV::GP::FileContainerStorage container;
        ASSERT_TRUE(container.open(OV::GP::utf8ToWide(folder.file("library.bin")), "", OV::GP::kModeUpdate, 0,
                                   OV::GP::FileContainerStorage::kUnlimited));
        ASSERT_EQ(container.appendContentList(contents, false, true).size(), 2u);
    }
    // The part after the less-than sign names the item inside the container file.
    const OV::GP::FilePath item(folder.file("library.bin") + "<sound.ovs");

    // Positions are the item's own, for the load and for the loads on demand after it.
    Repository read;
    ReadContext context;
    ASSERT_EQ(loadApplicationItems(read, context, item), kStatusOk);
    Preset* preset = firstPreset(read);
    ASSERT_NE(preset, nullptr);
    ASSERT_TRUE(read.loadDeferred(read.getRoot(), item, *context.deferredItems, -1));
    EXPECT_EQ(preset->getSoundInfoItem()->info, sampleInfo());
    EXPECT_EQ(saveToMemory(read), sound);

    // Items of a container are not written in place.
    EXPECT_EQ(read.save(item), kStatusFile);
}

// Damaged copies of a written file, spread over all of it: truncations at
// every length of the first record header and at every 53rd beyond, and at
// every 17th byte a flip of the low bit, the high bit or all bits in turn.
std::vector<Bytes> damagedCopiesOf(const Bytes& bytes)
{
    std::vector<Bytes> copies;
    for (size_t n = 0; n < bytes.size(); n += n < 64 ? 1 : 53) copies.emplace_back(bytes.begin(), bytes.begin() + long(n));
    const uint8_t masks[] = {0x01, 0x80, 0xFF};
    // Each copy differs from the original in a single byte. The masks rotate with the step: offset
    // 0 flips the low bit, 17 the high bit, 34 all bits, and 51 the low bit again.
    for (size_t at = 0; at < bytes.size(); at += 17) {
        copies.push_back(bytes);
        copies.back()[at] ^= masks[(at / 17) % 3];
    }
    return copies;
}

// A file of every item class, written by the repository's own save.
class RepositoryDamagedFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Repository written;
        ovsound_test::buildEveryItemTree(*written.getRoot().get());
        ASSERT_EQ(written.save(path), kStatusOk);
        const std::string file = folder.read("every.ovs");
        original.assign(file.begin(), file.end());
    }

    testing_support::TempFolder folder;
    const OV::GP::FilePath path{folder.file("every.ovs")};
    Bytes original;
};

TEST_F(RepositoryDamagedFileTest, AFailedLoadLeavesTheTreeItHad)
{
    const OV::GP::FilePath damagedPath(folder.file("damaged.ovs"));

    Repository held;
    ASSERT_EQ(held.load(path), kStatusOk);
    const HItem root = held.getRoot();
    const std::vector<Bytes> copies = damagedCopiesOf(original);
    size_t failed = 0;
    for (const Bytes& damaged : copies) {
        folder.write("damaged.ovs", std::string(damaged.begin(), damaged.end()));
        // Some flips leave a file that still loads and so replace the tree. The good file is then
        // loaded again to restore the state that the next failure is compared with.
        if (isOk(held.load(damagedPath))) {
            ASSERT_EQ(held.load(path), kStatusOk);
            continue;
        }
        ++failed;
        ASSERT_EQ(held.getRoot().get(), root.get());
        ASSERT_EQ(saveToMemory(held), original) << "after a failed load of " << damaged.size() << " bytes";
    }
    // Without this, the test would pass with nothing checked if the damaged files simply loaded.
    EXPECT_GT(failed, copies.size() / 2);
}

TEST_F(RepositoryDamagedFileTest, AFailedFilteredLoadKeepsWhatTheTreeStillHasToLoad)
{
    Repository held;
    ReadContext context;
    ASSERT_EQ(loadApplicationItems(held, context, path), kStatusOk);
    const size_t deferred = context.deferredItems->size();
    ASSERT_GT(deferred, 0u);
    for (const Bytes& damaged : damagedCopiesOf(original)) {
        OV::GP::MemoryStream stream;
        stream.openConstBuffer(damaged.data(), damaged.size());
        stream.setByteOrder(OV::GP::Stream::kNativeOrder);
        // Passes the same context each time, so a failing load that clears or extends its deferred
        // items would show in the size check below. A load that succeeds does replace them, and
        // the filtered load is then repeated.
        if (isOk(held.load(stream, context))) {
            ASSERT_EQ(loadApplicationItems(held, context, path), kStatusOk);
        }
        ASSERT_EQ(context.deferredItems->size(), deferred);
    }
    // The items skipped by the first load still load from the file it came from.
    ASSERT_TRUE(held.loadDeferred(held.getRoot(), path, *context.deferredItems, -1));
    EXPECT_EQ(saveToMemory(held), original);
}

// A load keeps the root object and replaces its contents, so handles taken earlier see the new
// tree. The child created beforehand must be gone, and the loaded child must name the held root as
// its parent, not an object used while reading.
TEST(RepositoryTest, ALoadFillsTheRootThatHandlesAlreadyHold)
{
    Repository written;
    RepositoryRoot& source = dynamic_cast<RepositoryRoot&>(*written.getRoot().get());
    source.repositoryMagic = 7;
    source.repositoryType = 2;
    source.reference = Reference{1, "/sounds/other.ovs", "second", "07f"};
    // Sixteen different values, 1 to 16, make a swapped or dropped byte visible.
    for (uint8_t i = 0; i < 16; ++i) source.referencedItem[i] = uint8_t(i + 1);
    SampleTree tree(written);
    const Bytes bytes = saveToMemory(written);

    Repository read;
    const HItem before = read.getRoot();
    read.getRoot()->createChild(kTypeItem, kDomain);
    ASSERT_EQ(loadFromMemory(read, bytes), kStatusOk);
    ASSERT_EQ(read.getRoot().get(), before.get());
    const auto& root = dynamic_cast<const RepositoryRoot&>(*before.get());
    EXPECT_EQ(root.getUuid(), source.getUuid());
    EXPECT_EQ(root.repositoryMagic, 7u);
    EXPECT_EQ(read.getRepositoryType(), 2u);
    EXPECT_EQ(root.reference, source.reference);
    EXPECT_EQ(root.referencedItem, source.referencedItem);
    ASSERT_EQ(root.getChildCount(), 1u);
    EXPECT_EQ(root.getChildAt(0)->getParent(), before.get());
    EXPECT_EQ(firstPreset(read)->getUuid(), tree.uuid);
    EXPECT_EQ(saveToMemory(read), bytes);
}

} // namespace

// Damaged containers: a seeded mutation loop over a few real containers reads
// each mutant and writes back whatever was read, with the sanitizers watching;
// the inputs that once broke the reader are kept below as hand-built bytes.

#include "tslibs/ovsound/ItemFactory.h"
#include "tslibs/ovsound/Repository.h"
#include "tslibs/ovsound/tests/EveryItemTree.h"

#include "gp/MemoryStream.h"

#include "AllocationCounter.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace OV::SOUND;

namespace {

using FuzzBytes = std::vector<uint8_t>;

constexpr uint32_t kForeignDomain = 0x12345678;

// Two levels of another program's classes above Item, each with a payload.
class TwoLevelForeignItem : public Item {
public:
    uint32_t getDomain() const override { return kForeignDomain; }
    uint32_t getTypeId() const override { return 501; }
    Status write(OV::GP::Stream& stream, WriteContext& context) const override
    {
        ItemFrameWriter outer(stream, kForeignDomain, 501);
        Status status = kStatusOk;
        {
            ItemFrameWriter inner(stream, kForeignDomain, 500);
            status = Item::write(stream, context);
            stream.writeUInt32(0xA5A5A5A5);
        }
        stream.writeWString("outer level");
        return status;
    }
};

void appendU32(FuzzBytes& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

void appendU64(FuzzBytes& bytes, uint64_t value)
{
    for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

FuzzBytes savedContainer(Repository& repository)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 1024, 1.0f));
    stream.setByteOrder(OV::GP::Stream::kNativeOrder);
    EXPECT_EQ(repository.save(stream), kStatusOk);
    const auto n = size_t(stream.memory().tell());
    return FuzzBytes(stream.memory().data(), stream.memory().data() + n);
}

Status loadContainer(Repository& repository, const FuzzBytes& bytes)
{
    OV::GP::MemoryStream stream;
    stream.openConstBuffer(bytes.data(), bytes.size());
    stream.setByteOrder(OV::GP::Stream::kNativeOrder);
    return repository.load(stream);
}

// Writes what was read; the status, and the bytes only when it succeeded.
Status writeBack(Repository& repository, FuzzBytes& written)
{
    OV::GP::MemoryStream stream;
    stream.open(OV::GP::kModeUpdate, 1024, 1.0f);
    stream.setByteOrder(OV::GP::Stream::kNativeOrder);
    const Status status = repository.save(stream);
    if (isOk(status)) written.assign(stream.memory().data(), stream.memory().data() + stream.memory().tell());
    return status;
}

// An empty root's record with one child record appended to its children block.
FuzzBytes containerWithChild(const FuzzBytes& childEntryAndRecord)
{
    Repository empty;
    FuzzBytes bytes = savedContainer(empty);
    bytes.resize(bytes.size() - 4); // the root's child count, 0
    appendU32(bytes, 1);
    bytes.insert(bytes.end(), childEntryAndRecord.begin(), childEntryAndRecord.end());
    const uint64_t rootSize = bytes.size();
    std::memcpy(bytes.data(), &rootSize, 8);
    return bytes;
}

// A child of two unknown levels whose inner size is near 2^64: summed with the
// next entry it wraps to a small number, and the kept payload adds up to the
// eight bytes that are really there.
FuzzBytes wrappingSizeChain()
{
    constexpr uint64_t payload = 8;
    FuzzBytes child;
    appendU32(child, 3);              // key
    appendU32(child, kForeignDomain); // domain and type id of the child
    appendU32(child, 501);
    appendU64(child, kItemHeaderSize + 3 * kHeaderEntrySize + 4 + payload + 8);
    appendU32(child, 1);
    appendU32(child, kItemTag);
    appendU32(child, 1);
    appendU32(child, 0);
    for (int i = 0; i < 16; ++i) child.push_back(uint8_t(0x10 + i));
    appendU64(child, 3 * kHeaderEntrySize + 4 + payload); // outer level: true size
    appendU32(child, kForeignDomain);
    appendU32(child, 501);
    appendU32(child, 1);
    appendU64(child, std::numeric_limits<uint64_t>::max() - 7); // inner level: wraps
    appendU32(child, kForeignDomain);
    appendU32(child, 500);
    appendU32(child, 1);
    appendU64(child, 24); // Item
    appendU32(child, kDomain);
    appendU32(child, kTypeItem);
    appendU32(child, 1);
    appendU32(child, 1); // Item's payload version
    for (uint64_t i = 0; i < payload; ++i) child.push_back(uint8_t(0xE0 + i));
    appendU32(child, 1); // empty children block
    appendU32(child, 0);
    return containerWithChild(child);
}

// `levels` plain items, each the only child (key 0) of the one before it,
// below an empty root.
FuzzBytes nestedChain(size_t levels)
{
    constexpr size_t kEntry = 12;
    constexpr size_t kRecord = kItemHeaderSize + 24 + 8;
    FuzzBytes level;
    appendU32(level, 0); // key, domain, type id
    appendU32(level, kDomain);
    appendU32(level, kTypeItem);
    appendU64(level, 0); // item size, set per level
    appendU32(level, 1);
    appendU32(level, kItemTag);
    appendU32(level, 1);
    appendU32(level, 0);
    level.resize(level.size() + 16, 0x77); // uuid
    appendU64(level, 24);
    appendU32(level, kDomain);
    appendU32(level, kTypeItem);
    appendU32(level, 1);
    appendU32(level, 1);
    appendU32(level, 1); // children block: version, one child but for the last
    appendU32(level, 1);
    FuzzBytes chain(levels * level.size());
    for (size_t i = 0; i < levels; ++i) {
        uint8_t* at = chain.data() + i * level.size();
        std::memcpy(at, level.data(), level.size());
        const uint64_t itemSize = kRecord + (kEntry + kRecord) * (levels - 1 - i);
        std::memcpy(at + kEntry, &itemSize, 8);
    }
    std::memset(chain.data() + chain.size() - 4, 0, 4);
    return containerWithChild(chain);
}

// What a damaged container may ask of the heap at most: the whole input once
// for each copy a read keeps, and what FastLZ can expand it to.
uint64_t allocationBound(const FuzzBytes& bytes) { return 264 * uint64_t(bytes.size()) + (1u << 20); }

std::vector<FuzzBytes> fuzzSeeds()
{
    std::vector<FuzzBytes> seeds;
    {
        Repository repository;
        Item* app = repository.getRoot()->createChild(kTypeAppSpecific, kDomain);
        auto* preset = dynamic_cast<Preset*>(app->createChild(kTypePreset, kDomain));
        const FuzzBytes chunk(200, 0x5A);
        preset->getPresetChunk()->assign(chunk.data(), chunk.size());
        preset->setChunkCompressed(false);
        preset->getSoundInfoItem()->info.soundName = "Pad";
        preset->getSoundInfoItem()->info.attributes = {"Pad", "Synth"};
        preset->getControllerAssignmentsItem()->assignments.pages.push_back({"Main", {{"Cutoff", 0, 1, 1, 2}}});
        seeds.push_back(savedContainer(repository));
    }
    {
        Repository repository;
        repository.getRoot()->insertChildAt(3, new TwoLevelForeignItem());
        repository.getRoot()->createChild(kTypeItem, kDomain);
        seeds.push_back(savedContainer(repository));
    }
    // Subtrees kept inside their item's payload, FastLZ-compressed and plain.
    for (bool compressed : {true, false}) {
        Repository repository;
        auto* subtree = dynamic_cast<SubtreeItem*>(repository.getRoot()->createChild(kTypeSubtreeItem, kDomain));
        subtree->setCompressed(compressed);
        subtree->innerRoot().insertChildAt(1, new TwoLevelForeignItem());
        auto* info = dynamic_cast<SoundInfoItem*>(subtree->innerRoot().createChild(kTypeSoundInfoItem, kDomain));
        info->info.soundName = "Inner";
        seeds.push_back(savedContainer(repository));
    }
    {
        // The round-trip file: every class, both kinds of subtree.
        Repository repository;
        ovsound_test::buildEveryItemTree(*repository.getRoot().get());
        seeds.push_back(savedContainer(repository));
    }
    seeds.push_back(wrappingSizeChain());
    return seeds;
}

void mutate(FuzzBytes& bytes, std::mt19937& random)
{
    static const uint64_t interesting[] = {0, 1, 20, 24, 44, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                           uint64_t(1) << 63, std::numeric_limits<uint64_t>::max(),
                                           std::numeric_limits<uint64_t>::max() - 7};
    const int rounds = 1 + int(random() % 3);
    for (int round = 0; round < rounds && !bytes.empty(); ++round) {
        const size_t at = random() % bytes.size();
        switch (random() % 5) {
        case 0: bytes[at] ^= uint8_t(1u << (random() % 8)); break;
        case 1: bytes[at] = uint8_t(random()); break;
        case 2: {
            // Sizes stand at 4-byte boundaries; write a boundary value over one.
            const size_t aligned = at & ~size_t(3);
            if (aligned + 8 > bytes.size()) break;
            const uint64_t value = interesting[random() % std::size(interesting)];
            std::memcpy(bytes.data() + aligned, &value, 8);
            break;
        }
        case 3: {
            const size_t aligned = at & ~size_t(3);
            if (aligned + 8 > bytes.size()) break;
            uint64_t value = 0;
            std::memcpy(&value, bytes.data() + aligned, 8);
            value += uint64_t(int64_t(random() % 65) - 32);
            std::memcpy(bytes.data() + aligned, &value, 8);
            break;
        }
        default: bytes.resize(at); break;
        }
    }
}

} // namespace

TEST(ContainerFuzzTest, WrappingLevelSizesAreRefusedBeforeAnythingIsKept)
{
    const FuzzBytes bytes = wrappingSizeChain();
    Repository repository;
    EXPECT_EQ(loadContainer(repository, bytes), kStatusMalformed);
    FuzzBytes written;
    EXPECT_TRUE(isOk(writeBack(repository, written)));

    // The same record with honest sizes reads and writes back byte for byte.
    FuzzBytes honest = bytes;
    const FuzzBytes innerSize = [] {
        FuzzBytes b;
        appendU64(b, std::numeric_limits<uint64_t>::max() - 7);
        return b;
    }();
    const auto found = std::search(honest.begin(), honest.end(), innerSize.begin(), innerSize.end());
    ASSERT_NE(found, honest.end());
    const uint64_t trueInner = kHeaderEntrySize + 24 + 8; // its entry, Item's frame, the payload
    std::memcpy(&*found, &trueInner, 8);
    Repository honestRead;
    ASSERT_EQ(loadContainer(honestRead, honest), kStatusOk);
    Item* child = honestRead.getRoot()->findChild(3);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getItemName(), "GenericItem");
    ASSERT_EQ(writeBack(honestRead, written), kStatusOk);
    EXPECT_EQ(written, honest);
}

TEST(ContainerFuzzTest, HandMadeGenericItemsWithoutTheirBytesAreNotWritten)
{
    // Entries that promise payload bytes the item never read.
    std::unique_ptr<Item> generic(getRepositoryFactory().createGeneric(
        {{200, kForeignDomain, 501, 1}, {100, kForeignDomain, 500, 1}, {24, kDomain, kTypeItem, 1}}));
    ASSERT_NE(generic, nullptr);
    OV::GP::MemoryStream stream;
    stream.open(OV::GP::kModeUpdate, 1024, 1.0f);
    WriteContext context;
    EXPECT_EQ(writeItem(*generic, stream, context), kStatusMalformed);

    std::unique_ptr<Item> unsized(getRepositoryFactory().createGeneric(
        {{0, kForeignDomain, 500, 1}, {0, kDomain, kTypeItem, 1}}));
    EXPECT_EQ(writeItem(*unsized, stream, context), kStatusMalformed);
}

TEST(ContainerFuzzTest, AListEntryNamingAnotherClassThanItsItemIsRefused)
{
    Repository repository;
    repository.getRoot()->createChild(kTypeAppSpecific, kDomain);
    const FuzzBytes bytes = savedContainer(repository);
    FuzzBytes listEntry;
    appendU32(listEntry, kDomain);
    appendU32(listEntry, kTypeAppSpecific);
    const auto found = std::search(bytes.begin(), bytes.end(), listEntry.begin(), listEntry.end());
    ASSERT_NE(found, bytes.end());
    const size_t at = size_t(found - bytes.begin());
    uint32_t tag = 0;
    std::memcpy(&tag, bytes.data() + at + 8 + 12, 4);
    ASSERT_EQ(tag, kItemTag); // the list entry, then the item's header

    // The item's own level version is not looked at: read, it is written as 1.
    FuzzBytes damaged = bytes;
    const uint32_t otherVersion = 2;
    std::memcpy(damaged.data() + at + 8 + kItemHeaderSize + 16, &otherVersion, 4);
    {
        Repository read;
        ASSERT_EQ(loadContainer(read, damaged), kStatusOk);
        FuzzBytes written;
        ASSERT_EQ(writeBack(read, written), kStatusOk);
        EXPECT_EQ(written, bytes);
    }
    // An unknown class in the list over a record that begins with a known one:
    // kept as a generic item, it would be written under the record's class and
    // read as that class (with its level's bytes changed) the next time.
    const uint32_t unknownType = 999;
    std::memcpy(damaged.data() + at + 4, &unknownType, 4);
    Repository read;
    EXPECT_EQ(loadContainer(read, damaged), kStatusMalformed);
}

TEST(ContainerFuzzTest, MutatedContainersReadAndWriteBackSafely)
{
    const std::vector<FuzzBytes> seeds = fuzzSeeds();
    // Every seed but the wrapping chain is a sound container to start from.
    for (size_t i = 0; i + 1 < seeds.size(); ++i) {
        Repository read;
        EXPECT_EQ(loadContainer(read, seeds[i]), kStatusOk) << "seed " << i;
    }
    std::mt19937 random(1414);
    size_t accepted = 0;
    for (int iteration = 0; iteration < 3000; ++iteration) {
        FuzzBytes bytes = seeds[size_t(iteration) % seeds.size()];
        mutate(bytes, random);
        Repository read;
        if (!isOk(loadContainer(read, bytes))) continue;
        ++accepted;
        // What was read and written reads again and writes the same bytes.
        FuzzBytes written;
        if (!isOk(writeBack(read, written))) continue;
        Repository again;
        ASSERT_EQ(loadContainer(again, written), kStatusOk) << "iteration " << iteration;
        FuzzBytes rewritten;
        ASSERT_EQ(writeBack(again, rewritten), kStatusOk) << "iteration " << iteration;
        EXPECT_EQ(rewritten, written) << "iteration " << iteration;
    }
    // Mutants that change no size still read; the loop exercised the writer too.
    EXPECT_GT(accepted, 100u);
}

TEST(ContainerFuzzTest, EveryTruncationIsAShortRead)
{
    for (const FuzzBytes& seed : fuzzSeeds()) {
        for (size_t n = 0; n < seed.size(); ++n) {
            const FuzzBytes cut(seed.begin(), seed.begin() + long(n));
            Repository read;
            EXPECT_EQ(loadContainer(read, cut), kStatusMalformed) << "length " << n;
        }
    }
}

TEST(ContainerFuzzTest, SizeAndCountFlipsGiveAStatusAndNoHugeAllocation)
{
    // Strings and flags leave fields unaligned, so every offset is tried. In
    // the large round-trip file only where a size or a count can stand: the
    // value there is no larger than the file.
    const uint64_t patterns[] = {0xFFFFFFFFu, std::numeric_limits<uint64_t>::max(), 0, uint64_t(1) << 40};
    const std::vector<FuzzBytes> seeds = fuzzSeeds();
    size_t tried = 0;
    for (size_t s = 0; s + 1 < seeds.size(); ++s) {
        const FuzzBytes& seed = seeds[s];
        const bool large = seed.size() > 4096;
        for (size_t at = 0; at + 4 <= seed.size(); ++at) {
            uint32_t value = 0;
            std::memcpy(&value, seed.data() + at, 4);
            if (large && value > seed.size()) continue;
            for (const uint64_t pattern : patterns) {
                const size_t width = pattern > 0xFFFFFFFFu ? 8 : 4;
                if (at + width > seed.size() || (large && pattern != patterns[0] && pattern != patterns[1])) continue;
                FuzzBytes damaged = seed;
                std::memcpy(damaged.data() + at, &pattern, width);
                testing_support::AllocationScope allocations;
                Repository read;
                const Status status = loadContainer(read, damaged);
                ++tried;
                EXPECT_LE(allocations.largestRequest(), allocationBound(damaged)) << "seed " << s << " at " << at;
                FuzzBytes written;
                if (isOk(status) && !large) writeBack(read, written);
            }
        }
    }
    EXPECT_GT(tried, 10000u);
}

TEST(ContainerFuzzTest, NestingIsBounded)
{
    // Deep enough for any real tree, and read back the same.
    const FuzzBytes deep = nestedChain(200);
    Repository read;
    ASSERT_EQ(loadContainer(read, deep), kStatusOk);
    FuzzBytes written;
    ASSERT_EQ(writeBack(read, written), kStatusOk);
    EXPECT_EQ(written, deep);

    // A million levels end with a status, not with the stack.
    const FuzzBytes hostile = nestedChain(1000000);
    testing_support::AllocationScope allocations;
    Repository hostileRead;
    EXPECT_EQ(loadContainer(hostileRead, hostile), kStatusMalformed);
    EXPECT_LT(allocations.largestRequest(), uint64_t(1) << 20);
}

TEST(ContainerFuzzTest, AnItemSizeOfZeroIsNeverReadAgain)
{
    const FuzzBytes chain = nestedChain(3);
    // The root's size, then the first child's (after the root's frames and the 12-byte entry).
    Repository empty;
    const size_t childAt = savedContainer(empty).size() + 12;
    for (const size_t at : {size_t(0), childAt}) {
        FuzzBytes damaged = chain;
        std::memset(damaged.data() + at, 0, 8);
        Repository read;
        EXPECT_EQ(loadContainer(read, damaged), kStatusMalformed) << at;
    }
}

TEST(ContainerFuzzTest, FilesBeyondTheInMemoryLimitAreParsedFromTheFile)
{
    // A real container at the start of a file one byte over the limit, the
    // rest a hole: the load reads it in small pieces, never the file's size at once.
    testing_support::TempFolder folder;
    const FuzzBytes container = fuzzSeeds().front();
    folder.write("large.ovs", std::string(container.begin(), container.end()));
    std::filesystem::resize_file(folder.file("large.ovs"), Repository::kInMemoryLimit + 1);

    testing_support::AllocationScope allocations;
    Repository read;
    EXPECT_EQ(read.load(OV::GP::FilePath(folder.file("large.ovs"))), kStatusOk);
    EXPECT_LT(allocations.largestRequest(), uint64_t(1) << 20);
}

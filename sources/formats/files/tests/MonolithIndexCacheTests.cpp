// The side-car index beside a container: written when a tree had to be scanned,
// served while it is not older than the container, and replaced when it is
// stale, of another version or damaged.
#include "formats/files/BFile.h"
#include "formats/files/BMonolith.h"
#include "formats/files/BMonolithWriter.h"
#include "formats/files/MonolithIndex.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

BPath sideCarTestPath(const std::string& text)
{
    BPath path;
    path.SetFromString(text);
    return path;
}

// Builds the path of an item one folder deep. Elements are added from the outside in, and each one
// says whether it is a folder or a file.
BPath sideCarInner(const std::string& folder, const std::string& name)
{
    BPath path;
    path.AddElement(folder, kPathFolder);
    path.AddElement(name, kPathFile);
    return path;
}

// "Samples/sample.wav", "Samples/B.wav" and "Piano.qzi" at the root.
void writeSideCarContainer(const testing_support::TempFolder& folder, const std::string& name)
{
    // All three items take their 64 bytes from this one source file, which stays in the folder for
    // tests that write a second container.
    folder.write("data", std::string(64, 'd'));
    BMonolithWriter writer;
    BMonolithFolder* samples = writer.Root().AddFolder("Samples");
    ASSERT_NE(samples, nullptr);
    ASSERT_NE(samples->AddItem(BMonolith::kKindSample, "sample.wav", folder.file("data"), BMonolith::kRecordWav),
              nullptr);
    ASSERT_NE(samples->AddItem(BMonolith::kKindSample, "B.wav", folder.file("data"), BMonolith::kRecordWav),
              nullptr);
    ASSERT_NE(writer.Root().AddItem(BMonolith::kKindPatch, "Piano.qzi", folder.file("data")), nullptr);
    // Writing the container also leaves a side-car beside it and fills the index in memory, so
    // callers that want neither must clear or replace them.
    ASSERT_EQ(writer.Write(folder.file(name), nullptr, 0), BMonolithWriter::kOk);
}

// Tells whether the item is found through a new reader. The reader is given the container's path,
// by which the index and its side-car are looked up. The offset is dropped, since callers here
// care about the verdict alone.
bool locateInContainer(const std::string& container, const BPath& inner)
{
    BFile file;
    if (file.Open(sideCarTestPath(container), false, false, BFileBase::kAnyType, nullptr, nullptr) != kFileOK)
        return false;
    BMonolith::Monolith reader;
    reader.SetContainerPath(sideCarTestPath(container));
    uint32_t offset = 0;
    return reader.Locate(file, inner, offset);
}

// Lists the root, which an empty path stands for, and returns its flags. The start value 0xDEAD
// comes back if the listing sets none, so such a failure shows up when callers compare two
// results.
uint32_t rootFlagsFromIndex(const std::string& container)
{
    BFile file;
    EXPECT_EQ(file.Open(sideCarTestPath(container), false, false, BFileBase::kAnyType, nullptr, nullptr), kFileOK);
    BMonolith::Monolith reader;
    reader.SetContainerPath(sideCarTestPath(container));
    std::vector<BMonolith::DirectoryEntry> entries;
    uint32_t offset = 0;
    uint32_t flags = 0xDEADu;
    reader.ListDirectory(file, BPath(), entries, offset, &flags);
    return flags;
}

// Spells ASCII text as the side-car stores names, two bytes a unit with the low byte first: "a"
// becomes 61 00.
std::string utf16(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Changes the first match and fails the test if there is none, so an edit that did nothing can't
// pass unnoticed. Callers swap names of equal length, which keeps the unit counts in the tree
// right.
void replaceOnce(std::string& bytes, const std::string& from, const std::string& to)
{
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, from.size(), to);
}

// Rewrites a little-endian side-car in big-endian order, walking its layout.
void swapNodeFields(std::string& bytes, size_t& at)
{
    // Reverses the bytes of one field in place.
    const auto swap = [&](size_t pos, size_t width) {
        for (size_t i = 0; i < width / 2; ++i)
            std::swap(bytes[pos + i], bytes[pos + width - 1 - i]);
    };
    const auto le32 = [&](size_t pos) {
        return uint32_t(uint8_t(bytes[pos])) | uint32_t(uint8_t(bytes[pos + 1])) << 8 |
               uint32_t(uint8_t(bytes[pos + 2])) << 16 | uint32_t(uint8_t(bytes[pos + 3])) << 24;
    };
    // Both counts must be read before their fields are swapped below, because they steer the walk
    // over the name and the children.
    const uint32_t children = le32(at + 16);
    const uint32_t units = le32(at + 20);
    // A node starts with 24 bytes: four-byte fields at 0, 4, 12, 16 and 20 and a two-byte field at
    // 8. The name's units follow, then the children one after another, each with its whole
    // subtree.
    for (size_t field : {0, 4, 12, 16, 20})
        swap(at + field, 4);
    swap(at + 8, 2);
    at += 24;
    for (uint32_t i = 0; i < units; ++i, at += 2)
        swap(at, 2);
    // The position is shared by reference, so each child starts where the one before it ended, and
    // at the end it points just past the whole subtree.
    for (uint32_t i = 0; i < children; ++i)
        swapNodeFields(bytes, at);
}

// Takes its bytes by value, so the caller's little-endian copy stays as it is. The first four
// bytes are the magic and the next two the version; bytes 6 to 15 are zero and need no swap. The
// tree starts at 16.
std::string toBigEndianSideCar(std::string bytes)
{
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
    std::swap(bytes[4], bytes[5]);
    size_t at = 16;
    swapNodeFields(bytes, at);
    // The container's record: six u32 fields.
    EXPECT_EQ(at + 24, bytes.size());
    for (; at + 4 <= bytes.size(); at += 4) {
        std::swap(bytes[at], bytes[at + 3]);
        std::swap(bytes[at + 1], bytes[at + 2]);
    }
    return bytes;
}

} // namespace

// Gives each test a container with a current side-car and an empty index, so that its first
// look-up can't be answered from memory. The index and the list of known containers outlive a
// test, which is why both are cleared before and after. The file times are set by hand, since they
// decide whether a side-car is current.
class MonolithIndexCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MonolithIndex::Clear();
        ClearContainerPaths();
        writeSideCarContainer(folder_, "lib.qzx");
        // Dated in the past, so that a side-car written now is newer, with the
        // side-car the writer leaves made again for that time.
        containerTime_ = fs::file_time_type::clock::now() - std::chrono::minutes(1);
        // The container is dated before the refresh because the side-car records the container's
        // time. The minute also leaves room: putSideCar and touchContainer move the container to
        // at most 11 seconds after this date, so a side-car rewritten during the test is still
        // newer.
        fs::last_write_time(container(), containerTime_);
        RefreshMonolithIndexCache(sideCarTestPath(container()));
        MonolithIndex::Clear();
    }
    void TearDown() override
    {
        MonolithIndex::Clear();
        ClearContainerPaths();
    }

    std::string container() const { return folder_.file("lib.qzx"); }
    std::string sideCarBytes() const { return folder_.read("lib.qzc"); }
    // Writes side-car bytes dated a second after the container, which gets
    // back the time the side-cars written by the index record.
    void putSideCar(const std::string& bytes) const
    {
        // Writing comes first because it sets the side-car's time to now; the dates are put right
        // afterwards.
        folder_.write("lib.qzc", bytes);
        fs::last_write_time(container(), containerTime_);
        fs::last_write_time(folder_.file("lib.qzc"), containerTime_ + std::chrono::seconds(1));
    }
    void touchContainer() const
    {
        // The date is taken from the side-car's own, so this must follow putSideCar. The side-car
        // is then ten seconds older than the container and no longer counts as current.
        fs::last_write_time(container(), fs::last_write_time(folder_.file("lib.qzc")) + std::chrono::seconds(10));
    }

    testing_support::TempFolder folder_;
    fs::file_time_type containerTime_;
};

TEST_F(MonolithIndexCacheTest, TheWriterLeavesACurrentSideCarThatIsReadInsteadOfTheDirectories)
{
    const std::string written = sideCarBytes();
    // The least a side-car can hold here is its 16-byte header and one 24-byte node.
    ASSERT_GE(written.size(), 16u + 24u);
    EXPECT_EQ(written.substr(0, 6), std::string("\x7A\x10\xE1\x3F\x10\x01", 6));
    EXPECT_EQ(written.substr(6, 10), std::string(10, '\0'));
    EXPECT_TRUE(IsMonolithIndexCacheCurrent(sideCarTestPath(container())));

    // The container's directories damaged in place, its time kept older than the
    // side-car: look-ups still find every item, so no directory was read.
    std::string bytes = folder_.read("lib.qzx");
    // The time is taken before the damage and put back after it, since writing the file would
    // otherwise make the container newer than its side-car.
    const fs::file_time_type time = fs::last_write_time(container());
    for (size_t i = 0; i < 22; ++i)
        bytes[i] = '\0';
    folder_.write("lib.qzx", bytes);
    fs::last_write_time(container(), time);
    // Without this the tree could still be in memory, and the look-ups would say nothing about the
    // side-car.
    MonolithIndex::Clear();
    EXPECT_TRUE(locateInContainer(container(), sideCarInner("Samples", "sample.wav")));
    // Exact names first, then ignoring letter case.
    EXPECT_TRUE(locateInContainer(container(), sideCarInner("samples", "SAMPLE.WAV")));
    EXPECT_FALSE(locateInContainer(container(), sideCarInner("Samples", "missing.wav")));
    BPath patch;
    patch.AddElement("Piano.qzi", kPathFile);
    EXPECT_TRUE(locateInContainer(container(), patch));
}

TEST_F(MonolithIndexCacheTest, StaleOtherVersionAndDamagedSideCarsAreReplacedByAScan)
{
    // The side-car's tree is edited to name "sampel.wav": finding it proves the
    // side-car was used, finding "sample.wav" that the container was scanned.
    std::string edited = sideCarBytes();
    replaceOnce(edited, utf16("sample.wav"), utf16("sampel.wav"));
    // Taken before any case runs. Each case must later give the same root flags, whether its tree
    // came from the side-car or from a scan.
    const uint32_t scannedFlags = rootFlagsFromIndex(container());

    std::string longName = edited;
    // The tree starts at 16 and a node's name length lies 20 bytes into it. Its low bytes become
    // 01 08, which is 0x0801 = 2049, one above the limit.
    longName[16 + 20] = char(0x01);
    longName[16 + 21] = char(0x08); // 2049 units
    std::string version271 = edited;
    // The version's low byte goes from 0x10 to 0x0F, which turns 0x0110 = 272 into 271.
    version271[4] = char(0x0F);
    // The record after the tree: tag, then the container's size.
    std::string otherSize = edited;
    // The record is the last 24 bytes. Its tag takes the first four, so the size starts 20 bytes
    // before the end; flipping its lowest bit makes it wrong by one byte.
    otherSize[otherSize.size() - 20] = char(otherSize[otherSize.size() - 20] ^ 1);
    // Served says whether the side-car must be used as it is; if not, the container has to be
    // scanned and the side-car replaced.
    struct Case {
        const char* what;
        std::string bytes;
        bool touch;
        bool served;
    };
    // All cases start from the edited tree, so the name that is found tells where the answer came
    // from. Cutting 24 bytes removes exactly the container's record and leaves the tree whole,
    // while cutting 3 damages the record itself.
    const Case cases[] = {
        {"current", edited, false, true},
        {"big-endian", toBigEndianSideCar(edited), false, true},
        {"container touched", edited, true, false},
        {"no container recorded (an older writer's)", edited.substr(0, edited.size() - 24), false, false},
        {"another container's size recorded", otherSize, false, false},
        {"version 271", version271, false, false},
        {"name above 2048 units", longName, false, false},
        {"truncated", edited.substr(0, edited.size() - 3), false, false},
        {"header only", edited.substr(0, 16), false, false},
        {"wrong magic", "\x7B" + edited.substr(1), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putSideCar(c.bytes);
        if (c.touch)
            touchContainer();
        // Drops the tree of the case before, which would otherwise answer for this one.
        MonolithIndex::Clear();
        // Exactly one of the two names may be found: the edited one from the side-car or the real
        // one from the container.
        EXPECT_EQ(locateInContainer(container(), sideCarInner("Samples", "sampel.wav")), c.served);
        EXPECT_EQ(locateInContainer(container(), sideCarInner("Samples", "sample.wav")), !c.served);
        EXPECT_EQ(rootFlagsFromIndex(container()), scannedFlags);
        // Holds in both outcomes, because a rejected side-car has been rewritten by the look-ups
        // above.
        EXPECT_TRUE(IsMonolithIndexCacheCurrent(sideCarTestPath(container())));
        const std::string after = sideCarBytes();
        if (c.served) {
            EXPECT_EQ(after, c.bytes); // left as it was
        } else {
            // Rewritten from the scan, little-endian, version 272.
            EXPECT_EQ(after.substr(0, 6), std::string("\x7A\x10\xE1\x3F\x10\x01", 6));
            EXPECT_NE(after.find(utf16("sample.wav")), std::string::npos);
            EXPECT_EQ(after.find(utf16("sampel.wav")), std::string::npos);
        }
    }
}

// A copy that keeps its times can replace a container with one dated before
// the side-car: the side-car names the container it was made from, so the
// next start finds the item where the new container holds it.
TEST_F(MonolithIndexCacheTest, AContainerReplacedByACopyDatedEarlierIsScannedAgain)
{
    const BPath inner = sideCarInner("Samples", "sample.wav");
    ASSERT_TRUE(locateInContainer(container(), inner));
    const fs::file_time_type sideCarTime = fs::last_write_time(folder_.file("lib.qzc"));

    // The large item is there to push the data of "sample.wav" far beyond where the old container
    // held it.
    folder_.write("big", std::string(500000, 'b'));
    BMonolithWriter writer;
    BMonolithFolder* samples = writer.Root().AddFolder("Samples");
    ASSERT_NE(samples->AddItem(BMonolith::kKindSample, "Aaa.wav", folder_.file("big"), BMonolith::kRecordWav), nullptr);
    ASSERT_NE(samples->AddItem(BMonolith::kKindSample, "sample.wav", folder_.file("data"), BMonolith::kRecordWav),
              nullptr);
    ASSERT_EQ(writer.Write(folder_.file("copy.qzx"), nullptr, 0), BMonolithWriter::kOk);
    // The rename moves just the container, so "lib.qzc" still describes the old one.
    fs::rename(folder_.file("copy.qzx"), container());
    // A day older than the side-car: by date alone the side-car would pass, so it has to be
    // rejected by what it records about its container.
    fs::last_write_time(container(), sideCarTime - std::chrono::hours(24));
    MonolithIndex::Clear();

    BFile file;
    ASSERT_EQ(file.Open(sideCarTestPath(container()), false, false, BFileBase::kAnyType, nullptr, nullptr), kFileOK);
    // This reader gets no container path, unlike the indexed one below, and supplies the offset to
    // compare with.
    BMonolith::MonolithBase scan;
    uint32_t where = 0;
    ASSERT_TRUE(scan.Locate(file, inner, where));
    BMonolith::Monolith indexed;
    indexed.SetContainerPath(sideCarTestPath(container()));
    uint32_t served = 0;
    ASSERT_TRUE(indexed.Locate(file, inner, served));
    EXPECT_EQ(served, where);
    // The old container held three items of 64 bytes, so an offset above 500000 can't stem from
    // it.
    EXPECT_GT(where, 500000u);
    // The side-car made from the new container is current, and served next time.
    EXPECT_TRUE(IsMonolithIndexCacheCurrent(sideCarTestPath(container())));
    // With the index empty again, the second look-up starts from the new side-car and must give
    // the same offset.
    MonolithIndex::Clear();
    uint32_t again = 0;
    ASSERT_TRUE(indexed.Locate(file, inner, again));
    EXPECT_EQ(again, where);
}

TEST_F(MonolithIndexCacheTest, RefreshDeletesTheSideCarAndRebuildsOnlyWhatOpens)
{
    // A container that cannot be opened: its side-car goes, the index keeps what it has.
    EXPECT_TRUE(locateInContainer(container(), sideCarInner("Samples", "B.wav")));
    // There is a side-car but no container of that name. The refresh must delete it even though
    // nothing can be scanned in its place.
    folder_.write("gone.qzc", "stale");
    RefreshMonolithIndexCache(sideCarTestPath(folder_.file("gone.qzx")));
    EXPECT_FALSE(fs::exists(folder_.file("gone.qzc")));
    {
        // HasFile is asked under the index's shared lock. The block ends the lock before the
        // refresh and the look-ups below, which work on the same index.
        std::shared_lock lock(MonolithIndex::Lock());
        EXPECT_TRUE(MonolithIndex::HasFile(sideCarTestPath(container())));
        EXPECT_FALSE(MonolithIndex::HasFile(sideCarTestPath(folder_.file("gone.qzx"))));
    }

    // One that opens is scanned again and gets a fresh side-car.
    std::string edited = sideCarBytes();
    // This edited side-car would be accepted as current by a plain look-up, so finding the real
    // name afterwards shows that the refresh didn't trust it.
    replaceOnce(edited, utf16("sample.wav"), utf16("sampel.wav"));
    putSideCar(edited);
    RefreshMonolithIndexCache(sideCarTestPath(container()));
    EXPECT_TRUE(IsMonolithIndexCacheCurrent(sideCarTestPath(container())));
    EXPECT_NE(sideCarBytes().find(utf16("sample.wav")), std::string::npos);
    EXPECT_TRUE(locateInContainer(container(), sideCarInner("Samples", "sample.wav")));

    // Patch files keep no side-car.
    std::filesystem::path none;
    // The result is false for a patch file, and the path passed in is not looked at afterwards.
    EXPECT_FALSE(GetMonolithIndexCachePath(sideCarTestPath(folder_.file("piano.qzi")), none));
}

TEST_F(MonolithIndexCacheTest, StaleKnownContainersAreToldAndPreloadingRewritesTheirSideCars)
{
    const BPath path = sideCarTestPath(container());
    RegisterContainerPath(path, 1);
    // A known container that isn't on disk must not count as stale, or the first check below would
    // fail.
    RegisterContainerPath(sideCarTestPath(folder_.file("missing.qzx")), 1);
    EXPECT_FALSE(AnyContainerIndexStale());
    // Putting the same bytes back gives the side-car a fixed date, from which touchContainer then
    // works out the newer one of the container.
    putSideCar(sideCarBytes());
    touchContainer();
    EXPECT_TRUE(AnyContainerIndexStale());
    // Empties the index so that the container has to be loaded anew, which is when its outdated
    // side-car gets noticed and rewritten.
    MonolithIndex::Clear();
    IndexRegisteredContainers();
    EXPECT_FALSE(AnyContainerIndexStale());
    EXPECT_TRUE(IsMonolithIndexCacheCurrent(path));
}

TEST(MonolithIndexCacheBytes, DamagedBytesGiveNoTreeAndNoGiantAllocation)
{
    std::string valid("\x7A\x10\xE1\x3F\x10\x01", 6);
    valid.append(10, '\0');
    // Builds the 24 fixed bytes of a node: the kind at 8, the child count at 16 and the name's
    // length in units at 20, each low byte first. The kinds used here fit in one byte, and the
    // fields not named stay zero.
    const auto node = [](uint32_t children, uint32_t units, uint16_t kind) {
        std::string n(24, '\0');
        n[8] = char(kind);
        for (int i = 0; i < 4; ++i) {
            n[16 + i] = char(children >> (8 * i));
            n[20 + i] = char(units >> (8 * i));
        }
        return n;
    };
    // An unnamed root with one child called "a": 16 + 24 + 24 + 2 = 66 bytes. No container record
    // follows, and the bytes must still give a tree.
    const std::string oneChild = valid + node(1, 0, 0) + node(0, 1, 2) + utf16("a");
    ASSERT_NE(ReadMonolithIndexCacheBytes(reinterpret_cast<const uint8_t*>(oneChild.data()), oneChild.size()),
              nullptr);
    // Cuts at each length from 0 to 65, so the end falls within the header, both nodes and the
    // name. Each of them must give null.
    for (size_t length = 0; length < oneChild.size(); ++length)
        EXPECT_EQ(ReadMonolithIndexCacheBytes(reinterpret_cast<const uint8_t*>(oneChild.data()), length), nullptr)
            << length;

    std::string nested = valid;
    // 200 nodes that each hold the next one, closed by a leaf. The counts agree with the bytes, so
    // a check of lengths alone would let this through.
    for (int depth = 0; depth < 200; ++depth)
        nested += node(1, 0, 1);
    nested += node(0, 0, 2);
    // The root claims 4294967295 children but one follows. At 24 bytes or more each they would
    // need over 100 GB, so the count must not be used to reserve memory before it is checked.
    const std::string hugeCount = valid + node(0xFFFFFFFFu, 0, 0) + node(0, 0, 2);
    // A name of 4294967295 units takes twice as many bytes, a product that no longer fits 32 bits.
    const std::string hugeName = valid + node(0, 0xFFFFFFFFu, 0);
    for (const std::string* bytes : std::vector<const std::string*>{&nested, &hugeCount, &hugeName})
        EXPECT_EQ(ReadMonolithIndexCacheBytes(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()),
                  nullptr);
}

TEST(MonolithSampleType, PackedSamplesTakeTheirTypeFromTheUpperCaseExtension)
{
    const struct {
        const char* extension;
        uint8_t type;
    } cases[] = {{"WAV", 1}, {"AIF", 2}, {"AIFF", 2}, {"QCW", 3}, {"wav", 9}, {"FLAC", 9}, {"", 9}};
    for (const auto& c : cases) {
        BMonolithItem item;
        // 9 is a marker that no known extension sets, so finding it afterwards means the item was
        // left alone. The lower-case "wav" is such a case: the function matches upper case
        // exactly, and a caller has to convert first.
        item.flags = 9;
        SetSampleTypeFromExtension(item, c.extension);
        EXPECT_EQ(item.flags, c.type) << c.extension;
    }
    // Items added without a type take the one of their name, in any case.
    BMonolithFolder folder;
    EXPECT_EQ(folder.AddItem(BMonolith::kKindSample, "a.Aif", "x")->flags, BMonolith::kRecordAiff);
    EXPECT_EQ(folder.AddItem(BMonolith::kKindSample, "b.flac", "x")->flags, BMonolith::kRecordOther);
    // A type that is passed in wins over the one the name suggests.
    EXPECT_EQ(folder.AddItem(BMonolith::kKindSample, "c.wav", "x", BMonolith::kRecordQcw)->flags,
              BMonolith::kRecordQcw);
}

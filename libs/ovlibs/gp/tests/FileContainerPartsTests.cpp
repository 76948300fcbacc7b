// Containers split into part files, with blocks and data straddling the boundaries.

#include "FileContainerTestSupport.h"

#include "gp/FileContainerFormat.h"
#include "gp/FileContainerStorage.h"
#include "gp/TextConversion.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace OV::GP;
using namespace container_test;

namespace {

// Builds containers cut into files of at most GetParam() bytes, then checks both the raw bytes of
// the joined files and what the container reads back from them. Each test creates its container in
// one append, finds the part files by counting up from index 0 until a name is absent, then
// reopens, extends or damages the set and compares. A container that was opened for update is
// closed or out of scope before the files are inspected. Expected sizes follow from 256 leading
// bytes plus 640-byte blocks, two more blocks than items in an append, plus the data.
class FileContainerPartsTest : public ::testing::TestWithParam<int64_t> {
protected:
    // Index 0 is the path the container is opened by; the later names put the index where the
    // extension was, so index 2 gives sounds.part2.
    std::string partName(int index) const
    {
        return index == 0 ? temp.file("sounds.bin") : temp.file("sounds.part" + std::to_string(index));
    }
    std::u16string wide() const { return utf8ToWide(partName(0)); }

    // The logical byte sequence: every part file in index order.
    std::vector<uint8_t> logicalBytes(int& partCount) const
    {
        std::vector<uint8_t> all;
        // The out parameter is the loop counter itself, so it ends as the number of files found
        // before the first gap, and 0 with an empty result if there is no container.
        for (partCount = 0; std::filesystem::exists(partName(partCount)); ++partCount) {
            const std::vector<uint8_t> part = fileBytes(partName(partCount));
            // Has to be EXPECT: the ASSERT macros return without a value and do not compile in a
            // function that returns a vector.
            EXPECT_LE(static_cast<int64_t>(part.size()), GetParam()) << partCount;
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }

    // An ASSERT that fails here leaves only this helper; the calling test runs on with the failure
    // recorded.
    void expectContents(const std::vector<Item>& items)
    {
        FileContainerStorage container;
        // Opened without a part limit although the files were written with one: reading must not
        // depend on being told the size used for writing.
        ASSERT_TRUE(container.open(wide(), "", kModeRead, 0, FileContainerStorage::kUnlimited));
        for (const Item& item : items) {
            ASSERT_TRUE(container.openContent(item.name)) << item.name;
            EXPECT_EQ(readOpened(container), item.bytes) << item.name;
        }
    }

    testing_support::TempFolder temp;
};

TEST_P(FileContainerPartsTest, SplitsIntoPartsAndReadsThemBack)
{
    const int64_t maxPartSize = GetParam();
    // 1000 + 7 + 333 bytes, the 1340 in the expected size below.
    const std::vector<Item> first = {{"a", patternBytes(1000, 1)}, {"b", "seven b"}, {"c", patternBytes(333, 3)}};
    ASSERT_TRUE(createContainer(partName(0), first, false, maxPartSize));

    int partCount = 0;
    std::vector<uint8_t> bytes = logicalBytes(partCount);
    // Three items take five blocks: the table header, one entry each and one further block. That
    // gives 256 + 3200 + 1340 = 4796 bytes.
    const uint64_t expectedSize = 256 + 5 * 640 + 1340;
    ASSERT_EQ(bytes.size(), expectedSize);
    // Division rounded up, as the last part may be partly filled: 4796 bytes make 48 parts of 100,
    // 5 of 1000 or 3 of 2000.
    EXPECT_EQ(partCount, static_cast<int>((expectedSize + maxPartSize - 1) / maxPartSize));
    // Offset 144 counts in the joined bytes. With parts of 100 the field lies in sounds.part1, not
    // in the first file.
    EXPECT_EQ(FileContainerFormat::readU32(&bytes[144]), static_cast<uint32_t>(partCount));
    expectContents(first);

    // Appending again in update mode adds parts and records their number.
    {
        FileContainerStorage container;
        ASSERT_TRUE(container.open(wide(), "", kModeUpdate, 0, maxPartSize));
        // Ids run on across appends: the first three items hold 1 to 3. The id map requested here
        // accounts for the 8 extra bytes in the next size check.
        EXPECT_EQ(append(container, {{"d", patternBytes(777, 4)}}, true), std::vector<uint32_t>{4});
    }
    bytes = logicalBytes(partCount);
    // 4796 + 1920 + 8 + 777 = 7501 bytes, so the count rises to 76, 8 or 4 parts and the field
    // written by the first append has to be updated in place.
    ASSERT_EQ(bytes.size(), expectedSize + 3 * 640 + 8 + 777);
    EXPECT_EQ(FileContainerFormat::readU32(&bytes[144]), static_cast<uint32_t>(partCount));
    std::vector<Item> all = first;
    all.push_back({"d", patternBytes(777, 4)});
    expectContents(all);

    FileContainerStorage container;
    // This suffix selects a content by id while opening, here d with id 4, so readOpened needs no
    // openContent before it.
    ASSERT_TRUE(container.open(wide(), "<<4>", kModeRead, 0, FileContainerStorage::kUnlimited));
    EXPECT_EQ(readOpened(container), all.back().bytes);
    EXPECT_EQ(container.sizeAtOpen(), bytes.size());
}

TEST_P(FileContainerPartsTest, MissingPartFailsTheOpen)
{
    ASSERT_TRUE(createContainer(partName(0), {{"a", patternBytes(2000, 5)}}, false, GetParam()));
    int partCount = 0;
    logicalBytes(partCount);
    // 256 + 3 * 640 + 2000 = 4176 bytes give at least 3 parts even at the largest size. With a
    // single part, the removal below would delete the container itself.
    ASSERT_GE(partCount, 2);
    // The count recorded in the container still includes the removed file. That tells a lost part
    // from an append that was cut off, which would open at an earlier state.
    std::filesystem::remove(partName(partCount - 1));
    FileContainerStorage container;
    EXPECT_FALSE(container.open(wide(), "", kModeRead, 0, FileContainerStorage::kUnlimited));
}

TEST_P(FileContainerPartsTest, OpeningForUpdateChangesNothing)
{
    const std::vector<Item> items = {{"a.txt", "hello"}, {"b", patternBytes(1500, 6)}};
    ASSERT_TRUE(createContainer(partName(0), items, false, GetParam()));
    int partCount = 0;
    logicalBytes(partCount);
    ASSERT_GE(partCount, 2);
    // A time far in the past makes a rewrite with identical bytes visible too, even one that
    // follows within the clock's resolution.
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    std::vector<std::vector<uint8_t>> before;
    for (int index = 0; index < partCount; ++index) {
        std::filesystem::last_write_time(partName(index), longAgo);
        before.push_back(fileBytes(partName(index)));
    }
    const auto expectUnchanged = [&](int parts) {
        for (int index = 0; index < parts; ++index) {
            SCOPED_TRACE(index);
            EXPECT_EQ(fileBytes(partName(index)), before[static_cast<size_t>(index)]);
            EXPECT_EQ(std::filesystem::last_write_time(partName(index)), longAgo);
        }
        // Nothing may appear after the given parts: no new file in the first two calls, and no
        // recreated last part in the final one.
        EXPECT_FALSE(std::filesystem::exists(partName(parts)));
    };

    // Opened for a save, read from and given up: every part file stays as it was.
    for (int64_t maxPartSize : {GetParam(), int64_t{FileContainerStorage::kUnlimited}}) {
        FileContainerStorage container;
        ASSERT_TRUE(container.open(wide(), "", kModeUpdate, 0, maxPartSize));
        ASSERT_TRUE(container.openContent("b"));
        EXPECT_EQ(readOpened(container), items[1].bytes);
        // Closed before the comparison, so that a write made on closing would be noticed as well.
        container.closeAll();
        expectUnchanged(partCount);
    }

    // With its last part missing, the container is not opened and its recorded part count stays.
    std::filesystem::remove(partName(partCount - 1));
    {
        FileContainerStorage container;
        EXPECT_FALSE(container.open(wide(), "", kModeUpdate, 0, GetParam()));
    }
    expectUnchanged(partCount - 1);
}

TEST_P(FileContainerPartsTest, ReopeningWithAnotherPartSizeKeepsTheParts)
{
    std::vector<Item> items = {{"a", patternBytes(900, 7)}, {"b", "seven b"}};
    ASSERT_TRUE(createContainer(partName(0), items, false, GetParam()));
    // A larger limit, a smaller one and none, applied in turn to the same growing container. For
    // parts of 100 these are 300, then 50, then unlimited.
    const int64_t others[] = {GetParam() * 3, GetParam() / 2, FileContainerStorage::kUnlimited};
    for (size_t round = 0; round < std::size(others); ++round) {
        SCOPED_TRACE(others[round]);
        int partCount = 0;
        std::vector<uint64_t> sizesBefore;
        // Counted here and not with logicalBytes, which holds each part to GetParam(), a bound
        // that need not apply once another limit has been used.
        for (partCount = 0; std::filesystem::exists(partName(partCount)); ++partCount)
            sizesBefore.push_back(std::filesystem::file_size(partName(partCount)));
        std::vector<uint8_t> before;
        for (int index = 0; index < partCount; ++index) {
            const std::vector<uint8_t> part = fileBytes(partName(index));
            before.insert(before.end(), part.begin(), part.end());
        }
        {
            FileContainerStorage container;
            ASSERT_TRUE(container.open(wide(), "", kModeUpdate, 0, others[round]));
            items.push_back({"c" + std::to_string(round), patternBytes(300, 10 + static_cast<uint32_t>(round))});
            ASSERT_EQ(append(container, {items.back()}).size(), 1u);
        }
        // Every part but the last keeps its size; only the part count changed in what was there.
        for (int index = 0; index + 1 < partCount; ++index)
            EXPECT_EQ(std::filesystem::file_size(partName(index)), sizesBefore[static_cast<size_t>(index)]) << index;
        std::vector<uint8_t> after;
        for (int index = 0; std::filesystem::exists(partName(index)); ++index) {
            const std::vector<uint8_t> part = fileBytes(partName(index));
            after.insert(after.end(), part.begin(), part.end());
        }
        // Also guards the two lines below: the three-iterator std::equal reads before.size() bytes
        // from after without checking its end.
        ASSERT_GT(after.size(), before.size());
        // Takes the new part count into the old copy, so that the comparison covers the old bytes
        // except these four.
        std::copy_n(after.begin() + 144, 4, before.begin() + 144);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
        // The list keeps the items of earlier rounds, so each round also proves that older
        // contents survived the later limits.
        expectContents(items);
    }
}

// At 100 a 640-byte block spans several files. At 1000 and 2000 the first table header fits in
// part 0 and a later block straddles a boundary, for example the one from 896 to 1536.
INSTANTIATE_TEST_SUITE_P(PartSizes, FileContainerPartsTest, ::testing::Values(100, 1000, 2000));

} // namespace

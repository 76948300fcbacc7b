/*
 * Checks that several files behave as one continuous storage for reading, writing and seeking.
 * NumberedParts supplies what depends on the files: their names, how one is opened, how large it
 * is and which one holds a position; the reading and writing itself is inherited. A test first
 * calls open, which counts the files already there, and then sets the part size if it writes.
 * Written files are read back after closeAll.
 */
#include "gp/MultiPartStorage.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace OV::GP;

namespace {

// Parts are the files part0, part1, ... of one folder.
class NumberedParts : public MultiPartStorage<FileStorage> {
public:
    // Keeps a reference, so the folder must outlive this object.
    explicit NumberedParts(const testing_support::TempFolder& folder) : folder_(folder) {}

    // Registers the parts found on disk without opening them. Counting stops at the first missing
    // number: with part0 and part2 present, the list gets one entry.
    void open(int32_t mode)
    {
        closeAll();
        mode_ = mode;
        state_ = kStateGood;
        size_t count = 0;
        while (std::filesystem::exists(name(static_cast<int32_t>(count)))) ++count;
        growPartList(count);
    }

    bool openPart(int32_t index) override
    {
        auto file = std::make_unique<FileStorage>();
        const std::string text = name(index);
        const bool writing = hasWriteBit();
        // Writing opens a part for update even when the storage itself is in kModeWrite, so
        // existing bytes survive: a part0 holding "abc" can be filled up to "abcd".
        if (!file->open(std::u16string(text.begin(), text.end()), writing ? kModeUpdate : kModeRead)) return false;
        // When reading, an empty file counts as a part that cannot be opened.
        if (!writing && file->size() == 0) return false;
        // Handed over after the checks, so a failed open leaves the part list as it was.
        setPart(index, std::move(file));
        return true;
    }

    // Parts not opened yet answer from the disk, as the file container does.
    uint64_t partSize(int32_t index) override
    {
        if (part(index) != nullptr) return MultiPartStorage::partSize(index);
        if (index < 0 || static_cast<size_t>(index) >= partCount()) return 0;
        // With the error code a missing file yields size 0 instead of an exception.
        std::error_code error;
        const auto size = std::filesystem::file_size(name(index), error);
        return error ? 0 : size;
    }

    // Adds up the sizes until the position falls inside a part. With sizes 4, 4 and 2, position 9
    // passes starts 0 and 4 and lands in part 2, which starts at 8. Position 10 finds nothing and
    // leaves both outputs untouched.
    bool locatePart(uint64_t position, int32_t& partIndex, uint64_t& partStart) override
    {
        uint64_t start = 0;
        for (int32_t i = 0; static_cast<size_t>(i) < partCount(); ++i) {
            const uint64_t size = partSize(i);
            // The strict comparison gives a part's end position to the next part and skips empty
            // parts.
            if (position < start + size) {
                partIndex = i;
                partStart = start;
                return true;
            }
            start += size;
        }
        return false;
    }

    std::string name(int32_t index) const { return folder_.file("part" + std::to_string(index)); }

private:
    const testing_support::TempFolder& folder_;
};

class MultiPartTest : public testing::Test {
protected:
    std::string readText(uint64_t count)
    {
        std::string text(count, '\0');
        // Shrinks the text to the bytes really read, so a short read shows up as a shorter string.
        text.resize(parts.read(text.data(), count));
        return text;
    }
    testing_support::TempFolder folder;
    // Declared after the folder it refers to, so it is built later and destroyed earlier.
    NumberedParts parts{folder};
};

TEST_F(MultiPartTest, WritesSpreadOverPartsOfTheMaximumSize)
{
    parts.open(kModeWrite);
    parts.setMaxPartSize(4);
    EXPECT_EQ(parts.write("0123456789", 10), 10u);
    EXPECT_EQ(parts.state(), kStateGood);
    EXPECT_EQ(parts.tell(), 10);
    EXPECT_EQ(parts.partCount(), 3u);
    // While writing, the capacity is the maximum size, 4, although this part holds just two bytes.
    EXPECT_EQ(parts.partCapacity(2), 4u);
    parts.closeAll();
    EXPECT_EQ(folder.read("part0"), "0123");
    EXPECT_EQ(folder.read("part1"), "4567");
    EXPECT_EQ(folder.read("part2"), "89");
}

TEST_F(MultiPartTest, ExistingBytesCountTowardsAPart)
{
    folder.write("part0", "abc");
    parts.open(kModeWrite);
    parts.setMaxPartSize(4);
    parts.seek(0, kSeekEnd);
    EXPECT_EQ(parts.tell(), 3);
    // One byte completes part0 from "abc" to "abcd"; the other four fill part1.
    EXPECT_EQ(parts.write("defgh", 5), 5u);
    EXPECT_EQ(parts.totalSize(), 8u);
    parts.closeAll();
    EXPECT_EQ(folder.read("part0"), "abcd");
    EXPECT_EQ(folder.read("part1"), "efgh");
}

TEST_F(MultiPartTest, ReadsAndSeeksAcrossParts)
{
    folder.write("part0", "0123");
    folder.write("part1", "4567");
    folder.write("part2", "89");
    parts.open(kModeRead);
    EXPECT_TRUE(parts.isGood());
    EXPECT_EQ(parts.totalSize(), 10u);
    EXPECT_EQ(parts.sizeBefore(2), 8u);
    // When reading, the capacity is the size of the part, here 2.
    EXPECT_EQ(parts.partCapacity(2), 2u);

    // No part is current yet.
    EXPECT_EQ(parts.tell(), -1);
    // Asking for the position before a part is current also sets the error state.
    EXPECT_EQ(parts.state(), kStateError);

    EXPECT_EQ(readText(4), "0123");
    // The read stopped at the end of part0, which reports the end state although two more parts
    // follow.
    EXPECT_EQ(parts.state(), kStateEnd);
    // A read that starts exactly at a part's end goes on in the next part.
    EXPECT_EQ(readText(3), "456");
    // Starts at 7 in part1 and takes its last byte, then two from part2.
    EXPECT_EQ(readText(3), "789");
    EXPECT_EQ(parts.tell(), 10);
    EXPECT_EQ(parts.state(), kStateEnd);

    parts.seek(5, kSeekBegin);
    EXPECT_EQ(parts.tell(), 5);
    EXPECT_EQ(readText(2), "56");
    // From position 7 back to 4, the first byte of part1.
    parts.seek(-3, kSeekCurrent);
    EXPECT_EQ(readText(1), "4");
    parts.seek(4, kSeekEnd); // backwards from the end
    EXPECT_EQ(parts.tell(), 6);
    EXPECT_EQ(readText(10), "6789");
    EXPECT_EQ(parts.state(), kStateError); // short: the data ends before the request
    EXPECT_EQ(parts.tell(), 10);            // and the position stays at the end

    parts.seek(0, kSeekBegin);
    EXPECT_EQ(parts.state(), kStateGood);
    EXPECT_EQ(readText(10), "0123456789");

    // The end itself, 10, is a valid target; one past it is an error.
    parts.seek(10, kSeekBegin);
    EXPECT_NE(parts.state(), kStateError);
    parts.seek(11, kSeekBegin);
    EXPECT_EQ(parts.state(), kStateError);
    parts.seek(-1, kSeekBegin);
    EXPECT_EQ(parts.state(), kStateError);

    int32_t index = -1;
    uint64_t start = 0;
    EXPECT_TRUE(parts.locatePart(9, index, start));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(start, 8u);
}

TEST_F(MultiPartTest, SeekingPastTheEndMakesNoPartFile)
{
    folder.write("part0", "0123");
    parts.open(kModeUpdate);
    parts.setMaxPartSize(4);
    // With parts of 4 bytes, position 6 would fall into a second part that does not exist yet.
    parts.seek(6, kSeekBegin);
    EXPECT_EQ(parts.state(), kStateError);
    EXPECT_FALSE(std::filesystem::exists(parts.name(1)));
}

TEST_F(MultiPartTest, MissingFirstPart)
{
    parts.open(kModeRead);
    char byte = 0;
    EXPECT_EQ(parts.read(&byte, 1), 0u);
    EXPECT_EQ(parts.state(), kStateError);
    // The failed read leaves no part current.
    EXPECT_EQ(parts.currentPart(), -1);
    EXPECT_FALSE(parts.isGood());
}

} // namespace

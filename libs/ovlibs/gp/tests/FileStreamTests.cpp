// File streams over plain files and over items inside a file container.

#include "FileContainerTestSupport.h"

#include "gp/FilePath.h"
#include "gp/FileStream.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

using namespace OV::GP;
using namespace container_test;

namespace {

// Gives each test a new container file with three items of 5, 3 and 0 bytes, so a test may try to
// write to it without affecting the others.
class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(createContainer(temp.file("container.bin"), {{"a.txt", "hello"}, {"b", "xyz"}, {"empty", ""}}));
    }
    // Joins the two texts without a separator, so the subpath has to bring its own: "<b" gives a
    // path ending in "container.bin<b".
    FilePath item(const std::string& subpath) const { return FilePath(temp.file("container.bin") + subpath); }

    testing_support::TempFolder temp;
};

TEST_F(FileStreamTest, ReadsAPlainFile)
{
    temp.write("plain.bin", std::string("\x04\x03\x02\x01rest", 8));
    FileStream stream;
    ASSERT_TRUE(stream.open(FilePath(temp.file("plain.bin")), kModeRead));
    EXPECT_FALSE(stream.isContainerItem());
    // The first byte in the file is the lowest: 04 03 02 01 reads as 0x01020304.
    EXPECT_EQ(stream.readUInt32(), 0x01020304u);
    EXPECT_TRUE(stream.isGood());
    stream.close();
    EXPECT_FALSE(stream.open(FilePath(temp.file("missing.bin")), kModeRead));

    ASSERT_TRUE(stream.open(FilePath(temp.file("written.bin")), kModeWrite));
    stream.writeUInt32(7);
    stream.close();
    // The length 4 is needed because a string made from the literal alone would end at the first
    // zero byte.
    EXPECT_EQ(temp.read("written.bin"), std::string("\x07\0\0\0", 4));
}

TEST_F(FileStreamTest, ReadsAContainerItemThroughItsWindow)
{
    // Two spellings that must lead to the same item, the five bytes of a.txt.
    for (const char* subpath : {"<a.txt", "<<1>"}) {
        SCOPED_TRACE(subpath);
        FileStream stream;
        ASSERT_TRUE(stream.open(item(subpath), kModeRead));
        EXPECT_TRUE(stream.isContainerItem());
        // Positions count from the start of the item, not of the container file around it.
        EXPECT_EQ(stream.storage()->tell(), 0);
        char bytes[16] = {};
        // The window ends with the item, however much is asked for.
        EXPECT_EQ(stream.readBytes(bytes, sizeof bytes), 5u);
        EXPECT_EQ(std::string(bytes, 5), "hello");
        stream.storage()->seekImpl(1, kSeekBegin);
        EXPECT_EQ(stream.readUInt8(), 'e');
    }
    FileStream stream;
    ASSERT_TRUE(stream.open(item("<b"), kModeRead));
    std::string bytes(3, '\0');
    EXPECT_EQ(stream.readBytes(bytes.data(), 3), 3u);
    EXPECT_EQ(bytes, "xyz");
    // Reopening on a plain file drops the container.
    temp.write("plain.bin", "p");
    // The stream still has item b open here; open itself has to let go of it.
    ASSERT_TRUE(stream.open(FilePath(temp.file("plain.bin")), kModeRead));
    EXPECT_FALSE(stream.isContainerItem());
    EXPECT_EQ(stream.itemStorage().ownedContainer(), nullptr);
    EXPECT_EQ(stream.readUInt8(), 'p');
}

TEST_F(FileStreamTest, RefusesMissingEmptyAndWritableItems)
{
    // Kept to show that the refused write and update opens below leave the container byte for byte
    // as it was.
    const std::vector<uint8_t> before = fileBytes(temp.file("container.bin"));
    FileStream stream;
    EXPECT_FALSE(stream.open(item("<missing"), kModeRead));
    // This item exists, but having no bytes it is refused like a missing one.
    EXPECT_FALSE(stream.open(item("<empty"), kModeRead));
    EXPECT_FALSE(stream.open(item("<a.txt"), kModeWrite));
    EXPECT_FALSE(stream.open(item("<a.txt"), kModeUpdate));
    EXPECT_FALSE(stream.isContainerItem());
    EXPECT_EQ(fileBytes(temp.file("container.bin")), before);

    // A failure after an item was open holds no container and reads nothing of it.
    ASSERT_TRUE(stream.open(item("<a.txt"), kModeRead));
    EXPECT_FALSE(stream.open(item("<empty"), kModeRead));
    EXPECT_FALSE(stream.isContainerItem());
    EXPECT_EQ(stream.itemStorage().ownedContainer(), nullptr);
    char byte = 0;
    EXPECT_EQ(stream.readBytes(&byte, 1), 0u);
}

TEST_F(FileStreamTest, LockKindsExcludeOtherHandles)
{
    // An exclusive lock on a file opened for update keeps every other locking handle out.
    temp.write("plain.bin", "p");
    const FilePath plain(temp.file("plain.bin"));
    FileStream holder;
    ASSERT_TRUE(holder.open(plain, kModeUpdate, kLockExclusiveNoWait));
    FileStream other;
    EXPECT_FALSE(other.open(plain, kModeUpdate, kLockExclusiveNoWait));
    // The holder's lock stops only those who ask for a lock themselves; with kLockNone the open
    // goes through.
    EXPECT_TRUE(other.open(plain, kModeRead, kLockNone));
    holder.close();
    EXPECT_TRUE(other.open(plain, kModeUpdate, kLockExclusiveNoWait));
}

TEST_F(FileStreamTest, LockedItemKeepsWritersOfItsContainerOut)
{
    FileStream reader;
    ASSERT_TRUE(reader.open(item("<a.txt"), kModeRead, kLockExclusiveNoWait));
    EXPECT_TRUE(reader.itemLocked());
    FileContainerStorage writer;
    // Set before the open, so that the writer's open asks for the lock that the reader's hold has
    // to refuse.
    writer.setPartLockKind(kLockExclusiveNoWait);
    const std::u16string container = utf8ToWide(temp.file("container.bin"));
    EXPECT_FALSE(writer.open(container, "", kModeUpdate, 0, FileContainerStorage::kUnlimited));
    // Read-only holders share the file.
    FileStream secondReader;
    // Both readers ask for the exclusive kind, yet they do not exclude each other, because the
    // container is open for reading only.
    EXPECT_TRUE(secondReader.open(item("<b"), kModeRead, kLockExclusiveNoWait));
    reader.close();
    secondReader.close();
    // The same writer object whose first open failed succeeds once both readers have closed.
    EXPECT_TRUE(writer.open(container, "", kModeUpdate, 0, FileContainerStorage::kUnlimited));
}

} // namespace

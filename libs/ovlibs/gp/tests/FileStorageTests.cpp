/*
 * Checks FileStorage against real files in a temporary folder: which opens succeed, what state
 * each call leaves behind, and which bytes end up on disk. State and position carry over from one
 * call to the next, so the order of lines inside a test matters. Where the file's contents are
 * checked, they are read back through the folder helper and not through the storage, so the
 * comparison is with what is really stored.
 */
#include "gp/FilePath.h"
#include "gp/FileStorage.h"
#include "gp/Stream.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace OV::GP;

namespace {

// Copies each byte into one UTF-16 unit without decoding, so a two-byte UTF-8 character would turn
// into two units.
std::u16string wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end()); // the test paths are ASCII
}

class FileStorageTest : public testing::Test {
protected:
    std::u16string path(const std::string& name) const { return wide(folder.file(name)); }
    testing_support::TempFolder folder;
};

TEST_F(FileStorageTest, OpenModes)
{
    FileStorage storage;
    // Update mode on a missing file creates it.
    ASSERT_TRUE(storage.open(path("new.bin"), kModeUpdate));
    EXPECT_EQ(storage.mode(), kModeUpdate);
    EXPECT_EQ(storage.state(), kStateGood);
    EXPECT_EQ(storage.widePath(), path("new.bin"));
    EXPECT_EQ(storage.path().fullPath(), folder.file("new.bin"));
    storage.close();
    EXPECT_TRUE(std::filesystem::exists(folder.file("new.bin")));
    // Closing also forgets the path.
    EXPECT_TRUE(storage.widePath().empty());

    // A folder never opens, in any mode, and the state stays as it was.
    std::filesystem::create_directory(folder.file("sub"));
    // The storage was closed above, so kStateClosed is the state that has to survive the refused
    // opens.
    for (const int32_t mode : {kModeRead, kModeWrite, kModeUpdate}) {
        EXPECT_FALSE(storage.open(path("sub"), mode));
        EXPECT_EQ(storage.state(), kStateClosed);
    }
    // The path names a file that exists, so only the mode value 7 can cause this refusal.
    EXPECT_FALSE(storage.open(path("new.bin"), 7));

    // Reading a missing file fails with state 3.
    EXPECT_FALSE(storage.open(path("missing.bin"), kModeRead));
    // Unlike the refused folder, a failed read open does change the state, from closed to error.
    EXPECT_EQ(storage.state(), kStateError);

    // Write mode empties an existing file.
    folder.write("full.bin", "0123456789");
    ASSERT_TRUE(storage.open(path("full.bin"), kModeWrite));
    // The ten bytes are gone as soon as the open returns, before any write.
    EXPECT_EQ(storage.size(), 0u);
    storage.close();
    EXPECT_EQ(folder.read("full.bin"), "");
}

TEST_F(FileStorageTest, ReadStatesAndCounts)
{
    folder.write("data.bin", "0123456789");
    FileStorage storage;
    ASSERT_TRUE(storage.open(path("data.bin"), kModeRead));
    EXPECT_EQ(storage.size(), 10u);
    char buffer[16] = {};
    EXPECT_EQ(storage.read(buffer, 4), 4u);
    EXPECT_EQ(storage.state(), kStateGood);
    EXPECT_EQ(storage.remaining(), 6);
    EXPECT_EQ(storage.read(buffer, 6), 6u);
    // Reading exactly up to the end already gives the end state: 4 + 6 = 10 bytes, with no further
    // read needed to notice it.
    EXPECT_EQ(storage.state(), kStateEnd);
    EXPECT_EQ(std::string(buffer, 6), "456789");

    storage.seek(-3, kSeekEnd);
    EXPECT_EQ(storage.tell(), 7);
    // From position 7 only 3 of the 5 bytes are left. The short read still delivers them, but it
    // sets the error state and not the end state.
    EXPECT_EQ(storage.read(buffer, 5), 3u);
    EXPECT_EQ(storage.state(), kStateError);
    EXPECT_EQ(storage.read(buffer, 1), 0u); // state 3 refuses
    storage.seek(1, kSeekCurrent);          // and relative seeks
    // The short read stopped at 10; had the relative seek been carried out, this would be 11.
    EXPECT_EQ(storage.tell(), 10);
    storage.seek(2, kSeekBegin);            // an absolute seek clears it
    EXPECT_EQ(storage.state(), kStateGood);
    EXPECT_EQ(storage.read(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], '2');

    storage.seek(-1, kSeekBegin);
    EXPECT_EQ(storage.state(), kStateError);

    // A read-only file refuses writes.
    storage.seek(0, kSeekBegin);
    EXPECT_EQ(storage.write("x", 1), 0u);
    EXPECT_EQ(storage.state(), kStateError);
    storage.close();
    EXPECT_EQ(folder.read("data.bin"), "0123456789");
}

TEST_F(FileStorageTest, UpdateModeMixesReadsAndWrites)
{
    folder.write("mix.bin", "abcdefgh");
    FileStorage storage;
    ASSERT_TRUE(storage.open(path("mix.bin"), kModeUpdate));
    char byte = 0;
    EXPECT_EQ(storage.read(&byte, 1), 1u);
    // The read left the position at 1, so XY replaces b and c, and the next read at 3 gives d.
    EXPECT_EQ(storage.write("XY", 2), 2u); // straight after a read, no seek between
    EXPECT_EQ(storage.read(&byte, 1), 1u);
    EXPECT_EQ(byte, 'd');
    storage.seek(0, kSeekEnd);
    EXPECT_EQ(storage.write("ij", 2), 2u);
    EXPECT_EQ(storage.size(), 10u);
    EXPECT_EQ(storage.remaining(), 0);
    storage.close();
    EXPECT_EQ(folder.read("mix.bin"), "aXYdefghij");
}

TEST_F(FileStorageTest, PositionsBeyond4GiB)
{
    // The shift is done in 64 bits and gives 5,368,709,123. Cut to 32 bits it would be
    // 1,073,741,827, which the tell and size checks would show.
    const int64_t far = (int64_t{5} << 30) + 3;
    FileStorage storage;
    ASSERT_TRUE(storage.open(path("sparse.bin"), kModeUpdate));
    // The file is still empty, so this seeks far past its end; the write then extends the file up
    // to there.
    storage.seekImpl(far, kSeekBegin);
    EXPECT_EQ(storage.state(), kStateGood);
    ASSERT_EQ(storage.write("tail", 4), 4u);
    EXPECT_EQ(storage.tell(), far + 4);
    EXPECT_EQ(storage.size(), static_cast<uint64_t>(far + 4));
    storage.seekImpl(far, kSeekBegin);
    char buffer[4] = {};
    EXPECT_EQ(storage.read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "tail");
    EXPECT_EQ(storage.state(), kStateEnd);
}

TEST_F(FileStorageTest, ExclusiveLocks)
{
    folder.write("locked.bin", "keep me");
    FileStorage holder;
    ASSERT_TRUE(holder.open(path("locked.bin"), kModeUpdate, kLockExclusiveNoWait));
    EXPECT_TRUE(holder.isLocked());

    // A plain read is refused too, because it asks for the lock like the other two modes.
    for (const int32_t mode : {kModeRead, kModeWrite, kModeUpdate}) {
        FileStorage other;
        EXPECT_FALSE(other.open(path("locked.bin"), mode, kLockExclusiveNoWait)) << mode;
        EXPECT_EQ(other.state(), kStateError);
        EXPECT_FALSE(other.isLocked());
    }
    // The refused write open did not empty the file it could not lock.
    EXPECT_EQ(folder.read("locked.bin"), "keep me");

    // Gives up the lock, which the next open needs for itself.
    holder.close();
    FileStorage next;
    ASSERT_TRUE(next.open(path("locked.bin"), kModeWrite, kLockExclusiveWait));
    EXPECT_EQ(next.size(), 0u); // a locked write open still empties the file
    next.write("new", 3);
    next.close();
    EXPECT_EQ(folder.read("locked.bin"), "new");
}

TEST_F(FileStorageTest, OpenFilePath)
{
    FileStorage storage;
    const FilePath file(folder.file("made.bin"));
    ASSERT_TRUE(storage.openFilePath(file, kModeUpdate));
    EXPECT_EQ(storage.size(), 0u);
    EXPECT_EQ(storage.widePath(), path("made.bin"));
    Stream stream(&storage);
    stream.writeString("hello");
    storage.flush();
    // writeString stores 4 bytes besides the 5 of the text. readString takes all 9, as the end
    // state after it shows.
    EXPECT_EQ(storage.size(), 9u);
    storage.close();

    ASSERT_TRUE(storage.openFilePath(file, kModeRead));
    Stream reader(&storage);
    EXPECT_EQ(reader.readString(), "hello");
    EXPECT_EQ(storage.state(), kStateEnd);
    storage.close();

    // Writing needs a path that names a file.
    FilePath folderPath;
    folderPath.setFolderPath(folder.folderText());
    EXPECT_FALSE(storage.openFilePath(folderPath, kModeWrite));
}

TEST_F(FileStorageTest, ClosedStorage)
{
    FileStorage storage;
    char byte = 0;
    EXPECT_EQ(storage.read(&byte, 1), 0u);
    EXPECT_EQ(storage.write(&byte, 1), 0u);
    EXPECT_EQ(storage.tell(), -1);
    // On a storage that was never opened a seek leaves the state closed, while the flush below
    // turns it into an error.
    storage.seek(0, kSeekBegin);
    EXPECT_EQ(storage.state(), kStateClosed);
    storage.flush();
    EXPECT_EQ(storage.state(), kStateError);
}

} // namespace

/*
 * Runs file mappings, alone and beneath FileStorage, through reading, seeking, writing and
 * failure, on real files in a temporary folder. Reads and writes share one position and report
 * their outcome through both a return value and a state. The size of a mapping is fixed by its
 * file, so running over the end is an error and never growth. Written bytes are checked by reading
 * the file back after close.
 */
#include "gp/FilePath.h"
#include "gp/FileStorage.h"
#include "gp/MemoryMappedStorage.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

using namespace OV::GP;

namespace {

class MappedTest : public testing::Test {
protected:
    MappedTest() { folder.write("data.bin", "0123456789"); }
    std::string file() const { return folder.file("data.bin"); }
    testing_support::TempFolder folder;
};

TEST_F(MappedTest, ReadsAndSeeks)
{
    MemoryMappedStorage mapped;
    ASSERT_TRUE(mapped.open(file(), false));
    EXPECT_TRUE(mapped.isGood());
    EXPECT_EQ(mapped.size(), 10u);
    EXPECT_EQ(mapped.mode(), kModeRead);
    char buffer[16] = {};
    EXPECT_EQ(mapped.read(buffer, 10), 10u);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    // Reading exactly up to the end gives the end state. Only asking for more than is left, as
    // further down, is an error.
    EXPECT_EQ(mapped.state(), kStateEnd);

    struct Step {
        int64_t offset;
        int32_t origin;
        int64_t position;
        bool error;
    };
    // Each step starts from the position the previous one left, so their order matters. An offset
    // from the end is subtracted: 1 gives 10 - 1 = 9, while 0 would give 10 and is refused.
    const Step steps[] = {
        {10, kSeekBegin, 10, true}, // the size itself is no valid position
        {9, kSeekBegin, 9, false},
        {0, kSeekEnd, 9, true},
        {1, kSeekEnd, 9, false},    // backwards from the end
        {-9, kSeekCurrent, 0, false},
        {-1, kSeekCurrent, 0, true},
        {-1, kSeekBegin, 0, true},
        {3, 9, 0, false},           // unknown origin: nothing
    };
    for (const Step& s : steps) {
        mapped.seekImpl(s.offset, s.origin);
        EXPECT_EQ(mapped.tell(), s.position) << s.offset << "/" << s.origin;
        // A mapping's state stays 3 after a failed seek; only the failures are checked.
        if (s.error) {
            EXPECT_EQ(mapped.state(), kStateError) << s.offset << "/" << s.origin;
        }
    }

    mapped.seek(7, kSeekBegin);
    // Only the bytes at 7, 8 and 9 are left, so a short read returns 3 and still sets the error
    // state.
    EXPECT_EQ(mapped.read(buffer, 5), 3u);
    EXPECT_EQ(mapped.state(), kStateError);
    EXPECT_EQ(mapped.write("x", 1), 0u); // read-only mapping
    mapped.close();
    EXPECT_FALSE(mapped.isGood());
    EXPECT_EQ(mapped.tell(), -1);
}

TEST_F(MappedTest, WritesChangeTheFileButNeverGrowIt)
{
    MemoryMappedStorage mapped;
    ASSERT_TRUE(mapped.open(file(), true));
    mapped.seek(2, kSeekBegin);
    EXPECT_EQ(mapped.write("ab", 2), 2u);
    mapped.seek(8, kSeekBegin);
    // A return of 0 does not mean an unchanged file: X and Y land at 8 and 9, and only Z is lost.
    EXPECT_EQ(mapped.write("XYZ", 3), 0u); // what fits is written, the write failed
    EXPECT_EQ(mapped.state(), kStateError);
    mapped.close();
    EXPECT_EQ(folder.read("data.bin"), "01ab4567XY");
}

TEST_F(MappedTest, FileStorageOverAMapping)
{
    FileStorage storage;
    ASSERT_TRUE(storage.openMapped(FilePath(file()), true));
    EXPECT_TRUE(storage.isMapped());
    EXPECT_EQ(storage.mode(), kModeUpdate);
    EXPECT_EQ(storage.size(), 10u);
    char buffer[4] = {};
    EXPECT_EQ(storage.read(buffer, 4), 4u);
    // Goes on where the read stopped, at 4, and leaves the position at 6.
    EXPECT_EQ(storage.write("--", 2), 2u);
    EXPECT_EQ(storage.tell(), 6);

    storage.seek(10, kSeekBegin);
    EXPECT_EQ(storage.state(), kStateError);
    storage.seek(9, kSeekBegin); // a good seek brings it back
    EXPECT_EQ(storage.state(), kStateGood);
    EXPECT_EQ(storage.write("!!", 2), 0u);
    EXPECT_EQ(storage.state(), kStateError);
    storage.close();
    EXPECT_EQ(folder.read("data.bin"), "0123--678!");
    EXPECT_EQ(storage.state(), kStateClosed);
}

TEST_F(MappedTest, AFileCutShortUnderTheMappingIsReportedDamaged)
{
    for (const bool writable : {false, true}) {
        SCOPED_TRACE(writable ? "writable" : "read-only");
        // Written anew in each pass, because the previous one cut the file to nothing.
        folder.write("long.bin", std::string(3 * 4096, 'x'));
        MemoryMappedStorage mapped;
        ASSERT_TRUE(mapped.open(folder.file("long.bin"), writable));
        char buffer[100] = {};
        EXPECT_EQ(mapped.read(buffer, sizeof buffer), sizeof buffer);
        EXPECT_FALSE(mapped.isDamaged());

        // Another program empties the file; its pages are gone from under the view.
        std::filesystem::resize_file(folder.path() / "long.bin", 0);
        // Touching a mapped page that lies wholly past the end of its file raises SIGBUS on POSIX
        // systems. The storage has to turn that into a read of 0 bytes and the damaged flag.
        mapped.seek(2 * 4096, kSeekBegin);
        EXPECT_EQ(mapped.read(buffer, sizeof buffer), 0u);
        EXPECT_TRUE(mapped.isDamaged());
        EXPECT_EQ(mapped.state(), kStateError);
        // Seeking back does not lift the damage; reads and writes go on giving 0 until close
        // clears the flag.
        mapped.seek(0, kSeekBegin);
        EXPECT_EQ(mapped.read(buffer, 1), 0u);
        EXPECT_EQ(mapped.write("y", 1), 0u);
        mapped.close();
        EXPECT_FALSE(mapped.isDamaged());
    }
}

// Opening a FIFO for reading normally blocks until a writer appears, so a mistake here would hang
// the test instead of failing it.
TEST_F(MappedTest, AFifoIsRefusedWithoutWaitingForAWriter)
{
    const std::string fifo = folder.file("pipe.bin");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    MemoryMappedStorage mapped;
    EXPECT_FALSE(mapped.open(fifo, false));
    EXPECT_FALSE(mapped.isGood());
}

TEST_F(MappedTest, EmptyAndMissingFiles)
{
    folder.write("empty.bin", "");
    MemoryMappedStorage mapped;
    // A mapping of length zero is not possible, so an empty file opens successfully with nothing
    // mapped, and the first read is an error.
    ASSERT_TRUE(mapped.open(folder.file("empty.bin"), false));
    EXPECT_FALSE(mapped.isMapped());
    char byte = 0;
    EXPECT_EQ(mapped.read(&byte, 1), 0u);
    EXPECT_EQ(mapped.state(), kStateError);

    EXPECT_FALSE(mapped.open(folder.file("missing.bin"), false));
    EXPECT_FALSE(mapped.isGood());
}

} // namespace

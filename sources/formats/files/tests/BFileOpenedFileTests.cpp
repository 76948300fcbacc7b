// The file that was opened is the one that is read, sized and mapped, and an
// entry that is no regular file is refused at once.
#include "formats/files/BFile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

BPath openedFilePath(const std::string& text)
{
    return BPath::FromFileSystemPath(text);
}

// Repeats seven consecutive letters beginning with the given one. Fillings from 'a' and from 'A'
// share no byte, so reading the wrong file cannot pass unnoticed. As 4096 is 7 * 585 + 1, the
// second page begins one letter later than the first, which also exposes a view mapped at the
// wrong page.
std::string filledBytes(size_t size, char first)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(first + static_cast<char>(i % 7));
    return bytes;
}

} // namespace

TEST(BFileOpenedFileTest, EntriesThatAreNoRegularFileAreRefusedWithoutWaiting)
{
    testing_support::TempFolder folder;
    const std::string fifo = folder.file("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    std::filesystem::create_directory(folder.path() / "folder.wav");

    // The FIFO must be refused in each mode, even when creating, with EINVAL as the system error.
    // The folder reports EISDIR instead.
    struct Case {
        const char* name;
        bool write;
        bool create;
        uint32_t error;
    } const cases[] = {
        {"pipe.wav", false, false, EINVAL},
        {"pipe.wav", true, false, EINVAL},
        {"pipe.wav", true, true, EINVAL},
        {"folder.wav", false, false, EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.write ? " write" : " read") + (c.create ? " create" : ""));
        BFile file;
        // Starts at a value that cannot be mistaken for a result: the 0 expected below proves that
        // a failed Open still sets the size.
        uint64_t size = 99;
        // A blocking open of a FIFO with no writer would hang here.
        EXPECT_EQ(file.Open(openedFilePath(folder.file(c.name)), c.write, c.create, BFileBase::kAnyType, &size,
                            nullptr),
                  kFileSystemFailure);
        EXPECT_EQ(file.GetLastSystemError(), c.error);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(size, 0u);
    }
    // Still a FIFO: refusing it did not replace it by a file.
    struct stat info {};
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(BFileOpenedFileTest, SizeViewsAndReadsStayWithTheOpenedFileAfterARename)
{
    testing_support::TempFolder folder;
    // The sizes are 12338 and 28672 bytes, so a size taken from the path after the rename would
    // differ from that of the opened file.
    const std::string opened = filledBytes(3 * 4096 + 50, 'a');
    const std::string replacement = filledBytes(7 * 4096, 'A');
    folder.write("patch.bin", opened);
    folder.write("patch.bin.new", replacement);

    BFile file;
    uint64_t size = 0;
    ASSERT_EQ(file.Open(openedFilePath(folder.file("patch.bin")), false, false, BFileBase::kAnyType, &size, nullptr),
              kFileOK);
    EXPECT_EQ(size, opened.size());
    ASSERT_EQ(file.CreateMapping(), kFileOK);
    // A save elsewhere writes beside the file and renames over it.
    std::filesystem::rename(folder.path() / "patch.bin.new", folder.path() / "patch.bin");

    // On POSIX systems an open descriptor keeps referring to its own file when another one is
    // renamed over the path. Size, view and read must therefore all go through the descriptor and
    // not look the path up again.
    EXPECT_EQ(file.GetSize(), opened.size());
    uint64_t viewOffset = 0;
    int64_t viewLength = 0;
    // The request for 100000 bytes is cut at the end of the file: 12338 - 4096 leaves a view of
    // 8242 bytes.
    const uint8_t* view = file.MapView(4096, 100000, &viewOffset, &viewLength, false);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(viewOffset, 4096u);
    EXPECT_EQ(static_cast<uint64_t>(viewLength), opened.size() - 4096);
    // Compared as a whole: a mismatch would print pages of text.
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(view), static_cast<size_t>(viewLength)) ==
                opened.substr(4096));
    // Offset 16434 lies past the end at 12338, so there is nothing to map and the answer is null.
    // Both output pointers may be null as well.
    EXPECT_EQ(file.MapView(opened.size() + 4096, 10, nullptr, nullptr, false), nullptr);

    // Mapping and viewing have not moved the read position, so this read still starts at the first
    // byte.
    std::string read(opened.size() + 100, '\0');
    EXPECT_EQ(file.Read(read.data(), read.size()), opened.size());
    read.resize(opened.size());
    EXPECT_TRUE(read == opened);
    EXPECT_TRUE(file.IsEOF());
}

TEST(BFileOpenedFileTest, TruncateCutsTheOpenedFileNotTheOneAtThePath)
{
    testing_support::TempFolder folder;
    const std::string replacement = filledBytes(500, 'A');
    folder.write("cache.bin", filledBytes(300, 'a'));
    BFile file;
    ASSERT_EQ(file.Open(openedFilePath(folder.file("cache.bin")), true, false, BFileBase::kAnyType, nullptr, nullptr),
              kFileOK);
    folder.write("cache.bin.new", replacement);
    std::filesystem::rename(folder.path() / "cache.bin.new", folder.path() / "cache.bin");
    // Truncate takes no length and cuts at the current position, so the seek decides that 100
    // bytes remain.
    ASSERT_EQ(file.Seek(100, kFileSeekBegin), kFileOK);
    ASSERT_EQ(file.Truncate(), kFileOK);
    EXPECT_EQ(file.GetSize(), 100u);
    // The new file at the path keeps its 500 bytes; a truncation by path would have shortened it
    // to 100.
    EXPECT_TRUE(folder.read("cache.bin") == replacement);
}

TEST(BFileOpenedFileTest, TwelveByteHeaderWritesExactlyTheRecordsFirstTwelveBytes)
{
    testing_support::TempFolder folder;
    // The last four bytes lie beyond the twelve that may be written. Their value 0xEE occurs
    // nowhere else in the record, so a write that is too long shows up in the comparison.
    const unsigned char record[16] = {0x52, 0x49, 0x46, 0x46, 0x24, 0x08, 0x00, 0x00,
                                      0x57, 0x41, 0x56, 0x45, 0xEE, 0xEE, 0xEE, 0xEE};
    {
        BFile file;
        ASSERT_EQ(file.Open(openedFilePath(folder.file("h.bin")), true, true, BFileBase::kAnyType, nullptr, nullptr),
                  kFileOK);
        // Two bytes go in first to show that the header lands at the current position and not at
        // offset 0.
        ASSERT_EQ(file.Write("AB", 2), 2u);
        EXPECT_TRUE(WriteTwelveByteHeader(record, file));
        EXPECT_FALSE(WriteTwelveByteHeader(nullptr, file));
        ASSERT_EQ(file.Close(), kFileOK);
    }
    // The length 12 is given because the header contains zero bytes, at which a plain C string
    // would end.
    EXPECT_EQ(folder.read("h.bin"), std::string("AB") + std::string("RIFF\x24\x08\x00\x00WAVE", 12));

    // A file open for reading takes no bytes: the header counts as not written.
    BFile reading;
    ASSERT_EQ(reading.Open(openedFilePath(folder.file("h.bin")), false, false, BFileBase::kAnyType, nullptr, nullptr),
              kFileOK);
    EXPECT_FALSE(WriteTwelveByteHeader(record, reading));
    BFile closed;
    EXPECT_FALSE(WriteTwelveByteHeader(record, closed));
    // Two bytes plus the twelve of the header: the refused calls have added nothing.
    EXPECT_EQ(folder.read("h.bin").size(), 14u);
}

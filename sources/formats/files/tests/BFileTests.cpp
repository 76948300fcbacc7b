/*
 * Runs the same tests over the disk, memory, compressed and compressed memory files through their
 * common base, then tests what is special to each. The shared tests take a FileClass from a table:
 * it opens a writer, keeps the written bytes after Close, and opens a reader on them. Disk classes
 * pass their bytes on through data.bin in the fixture's folder, memory classes through the vector
 * called stored. The later tests cover path kinds, large positions, mapping, whole-file copies,
 * the growth of memory files, and damaged compressed streams. Helpers at the end build a small
 * container for the copy tests.
 */
#include "formats/files/BFile.h"
#include "formats/files/BFileCompressed.h"
#include "formats/files/BFileMem.h"
#include "formats/files/BFilePathOps.h"
#include "formats/files/BMonolith.h"
#include "formats/files/BMonolithWriter.h"

#include "TempFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

BPath pathOf(const std::string& text)
{
    return BPath::FromFileSystemPath(text);
}

// Gives the same bytes on every run, because the generator starts from a fixed state and its
// unsigned arithmetic wraps in a defined way. Only the values 0 to 15 occur, so each byte carries
// at most four bits of information. A shorter pattern is the beginning of a longer one.
std::vector<uint8_t> pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        // Runs of equal bytes, so that compression has something to do.
        byte = static_cast<uint8_t>((state >> 24) & 0x0F);
    }
    return bytes;
}

// One class of the family: how to open it for writing, keep the written bytes,
// and open them again for reading.
struct FileClass {
    const char* name;
    // The vector is empty when writing starts and holds the kept bytes when reading. Disk classes
    // ignore it and use the folder, memory classes do the reverse. A null result means that the
    // open failed.
    std::function<std::unique_ptr<BFileBase>(const testing_support::TempFolder&, bool write,
                                             std::vector<uint8_t>& stored)>
        open;
    // Memory files hand their bytes over after Close.
    std::function<void(BFileBase&, std::vector<uint8_t>&)> keep;
};

// Passes one flag as both write and create, so a writer makes data.bin and a reader needs it to
// exist already. Both sides use the same name, which is how the written bytes reach the reader.
template <class T>
std::unique_ptr<BFileBase> openDisk(const testing_support::TempFolder& folder, bool write)
{
    auto file = std::make_unique<T>();
    const int32_t result = file->Open(pathOf(folder.file("data.bin")), write, write, BFileBase::kAnyType, nullptr,
                                      nullptr);
    return result == kFileOK ? std::move(file) : nullptr;
}

// A writer gets the still empty vector and so begins with no data; a reader gets the bytes that
// keepMemory copied. The length is passed as 32 bits, so the vector must stay below 4 GiB.
template <class T>
std::unique_ptr<BFileBase> openMemory(bool write, const std::vector<uint8_t>& stored)
{
    auto file = std::make_unique<T>();
    const int32_t result = file->OpenMemory(stored.data(), static_cast<uint32_t>(stored.size()), write);
    return result == kFileOK ? std::move(file) : nullptr;
}

// The cast is unchecked, so T must be the class that the same table row opened. The bytes are
// copied into the vector, and the reader then no longer depends on the writer's buffer.
template <class T>
void keepMemory(BFileBase& file, std::vector<uint8_t>& stored)
{
    auto& memory = static_cast<T&>(file);
    stored.assign(memory.GetData(), memory.GetData() + memory.GetDataSize());
}

// For disk classes the bytes are already in data.bin.
void keepNothing(BFileBase&, std::vector<uint8_t>&) {}

// Adding a row runs all the shared tests on another class. The class named in open and the one
// named in keep must agree, because keepMemory casts without a check.
const FileClass kClasses[] = {
    {"BFile", [](auto& folder, bool write, auto&) { return openDisk<BFile>(folder, write); }, keepNothing},
    {"BFileMem", [](auto&, bool write, auto& stored) { return openMemory<BFileMem>(write, stored); },
     keepMemory<BFileMem>},
    {"BFileCompressed", [](auto& folder, bool write, auto&) { return openDisk<BFileCompressed>(folder, write); },
     keepNothing},
    {"BFileCompressedMem",
     [](auto&, bool write, auto& stored) { return openMemory<BFileCompressedMem>(write, stored); },
     keepMemory<BFileCompressedMem>},
};

class FileFamilyTest : public testing::TestWithParam<FileClass> {
protected:
    // GoogleTest builds a new fixture for each test and parameter, so a data.bin left by one class
    // is never read by the next.
    testing_support::TempFolder folder_;
};

TEST_P(FileFamilyTest, WritesReadsAndSeeksThroughOneInterface)
{
    const FileClass& kind = GetParam();
    const std::vector<uint8_t> data = pattern(200000);
    std::vector<uint8_t> stored;

    auto writer = kind.open(folder_, true, stored);
    ASSERT_NE(writer, nullptr);
    size_t done = 0;
    // The pieces add up to 169640 bytes, and the write after the loop brings the remaining 30360.
    // The sizes run from a single byte to more than 64 KiB, so the joins between writes fall at
    // uneven places.
    for (size_t piece : {1u, 7u, 4096u, 65536u, 100000u}) {
        ASSERT_EQ(writer->Write(data.data() + done, piece), piece);
        done += piece;
    }
    ASSERT_EQ(writer->Write(data.data() + done, data.size() - done), data.size() - done);
    // Zero is the right count here, though a refused write returns the same number.
    EXPECT_EQ(writer->Write(data.data(), 0), 0u);
    ASSERT_EQ(writer->Close(), kFileOK);
    // Must come after Close and before the reader opens, since a memory class has no other way to
    // pass its bytes on.
    kind.keep(*writer, stored);

    auto reader = kind.open(folder_, false, stored);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->IsOpen());
    EXPECT_EQ(reader->Tell(), 0u);
    EXPECT_FALSE(reader->IsEOF());
    // The extra 100 bytes let the last read ask for more than is left. After 75003 bytes in three
    // pieces it requests 125097 and must get exactly 124997.
    std::vector<uint8_t> back(data.size() + 100);
    size_t got = 0;
    for (size_t piece : {3u, 5000u, 70000u})
        got += reader->Read(back.data() + got, piece);
    got += reader->Read(back.data() + got, back.size() - got);
    ASSERT_EQ(got, data.size());
    back.resize(got);
    EXPECT_EQ(back, data);
    EXPECT_TRUE(reader->IsEOF());
    EXPECT_EQ(reader->Read(back.data(), 10), 0u);

    // Back to the start: the same bytes again.
    ASSERT_EQ(reader->Seek(0, kFileSeekBegin), kFileOK);
    EXPECT_EQ(reader->Tell(), 0u);
    EXPECT_FALSE(reader->IsEOF());
    std::vector<uint8_t> again(1000);
    ASSERT_EQ(reader->Read(again.data(), again.size()), again.size());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), data.begin()));

    // Reading only: no writes.
    EXPECT_EQ(reader->Write(data.data(), 10), 0u);
    EXPECT_EQ(reader->Close(), kFileOK);

    // Closed: soft failures only.
    EXPECT_FALSE(reader->IsOpen());
    EXPECT_EQ(reader->Read(again.data(), 10), 0u);
    EXPECT_EQ(reader->Write(again.data(), 10), 0u);
    // A closed file has no position, so Tell answers a reserved value; 0 would look like the start
    // of the file.
    EXPECT_EQ(reader->Tell(), BFileBase::kInvalidPosition);
    EXPECT_EQ(reader->Seek(0, kFileSeekBegin), kFileSeekFailed);
    EXPECT_EQ(reader->GetSize(), 0u);
    EXPECT_TRUE(reader->IsEOF());
    // Closing twice is reported as a failure, but does no harm.
    EXPECT_EQ(reader->Close(), kFileSystemFailure);
}

TEST_P(FileFamilyTest, EmptyContentReadsNothing)
{
    const FileClass& kind = GetParam();
    std::vector<uint8_t> stored;
    // A writer closed without a single Write must still leave something that opens for reading and
    // is at its end.
    auto writer = kind.open(folder_, true, stored);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(writer->Close(), kFileOK);
    kind.keep(*writer, stored);
    auto reader = kind.open(folder_, false, stored);
    ASSERT_NE(reader, nullptr);
    uint8_t byte = 0;
    EXPECT_EQ(reader->Read(&byte, 1), 0u);
    EXPECT_TRUE(reader->IsEOF());
}

TEST_P(FileFamilyTest, CountsLinesAndKeepsThePosition)
{
    const FileClass& kind = GetParam();
    const std::string text = "one\ntwo\nthree\n";
    std::vector<uint8_t> stored;
    auto writer = kind.open(folder_, true, stored);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(writer->Write(text.data(), text.size()), text.size());
    ASSERT_EQ(writer->Close(), kFileOK);
    kind.keep(*writer, stored);

    auto reader = kind.open(folder_, false, stored);
    ASSERT_NE(reader, nullptr);
    // CountLines and Truncate are called on BFile, so this unchecked cast requires each class in
    // the table to derive from it.
    auto& file = static_cast<BFile&>(*reader);
    // The three newline characters give 3. Counting has to read the whole content, so the read
    // below, which must return "one", proves that the position was put back.
    EXPECT_EQ(file.CountLines(0), 3u);
    char first[4] = {};
    ASSERT_EQ(reader->Read(first, 3), 3u);
    EXPECT_EQ(std::string(first, 3), "one");
    // Opened for reading (and never possible for memory and compressed files).
    EXPECT_EQ(file.Truncate(), kFileSystemFailure);
    reader->Close();
    EXPECT_EQ(file.CountLines(0), 0u);
}

// The class name becomes part of the test name. GoogleTest requires it to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(AllClasses, FileFamilyTest, testing::ValuesIn(kClasses),
                         [](const testing::TestParamInfo<FileClass>& info) { return info.param.name; });

TEST(BFileTest, OpenAnswersCodesByPathKind)
{
    testing_support::TempFolder folder;
    folder.write("a.bin", "abc");
    BFile file;
    // Both sizes start at 99, so the zeros expected later show that Open sets them and does not
    // leave them alone.
    uint64_t size = 99;
    uint64_t size2 = 99;
    EXPECT_EQ(file.Open(BPath(), false, false, BFileBase::kAnyType, &size, &size2), kFileNotPlain);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(file.Open(pathOf(folder.file("missing.bin")), false, false, BFileBase::kAnyType, &size, nullptr),
              kFileSystemFailure);
    EXPECT_NE(file.GetLastSystemError(), 0u);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Open(BPath::FromFileSystemPath(folder.path(), true), false, false, BFileBase::kAnyType, nullptr,
                        nullptr),
              kFileNotPlain);

    BPath inner;
    inner.AddElement("x.wav", kPathFile);
    BPath monolith;
    ASSERT_TRUE(monolith.MakeMonolithPath(pathOf(folder.file("lib.qzx")), inner));
    // A path into a container cannot be opened for writing. The answer is the same although
    // lib.qzx does not exist, so the path kind decides before the disk is asked.
    EXPECT_EQ(file.Open(monolith, true, false, BFileBase::kAnyType, nullptr, nullptr), kFileNotSupported);

    ASSERT_EQ(file.Open(pathOf(folder.file("a.bin")), false, false, BFileBase::kAnyType, &size, &size2), kFileOK);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(size2, 0u);
    // The open state is checked before the path: a missing file would otherwise give
    // kFileSystemFailure. The read below shows that the refused call left the open file usable.
    EXPECT_EQ(file.OpenPlainPath(pathOf(folder.file("missing.bin")), false, false), kFileAlreadyOpen);
    char bytes[3];
    EXPECT_EQ(file.Read(bytes, 3), 3u);
}

TEST(BFileTest, WriteCStringAndTruncateReportFailures)
{
    testing_support::TempFolder folder;
    BFile file;
    ASSERT_EQ(file.Open(pathOf(folder.file("t.bin")), true, true, BFileBase::kAnyType, nullptr, nullptr), kFileOK);
    const std::string longText(2000, 'x');
    // The text of 2000 characters is cut and the result is 1024. The short text below returns 3
    // for two characters, as the terminating zero counts too.
    EXPECT_EQ(file.WriteCString(longText.c_str()), 1024);
    EXPECT_EQ(file.WriteCString("ab"), 3);
    // Truncate cuts at the current position, so this seek makes the file 100 bytes long and the
    // position stays at its new end.
    EXPECT_EQ(file.Seek(100, kFileSeekBegin), kFileOK);
    EXPECT_EQ(file.Truncate(), kFileOK);
    EXPECT_EQ(file.GetSize(), 100u);
    EXPECT_EQ(file.Tell(), 100u);
    ASSERT_EQ(file.Close(), kFileOK);
    EXPECT_EQ(std::filesystem::file_size(folder.file("t.bin")), 100u);

    ASSERT_EQ(file.Open(pathOf(folder.file("t.bin")), false, false, BFileBase::kAnyType, nullptr, nullptr), kFileOK);
    // The failure value is -1 here, unlike Write, which answers 0 when it is refused.
    EXPECT_EQ(file.WriteCString("ab"), -1);
    EXPECT_EQ(file.Truncate(), kFileSystemFailure);
    EXPECT_EQ(file.GetSize(), 100u);
}

TEST(BFileTest, PositionsAndSizesPassFourGibibytes)
{
    testing_support::TempFolder folder;
    BFile file;
    ASSERT_EQ(file.Open(pathOf(folder.file("big.bin")), true, true, BFileBase::kAnyType, nullptr, nullptr), kFileOK);
    // This is 4294967313. If it were cut to 32 bits only 17 would be left, and the expected size
    // of 4294967314 would come out as 18.
    const uint64_t far = (uint64_t(1) << 32) + 17;
    // Seeking past the end is allowed for a file on disk, and the single byte written there sets
    // the size. The gap reads as zeros and takes little room where the file system supports sparse
    // files.
    ASSERT_EQ(file.Seek(static_cast<int64_t>(far), kFileSeekBegin), kFileOK);
    ASSERT_EQ(file.Write("z", 1), 1u);
    EXPECT_EQ(file.Tell(), far + 1);
    EXPECT_EQ(file.GetSize(), far + 1);
    EXPECT_EQ(file.Seek(-1, kFileSeekEnd), kFileOK);
    char byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, 'z');
    EXPECT_TRUE(file.IsEOF());
    EXPECT_EQ(file.Seek(-1, kFileSeekBegin), kFileSeekFailed);
}

TEST(BFileTest, CopyBytesAndMapViews)
{
    testing_support::TempFolder folder;
    const std::vector<uint8_t> data = pattern(3 * 4096 + 100);
    folder.write("src.bin", std::string(data.begin(), data.end()));
    BFile source;
    BFile target;
    ASSERT_EQ(source.Open(pathOf(folder.file("src.bin")), false, false, BFileBase::kAnyType, nullptr, nullptr),
              kFileOK);
    // The refusal must not use up bytes of the source: the copy of the full 12388 bytes below
    // starts from the same source and needs them all.
    EXPECT_FALSE(target.CopyBytesFrom(source, 10)); // target not open
    ASSERT_EQ(target.Open(pathOf(folder.file("dst.bin")), true, true, BFileBase::kAnyType, nullptr, nullptr),
              kFileOK);
    EXPECT_TRUE(target.CopyBytesFrom(source, 0));
    EXPECT_TRUE(target.CopyBytesFrom(source, data.size()));
    // Fewer bytes than requested count as a failure, even when, as here, not one byte could be
    // copied.
    EXPECT_FALSE(target.CopyBytesFrom(source, 1)); // the source has nothing left
    ASSERT_EQ(target.Close(), kFileOK);
    EXPECT_EQ(folder.read("dst.bin"), std::string(data.begin(), data.end()));

    EXPECT_EQ(target.CreateMapping(), kFileSystemFailure); // closed
    ASSERT_EQ(source.CreateMapping(), kFileOK);
    EXPECT_EQ(source.CreateMapping(), kFileAlreadyOpen);
    uint64_t viewOffset = 0;
    int64_t viewLength = 0;
    // The offset 8202 is deliberately not on a page boundary. The view starts at the page below,
    // 8192, and runs to the end of the file, 4196 bytes. The requested byte is therefore at index
    // 10 of the view, which is why callers need the returned offset.
    const uint64_t asked = 2 * 4096 + 10;
    const uint8_t* view = source.MapView(asked, 100000, &viewOffset, &viewLength, false);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(viewOffset, asked - asked % 4096);
    EXPECT_EQ(static_cast<uint64_t>(viewLength), data.size() - viewOffset);
    EXPECT_EQ(view[asked - viewOffset], data[asked]);
    EXPECT_EQ(source.GetViewCount(), 1u);
    // A pointer that is not a view is refused and leaves the count at 1.
    EXPECT_EQ(source.UnmapView(nullptr), kFileSystemFailure);
    EXPECT_EQ(source.GetViewCount(), 1u);
    EXPECT_EQ(source.UnmapView(view), kFileOK);
    EXPECT_EQ(source.GetViewCount(), 0u);
    EXPECT_EQ(source.CloseMapping(), kFileOK);
    EXPECT_EQ(source.CloseMapping(), kFileSystemFailure);
}

TEST(BFileTest, CopyFileFromComparesRealFilesNotLetterCase)
{
    // The two names differ only in case, so this test needs a file system that tells them apart.
    testing_support::TempFolder folder;
    folder.write("song.bin", "lower");
    folder.write("Song.bin", "upper");
    // Two files on Linux: the copy replaces the other one.
    EXPECT_TRUE(CopyFileFrom(pathOf(folder.file("Song.bin")), pathOf(folder.file("song.bin"))));
    EXPECT_EQ(folder.read("Song.bin"), "lower");
    EXPECT_EQ(folder.read("song.bin"), "lower");

    // The same file under another name: left alone, not emptied.
    std::filesystem::create_hard_link(folder.file("song.bin"), folder.file("link.bin"));
    // The target comes first and the source second. Both names lead to the same file here, which a
    // comparison of paths would miss; opening the target for writing would then empty the source
    // before it was read.
    EXPECT_TRUE(CopyFileFrom(pathOf(folder.file("link.bin")), pathOf(folder.file("song.bin"))));
    EXPECT_EQ(folder.read("song.bin"), "lower");
    EXPECT_TRUE(CopyFileFrom(pathOf(folder.file("song.bin")), pathOf(folder.file("song.bin"))));
    EXPECT_EQ(folder.read("song.bin"), "lower");

    EXPECT_FALSE(CopyFileFrom(pathOf(folder.file("x.bin")), pathOf(folder.file("missing.bin"))));
    EXPECT_FALSE(CopyFileFrom(BPath(), pathOf(folder.file("song.bin"))));
    EXPECT_EQ(GetFileSizeOfPath(pathOf(folder.file("song.bin")), false), 5);
    // With the second argument true the answer for this plain file is 0, not -1. Failure stays
    // distinguishable from a size of zero.
    EXPECT_EQ(GetFileSizeOfPath(pathOf(folder.file("song.bin")), true), 0);
    EXPECT_EQ(GetFileSizeOfPath(pathOf(folder.file("missing.bin")), false), -1);
    EXPECT_EQ(GetFileSizeOfPath(BPath(), false), -1);
}

TEST(BFileMemTest, GrowsByDoublingAndStaysAppendOnly)
{
    BFileMem file;
    EXPECT_EQ(file.Open(BPath(), false, false, BFileBase::kAnyType, nullptr, nullptr), kFileNotSupported);
    ASSERT_EQ(file.OpenMemory(nullptr, 0, true), kFileOK);
    // The buffer holds 8192 bytes before anything is written. The 10000 bytes below do not fit, so
    // it doubles once to 16384, while GetDataSize reports only what was written.
    EXPECT_EQ(file.GetBufferSize(), 8192u);
    const std::vector<uint8_t> data = pattern(10000);
    ASSERT_EQ(file.Write(data.data(), data.size()), data.size());
    EXPECT_EQ(file.GetBufferSize(), 16384u);
    EXPECT_EQ(file.GetDataSize(), 10000u);

    // Writing is possible only at the end of the data. From the start the write is refused whole,
    // and nothing is overwritten.
    ASSERT_EQ(file.Seek(0, kFileSeekBegin), kFileOK);
    EXPECT_EQ(file.Write(data.data(), 5), 0u);
    EXPECT_EQ(file.GetDataSize(), 10000u);

    // A seek out of range fails but still moves the position to the nearer end: -5 gives 0 and
    // 10005 gives 10000. Callers must not assume that a failed seek left the position alone, as
    // the compressed files do.
    EXPECT_EQ(file.Seek(-5, kFileSeekBegin), kFileSeekFailed);
    EXPECT_EQ(file.Tell(), 0u);
    EXPECT_EQ(file.Seek(10005, kFileSeekBegin), kFileSeekFailed);
    EXPECT_EQ(file.Tell(), 10000u);
    // Adding this distance to the position must not overflow; the result is held at 0 like any
    // other seek before the start.
    EXPECT_EQ(file.Seek(INT64_MIN, kFileSeekCurrent), kFileSeekFailed);
    EXPECT_EQ(file.Tell(), 0u);
    EXPECT_EQ(file.Seek(-10, kFileSeekEnd), kFileOK);
    EXPECT_EQ(file.Tell(), 9990u);

    // The data outlives Close.
    ASSERT_EQ(file.Close(), kFileOK);
    EXPECT_EQ(std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetDataSize()), data);
}

// Builds a compressed file in memory, with the raw prefix in front of the compressed body. It uses
// EXPECT because the ASSERT macros return without a value and so cannot be used in a function that
// returns one. The bytes are taken after Close and copied before the file object goes away.
std::vector<uint8_t> compressedFileBytes(const std::string& rawPrefix, const std::vector<uint8_t>& body)
{
    BFileCompressedMem file;
    EXPECT_EQ(file.OpenMemory(nullptr, 0, true), kFileOK);
    EXPECT_EQ(file.WriteRaw(rawPrefix.data(), rawPrefix.size()), rawPrefix.size());
    EXPECT_EQ(file.Write(body.data(), body.size()), body.size());
    EXPECT_EQ(file.Close(), kFileOK);
    return std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetDataSize());
}

TEST(BFileCompressedTest, WritesAPlainZlibStreamBehindRawBytes)
{
    testing_support::TempFolder folder;
    BFileCompressed file;
    ASSERT_EQ(file.Open(pathOf(folder.file("c.bin")), true, true, BFileBase::kAnyType, nullptr, nullptr), kFileOK);
    EXPECT_EQ(file.WriteRaw("HEAD", 4), 4u);
    EXPECT_EQ(file.WriteRaw("HEAD", 0), 0u);
    EXPECT_EQ(file.Write("abc", 3), 3u);
    ASSERT_EQ(file.Close(), kFileOK);

    const std::string stored = folder.read("c.bin");
    ASSERT_GT(stored.size(), 6u);
    EXPECT_EQ(stored.substr(0, 4), "HEAD");
    EXPECT_EQ(static_cast<uint8_t>(stored[4]), 0x78); // zlib wrapper
    EXPECT_EQ(static_cast<uint8_t>(stored[5]), 0x01); // level 1
    char plain[8] = {};
    uLongf plainLength = sizeof(plain);
    // The zlib library decodes the bytes from offset 4 on its own, which proves that the stream is
    // standard and that nothing but the raw prefix stands before it.
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(plain), &plainLength,
                         reinterpret_cast<const Bytef*>(stored.data() + 4), stored.size() - 4),
              Z_OK);
    EXPECT_EQ(std::string(plain, plainLength), "abc");

    // The same object is opened again after Close, this time for reading, so no state from writing
    // may remain.
    ASSERT_EQ(file.Open(pathOf(folder.file("c.bin")), false, false, BFileBase::kAnyType, nullptr, nullptr), kFileOK);
    char head[4];
    // The raw bytes have to be read first, because the compressed stream is taken to begin at the
    // current raw position.
    ASSERT_EQ(file.ReadRaw(head, 4), 4u);
    char back[10];
    EXPECT_EQ(file.Read(back, sizeof(back)), 3u);
    EXPECT_EQ(std::string(back, 3), "abc");
    EXPECT_EQ(file.Read(back, sizeof(back)), 0u);
    EXPECT_TRUE(file.IsEOF());
}

TEST(BFileCompressedTest, CountLinesRestartsFromTheRawPosition)
{
    const std::string text = "a\nb\nc\nd\n";
    const std::vector<uint8_t> stored = compressedFileBytes("0123", std::vector<uint8_t>(text.begin(), text.end()));
    BFileCompressedMem file;
    ASSERT_EQ(file.OpenMemory(stored.data(), static_cast<uint32_t>(stored.size()), false), kFileOK);
    char head[4];
    ASSERT_EQ(file.ReadRaw(head, 4), 4u);
    // The argument is the raw position at which the compressed stream begins, here behind the four
    // prefix bytes. After counting, the file stands there again and the whole text can be read
    // from its first byte.
    EXPECT_EQ(file.CountLines(4), 4u);
    EXPECT_EQ(file.Tell(), 4u);
    std::string back(text.size(), '\0');
    EXPECT_EQ(file.Read(back.data(), back.size()), text.size());
    EXPECT_EQ(back, text);
}

TEST(BFileCompressedTest, DamagedStreamsGiveShortReadsOnly)
{
    const std::vector<uint8_t> body = pattern(50000);
    const std::vector<uint8_t> stored = compressedFileBytes("", body);
    // There are 16 bytes more than the body needs, so a reader that delivers too much is noticed.
    std::vector<uint8_t> back(body.size() + 16);

    // Every truncation: a short read, never more than was written.
    for (size_t keep = 0; keep < stored.size(); keep += 1 + keep / 4) {
        // The kept lengths run 0, 1, 2, 3, 4, 6, 8, 11 and so on: close together at the start of
        // the stream, then further apart to keep the test short.
        BFileCompressedMem file;
        ASSERT_EQ(file.OpenMemory(stored.data(), static_cast<uint32_t>(keep), false), kFileOK);
        const uint64_t got = file.Read(back.data(), back.size());
        EXPECT_LE(got, body.size()) << keep;
        // The bytes that do arrive must be the true beginning of the body; a short read may not
        // contain anything invented.
        EXPECT_TRUE(std::equal(back.begin(), back.begin() + static_cast<long>(got), body.begin())) << keep;
        EXPECT_TRUE(file.IsEOF()) << keep;
    }

    // Flipped bits: no crash, at most the written size, and the damage is seen.
    size_t errors = 0;
    // The step spreads at most 64 positions over the stream, and one bit is flipped at each.
    for (size_t at = 0; at < stored.size(); at += 1 + stored.size() / 64) {
        std::vector<uint8_t> damaged = stored;
        damaged[at] ^= 0x10;
        BFileCompressedMem file;
        ASSERT_EQ(file.OpenMemory(damaged.data(), static_cast<uint32_t>(damaged.size()), false), kFileOK);
        const uint64_t got = file.Read(back.data(), back.size());
        EXPECT_LE(got, back.size());
        // Damage counts as seen if the file reports it, the length is wrong or the bytes differ.
        // The test asks for at least one such case, not for one at each position.
        if (file.HasDataError() || got != body.size() || !std::equal(body.begin(), body.end(), back.begin()))
            ++errors;
    }
    EXPECT_GT(errors, 0u);
}

// A container kit.qzs holding the sample Kick.wav with the given bytes.
BPath writeKit(const testing_support::TempFolder& folder, const std::string& kick)
{
    // The sample is first written as a loose file, because the container writer takes its items
    // from disk. That file, kick.raw, stays in the folder beside kit.qzs. The returned path leads
    // to the item inside the container, not to the container itself.
    folder.write("kick.raw", kick);
    BMonolithWriter writer;
    EXPECT_NE(writer.Root().AddItem(BMonolith::kKindSample, "Kick.wav", folder.file("kick.raw")), nullptr);
    EXPECT_EQ(writer.Write(folder.file("kit.qzs"), nullptr, 0), BMonolithWriter::kOk);
    BPath inner;
    inner.AddElement("Kick.wav", kPathFile);
    BPath item;
    EXPECT_TRUE(item.MakeMonolithPath(pathOf(folder.file("kit.qzs")), inner));
    return item;
}

// Sorted because a directory iterator gives its entries in no fixed order, and two lists taken at
// different times must be comparable.
std::vector<std::string> folderNames(const testing_support::TempFolder& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BFileTest, CopyFileFromNeverEmptiesTheContainerOfItsSource)
{
    testing_support::TempFolder folder;
    const BPath kick = writeKit(folder, std::string(5000, 'k'));
    // The container is read before the attempts, so that afterwards it can be compared byte for
    // byte.
    const std::string container = folder.read("kit.qzs");

    // An item copied onto the container that holds it is refused; the container stays whole.
    EXPECT_FALSE(CopyFileFrom(pathOf(folder.file("kit.qzs")), kick));
    EXPECT_TRUE(folder.read("kit.qzs") == container);
    // Under another name (a hard link) too.
    std::filesystem::create_hard_link(folder.file("kit.qzs"), folder.file("alias.qzs"));
    EXPECT_FALSE(CopyFileFrom(pathOf(folder.file("alias.qzs")), kick));
    EXPECT_TRUE(folder.read("kit.qzs") == container);

    // Anywhere else the item's bytes arrive.
    ASSERT_TRUE(CopyFileFrom(pathOf(folder.file("kick.wav")), kick));
    EXPECT_EQ(folder.read("kick.wav"), std::string(5000, 'k'));
}

TEST(BFileTest, FailedCopyLeavesTheOldTarget)
{
    testing_support::TempFolder folder;
    // The item alone is 300000 bytes, so a container cut to 200000 is certain to end before the
    // item does.
    const BPath kick = writeKit(folder, std::string(300000, 'k'));
    // The container ends inside the item's data: the copy reads short halfway.
    std::filesystem::resize_file(folder.file("kit.qzs"), 200000);
    folder.write("target.wav", "old bytes");
    // Taken once the old target is in place, so any additional name found later must come from the
    // failed copy.
    const std::vector<std::string> before = folderNames(folder);

    EXPECT_FALSE(CopyFileFrom(pathOf(folder.file("target.wav")), kick));
    EXPECT_EQ(folder.read("target.wav"), "old bytes");
    // No half-written file is left beside it.
    EXPECT_EQ(folderNames(folder), before);

    // A source that cannot be opened leaves it too.
    EXPECT_FALSE(CopyFileFrom(pathOf(folder.file("target.wav")), pathOf(folder.file("missing.wav"))));
    EXPECT_EQ(folder.read("target.wav"), "old bytes");
    EXPECT_EQ(folderNames(folder), before);
}

} // namespace


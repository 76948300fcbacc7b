// Seeks of the compressed files at the far ends of the 64-bit range are refused
// and leave the position, and what is read from it, as they were.
#include "formats/files/BFileCompressed.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// The container is written once, then each case opens it anew, so no refused seek can influence
// the next case.
TEST(BFileCompressedSeekTest, OutOfRangeSeeksAreRefusedAndLeaveThePosition)
{
    testing_support::TempFolder folder;
    const std::string plain = "0123456789abcdefghij";
    {
        BFileCompressed writer;
        ASSERT_EQ(writer.Open(BPath::FromFileSystemPath(folder.file("c.bin")), true, true, BFileBase::kAnyType,
                              nullptr, nullptr),
                  kFileOK);
        ASSERT_EQ(writer.WriteRaw("HEAD", 4), 4u);
        ASSERT_EQ(writer.Write(plain.data(), plain.size()), plain.size());
        ASSERT_EQ(writer.Close(), kFileOK);
    }
    // A refusal counts only while the position stands at 4, where the raw read leaves it. From
    // there -5 would land at -1, one before the start, and 1 from the end would land one past it.
    // The case {0, 3} moves by nothing, so the origin alone must cause the refusal.
    struct Case {
        int64_t distance;
        uint8_t origin;
    } const cases[] = {
        {INT64_MIN, kFileSeekCurrent}, {INT64_MAX, kFileSeekCurrent}, {INT64_MIN, kFileSeekBegin},
        {INT64_MAX, kFileSeekBegin},   {INT64_MIN, kFileSeekEnd},     {INT64_MAX, kFileSeekEnd},
        {-5, kFileSeekCurrent},        {-1, kFileSeekBegin},          {1, kFileSeekEnd},
        {0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.distance) + " from " + std::to_string(c.origin));
        BFileCompressed file;
        ASSERT_EQ(file.Open(BPath::FromFileSystemPath(folder.file("c.bin")), false, false, BFileBase::kAnyType,
                            nullptr, nullptr),
                  kFileOK);
        char head[4];
        // Decompression starts where the raw read stops, so the four raw bytes must be taken
        // before Read can deliver the text.
        ASSERT_EQ(file.ReadRaw(head, 4), 4u);
        EXPECT_EQ(file.Seek(c.distance, c.origin), kFileSeekFailed);
        EXPECT_EQ(file.Tell(), 4u);
        std::string back(plain.size(), '\0');
        EXPECT_EQ(file.Read(back.data(), back.size()), plain.size());
        EXPECT_EQ(back, plain);
    }
}

// The metadata payload and the container name at the start of a container.

#include "FileContainerTestSupport.h"

#include "gp/FileContainerFormat.h"
#include "gp/FileContainerStorage.h"
#include "gp/FilePath.h"
#include "gp/TextConversion.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace OV::GP;
using namespace container_test;

namespace {

// The same size and seed give the same bytes, so a test can build the expected payload again
// instead of keeping it.
std::vector<uint8_t> payload(size_t size, uint32_t seed)
{
    const std::string bytes = patternBytes(size, seed);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The fixture is built anew for each test, so each starts with an empty folder and no container
// file.
class FileContainerMetadataTest : public ::testing::Test {
protected:
    std::string path() const { return temp.file("product.bin"); }
    std::u16string wide() const { return utf8ToWide(path()); }

    testing_support::TempFolder temp;
};

TEST_F(FileContainerMetadataTest, WritesReadsAndRewritesThePayload)
{
    FileContainerStorage container;
    ASSERT_TRUE(container.open(wide(), "", kModeUpdate, 0, FileContainerStorage::kUnlimited));
    ASSERT_TRUE(container.writeMetadata(payload(1000, 1), true));

    std::vector<uint8_t> bytes = fileBytes(path());
    // A block of 256 bytes, the payload, then a second block, which therefore starts at 256 + 1000
    // = 1256.
    ASSERT_EQ(bytes.size(), 256u + 1000 + 256);
    EXPECT_TRUE(FileContainerFormat::hasMetadataMarker(bytes.data(), 16));
    EXPECT_EQ(FileContainerFormat::readU32(&bytes[132]), 1u);
    EXPECT_EQ(FileContainerFormat::readU32(&bytes[144]), 1000u);
    EXPECT_EQ(FileContainerFormat::readU32(&bytes[148]), 1000u);
    EXPECT_TRUE(FileContainerFormat::hasMetadataMarker(&bytes[1256], 16));
    // The number at offset 132 tells the two blocks apart: 1 in the payload block, 2 in this one.
    EXPECT_EQ(FileContainerFormat::readU32(&bytes[1256 + 132]), 2u);
    EXPECT_EQ(FileContainerFormat::readU32(&bytes[1256 + 144]), 1u);

    std::vector<uint8_t> read;
    ASSERT_TRUE(container.readMetadata(read, false));
    EXPECT_EQ(read, payload(1000, 1));

    // In place with the same size; a different size changes nothing.
    ASSERT_TRUE(container.writeMetadata(payload(1000, 2), false));
    // Taken after the rewrite that succeeded, so the comparison below covers just the refused one.
    bytes = fileBytes(path());
    EXPECT_FALSE(container.writeMetadata(payload(999, 3), false));
    EXPECT_EQ(fileBytes(path()), bytes);
    ASSERT_TRUE(container.readMetadata(read, false));
    EXPECT_EQ(read, payload(1000, 2));

    // Contents follow the metadata and leave it alone.
    ASSERT_EQ(append(container, {{"info", "abc"}}), std::vector<uint32_t>{1});
    container.closeAll();
    ASSERT_TRUE(container.open(wide(), "<info", kModeRead, 0, FileContainerStorage::kUnlimited));
    EXPECT_EQ(readOpened(container), "abc");
    // With "info" open the call fails when passed false, while true still reaches the payload at
    // the start of the container.
    EXPECT_FALSE(container.readMetadata(read, false));
    ASSERT_TRUE(container.readMetadata(read, true));
    EXPECT_EQ(read, payload(1000, 2));
    EXPECT_FALSE(container.writeMetadata(payload(1000, 4), true)); // read-only
}

TEST_F(FileContainerMetadataTest, SetsTheContainerNameWithinItsField)
{
    FileContainerStorage container;
    ASSERT_TRUE(container.open(wide(), "", kModeUpdate, 0, FileContainerStorage::kUnlimited));
    EXPECT_FALSE(container.setContainerName("Factory")); // no payload block holds a name yet
    ASSERT_TRUE(container.writeMetadata(payload(10, 1), true));
    ASSERT_TRUE(container.setContainerName("Factory"));
    std::vector<uint8_t> bytes = fileBytes(path());
    const std::u16string expected = u"Factory";
    // The name is stored as UTF-16 with the low byte first: "F" at 66, "a" at 68, and the zero
    // after seven characters at 66 + 14 = 80.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(bytes[66 + 2 * i], expected[i]);
    EXPECT_EQ(bytes[66 + 2 * expected.size()], 0);

    // 32 characters take 64 bytes, 66 to 129, and so end short of the number at 132. One more is
    // refused and changes nothing; the name is not cut to fit.
    const std::string longest(32, 'n');
    ASSERT_TRUE(container.setContainerName(longest));
    bytes = fileBytes(path());
    EXPECT_FALSE(container.setContainerName(longest + "x"));
    EXPECT_EQ(fileBytes(path()), bytes);
    container.closeAll();

    // Opening the file again shows that the name was stored, not just remembered by the object.
    ASSERT_TRUE(container.open(wide(), "", kModeRead, 0, FileContainerStorage::kUnlimited));
    EXPECT_EQ(container.containerName(), longest);
    EXPECT_FALSE(container.setContainerName("Other"));
    EXPECT_EQ(container.metadataFlags(), FileContainerStorage::kHasPayloadBlock | FileContainerStorage::kHasPartInfoBlock);
}

TEST_F(FileContainerMetadataTest, NeverWritesMetadataOverContents)
{
    ASSERT_TRUE(createContainer(path(), {{"a", "hello"}}));
    const std::vector<uint8_t> before = fileBytes(path());
    FileContainerStorage container;
    ASSERT_TRUE(container.open(wide(), "", kModeUpdate, 0, FileContainerStorage::kUnlimited));
    // This container was created with a content and without metadata, so a block at its start
    // would land on existing data. The refusal holds with no content open and, below, with "a"
    // open.
    EXPECT_FALSE(container.writeMetadata(payload(100, 1), true));
    ASSERT_TRUE(container.openContent("a"));
    EXPECT_FALSE(container.writeMetadata(payload(100, 1), false));
    // Closed before the comparison, so that a write held back until then would be noticed too.
    container.closeAll();
    EXPECT_EQ(fileBytes(path()), before);
}

TEST_F(FileContainerMetadataTest, RewritesThePayloadOfAnOpenedContent)
{
    // A container with a payload block, stored as a content of another one.
    const std::string inner = temp.file("inner.bin");
    {
        // The scope destroys the container before the file is read back, so whatever closing it
        // writes is part of innerBytes.
        FileContainerStorage container;
        ASSERT_TRUE(container.open(utf8ToWide(inner), "", kModeUpdate, 0, FileContainerStorage::kUnlimited));
        ASSERT_TRUE(container.writeMetadata(payload(40, 2), false));
        ASSERT_EQ(append(container, {{"x", "inner item"}}).size(), 1u);
    }
    const std::vector<uint8_t> innerBytes = fileBytes(inner);
    // Built from iterators rather than a C string, because the container's bytes include zeros.
    ASSERT_TRUE(createContainer(path(), {{"inner", std::string(innerBytes.begin(), innerBytes.end())}, {"after", "tail"}}));
    const std::vector<uint8_t> before = fileBytes(path());
    // 256 + 2560 = 2816: the inner metadata block starts there and its payload at 3072.
    constexpr size_t kInnerAt = 256 + 4 * 640; // data of the outer container's only table

    FileContainerStorage container;
    ASSERT_TRUE(container.open(wide(), "<inner", kModeUpdate, 0, FileContainerStorage::kUnlimited));
    // The stored payload has 40 bytes; one more would overwrite what follows it inside the
    // content.
    EXPECT_FALSE(container.writeMetadata(payload(41, 3), false));
    EXPECT_EQ(fileBytes(path()), before);
    ASSERT_TRUE(container.writeMetadata(payload(40, 3), false));
    container.closeAll();

    // The expected file is the old one with just the inner block and payload replaced, so a stray
    // write anywhere else fails the comparison.
    std::vector<uint8_t> expected = before;
    // Zeroed first: apart from the marker and the three numbers, the rewritten block must hold
    // zeros.
    std::fill_n(expected.begin() + kInnerAt, 256, 0);
    const char marker[] = "/\\ OV FC MTD  /\\";
    // 16 characters, without the zero byte that ends the literal.
    std::copy_n(marker, 16, expected.begin() + kInnerAt);
    put32(expected, kInnerAt + 132, 1);
    put32(expected, kInnerAt + 144, 40);
    put32(expected, kInnerAt + 148, 40);
    const std::vector<uint8_t> newPayload = payload(40, 3);
    std::copy(newPayload.begin(), newPayload.end(), expected.begin() + kInnerAt + 256);
    EXPECT_EQ(fileBytes(path()), expected);

    // A content without a payload block at its start is never written over.
    ASSERT_TRUE(container.open(wide(), "<after", kModeUpdate, 0, FileContainerStorage::kUnlimited));
    // "after" holds the four bytes "tail" and no marker. Even an empty payload is refused, since
    // the block alone would overwrite them.
    EXPECT_FALSE(container.writeMetadata({}, false));
    container.closeAll();
    EXPECT_EQ(fileBytes(path()), expected);
}

TEST_F(FileContainerMetadataTest, ExtractsAnOpenedContentToAFolderGivenAsPath)
{
    ASSERT_TRUE(createContainer(path(), {{"after", "tail"}}));
    std::filesystem::create_directories(temp.path() / "out");
    FileContainerStorage container;
    ASSERT_TRUE(container.open(wide(), "<after", kModeRead, 0, FileContainerStorage::kUnlimited));
    FilePath written;
    // The slash at the end makes the path a folder, and with an empty name the content's own name
    // is used; the resulting path comes back in written.
    ASSERT_TRUE(container.extractContent(FilePath(temp.file("out") + "/"), &written, u""));
    EXPECT_EQ(written.fullPath(), temp.file("out/after"));
    EXPECT_EQ(temp.read("out/after"), "tail");
    // Without the slash the folder is recognised too. A given name replaces the content's own, the
    // result path may be null, and the second extraction again yields the whole content.
    ASSERT_TRUE(container.extractContent(FilePath(temp.file("out")), nullptr, u"copy"));
    EXPECT_EQ(temp.read("out/copy"), "tail");
    // A folder that doesn't exist makes the call fail.
    EXPECT_FALSE(container.extractContent(FilePath(temp.file("missing folder")), &written, u"x"));
}

} // namespace

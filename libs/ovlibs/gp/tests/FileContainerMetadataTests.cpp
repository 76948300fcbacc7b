// The metadata payload and the container name at the start of a container.

#include "FileContainerTestSupport.h"

#include "gp/FileContainerFormat.h"
#include "gp/FileContainerStorage.h"
#include "gp/TextConversion.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

using namespace OV::GP;
using namespace container_test;

namespace {

std::vector<uint8_t> payload(size_t size, uint32_t seed)
{
    const std::string bytes = patternBytes(size, seed);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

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
    ASSERT_EQ(bytes.size(), 256u + 1000 + 256);
    EXPECT_TRUE(FileContainerFormat::hasMetadataMarker(bytes.data(), 16));
    EXPECT_EQ(FileContainerFormat::readU32(&bytes[132]), 1u);
    EXPECT_EQ(FileContainerFormat::readU32(&bytes[144]), 1000u);
    EXPECT_EQ(FileContainerFormat::readU32(&bytes[148]), 1000u);
    EXPECT_TRUE(FileContainerFormat::hasMetadataMarker(&bytes[1256], 16));
    EXPECT_EQ(FileContainerFormat::readU32(&bytes[1256 + 132]), 2u);
    EXPECT_EQ(FileContainerFormat::readU32(&bytes[1256 + 144]), 1u);

    std::vector<uint8_t> read;
    ASSERT_TRUE(container.readMetadata(read, false));
    EXPECT_EQ(read, payload(1000, 1));

    // In place with the same size; a different size changes nothing.
    ASSERT_TRUE(container.writeMetadata(payload(1000, 2), false));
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
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(bytes[66 + 2 * i], expected[i]);
    EXPECT_EQ(bytes[66 + 2 * expected.size()], 0);

    const std::string longest(32, 'n');
    ASSERT_TRUE(container.setContainerName(longest));
    bytes = fileBytes(path());
    EXPECT_FALSE(container.setContainerName(longest + "x"));
    EXPECT_EQ(fileBytes(path()), bytes);
    container.closeAll();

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
    EXPECT_FALSE(container.writeMetadata(payload(100, 1), true));
    ASSERT_TRUE(container.openContent("a"));
    EXPECT_FALSE(container.writeMetadata(payload(100, 1), false));
    container.closeAll();
    EXPECT_EQ(fileBytes(path()), before);
}

} // namespace

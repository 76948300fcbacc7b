// A container whose last append was cut off opens at the revision before it,
// and the next append replaces what the cut left behind.

#include "FileContainerTestSupport.h"

#include "gp/FileContainerStorage.h"
#include "gp/TextConversion.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

using namespace OV::GP;
using namespace container_test;

namespace {

// Writes a container with two appends, damages the second one in the raw bytes and checks that the
// first is still served. The tests take the full file as a byte vector, write back a shortened or
// altered copy for each case and open that. Reading must fall back to the first revision;
// appending must drop the damaged tail and continue from the first revision's end. Sizes are
// derived from that end, so the first append has to be measured before the second is made.
class FileContainerRecoveryTest : public ::testing::Test {
protected:
    std::string path() const { return temp.file("sounds.bin"); }
    std::u16string wide() const { return utf8ToWide(path()); }

    // The items of the first revision, byte for byte; the second revision's c absent.
    void expectFirstRevision()
    {
        FileContainerStorage container;
        ASSERT_TRUE(container.open(wide(), "", kModeRead, 0, FileContainerStorage::kUnlimited));
        ASSERT_TRUE(container.openContent("a.txt"));
        EXPECT_EQ(readOpened(container), "hello");
        // The second append stores a.txt again as HELLO with revision 1, so revision 0 shows that
        // the lookup by name fell back to the older entry.
        EXPECT_EQ(container.openedContent()->revision, 0u);
        ASSERT_TRUE(container.openContent("b"));
        EXPECT_EQ(readOpened(container), "xyz");
        EXPECT_FALSE(container.openContent("c"));
    }

    testing_support::TempFolder temp;
    // Long enough for a cut 200 bytes before the end of the file to fall inside this item's data.
    const std::string bigItem = patternBytes(400, 3);
};

// Header of the second table, at the first revision's end (640-byte blocks, id map of 2).
constexpr size_t kSecondHeaderSize = 640;

TEST_F(FileContainerRecoveryTest, EveryCutOfTheLastAppendOpensThePreviousRevision)
{
    ASSERT_TRUE(createContainer(path(), {{"a.txt", "hello"}, {"b", "xyz"}}));
    // 256 + 4 * 640 + 8 = 2824 bytes; the second append starts exactly here.
    const size_t firstEnd = fileBytes(path()).size();
    {
        FileContainerStorage container;
        ASSERT_TRUE(container.open(wide(), "", kModeUpdate, 0, FileContainerStorage::kUnlimited));
        ASSERT_EQ(append(container, {{"a.txt", "HELLO", 1}, {"c", bigItem}}, true).size(), 2u);
    }
    const std::vector<uint8_t> full = fileBytes(path());
    // The id map takes 8 bytes for each of the two items. The second append is 2560 + 16 + 5 + 400
    // = 2981 bytes long, the file 5805.
    ASSERT_EQ(full.size(), firstEnd + 4 * 640 + 16 + 5 + bigItem.size());
    // 1000 bytes in is past the 640-byte header and the 16-byte map, 344 bytes into the first
    // entry.
    writeFileBytes(path(), {full.begin(), full.begin() + static_cast<std::ptrdiff_t>(firstEnd + 1000)});
    expectFirstRevision();

    // Runs from a file ending exactly at the first revision, with no tail at all, to one that
    // lacks a single byte: 2981 cuts, from 2824 to 5804.
    for (size_t cut = firstEnd; cut < full.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::vector<uint8_t> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        writeFileBytes(path(), prefix);
        FileContainerStorage container;
        ASSERT_TRUE(container.open(wide(), "", kModeRead, 0, FileContainerStorage::kUnlimited));
        ASSERT_TRUE(container.openContent("a.txt"));
        EXPECT_EQ(readOpened(container), "hello");
        EXPECT_FALSE(container.openContent("c"));
    }
}

TEST_F(FileContainerRecoveryTest, TheNextAppendReplacesTheDamagedTail)
{
    ASSERT_TRUE(createContainer(path(), {{"a.txt", "hello"}, {"b", "xyz"}}));
    const std::vector<uint8_t> first = fileBytes(path());
    {
        FileContainerStorage container;
        ASSERT_TRUE(container.open(wide(), "", kModeUpdate, 0, FileContainerStorage::kUnlimited));
        ASSERT_EQ(append(container, {{"a.txt", "HELLO", 1}, {"c", bigItem}}, true).size(), 2u);
    }
    const std::vector<uint8_t> full = fileBytes(path());
    std::vector<uint8_t> headerNotWritten = full;
    // Keeps the full length and blanks only the header, the state in which data has reached the
    // file before the header that announces it.
    std::fill_n(headerNotWritten.begin() + static_cast<std::ptrdiff_t>(first.size()), kSecondHeaderSize, 0);

    // Offsets count from the end of the first revision: 640 is the end of the header, and 648 is
    // halfway through the 16-byte id map that follows it.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"one byte of the header", {full.begin(), full.begin() + static_cast<std::ptrdiff_t>(first.size() + 1)}},
        {"the small header size", {full.begin(), full.begin() + static_cast<std::ptrdiff_t>(first.size() + 160)}},
        {"whole header only", {full.begin(), full.begin() + static_cast<std::ptrdiff_t>(first.size() + 640)}},
        {"inside the id map", {full.begin(), full.begin() + static_cast<std::ptrdiff_t>(first.size() + 648)}},
        {"inside the data", {full.begin(), full.end() - 200}},
        {"last byte missing", {full.begin(), full.end() - 1}},
        {"data out, header not yet written", headerNotWritten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileBytes(path(), c.bytes);
        {
            FileContainerStorage container;
            ASSERT_TRUE(container.open(wide(), "", kModeUpdate, 0, FileContainerStorage::kUnlimited));
            // Id 3 follows the first revision's two items; the ids given out by the damaged append
            // are free again.
            EXPECT_EQ(append(container, {{"d", "fresh"}}), std::vector<uint32_t>{3});
        }
        const std::vector<uint8_t> after = fileBytes(path());
        // 2824 + 1920 + 5 = 4749 bytes. Most cases start out longer or shorter than this, so the
        // exact size shows that nothing of the old tail remains behind the new data.
        ASSERT_EQ(after.size(), first.size() + 3 * 640 + 5);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), after.begin()));
        expectFirstRevision();
        FileContainerStorage container;
        // The name after the < is opened together with the container, so the content can be read
        // at once.
        ASSERT_TRUE(container.open(wide(), "<d", kModeRead, 0, FileContainerStorage::kUnlimited));
        EXPECT_EQ(readOpened(container), "fresh");
    }
}

} // namespace

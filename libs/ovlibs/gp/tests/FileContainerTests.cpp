// Layout, lookups and subpaths of the file container.

#include "FileContainerTestSupport.h"

#include "gp/FileContainerStorage.h"
#include "gp/TextConversion.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace OV::GP;
using namespace container_test;

namespace {

// Copies the characters without their closing zero, so the bytes behind the text keep what the
// buffer held. The buffer must already reach past the text, as nothing here grows it.
void putText(std::vector<uint8_t>& b, size_t at, const char* text) { std::memcpy(&b[at], text, std::strlen(text)); }
// Writes the low byte of each UTF-16 unit and leaves the high byte alone. That is right only for
// ASCII text in a zeroed buffer: "b" at offset 32 sets byte 32 and relies on byte 33 being 0.
void putUtf16(std::vector<uint8_t>& b, size_t at, const std::string& ascii)
{
    for (size_t i = 0; i < ascii.size(); ++i) b[at + 2 * i] = static_cast<uint8_t>(ascii[i]);
}

// The layout written independently of the encoders: a part-information block,
// then one TOC with a.txt ("hello") and b ("xyz"), block size 640 (version 1) or 160 (version 0).
std::vector<uint8_t> workedLayout(uint32_t version)
{
    // Header, entries and terminator each fill one block of this size, so each step of at by B
    // below moves to the next block.
    const size_t B = version == 1 ? 640 : 160;
    // Room for the 256-byte part-information block, four blocks (header, two entries, terminator)
    // and 8 content bytes: 2824 bytes for version 1, 904 for version 0. Zero filling matters,
    // since the fields not set below are expected to be 0.
    std::vector<uint8_t> b(256 + 4 * B + 8, 0);
    putText(b, 0, "/\\ OV FC MTD  /\\");
    put32(b, 132, 2);
    put32(b, 144, 1);
    size_t at = 256;
    put32(b, at, version);
    // Eight 0xF0 bytes stand in the header where an entry has its id; the terminator has 0xF1
    // bytes at the same offset.
    for (int i = 0; i < 8; ++i) b[at + 8 + i] = 0xF0;
    put32(b, at + 16, 2);
    put64(b, at + 24, 8);
    putText(b, at + 32, "/\\ OV FC TOC  /\\");
    at += B;
    // An entry starts with the position of its content, counted from the start of the contents and
    // not of the file. Its id follows at offset 8 and its UTF-16 name at offset 32.
    put64(b, at, 0);
    put32(b, at + 8, 1);
    putUtf16(b, at + 32, "a.txt");
    at += B;
    // "hello" takes positions 0 to 4, so "b" starts at 5.
    put64(b, at, 5);
    put32(b, at + 8, 2);
    putUtf16(b, at + 32, "b");
    at += B;
    // The terminator's position is the end of the contents, 5 + 3 = 8.
    put64(b, at, 8);
    for (int i = 0; i < 8; ++i) b[at + 8 + i] = 0xF1;
    putText(b, at + 32, "/\\ OV FC TOC  /\\");
    at += B;
    // The contents follow the terminator directly, with no padding before or between them.
    std::memcpy(&b[at], "helloxyz", 8);
    return b;
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own temp
// folder. path() and wide() name the same file, once as UTF-8 for the helpers and once as UTF-16
// for open().
class FileContainerTest : public ::testing::Test {
protected:
    std::string path(const std::string& name = "sounds.bin") const { return temp.file(name); }
    std::u16string wide(const std::string& name = "sounds.bin") const { return utf8ToWide(path(name)); }

    testing_support::TempFolder temp;
};

TEST_F(FileContainerTest, WritesTheWorkedLayoutByteForByte)
{
    ASSERT_TRUE(createContainer(path(), {{"a.txt", "hello"}, {"b", "xyz"}}));
    const std::vector<uint8_t> bytes = fileBytes(path());
    // 256 + 4 x 640 + 8. Checking the size first stops the test with one clear number before whole
    // vectors are compared.
    ASSERT_EQ(bytes.size(), 2824u);
    EXPECT_EQ(bytes, workedLayout(1));
}

TEST_F(FileContainerTest, ReadsContainersOfBothBlockSizes)
{
    for (uint32_t version : {1u, 0u}) {
        SCOPED_TRACE(version);
        // Both rounds use the same file name, so the second layout replaces the first.
        writeFileBytes(path(), workedLayout(version));
        EXPECT_TRUE(isFileContainer(wide()));
        FileContainerStorage container;
        ASSERT_TRUE(container.open(wide(), "", kModeRead, 0, FileContainerStorage::kUnlimited));
        // The contents are opened in the reverse of their stored order, so the second open has to
        // go back to position 0 rather than read on.
        ASSERT_TRUE(container.openContent("b"));
        EXPECT_EQ(readOpened(container), "xyz");
        EXPECT_EQ(container.openedContent()->id, 2u);
        ASSERT_TRUE(container.openContent("a.txt"));
        EXPECT_EQ(readOpened(container), "hello");
        ASSERT_EQ(container.tocs().size(), 1u);
        EXPECT_EQ(container.tocs()[0].version, static_cast<int32_t>(version));
    }
}

TEST_F(FileContainerTest, OneBlockSizePerContainer)
{
    // A second table in the other block size ends the scan as a damaged tail does,
    // and the next append, in the first table's block size, takes its place.
    for (uint32_t version : {1u, 0u}) {
        SCOPED_TRACE(version);
        const uint32_t otherVersion = version == 1 ? 0 : 1;
        const std::vector<uint8_t> first = workedLayout(version);
        const std::vector<uint8_t> other = workedLayout(otherVersion);
        std::vector<uint8_t> bytes = first;
        // Takes only the four blocks of the other layout: the first 256 bytes are its
        // part-information block and the last 8 its contents. The contents are then added in
        // capitals, so reading "hello" below shows that the first table was used.
        bytes.insert(bytes.end(), other.begin() + 256, other.end() - 8);
        bytes.insert(bytes.end(), {'H', 'E', 'L', 'L', 'O', 'X', 'Y', 'Z'});
        writeFileBytes(path(), bytes);
        {
            FileContainerStorage container;
            ASSERT_TRUE(container.open(wide(), "", kModeRead, 0, FileContainerStorage::kUnlimited));
            // One table is listed although the file holds the bytes of two.
            ASSERT_EQ(container.tocs().size(), 1u);
            ASSERT_TRUE(container.openContent("a.txt"));
            EXPECT_EQ(readOpened(container), "hello");
        }
        {
            FileContainerStorage container;
            ASSERT_TRUE(container.open(wide(), "", kModeUpdate, 0, FileContainerStorage::kUnlimited));
            // The ids 1 and 2 are taken in the first table, so the new content gets 3.
            EXPECT_EQ(append(container, {{"d", "fresh"}}), std::vector<uint32_t>{3});
        }
        const size_t B = version == 1 ? 640 : 160;
        const std::vector<uint8_t> after = fileBytes(path());
        // The append adds a header, one entry, a terminator and the 5 bytes of "fresh". In the
        // version 0 round the file must shrink for this to hold: 904 + 2568 bytes before, 904 +
        // 485 = 1389 after.
        ASSERT_EQ(after.size(), first.size() + 3 * B + 5);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), after.begin()));
        // The new header carries the first table's version; its terminator sits one block behind the entry.
        EXPECT_EQ(after[first.size()], version);
        // Two blocks, header and entry, lie before the terminator, and its 0xF1 bytes start at
        // offset 8.
        EXPECT_EQ(after[first.size() + 2 * B + 8], 0xF1);
        FileContainerStorage container;
        // The subpath given to open() opens the content at once, so it can be read without a call
        // to openContent().
        ASSERT_TRUE(container.open(wide(), "<d", kModeRead, 0, FileContainerStorage::kUnlimited));
        EXPECT_EQ(readOpened(container), "fresh");
        ASSERT_TRUE(container.openContent("b"));
        EXPECT_EQ(readOpened(container), "xyz");
    }
}

TEST_F(FileContainerTest, AppendsRevisionsAndFindsTheNewestByName)
{
    ASSERT_TRUE(createContainer(path(), {{"a.txt", "hello"}, {"b", "xyz"}}));
    {
        FileContainerStorage container;
        ASSERT_TRUE(container.open(wide(), "", kModeUpdate, 0, FileContainerStorage::kUnlimited));
        // The third value of an item is its revision. The name is already stored with revision 0,
        // and the append adds a second entry under a new id instead of changing the old one.
        const std::vector<uint32_t> ids = append(container, {{"a.txt", "HELLO!", 1}});
        ASSERT_EQ(ids, std::vector<uint32_t>{3});
        // The new table starts where the file ended before, at 256 + 4 x 640 + 8 = 2824.
        EXPECT_EQ(container.tocs().back().position, 2824u);
        EXPECT_EQ(container.progressPhase(), FileContainerStorage::kPhaseDone);
        EXPECT_EQ(container.progressPercent(), 100);
    }
    FileContainerStorage container;
    ASSERT_TRUE(container.open(wide(), "", kModeRead, 0, FileContainerStorage::kUnlimited));
    // Without a revision the newest entry of that name wins. A given revision has to match
    // exactly: 0 still reaches the old content, and 2 fails instead of falling back to 1.
    ASSERT_TRUE(container.openContent("a.txt"));
    EXPECT_EQ(container.openedContent()->revision, 1u);
    EXPECT_EQ(readOpened(container), "HELLO!");
    ASSERT_TRUE(container.openContent("a.txt", 0));
    EXPECT_EQ(readOpened(container), "hello");
    EXPECT_FALSE(container.openContent("a.txt", 2));
    EXPECT_FALSE(container.openContent("c"));
}

TEST_F(FileContainerTest, NewIdsFollowTheHighestIdInTheFile)
{
    std::vector<Item> items;
    // One table holds the ids 1 to 12, so the two contents appended together below get 13 and 14
    // in the order they are passed.
    for (int i = 1; i <= 12; ++i) items.push_back({"item" + std::to_string(i), "x"});
    ASSERT_TRUE(createContainer(path(), items));
    FileContainerStorage container;
    ASSERT_TRUE(container.open(wide(), "", kModeUpdate, 0, FileContainerStorage::kUnlimited));
    // The parentheses around the vector are needed because the preprocessor does not treat braces
    // as grouping and would split the macro argument at the comma.
    EXPECT_EQ(append(container, {{"n1", "1"}, {"n2", "2"}}), (std::vector<uint32_t>{13, 14}));
}

TEST_F(FileContainerTest, FindsContentsByIdWithAndWithoutIdMap)
{
    for (bool withIdMap : {false, true}) {
        SCOPED_TRACE(withIdMap);
        ASSERT_TRUE(createContainer(path(), {{"a", "first"}, {"b", "second"}, {"c", "third"}}, withIdMap));
        // Creating on a path that already holds a container adds a second table to it. This "b"
        // therefore gets id 4, behind the ids 1 to 3 of the first call.
        ASSERT_TRUE(createContainer(path(), {{"b", "second v1", 1}}, withIdMap));
        if (withIdMap) {
            // The map moves the first entry 8 x N bytes behind the header.
            const std::vector<uint8_t> bytes = fileBytes(path());
            // The first table has 5 blocks, a map of 3 x 8 bytes and 5 + 6 + 5 content bytes; the
            // second has 3 blocks, a map of 8 bytes and the 9 bytes of "second v1". Together with
            // the 256 bytes in front that makes 5433.
            EXPECT_EQ(bytes.size(), 256u + 5 * 640 + 3 * 8 + 16 + 3 * 640 + 8 + 9);
        }
        FileContainerStorage container;
        ASSERT_TRUE(container.open(wide(), "", kModeRead, 0, FileContainerStorage::kUnlimited));
        FileContainerContentInfo info;
        // An id names one entry, so id 2 gives the old "b" of 6 bytes even though a newer revision
        // of that name exists under id 4.
        ASSERT_TRUE(container.findContentById(2, FileContainerParser::kAnyRevision, info));
        EXPECT_EQ(info.name, "b");
        EXPECT_EQ(info.size, 6u);
        ASSERT_TRUE(container.findContentById(4, FileContainerParser::kAnyRevision, info));
        EXPECT_EQ(info.revision, 1u);
        EXPECT_EQ(info.size, 9u);
        EXPECT_TRUE(container.findContentById(3, 0, info));
        // The id alone is not enough when a revision is given: id 3 exists, but only with revision
        // 0.
        EXPECT_FALSE(container.findContentById(3, 1, info));
        EXPECT_FALSE(container.findContentById(5, FileContainerParser::kAnyRevision, info));
        // Without this the second round would add to the old file, and its ids would go on from 5.
        // The container is still open here, which POSIX allows when a name is removed.
        std::filesystem::remove(path());
    }
}

TEST_F(FileContainerTest, OpensContentsBySubpath)
{
    ASSERT_TRUE(createContainer(path(), {{"a.txt", "hello"}, {"b", "xyz"}}));
    // Each call appends a table with one content, so "n3" to "n7" get the ids 3 to 7 and each
    // content is the text of its own id. Reading "7" below thus proves that id 7 was found.
    for (int i = 3; i <= 7; ++i) ASSERT_TRUE(createContainer(path(), {{"n" + std::to_string(i), std::to_string(i)}}));
    FileContainerStorage container;
    ASSERT_TRUE(container.open(wide(), "", kModeRead, 0, FileContainerStorage::kUnlimited));

    ASSERT_TRUE(container.openContentFromSubpath("<a.txt"));
    EXPECT_EQ(readOpened(container), "hello");
    // The subpath of an opened content names it once and opens it again.
    EXPECT_EQ(container.currentSubpath(), "<a.txt");
    ASSERT_TRUE(container.openContentFromSubpath(container.currentSubpath()));

    // A doubled "<" with a closing ">" selects by id instead of by name.
    ASSERT_TRUE(container.openContentFromSubpath("<<7>"));
    EXPECT_EQ(readOpened(container), "7");

    // In order: a further level below a content found by name or by id, an id without its closing
    // bracket, an id that is no number, an empty id, an unknown id, an unknown name, a name
    // without the leading "<", and no text.
    const struct {
        const char* subpath;
    } failing[] = {{"<a.txt<b"}, {"<<7><b"}, {"<<7"}, {"<<x>"}, {"<<>"}, {"<<99>"}, {"<missing"}, {"a.txt"}, {""}};
    for (const auto& c : failing) {
        SCOPED_TRACE(c.subpath);
        EXPECT_FALSE(container.openContentFromSubpath(c.subpath));
        // A failed open also closes what was open before: content 7 is still open when the first
        // case runs.
        EXPECT_EQ(container.openedContent(), nullptr);
        EXPECT_EQ(container.currentSubpath(), "");
    }
}

TEST_F(FileContainerTest, OpensWithASubpathFromThePath)
{
    ASSERT_TRUE(createContainer(path(), {{"a.txt", "hello"}, {"b", "xyz"}}));
    FileContainerStorage container;
    ASSERT_TRUE(container.openPath(FilePath(path() + "<b"), kModeRead, 0, FileContainerStorage::kUnlimited));
    EXPECT_EQ(readOpened(container), "xyz");
    // The file itself is a good container, yet a subpath that finds nothing fails the whole open
    // and leaves the object not good.
    EXPECT_FALSE(container.openPath(FilePath(path() + "<nope"), kModeRead, 0, FileContainerStorage::kUnlimited));
    EXPECT_FALSE(container.isGood());
    // With a subpath the size is that of the content, without one that of the whole file. A
    // missing content and a missing file both give 0.
    EXPECT_EQ(FilePath::size(FilePath(path() + "<a.txt")), 5u);
    EXPECT_EQ(FilePath::size(FilePath(path() + "<nope")), 0u);
    EXPECT_EQ(FilePath::size(FilePath(path())), 2824u);
    EXPECT_EQ(FilePath::size(FilePath(temp.file("missing"))), 0u);
}

// An empty content is found in the part its position lies in, and cannot be
// opened. One stored last in a file of one part lies at the end of that part,
// where no part is: the lookup finds none, the listing gives it no part, and
// the other contents read as before.
TEST_F(FileContainerTest, EmptyContentIsListedButCannotBeOpened)
{
    // "empty" and "next" both start at position 0, and "last" at 3, the first position behind the
    // 3 content bytes.
    ASSERT_TRUE(createContainer(path(), {{"empty", ""}, {"next", "abc"}, {"last", ""}}));
    FileContainerStorage container;
    ASSERT_TRUE(container.open(wide(), "", kModeRead, 0, FileContainerStorage::kUnlimited));
    FileContainerContentInfo info;
    ASSERT_TRUE(container.findContentByName("empty", FileContainerParser::kAnyRevision, info));
    EXPECT_EQ(info.size, 0u);
    EXPECT_EQ(info.partIndex, 0);
    EXPECT_FALSE(container.openContent("empty"));

    // Clears the part index 0 left by the lookup above; otherwise the check for -1 below would see
    // that old value.
    info = {};
    EXPECT_FALSE(container.findContentByName("last", FileContainerParser::kAnyRevision, info));
    EXPECT_EQ(info.partIndex, -1);
    EXPECT_FALSE(container.findContentById(3, FileContainerParser::kAnyRevision, info));
    EXPECT_FALSE(container.openContent("last"));

    std::vector<FileContainerContentInfo> listed;
    // The listing still returns all three entries, the one that neither lookup finds included.
    ASSERT_TRUE(container.listContents(listed));
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[2].name, "last");
    EXPECT_EQ(listed[2].size, 0u);
    EXPECT_EQ(listed[2].partIndex, -1);
    EXPECT_EQ(listed[1].partIndex, 0);
    ASSERT_TRUE(container.openContent("next"));
    EXPECT_EQ(readOpened(container), "abc");
}

TEST_F(FileContainerTest, OpeningMissingOrForeignFiles)
{
    // One object serves all the cases, so they also show that it can be opened again after a
    // failed open and after closeAll().
    FileContainerStorage container;
    EXPECT_FALSE(container.open(wide("missing.bin"), "", kModeRead, 0, FileContainerStorage::kUnlimited));
    EXPECT_FALSE(container.isGood());
    // Read mode must not create the file it fails to find.
    EXPECT_FALSE(std::filesystem::exists(path("missing.bin")));

    // A new file in update mode holds only the part-information block.
    ASSERT_TRUE(container.open(wide("new.bin"), "", kModeUpdate, 0, FileContainerStorage::kUnlimited));
    // Closed before the bytes are read back, so that the file is complete on disk.
    container.closeAll();
    const std::vector<uint8_t> bytes = fileBytes(path("new.bin"));
    ASSERT_EQ(bytes.size(), 256u);
    const std::vector<uint8_t> layout = workedLayout(1);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), layout.begin()));

    // A plain file reads as a container without contents, and is never written over.
    temp.write("plain.txt", "just some text that is not a container");
    ASSERT_TRUE(container.open(wide("plain.txt"), "", kModeRead, 0, FileContainerStorage::kUnlimited));
    EXPECT_FALSE(container.openContent("anything"));
    container.closeAll();
    EXPECT_FALSE(container.open(wide("plain.txt"), "", kModeUpdate, 0, FileContainerStorage::kUnlimited));
    EXPECT_EQ(temp.read("plain.txt"), "just some text that is not a container");
}

TEST_F(FileContainerTest, WriteModeReplacesTheContainerAndItsParts)
{
    // A limit of 1000 spreads the 3000 bytes over several files, sounds.part3 among them.
    ASSERT_TRUE(createContainer(path(), {{"big", patternBytes(3000, 1)}}, false, 1000));
    ASSERT_TRUE(std::filesystem::exists(path("sounds.part3")));
    FileContainerStorage container;
    ASSERT_TRUE(container.open(wide(), "", kModeWrite, 0, FileContainerStorage::kUnlimited));
    // The id starts at 1 again because the old table is gone; an append to the kept container
    // would give 2.
    EXPECT_EQ(append(container, {{"small", "abc"}}), std::vector<uint32_t>{1});
    container.closeAll();
    EXPECT_FALSE(std::filesystem::exists(path("sounds.part1")));
    // What is left is one file with a single table: 256 + 1920 + 3 = 2179 bytes.
    EXPECT_EQ(fileBytes(path()).size(), 256u + 3 * 640 + 3);

    // x.bin and x.dat share the part names: creating x.bin leaves x.dat's parts alone.
    const std::string big = patternBytes(3000, 2);
    ASSERT_TRUE(createContainer(path("x.dat"), {{"big", big}}, false, 1000));
    const std::vector<uint8_t> part1 = fileBytes(path("x.part1"));
    ASSERT_FALSE(part1.empty());
    // In the first round x.bin does not exist yet, since the empty text writes nothing. In the
    // second its text replaces the container that the first round left there.
    for (const char* existing : {"", "not a container"}) {
        SCOPED_TRACE(existing);
        if (*existing != 0) temp.write("x.bin", existing);
        ASSERT_TRUE(container.open(wide("x.bin"), "", kModeWrite, 0, FileContainerStorage::kUnlimited));
        container.closeAll();
        EXPECT_EQ(fileBytes(path("x.part1")), part1);
        // Reading the large content back through x.dat needs its part files, so it also covers
        // those that are not compared byte by byte.
        ASSERT_TRUE(container.open(wide("x.dat"), "<big", kModeRead, 0, FileContainerStorage::kUnlimited));
        EXPECT_EQ(readOpened(container), big);
        container.closeAll();
    }
}

} // namespace

// Corrupt containers, failed appends and extraction into a folder.

#include "FileContainerTestSupport.h"

#include "gp/FileContainerStorage.h"
#include "gp/FilePath.h"
#include "gp/TextConversion.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace OV::GP;
using namespace container_test;

namespace {

namespace fs = std::filesystem;

// Feeds the container corrupt bytes, sources that fail and names that try to leave a folder, and
// checks that files on disk stay as they were. Corrupt cases are made by patching or cutting the
// bytes of a valid container, and fall into two groups: those where open must fail, and those read
// as an interrupted append. The append tests compare the files with a copy taken beforehand and
// then go on using the container. The extraction test compares sorted listings of the whole
// temporary folder, so that a file written beside the target folder shows up too.
std::set<std::string> listing(const fs::path& folder)
{
    std::set<std::string> names;
    // Folders and links are listed as well as files. Directory iteration has no fixed order; the
    // set makes two listings comparable.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(entry.path().string());
    return names;
}

class FileContainerSafetyTest : public ::testing::Test {
protected:
    std::string path(const std::string& name = "sounds.bin") const { return temp.file(name); }
    std::u16string wide(const std::string& name = "sounds.bin") const { return utf8ToWide(path(name)); }

    testing_support::TempFolder temp;
};

// Offsets within the two-content container of one TOC (header at 256, 640-byte blocks).
constexpr size_t kHeader = 256;
// Holds only for a table without an id map, since a map lies between the header and the first
// entry.
constexpr size_t kFirstEntry = kHeader + 640;

// Opening must not write even when it fails or finds a damaged tail, so each case is opened for
// reading and for update and its bytes are compared afterwards.
TEST_F(FileContainerSafetyTest, CorruptContainersFailToOpen)
{
    ASSERT_TRUE(createContainer(path("valid.bin"), {{"a.txt", "hello"}, {"b", "xyz"}}));
    ASSERT_TRUE(createContainer(path("mapped.bin"), {{"a.txt", "hello"}, {"b", "xyz"}}, true));
    const std::vector<uint8_t> valid = fileBytes(path("valid.bin"));
    const std::vector<uint8_t> mapped = fileBytes(path("mapped.bin"));

    // Foreign bytes filling a whole block after the last table are refused, whereas a block of
    // zeros can be a header not yet written and a shorter remainder counts as a cut-off append.
    const struct {
        const char* what;
        // Each lambda changes its own copy of the valid bytes when called, so no case sees the
        // damage of another. The vectors are captured by reference and must outlive the loop.
        std::function<std::vector<uint8_t>()> make;
    } refused[] = {
        {"wrong TOC marker", [&] { auto b = valid; b[kHeader + 33] = 'x'; return b; }},
        {"missing F0 fill", [&] { auto b = valid; b[kHeader + 9] = 0; return b; }},
        {"payload length past the end", [&] { auto b = valid; put32(b, 148, 0x7FFFFFFFu); return b; }},
        {"a full block after the table that is none", [&] { auto b = valid; b.insert(b.end(), 640, 0x55); return b; }},
        // Missing part files hold bytes no scan can see; the count allocates nothing.
        {"part count far beyond the part files", [&] { auto b = valid; put32(b, 144, 0xFFFFFFFFu); return b; }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = c.make();
        writeFileBytes(path(), bytes);
        FileContainerStorage container;
        EXPECT_FALSE(container.open(wide(), "", kModeRead, 0, FileContainerStorage::kUnlimited));
        EXPECT_FALSE(container.open(wide(), "", kModeUpdate, 0, FileContainerStorage::kUnlimited));
        EXPECT_FALSE(container.isGood());
        // A size query through a path takes a route of its own and reports a container that does
        // not open as 0.
        EXPECT_EQ(FilePath::size(FilePath(path() + "<a.txt")), 0u);
        EXPECT_EQ(fileBytes(path()), bytes);
    }

    // A table announcing more than the file holds is read as what an interrupted
    // append leaves: the scan stops before it, nothing of it is trusted or read.
    const struct {
        // The largest data size guards the bounds check against wrapping: the data starts at 256 +
        // 4 * 640 = 2816, and 2816 + (2^64 - 1) comes out as 2815 in 64 bits, which would seem to
        // lie within the file.
        const char* what;
        std::function<std::vector<uint8_t>()> make;
        // Otherwise 5, the length of hello. It also tells how many tables must be found: none for
        // 0, one for 5.
        uint64_t sizeOfA; // 0: no table survives
    } damagedTails[] = {
        {"absurd entry count", [&] { auto b = valid; put32(b, kHeader + 16, 0xFFFFFFFFu); return b; }, 0},
        {"absurd data size", [&] { auto b = valid; put64(b, kHeader + 24, uint64_t{1} << 62); return b; }, 0},
        {"largest data size", [&] { auto b = valid; put64(b, kHeader + 24, ~uint64_t{0}); return b; }, 0},
        {"id map flag without a map", [&] { auto b = valid; b[kHeader + 20] = 1; return b; }, 0},
        {"truncated id map", [&] { return std::vector<uint8_t>(mapped.begin(), mapped.begin() + kHeader + 640 + 4); }, 0},
        {"last data cut short", [&] { return std::vector<uint8_t>(valid.begin(), valid.end() - 1); }, 0},
        {"header cut short", [&] { return std::vector<uint8_t>(valid.begin(), valid.begin() + kHeader + 100); }, 0},
        {"trailing partial block", [&] { auto b = valid; b.insert(b.end(), 10, 0xF0); return b; }, 5},
        {"second TOC cut in its header", [&] { auto b = valid; b.insert(b.end(), valid.begin() + kHeader, valid.begin() + kHeader + 300); return b; }, 5},
    };
    for (const auto& c : damagedTails) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = c.make();
        writeFileBytes(path(), bytes);
        FileContainerStorage container;
        EXPECT_TRUE(container.open(wide(), "", kModeRead, 0, FileContainerStorage::kUnlimited));
        // Damage in the first table leaves an open container without contents; this is not a
        // failed open.
        EXPECT_EQ(container.tocs().size(), c.sizeOfA == 0 ? 0u : 1u);
        EXPECT_EQ(container.openContent("a.txt"), c.sizeOfA != 0);
        EXPECT_EQ(FilePath::size(FilePath(path() + "<a.txt")), c.sizeOfA);
        // Opening for update accepts the tail but does not cut it off, as the byte comparison
        // below shows. Removing it is left to the next append.
        EXPECT_TRUE(container.open(wide(), "", kModeUpdate, 0, FileContainerStorage::kUnlimited));
        container.closeAll();
        EXPECT_EQ(fileBytes(path()), bytes);
    }
}

TEST_F(FileContainerSafetyTest, InconsistentEntriesAndCountsAreNotTrusted)
{
    ASSERT_TRUE(createContainer(path(), {{"a.txt", "hello"}, {"b", "xyz"}}));
    // The data is 5 + 3 bytes and b rightly starts at offset 5. The 100 written into its entry
    // keeps the file size and the table header consistent, so only a check of the entry itself can
    // catch it.
    std::vector<uint8_t> bytes = fileBytes(path());
    // b's data offset points past the TOC's data.
    put64(bytes, kFirstEntry + 640, 100);
    writeFileBytes(path(), bytes);

    FileContainerStorage container;
    // The open succeeds because entries are judged when a content is looked up, not when the table
    // is found.
    ASSERT_TRUE(container.open(wide(), "", kModeRead, 0, FileContainerStorage::kUnlimited));
    EXPECT_FALSE(container.openContent("b"));
    EXPECT_FALSE(container.openContent("a.txt")); // its end is b's bad offset
    FileContainerContentInfo info;
    // Lookup by id has to apply the same check as lookup by name; b has id 2.
    EXPECT_FALSE(container.findContentById(2, FileContainerParser::kAnyRevision, info));
}

TEST_F(FileContainerSafetyTest, FailedAppendLeavesTheFileAsItWas)
{
    ASSERT_TRUE(createContainer(path(), {{"a.txt", "hello"}}));
    const std::vector<uint8_t> before = fileBytes(path());
    temp.write("source.dat", "only eleven");

    FileContainerContentSource tooLong;
    tooLong.name = "from file";
    tooLong.fromFile = true;
    tooLong.sourcePath = utf8ToWide(temp.file("source.dat"));
    tooLong.size = 5000; // more than the file holds: the copy runs short
    FileContainerContentSource missing = tooLong;
    missing.sourcePath = utf8ToWide(temp.file("no such file"));
    missing.size = 3;

    for (const FileContainerContentSource& bad : {tooLong, missing}) {
        FileContainerStorage container;
        ASSERT_TRUE(container.open(wide(), "", kModeUpdate, 0, FileContainerStorage::kUnlimited));
        // Needs a name of its own: sourcesOf stores pointers into the items' strings, so they must
        // live until the append has run.
        const std::vector<Item> inMemory = {{"memory", "in memory"}};
        std::vector<FileContainerContentSource> list = sourcesOf(inMemory);
        // The bad source comes second, so the failure concerns an append that also has a good
        // item, and that item must not remain either.
        list.push_back(bad);
        // An empty id list is how a failed append reports itself.
        EXPECT_TRUE(container.appendContentList(list, true, true).empty());
        EXPECT_EQ(container.progressPhase(), FileContainerStorage::kPhaseFailed);
        // Compared while the container is still open: the append itself has to restore the file,
        // not the close.
        EXPECT_EQ(fileBytes(path()), before);

        // The container goes on working, and the next append reuses the ids.
        FileContainerContentSource good = tooLong;
        good.size = 11;
        // Id 2 follows a.txt, which shows that the failed append used up no ids. The size is now
        // the 11 bytes the source file really holds.
        EXPECT_EQ(container.appendContentList({good}, false, true), std::vector<uint32_t>{2});
        container.closeAll();
        ASSERT_TRUE(container.open(wide(), "<from file", kModeRead, 0, FileContainerStorage::kUnlimited));
        EXPECT_EQ(readOpened(container), "only eleven");
        ASSERT_TRUE(container.openContent("a.txt"));
        EXPECT_EQ(readOpened(container), "hello");
        container.closeAll();
        // Puts the one-item container back for the second bad source, which expects the same bytes
        // and the same id 2.
        writeFileBytes(path(), before);
    }
}

TEST_F(FileContainerSafetyTest, FailedAppendRemovesThePartsItCreated)
{
    // 256 + 3 * 640 + 5 = 2181 bytes: a full part of 2000 and 181 bytes in sounds.part1, so no
    // third file exists yet.
    ASSERT_TRUE(createContainer(path(), {{"a.txt", "hello"}}, false, 2000));
    const std::vector<uint8_t> part0 = fileBytes(path());
    const std::vector<uint8_t> part1 = fileBytes(path("sounds.part1"));
    ASSERT_FALSE(fs::exists(path("sounds.part2")));

    FileContainerStorage container;
    ASSERT_TRUE(container.open(wide(), "", kModeUpdate, 0, 2000));
    FileContainerContentSource missing;
    missing.name = "gone";
    missing.fromFile = true;
    missing.sourcePath = utf8ToWide(temp.file("no such file"));
    missing.size = 10;
    // Part 1 has room for 1819 more bytes. The 3000 of this item cannot fit there, so the append
    // needs further part files.
    const std::vector<Item> big = {{"big", patternBytes(3000, 9)}};
    std::vector<FileContainerContentSource> list = sourcesOf(big);
    list.push_back(missing);
    EXPECT_TRUE(container.appendContentList(list, false, true).empty());
    container.closeAll();

    EXPECT_EQ(fileBytes(path()), part0);
    // Undoing the append means more than deleting new files: part 1 existed before and must be
    // back at its 181 bytes.
    EXPECT_EQ(fileBytes(path("sounds.part1")), part1);
    EXPECT_FALSE(fs::exists(path("sounds.part2")));
    ASSERT_TRUE(container.open(wide(), "<a.txt", kModeRead, 0, FileContainerStorage::kUnlimited));
    EXPECT_EQ(readOpened(container), "hello");
}

TEST_F(FileContainerSafetyTest, NamesLongerThanTheFieldAreRefused)
{
    ASSERT_TRUE(createContainer(path(), {{"a.txt", "hello"}}));
    const std::vector<uint8_t> before = fileBytes(path());
    FileContainerStorage container;
    ASSERT_TRUE(container.open(wide(), "", kModeUpdate, 0, FileContainerStorage::kUnlimited));
    // 303 UTF-16 units fit a 640-byte entry; the limit counts units, not UTF-8 bytes.
    std::string fits;
    // Each round adds one UTF-16 unit that takes two bytes in UTF-8, so the name has 303 units in
    // 606 bytes.
    for (int i = 0; i < 303; ++i) fits += "\xC3\xA9";
    // One unit more, 304, refuses the append before anything is written, and the same open
    // container then takes the name that fits.
    EXPECT_TRUE(append(container, {{fits + "e", "x"}}).empty());
    EXPECT_EQ(fileBytes(path()), before);
    ASSERT_EQ(append(container, {{fits, "x"}}).size(), 1u);
    ASSERT_TRUE(container.openContent(fits));
    EXPECT_EQ(readOpened(container), "x");
}

TEST_F(FileContainerSafetyTest, ExtractWritesOnlyInsideTheFolder)
{
    // The bytes double as the expected result: items holding bad must be refused on extraction,
    // the others may be written.
    const std::vector<Item> items = {{"a.txt", "hello"}, {"../evil", "bad"}, {"sub/x", "bad"}, {"..", "bad"},
                                     {"/abs", "bad"},    {"  ", "bad"},      {".", "bad"},     {"x/../y", "bad"},
                                     {"a..b.wav", "dots"}, {"..wav", "dots"}};
    ASSERT_TRUE(createContainer(path(), items));
    const fs::path out = temp.path() / "out";
    fs::create_directories(out);
    // Taken after out was created, so that any difference later comes from an extraction.
    const std::set<std::string> before = listing(temp.path());

    FileContainerStorage container;
    ASSERT_TRUE(container.open(wide(), "", kModeRead, 0, FileContainerStorage::kUnlimited));
    std::u16string written;
    for (const Item& item : items) {
        if (item.bytes != "bad") continue;
        SCOPED_TRACE("name [" + item.name + "]");
        // Such names can be stored and opened like others; they are turned down only when they
        // would become a file name.
        ASSERT_TRUE(container.openContent(item.name));
        // With an empty last argument the content's stored name becomes the file name.
        EXPECT_FALSE(container.extractContent(utf8ToWide(out.string()), written, u""));
        EXPECT_EQ(container.progressPhase(), FileContainerStorage::kPhaseNothingToDo);
    }
    ASSERT_TRUE(container.openContent("a.txt"));
    // A name given by the caller is held to the same rule as a stored one, even when the opened
    // content has a harmless name.
    EXPECT_FALSE(container.extractContent(utf8ToWide(out.string()), written, u"../a.txt"));
    EXPECT_EQ(listing(temp.path()), before);
    EXPECT_FALSE(fs::exists(temp.path() / "evil"));

    ASSERT_TRUE(container.extractContent(utf8ToWide(out.string()), written, u""));
    EXPECT_EQ(written, utf8ToWide((out / "a.txt").string()));
    EXPECT_EQ(temp.read("out/a.txt"), "hello");
    EXPECT_EQ(container.progressPhase(), FileContainerStorage::kPhaseDone);
    // No folder given: the container's own folder.
    ASSERT_TRUE(container.extractContent(u"", written, u"copy.txt"));
    // Lands beside sounds.bin, not in out. The content opened before the first extraction is still
    // the current one here.
    EXPECT_EQ(temp.read("copy.txt"), "hello");

    // Something that is not a plain file is never replaced.
    fs::create_directories(out / "dir.txt");
    // The target name is a valid one this time; the refusal comes from what already exists under
    // it.
    EXPECT_FALSE(container.extractContent(utf8ToWide(out.string()), written, u"dir.txt"));
    temp.write("outside.txt", "keep");
    fs::create_symlink(temp.path() / "outside.txt", out / "link.txt");
    EXPECT_FALSE(container.extractContent(utf8ToWide(out.string()), written, u"link.txt"));
    // Writing through the link would have changed this file outside the folder although the name
    // itself has no path step.
    EXPECT_EQ(temp.read("outside.txt"), "keep");

    // Dots inside a name are no path step.
    for (const char* name : {"a..b.wav", "..wav"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(container.openContent(name));
        ASSERT_TRUE(container.extractContent(utf8ToWide(out.string()), written, u""));
        EXPECT_EQ(temp.read(std::string("out/") + name), "dots");
    }

    container.closeContent();
    // Without an opened content there is nothing to extract, even if folder and file name are both
    // given.
    EXPECT_FALSE(container.extractContent(utf8ToWide(out.string()), written, u"x"));
}

} // namespace

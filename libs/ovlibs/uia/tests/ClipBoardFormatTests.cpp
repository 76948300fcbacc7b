// Clipboard formats as blocks: the text, file-list and internal layouts, and
// the registration of format names.

#include "uia/ClipBoardFormat.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace clip_board_format_test {

using OV::UIA::MemoryBlock;

// Copies the units as they lie in memory, two bytes each, and adds no terminator: "hello" gives 10
// bytes.
MemoryBlock unitsBlock(const std::u16string& units)
{
    MemoryBlock block(units.size() * 2);
    std::memcpy(block.data(), units.data(), block.size());
    return block;
}

// A drop-files block written by hand: 20-byte header, the names as given
// (terminators included by the caller), wide or 8-bit.
MemoryBlock dropFiles(const std::string& names, bool wide)
{
    MemoryBlock block(20, 0);
    // The first byte is the offset of the names, here directly after the 20-byte header, and byte
    // 16 tells wide names from 8-bit ones. The other header bytes stay 0.
    block[0] = 20;
    block[16] = wide ? 1 : 0;
    for (const char c : names) {
        // Each byte is widened by itself, which is right for ASCII names; a multi-byte UTF-8
        // character would turn into several units.
        block.push_back(static_cast<uint8_t>(c));
        if (wide)
            block.push_back(0);
    }
    return block;
}

TEST(ClipBoardFormats, TextBlocksAreUtf16WithOneZeroUnit)
{
    OV::UIA::TextClipBoardFormat text;
    text.setText("abc");
    MemoryBlock block;
    ASSERT_TRUE(text.writeToHandle(block));
    EXPECT_EQ(block, (MemoryBlock{'a', 0, 'b', 0, 'c', 0, 0, 0}));

    text.setText("\xC3\xA9\xF0\x9F\x8E\xB9"); // U+00E9, U+1F3B9 (a surrogate pair)
    ASSERT_TRUE(text.writeToHandle(block));
    // U+1F3B9 less 0x10000 is 0xF3B9. Its upper ten bits 0x3C give the unit D83C and its lower ten
    // bits 0x3B9 give DFB9, each stored low byte first. The block is the one used above, so this
    // also shows that writing replaces the old content instead of appending to it.
    EXPECT_EQ(block, (MemoryBlock{0xE9, 0x00, 0x3C, 0xD8, 0xB9, 0xDF, 0, 0}));
    OV::UIA::TextClipBoardFormat back;
    ASSERT_TRUE(back.readFromHandle(block));
    EXPECT_EQ(back.getText(), "\xC3\xA9\xF0\x9F\x8E\xB9");

    struct Case {
        MemoryBlock block;
        std::u16string units;
    } cases[] = {
        {unitsBlock(u"hello"), u"hello"},           // 10 bytes, no 0 unit: 5 units
        {unitsBlock(u"hi\0there"), u"hi"},          // up to the first 0 unit
        {unitsBlock(std::u16string(1, 0)), u""},    // empty text
        {MemoryBlock{'a', 0, 'b'}, u"a"},           // an odd last byte is no unit
        {MemoryBlock{}, u""},
    };
    for (const Case& c : cases) {
        OV::UIA::TextClipBoardFormat read;
        // Leftover text makes the empty cases count: a read that changed nothing would still
        // return "old".
        read.setText("old");
        EXPECT_TRUE(read.readFromHandle(c.block));
        EXPECT_EQ(read.units(), c.units);
    }
}

TEST(ClipBoardFormats, AFileListOfOneAndTwoCharacterPathsIsA32ByteBlock)
{
    OV::UIA::FileListClipBoardFormat list;
    list.files = {OV::GP::FilePath("a"), OV::GP::FilePath("bc")};
    // The size worked out below holds only if FilePath leaves these short names unchanged.
    ASSERT_EQ(list.files[0].text(), "a");
    MemoryBlock block;
    ASSERT_TRUE(list.writeToHandle(block));
    // Header, "a" (2 units), "bc" (3 units), the list's final 0 unit.
    ASSERT_EQ(block.size(), 32u);
    // The length 6 is needed because a string built from the bare literal would end at the first
    // zero. Six characters of two bytes after the 20-byte header make 12 + 20 = 32.
    MemoryBlock expected = dropFiles(std::string("a\0bc\0\0", 6), true);
    EXPECT_EQ(block, expected);
    EXPECT_TRUE(list.isFileList());
}

// Gives the tests a real folder and a real file, since reading a list tells folders from files by
// what is on disk.
class FileListRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = std::filesystem::path(::testing::TempDir()) / ("file-list-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_ / "sub");
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement.
        std::ofstream((folder_ / "take.wav").string()) << "x";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Returns the paths as text. Reading is expected to succeed even for damaged blocks; those
    // yield fewer names or none.
    std::vector<std::string> read(const MemoryBlock& block)
    {
        OV::UIA::FileListClipBoardFormat list;
        EXPECT_TRUE(list.readFromHandle(block));
        std::vector<std::string> texts;
        for (const OV::GP::FilePath& file : list.files)
            texts.push_back(file.text());
        return texts;
    }

    std::filesystem::path folder_;
};

TEST_F(FileListRead, FoldersGainASlashFilesStayAndBothFormsAgree)
{
    const std::string dir = folder_.string();
    // Each name ends with its own zero, and the extra one at the end is the empty name that closes
    // the list. The first two entries are one folder, given without and with its slash.
    const std::string names = dir + "/sub" + '\0' + dir + "/sub/" + '\0' + dir + "/take.wav" + '\0' + '\0';
    const std::vector<std::string> expected{dir + "/sub/", dir + "/sub/", dir + "/take.wav"};
    EXPECT_EQ(read(dropFiles(names, true)), expected);
    EXPECT_EQ(read(dropFiles(names, false)), expected);
}

TEST_F(FileListRead, NamesEndAtTheBlockAndInvalidBytesAreReplaced)
{
    // No empty name, and the last one unterminated: the block's end ends both.
    const std::string unterminated = std::string("/x") + '\0' + "/yz";
    const std::vector<std::string> both{"/x", "/yz"};
    EXPECT_EQ(read(dropFiles(unterminated, true)), both);
    EXPECT_EQ(read(dropFiles(unterminated, false)), both);
    // A names' offset past the block gives an empty list.
    MemoryBlock far = dropFiles("/x", false);
    // The block has 20 + 2 = 22 bytes, so names starting at 200 lie outside it. The next case,
    // with 7 bytes, does not even hold a whole header.
    far[0] = 200;
    EXPECT_TRUE(read(far).empty());
    EXPECT_TRUE(read(MemoryBlock(7, 0)).empty());

    // In UTF-8 the byte E9 opens a three-byte sequence, but the name ends right after it. The
    // reader puts U+FFFD, the bytes EF BF BD, in its place.
    const std::string latin1 = std::string("/caf\xE9") + '\0' + '\0';
    EXPECT_EQ(read(dropFiles(latin1, false)), std::vector<std::string>{"/caf\xEF\xBF\xBD"});
}

TEST(ClipBoardFormats, InternalBlocksCarryTwoHandlesAndShortOnesAreRefused)
{
    OV::UIA::InternalClipBoardFormat internal;
    // All eight bytes differ and the other handle is small, so a shortened or mixed-up handle
    // would not survive the round trip.
    internal.dragObject = 0x0102030405060708ull;
    internal.sourceWindow = 42;
    MemoryBlock block;
    ASSERT_TRUE(internal.writeToHandle(block));
    ASSERT_EQ(block.size(), 16u);
    OV::UIA::InternalClipBoardFormat back;
    ASSERT_TRUE(back.readFromHandle(block));
    EXPECT_EQ(back.dragObject, internal.dragObject);
    EXPECT_EQ(back.sourceWindow, 42u);
    // With 15 bytes the second handle is incomplete, and the block is refused as a whole.
    block.pop_back();
    EXPECT_FALSE(back.readFromHandle(block));
}

TEST(ClipBoardFormats, OnlyTheStandardConstantsGetTheStandardIds)
{
    EXPECT_EQ(OV::UIA::TextClipBoardFormat().formatId(), 13u);
    EXPECT_EQ(OV::UIA::FileListClipBoardFormat().formatId(), 15u);
    // Same characters at another address. The standard id belongs to the constant itself, so this
    // copy is registered like a private name.
    const std::string sameText = OV::UIA::kTextClipBoardFormatName;
    const uint32_t privateId = OV::UIA::registerClipBoardFormat(sameText.c_str());
    EXPECT_NE(privateId, 13u);
    EXPECT_NE(privateId, 0u);
    // Among private names the text decides: an equal string in a different buffer gets the id
    // given before.
    EXPECT_EQ(OV::UIA::registerClipBoardFormat(std::string("orvelle.unicodetext").c_str()), privateId);
    EXPECT_EQ(OV::UIA::clipBoardFormatName(privateId), "orvelle.unicodetext");
    EXPECT_EQ(OV::UIA::registerClipBoardFormat(""), 0u);
    EXPECT_EQ(OV::UIA::clipBoardFormatName(0x12345), "");

    const std::string& internal = OV::UIA::internalClipBoardFormatName();
    // The suffix has the form of a version 4 UUID: the third group starts with 4, the fourth with
    // 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(internal, std::regex("orvelle\\.application\\.internalclipboardformat\\."
                                                      "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << internal;
    // The name has to stay the same within the process; a fresh one for each call would lead to a
    // different id here.
    EXPECT_EQ(OV::UIA::InternalClipBoardFormat().formatId(), OV::UIA::registerClipBoardFormat(internal.c_str()));
}

} // namespace clip_board_format_test

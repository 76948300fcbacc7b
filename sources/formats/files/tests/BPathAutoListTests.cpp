/*
 * Checks the list file that remembered paths go into by comparing its raw bytes. The builders put
 * a list together field by field, and ReadList and WriteList move the whole file at the location
 * BPath::GetAutoListPath gives. One test lets RememberInAutoList create the list and watches
 * ForgetInAutoList shrink it; the other plants broken lists and expects them back byte for byte.
 * Both create a FolderTestEnvironment before touching the list and take their paths from it.
 */
#include "FolderTestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadList()
{
    // A file that cannot be opened reads as no bytes, just like an empty one, so a check for a
    // missing list has to ask the file system.
    std::ifstream in(BPath::GetAutoListPath().ToFileSystemPath(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteList(const Bytes& bytes)
{
    const std::filesystem::path file = BPath::GetAutoListPath().ToFileSystemPath();
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream truncates an older list and closes at the end of the statement, so the
    // bytes are written out before the next call reads them.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

void AppendU32(Bytes& out, uint32_t value)
{
    // Lowest byte first on any host: 256 becomes 00 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// Layout of an entry: two bytes of option, two filler bytes, four bytes of length, then the text
// without a terminator. The length is passed separately so that a case can claim more text than it
// holds.
Bytes Entry(uint16_t option, const std::string& text, uint32_t storedLength)
{
    Bytes out = {static_cast<uint8_t>(option), static_cast<uint8_t>(option >> 8), 0xEE, 0xEE};
    AppendU32(out, storedLength);
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

Bytes Header(uint32_t version = 256)
{
    Bytes out;
    AppendU32(out, 0x60F6A4E3);
    AppendU32(out, version);
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(BPathAutoList, ForgetDropsEveryEntryOfThePathAndKeepsTheRest)
{
    FolderTestEnvironment env;
    const BPath kick = env.Path("edit/kick.wav", false);
    const BPath snare = env.Path("edit/snare.wav", false);
    const std::string kickText = kick.ToString();
    const std::string snareText = snare.ToString();

    // Remembering creates the list with its header.
    ASSERT_TRUE(kick.RememberInAutoList(3));
    ASSERT_TRUE(snare.RememberInAutoList(5));
    ASSERT_TRUE(kick.RememberInAutoList(7));
    const Bytes written = ReadList();
    ASSERT_GE(written.size(), 8u);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 8), Header());

    EXPECT_TRUE(kick.ForgetInAutoList());
    Bytes expected = Concat({Header(), Entry(5, snareText, static_cast<uint32_t>(snareText.size()))});
    // The header takes bytes 0 to 7 and the option 8 and 9, so 10 and 11 are the filler, which a
    // list written by RememberInAutoList holds as zero.
    expected[10] = 0;
    expected[11] = 0;
    EXPECT_EQ(ReadList(), expected);

    // A path that is not listed, or an empty one, changes nothing.
    EXPECT_FALSE(kick.ForgetInAutoList());
    EXPECT_FALSE(BPath().ForgetInAutoList());
    EXPECT_EQ(ReadList(), expected);
    EXPECT_TRUE(snare.ForgetInAutoList());
    // Forgetting the last entry leaves the file in place with its header.
    EXPECT_EQ(ReadList(), Header());
}

TEST(BPathAutoList, DamagedListsAreLeftAlone)
{
    FolderTestEnvironment env;
    const BPath kick = env.Path("edit/kick.wav", false);
    const std::string text = kick.ToString();
    const uint32_t length = static_cast<uint32_t>(text.size());
    const std::string longText(600, 'x');
    const Bytes cases[] = {
        Concat({Header(255), Entry(1, text, length)}),                          // wrong version
        Concat({Entry(1, text, length)}),                                       // no header
        Concat({Header(), Entry(1, text, length), Bytes{1, 0, 0}}),             // short entry head
        Concat({Header(), Entry(1, text, length), Entry(2, "abc", 10)}),        // text runs past the end
        Concat({Header(), Entry(1, text, length), Entry(2, longText, 600)}),    // text of 512 bytes or more
    };
    for (const Bytes& list : cases) {
        WriteList(list);
        // Each case holds an intact entry for this very path, so the refusal comes from the damage
        // and not from a missing entry.
        EXPECT_FALSE(kick.ForgetInAutoList());
        EXPECT_EQ(ReadList(), list);
    }
    // Without a list there is nothing to do.
    std::filesystem::remove(BPath::GetAutoListPath().ToFileSystemPath());
    EXPECT_FALSE(kick.ForgetInAutoList());
    EXPECT_FALSE(std::filesystem::exists(BPath::GetAutoListPath().ToFileSystemPath()));
}

} // namespace

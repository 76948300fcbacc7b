// Where a library's picture is found, the cache file's name, and the cache
// file's bytes read back by a TGA reader of the test's own.

#include "tessaroui/browser/LibraryPictureCache.h"

#include "formats/files/BLibraryInfo.h"
#include "formats/files/BMonolith.h"
#include "formats/files/BMonolithWriter.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "gp/FileContainerStorage.h"
#include "gp/TextConversion.h"
#include "testing/PngFile.h"
#include "uia/Picture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

namespace {

namespace fs = std::filesystem;

// Makes the missing parent folders and leaves a one-byte file, replacing what was there. The byte
// is no picture, so a lookup that finds such a file cannot have depended on decoding it.
void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of the statement, so the byte is on disk before
    // the caller looks.
    std::ofstream(path, std::ios::binary) << "x";
}

// A fatal assertion only returns from the function it stands in, so callers wrap this in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void WritePng(const fs::path& path, int width, int height, uint32_t colour)
{
    fs::create_directories(path.parent_path());
    testing_support::PngImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * size_t(height), colour);
    ASSERT_TRUE(testing_support::writePng(path.string(), image));
}

// Read from the TGA format's description, not from our reader.
struct TgaFile {
    // Stays empty when the file was refused, so a comparison with the expected header fails too.
    std::vector<uint8_t> header;
    int width = 0;
    int height = 0;
    // 0xAARRGGBB rows from the top.
    std::vector<uint32_t> pixels;
};

// Takes only uncompressed 32-bit true-colour files of exactly the expected length; anything else
// gives an empty TgaFile with width 0. A 3 by 2 picture without an id field must be 18 + 24 = 42
// bytes.
TgaFile ReadTga(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TgaFile tga;
    if (bytes.size() < 18) return tga;
    tga.header.assign(bytes.begin(), bytes.begin() + 18);
    // Sizes are stored low byte first: 3, 0 reads as 3.
    tga.width = bytes[12] | bytes[13] << 8;
    tga.height = bytes[14] | bytes[15] << 8;
    const bool topDown = (bytes[17] & 0x20) != 0;
    // Byte 0 is the length of an id field that stands between the header and the pixels.
    const size_t offset = 18 + bytes[0];
    if (bytes[2] != 2 || bytes[16] != 32 || bytes.size() != offset + size_t(tga.width) * size_t(tga.height) * 4)
        return {};
    tga.pixels.resize(size_t(tga.width) * size_t(tga.height));
    for (int row = 0; row < tga.height; ++row)
        for (int x = 0; x < tga.width; ++x) {
            const uint8_t* p = &bytes[offset + (size_t(row) * size_t(tga.width) + size_t(x)) * 4];
            // In a bottom-up file the first stored row is the lowest: with height 2, row 0 goes to
            // y 1.
            const int y = topDown ? row : tga.height - 1 - row;
            // The bytes lie blue, green, red, alpha, so 30 20 10 FF becomes 0xFF102030.
            tga.pixels[size_t(y) * size_t(tga.width) + size_t(x)] =
                uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    return tga;
}

// FNV-1a of the text, 16 hex digits.
std::string NameHash(const std::string& text)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    // The xor comes before the multiplication, which wraps at 64 bits. The cast keeps a byte above
    // 0x7F from being sign-extended into the upper bits.
    for (const char c : text) hash = (hash ^ uint8_t(c)) * 0x100000001B3ull;
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
    return out;
}

// Every test gets a fresh fixture, with libraries and cache in separate folders below the
// environment's root, so that neither turns up in the other.
class LibraryPictureCacheTest : public testing::Test {
protected:
    void SetUp() override { environment.Set("XDG_CACHE_HOME", (environment.Root() / "cache").string()); }

    // Only composes the path; Library() is what creates the folder.
    fs::path Content(const std::string& name) const { return environment.Root() / "libraries" / name; }

    // The content folder exists afterwards but is empty, the state in which no container picture
    // and no cache name are found. WriteDescriptor relies on that folder being there.
    BLibraryInfo Library(uint32_t id, const std::string& name, uint32_t subId = 0)
    {
        BLibraryInfo library(id, name, name, false, subId);
        fs::create_directories(Content(name));
        library.SetContentFolder(BPath::FromFileSystemPath(Content(name), true));
        return library;
    }

    // The library's resource container with its picture item.
    void WriteDescriptor(const std::string& name, uint32_t colour)
    {
        const fs::path source = environment.Root() / "source.png";
        ASSERT_NO_FATAL_FAILURE(WritePng(source, 6, 4, colour));
        std::ifstream in(source, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The PNG is already in memory; removing it leaves the container as the only place the
        // picture can come from.
        fs::remove(source);
        OV::GP::FileContainerContentSource part;
        part.name = ".LibBrowser.png";
        part.size = bytes.size();
        // Points into the local string, which has to outlive the append below.
        part.data = bytes.data();
        OV::GP::FileContainerStorage container;
        ASSERT_TRUE(container.open(OV::GP::utf8ToWide((Content(name) / (name + ".ovcnt")).string()), std::string(),
                                   OV::GP::kModeWrite, 0, OV::GP::FileContainerStorage::kUnlimited));
        ASSERT_FALSE(container.appendContentList({part}, false, true).empty());
        // Closed before the tests read the container or stamp its write time.
        container.closeAll();
    }

    FolderTestEnvironment environment;
};

// The folder outranks the name and the name outranks the extension: Info/LibBrowser.jpg beats a
// wallpaper.tga outside Info, yet Info/wallpaper.jpg beats Info/LibBrowser.png.
TEST_F(LibraryPictureCacheTest, LoosePicturesAreLookedForInInfoFirstInTheNamesOrder)
{
    struct Case {
        std::vector<const char*> files;
        const char* expected;
    };
    const Case cases[] = {
        {{"Info/wallpaper.png", "LibBrowser.tga"}, "Info/wallpaper.png"},
        {{"Info/LibBrowser.jpg", "wallpaper.tga"}, "Info/LibBrowser.jpg"},
        {{"Info/LibBrowser.png", "Info/wallpaper.jpg"}, "Info/wallpaper.jpg"},
        {{"LibBrowser.jpg", "wallpaper.jpg"}, "wallpaper.jpg"},
        {{"notes.txt", "Info/other.png"}, nullptr},
    };
    int index = 0;
    for (const Case& test : cases) {
        // A folder for each case, so files of an earlier one cannot be found in a later one.
        const fs::path content = environment.Root() / ("case" + std::to_string(index++));
        for (const char* file : test.files) Touch(content / file);
        const BPath found = FindLoosePicture(BPath::FromFileSystemPath(content, true));
        if (test.expected == nullptr)
            EXPECT_TRUE(found.IsEmpty()) << found.ToFileSystemPath();
        else
            EXPECT_EQ(found.ToFileSystemPath(), content / test.expected);
    }
    EXPECT_TRUE(FindLoosePicture(BPath()).IsEmpty());
}

TEST_F(LibraryPictureCacheTest, TheCacheNameHoldsTheIdItselfAndChangesWithTheContainer)
{
    BLibraryInfo none = Library(7, "Bare");
    EXPECT_TRUE(GetPictureCachePath(none, false).empty()) << "no container, no cache";

    BLibraryInfo harp = Library(7, "Harp");
    ASSERT_NO_FATAL_FAILURE(WriteDescriptor("Harp", 0xFF336699));
    // The file clock may count from another epoch than the system clock, hence the conversion; the
    // cache name carries the system clock's seconds, 1700000000.
    const auto stamp = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1700000000)));
    fs::last_write_time(Content("Harp") / "Harp.ovcnt", stamp);
    const fs::path path = GetPictureCachePath(harp, false);
    EXPECT_EQ(path, environment.Root() / "cache" / "LibrariesCache" / ("Ts7_0_" + NameHash("Harp") + "_1700000000.cache"));
    EXPECT_FALSE(fs::exists(path.parent_path())) << "the folder is made only when asked";
    EXPECT_EQ(GetPictureCachePath(harp, true), path);
    EXPECT_TRUE(fs::is_directory(path.parent_path()));

    // Five seconds later the same library gets another name, so a picture cached from the older
    // container is no longer picked up.
    fs::last_write_time(Content("Harp") / "Harp.ovcnt", stamp + std::chrono::seconds(5));
    EXPECT_EQ(GetPictureCachePath(harp, false).filename(), "Ts7_0_" + NameHash("Harp") + "_1700000005.cache");

    // The record holds ids from 50737 up as 0, the user's own libraries' id:
    // the name tells those apart.
    std::set<fs::path> names;
    for (const uint32_t id : {0u, 7u, 50737u, 60000u}) {
        const std::string name = "Lib" + std::to_string(id);
        BLibraryInfo library = Library(id, name);
        ASSERT_NO_FATAL_FAILURE(WriteDescriptor(name, 0xFF000000));
        // With the same time on all four containers, only the id and the name can make the cache
        // names differ.
        fs::last_write_time(Content(name) / (name + ".ovcnt"), stamp);
        names.insert(GetPictureCachePath(library, false));
        // An empty path would count as one more distinct name and could hide a failure from the
        // size check below.
        EXPECT_FALSE(names.count({}) != 0) << id;
    }
    EXPECT_EQ(names.size(), 4u);
}

TEST_F(LibraryPictureCacheTest, ACacheFileIsABottomUpTgaAnIndependentReaderReadsTheSame)
{
    OV::UIA::Picture picture;
    ASSERT_TRUE(picture.setSize(3, 2, true));
    // One colour for each of the 3 * 2 pixels, all different, so a swapped row or channel shows.
    // 0x00A0B0C0 checks that colour under zero alpha is kept.
    const uint32_t colours[] = {0xFF102030, 0x80405060, 0xFF708090, 0x00A0B0C0, 0xFFFFFFFF, 0xFF000000};
    std::copy(std::begin(colours), std::end(colours), picture.pixels());
    const fs::path target = environment.Root() / "cache" / "one.cache";
    fs::create_directories(target.parent_path());
    // The target already exists, so the write has to replace a file and not just create one.
    Touch(target);
    ASSERT_TRUE(WritePictureCache(picture, target));

    const TgaFile tga = ReadTga(target);
    // Type 2, width 3, height 2 and 32 bits; the last byte is 0, so the rows run from the bottom
    // up.
    EXPECT_EQ(tga.header, (std::vector<uint8_t>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, 0}));
    ASSERT_EQ(tga.width, 3);
    ASSERT_EQ(tga.height, 2);
    EXPECT_EQ(tga.pixels, std::vector<uint32_t>(std::begin(colours), std::end(colours)));
    // Nothing left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);

    // A folder that cannot take the file leaves no part file and says so.
    const fs::path missing = environment.Root() / "nowhere" / "two.cache";
    EXPECT_FALSE(WritePictureCache(picture, missing));
    EXPECT_FALSE(fs::exists(missing.parent_path()));
    OV::UIA::Picture empty;
    EXPECT_FALSE(WritePictureCache(empty, target));
    EXPECT_EQ(ReadTga(target).width, 3) << "an empty picture leaves the file as it was";
}

TEST_F(LibraryPictureCacheTest, TheContainerGivesItsPictureThenTheInformationFile)
{
    BLibraryInfo harp = Library(9, "Harp");
    // The content folder is still empty here, which gives an empty path.
    EXPECT_TRUE(FindContainerPicture(harp).IsEmpty());
    ASSERT_NO_FATAL_FAILURE(WriteDescriptor("Harp", 0xFF336699));
    const BPath found = FindContainerPicture(harp);
    ASSERT_FALSE(found.IsEmpty());
    OV::UIA::Picture picture;
    ASSERT_TRUE(found.ReadPicture(&picture, false));
    EXPECT_EQ(picture.width(), 6);
    // The colour comes back with its alpha, unchanged by the way through PNG and container.
    EXPECT_EQ(picture.pixels()[0], 0xFF336699u);

    // The information file's Info folder, in the names' order.
    BLibraryInfo organ = Library(10, "Organ");
    const fs::path source = environment.Root() / "s.png";
    ASSERT_NO_FATAL_FAILURE(WritePng(source, 2, 2, 0xFF00FF00));
    BMonolithWriter writer;
    BMonolithFolder* info = writer.Root().AddFolder("Info");
    ASSERT_NE(info, nullptr);
    // Added before wallpaper.png, so the result below follows the order of the names and not that
    // of the items. Organ has no .ovcnt, which leaves the information file as the source.
    ASSERT_NE(info->AddItem(BMonolith::kKindOther, "LibBrowser.png", source), nullptr);
    ASSERT_NE(info->AddItem(BMonolith::kKindOther, "wallpaper.png", source), nullptr);
    ASSERT_EQ(writer.Write(Content("Organ") / "Organ_info.qzx", nullptr, 0), BMonolithWriter::kOk);
    const BPath inInfo = FindContainerPicture(organ);
    ASSERT_FALSE(inInfo.IsEmpty());
    EXPECT_NE(inInfo.ToString(BPath::kStyleSlash).find("wallpaper.png"), std::string::npos);
}

} // namespace

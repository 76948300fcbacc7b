// Pictures loaded at run time: ids from 50000 and their reuse, one id per file,
// the lookup by name in the user's and a library's pictures folders, the
// properties text beside a picture and the reload after a script change. Every
// picture is a real PNG, JPEG or TGA file the test writes.

#include "formats/files/BMonolith.h"
#include "formats/files/BMonolithWriter.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "gp/FileStream.h"
#include "tessaroui/panels/DynamicPictureRegistry.h"
#include "tessaroui/panels/PicturePropertiesText.h"
#include "testing/PngFile.h"
#include "uia/Picture.h"
#include "vux/resource/PictureManager.h"

#include <gtest/gtest.h>

#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <filesystem>
#include <fstream>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace dynamic_picture_test {
namespace {

namespace fs = std::filesystem;
using OV::UIA::Picture;
using OV::UIA::PictureProperties;
using OV::VUX::PictureManager;

// The library fixture registers this id with AddUserLibrary. Lookups that pass 0 instead search
// the user's pictures folder, and 0x9999 further down stands for an id no test registers.
constexpr uint32_t kLibraryId = 0x1234;

// Creates the parent folders first, since an ofstream does not make them. Binary mode keeps every
// "\n" one byte long, which the tests on exact text sizes and on byte-for-byte content rely on.
void writeBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, because the stream iterator then equals
// the end iterator at once.
std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Fills the whole picture with one colour; the tests tell pictures apart by their size, not their
// pixels. The ASSERT needs a void function and returns only from this helper, so a failed write
// marks the test as failed but the caller runs on.
void writePicture(const fs::path& path, int width, int height, uint32_t colour = 0xFF204080)
{
    fs::create_directories(path.parent_path());
    testing_support::PngImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * size_t(height), colour);
    ASSERT_TRUE(testing_support::writePng(path.string(), image));
}

// Encodes a plain grey JPEG in memory with libjpeg and hands the bytes to writeBytes. The order of
// the libjpeg calls is fixed by the library.
void writeJpeg(const fs::path& path, int width, int height)
{
    jpeg_compress_struct compressor{};
    jpeg_error_mgr error{};
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so no return codes are
    // checked below.
    compressor.err = jpeg_std_error(&error);
    jpeg_create_compress(&compressor);
    // A null buffer and a size of 0 make jpeg_mem_dest allocate the memory itself; the caller then
    // owns that block.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &buffer, &size);
    compressor.image_width = static_cast<JDIMENSION>(width);
    compressor.image_height = static_cast<JDIMENSION>(height);
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    // Derives its settings from in_color_space, so the colour space must be set before this call.
    jpeg_set_defaults(&compressor);
    jpeg_start_compress(&compressor, TRUE);
    // One row serves for every scanline: a width of 6 gives 18 samples, three to a pixel.
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
    std::vector<JSAMPLE> row(size_t(width) * 3, 0x80);
    while (compressor.next_scanline < compressor.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&compressor, rows, 1);
    }
    // Only after this call do buffer and size describe the complete file, so the bytes are copied
    // out afterwards.
    jpeg_finish_compress(&compressor);
    writeBytes(path, std::string(reinterpret_cast<const char*>(buffer), size));
    jpeg_destroy_compress(&compressor);
    // jpeg_destroy_compress releases the compressor's own memory but not the output block, which
    // came from malloc.
    std::free(buffer);
}

// Gives the properties values that differ from the defaults, so a test can see whether the text
// was applied. The four margins are all different, so two swapped sides would show.
const std::string kAlphaFramesText = "Has Alpha Channel: yes\nNumber of Animations: 3\nHorizontal Animation: yes\n"
                                     "Vertical Resizable: no\nHorizontal Resizable: yes\nFixed Top: 1\n"
                                     "Fixed Bottom: 2\nFixed Left: 3\nFixed Right: 4\n";

// Each test gets a new environment, manager and registry, which is why ids start at 50000 again
// every time. env is declared first, so it is built before the manager and the registry and
// outlives both.
class DynamicPictureRegistryTest : public ::testing::Test {
protected:
    DynamicPictureRegistryTest() { InstallMonolithFactory(); }

    // Asks the registry for its folder, so the tests write exactly where the lookup by name reads.
    // Files from file() lie under the environment's root and are loaded by their full path.
    fs::path user(const std::string& name) const { return registry.userPicturesFolder().ToFileSystemPath() / name; }
    fs::path file(const std::string& name) const { return env.Root() / name; }
    static BPath path(const fs::path& p) { return BPath::FromFileSystemPath(p); }
    // Needs an id that has an entry, as the result of findEntry is used unchecked. The entry
    // itself may hold no picture: after its last use is released this returns null. For an id that
    // may have no entry, call findEntry directly.
    Picture* picture(int32_t id) const { return manager.findEntry(static_cast<uint32_t>(id))->resource(); }
    int32_t uses(int32_t id) const { return manager.findEntry(static_cast<uint32_t>(id))->refCount; }

    FolderTestEnvironment env;
    // mutable lets the const helpers above work on the manager as a non-const object.
    mutable PictureManager manager;
    DynamicPictureRegistry registry;
};

TEST_F(DynamicPictureRegistryTest, OneIdPerFileFrom50000AndTheFileIsReadOnce)
{
    writePicture(file("a.png"), 4, 2);
    writeJpeg(file("b.jpg"), 6, 3);
    EXPECT_EQ(registry.loadPicture(path(file("a.png")), manager, false), 50000);
    EXPECT_EQ(picture(50000)->width(), 4);
    EXPECT_EQ(uses(50000), 1);

    // Again: the same id, the file not read again, no second use counted.
    writePicture(file("a.png"), 8, 8);
    EXPECT_EQ(registry.loadPicture(path(file("a.png")), manager, false), 50000);
    EXPECT_EQ(picture(50000)->width(), 4);
    EXPECT_EQ(uses(50000), 1);

    EXPECT_EQ(registry.loadPicture(path(file("b.jpg")), manager, false), 50001);
    EXPECT_EQ(picture(50001)->width(), 6);
    EXPECT_EQ(picture(50001)->height(), 3);
    // Two loads took 50000 and 50001, so the next id is 50002. The failed load below must leave it
    // there: a missing file uses up no id.
    EXPECT_EQ(registry.nextId(), 50002);
    EXPECT_EQ(registry.records().size(), 2u);

    EXPECT_EQ(registry.loadPicture(path(file("missing.png")), manager, false), -1);
    EXPECT_EQ(registry.nextId(), 50002);
}

TEST_F(DynamicPictureRegistryTest, IdsOfPicturesNobodyUsesAreHandedOutAgain)
{
    for (const char* name : {"1.png", "2.png", "3.png", "4.png"}) writePicture(file(name), 2, 2);
    ASSERT_EQ(registry.loadPicture(path(file("1.png")), manager, false), 50000);
    ASSERT_EQ(registry.loadPicture(path(file("2.png")), manager, false), 50001);
    // A control holds the second; then the registry gives up its own uses.
    ASSERT_NE(manager.acquire(50001), nullptr);
    // Takes back the one use the registry counted for each picture. 50000 falls from 1 to 0 and
    // loses its picture, though its entry stays; 50001 falls from 2 to 1 because the control still
    // holds it.
    registry.releaseAllUses(manager);
    EXPECT_EQ(uses(50000), 0);
    EXPECT_EQ(picture(50000), nullptr);
    EXPECT_EQ(uses(50001), 1);

    // The third load frees 50000 first but takes the id computed before.
    EXPECT_EQ(registry.loadPicture(path(file("3.png")), manager, false), 50002);
    EXPECT_EQ(manager.findEntry(50000), nullptr);
    // The next id is the lowest free one, not the highest plus one. Once 50000 is taken again,
    // 50001 and 50002 are still in use, so it moves on to 50003.
    EXPECT_EQ(registry.nextId(), 50000);
    EXPECT_EQ(registry.loadPicture(path(file("4.png")), manager, false), 50000);
    EXPECT_EQ(registry.nextId(), 50003);
    EXPECT_EQ(registry.highestId(), 50002);

    // The first file is new again: its record went with its entry.
    EXPECT_EQ(registry.loadPicture(path(file("1.png")), manager, false), 50003);
    // Records stay in loading order: 2.png (50001), 3.png (50002), 4.png (50000), 1.png (50003).
    // The old record of 1.png, once the first, is gone.
    ASSERT_EQ(registry.records().size(), 4u);
    EXPECT_EQ(registry.records()[0].pictureId, 50001);
}

TEST_F(DynamicPictureRegistryTest, AnIdTakenInTheManagerIsNotOverwritten)
{
    writePicture(file("a.png"), 2, 2);
    // A control holds a picture under the id the registry would give next.
    auto& held = manager.entryFor(50000);
    held.setResource(std::make_unique<Picture>());
    held.refCount = 1;
    EXPECT_EQ(registry.loadPicture(path(file("a.png")), manager, false), -1);
    EXPECT_NE(manager.findEntry(50000), nullptr);
    EXPECT_FALSE(manager.eraseEntry(50000));
    EXPECT_TRUE(registry.records().empty());

    // Once nobody holds it, the next load clears the id and the one after uses it.
    held.refCount = 0;
    // With the count at 0 this load gets 50000, and a width of 2 shows the file's picture in place
    // of the empty one. Do not use the reference held after this call, since the load may replace
    // the entry.
    EXPECT_EQ(registry.loadPicture(path(file("a.png")), manager, false), 50000);
    EXPECT_EQ(picture(50000)->width(), 2);
}

TEST_F(DynamicPictureRegistryTest, AFileThatDoesNotDecodeStillGetsAnEmptyPicture)
{
    writeBytes(file("broken.png"), "not a picture");
    // Unlike a missing file, which gives -1, a file that exists but cannot be decoded takes an id
    // and gets a picture of width 0. A valid id therefore does not prove that there are pixels.
    EXPECT_EQ(registry.loadPicture(path(file("broken.png")), manager, false), 50000);
    ASSERT_NE(picture(50000), nullptr);
    EXPECT_EQ(picture(50000)->width(), 0);
}

TEST_F(DynamicPictureRegistryTest, StretchedPicturesStretchFromTheirLastColumn)
{
    writePicture(file("bar.png"), 7, 2);
    // The last argument asks for stretching. The left margin becomes the width less one, 7 - 1 =
    // 6, so a single column remains after the fixed part.
    const int32_t id = registry.loadPicture(path(file("bar.png")), manager, true);
    ASSERT_EQ(id, 50000);
    EXPECT_EQ(picture(id)->sliceFlags(), PictureProperties::kSliceLeftRight);
    EXPECT_EQ(picture(id)->leftMargin(), 6);
}

TEST_F(DynamicPictureRegistryTest, ByNameThePngComesBeforeTheTgaAndMissingNamesGiveMinusOne)
{
    writePicture(user("wall.png"), 3, 3);
    // A TGA of another size beside it.
    Picture tga;
    ASSERT_TRUE(tga.setSize(5, 5, true));
    {
        OV::GP::FileStream out;
        // user("") ends in a separator, so its parent_path is the pictures folder itself.
        fs::create_directories(user("").parent_path());
        ASSERT_TRUE(out.open(OV::GP::FilePath(user("wall.tga").string()), OV::GP::kModeWrite));
        ASSERT_GT(tga.writeTGA(out), 0u);
    }
    // The two files differ in size, so the width tells which was read: 3 for the PNG, 5 for the
    // TGA.
    const int32_t id = registry.loadPictureByName(manager, "wall", 0);
    ASSERT_EQ(id, 50000);
    EXPECT_EQ(picture(id)->width(), 3);

    fs::remove(user("wall.png"));
    registry.releaseAllUses(manager);
    // With the PNG gone from disk the same name falls through to the TGA. Which id it gets is left
    // open here; only the width counts.
    const int32_t tgaId = registry.loadPictureByName(manager, "wall", 0);
    ASSERT_NE(tgaId, -1);
    EXPECT_EQ(picture(tgaId)->width(), 5);

    EXPECT_EQ(registry.loadPictureByName(manager, "nowhere", 0), -1);
}

TEST_F(DynamicPictureRegistryTest, AUserPictureWithoutItsTextGetsTheDefaultTextWritten)
{
    writePicture(user("knob.png"), 4, 4);
    // Takes two calls to settle: this one finds no text, writes the default one and leaves the
    // properties unapplied; the second finds that text and applies it, under the same id.
    const int32_t id = registry.loadPictureFromFolder(manager, "knob", ".png", true, 0);
    ASSERT_EQ(id, 50000);
    EXPECT_EQ(readBytes(user("knob.txt")), std::string(kDefaultPicturePropertiesText));
    // The picture keeps what it was loaded with; the text is read next time.
    EXPECT_FALSE(registry.arePropertiesApplied(id));
    EXPECT_EQ(registry.loadPictureFromFolder(manager, "knob", ".png", true, 0), id);
    EXPECT_TRUE(registry.arePropertiesApplied(id));
}

TEST_F(DynamicPictureRegistryTest, TheTextBesideAPictureIsAppliedOnceUntilAReload)
{
    writePicture(user("strip.png"), 12, 2);
    writeBytes(user("strip.txt"), kAlphaFramesText);
    const int32_t id = registry.loadPictureFromFolder(manager, "strip", ".png", true, 0);
    ASSERT_EQ(id, 50000);
    EXPECT_TRUE(registry.arePropertiesApplied(id));
    const Picture* strip = picture(id);
    EXPECT_TRUE(strip->hasAlpha());
    // "Number of Animations: 3" becomes the frame count and "Horizontal Animation: yes" becomes
    // layout 2; the default text gives layout 1. Resizable horizontally but not vertically becomes
    // kSliceLeftRight.
    EXPECT_EQ(strip->frameCount(), 3u);
    EXPECT_EQ(strip->frameLayout(), 2u);
    EXPECT_EQ(strip->sliceFlags(), PictureProperties::kSliceLeftRight);
    EXPECT_EQ(strip->topMargin(), 1);
    EXPECT_EQ(strip->bottomMargin(), 2);
    EXPECT_EQ(strip->leftMargin(), 3);
    EXPECT_EQ(strip->rightMargin(), 4);

    // Applied: a changed text is not read again...
    writeBytes(user("strip.txt"), std::string(kDefaultPicturePropertiesText));
    EXPECT_EQ(registry.loadPictureFromFolder(manager, "strip", ".png", true, 0), id);
    // The text on disk now says no alpha, so alpha still being set proves it was not read.
    EXPECT_TRUE(picture(id)->hasAlpha());

    // ...until a script change marks everything for reload: the file is read
    // again into the same id and the text applied again.
    writePicture(user("strip.png"), 9, 3);
    registry.markAllForReload();
    EXPECT_FALSE(registry.arePropertiesApplied(id));
    EXPECT_EQ(registry.loadPictureFromFolder(manager, "strip", ".png", true, 0), id);
    EXPECT_EQ(picture(id)->width(), 9);
    EXPECT_FALSE(picture(id)->hasAlpha());
    EXPECT_EQ(picture(id)->frameLayout(), 1u);
    EXPECT_TRUE(registry.arePropertiesApplied(id));
}

TEST_F(DynamicPictureRegistryTest, AReloadAfterTheRegistryGaveUpItsUseCountsItAgain)
{
    writePicture(file("a.png"), 2, 2);
    ASSERT_EQ(registry.loadPicture(path(file("a.png")), manager, false), 50000);
    // Keeps the entry alive. With no use left, the next load would drop entry and record together,
    // and the file would count as new instead of being reloaded.
    ASSERT_NE(manager.acquire(50000), nullptr);
    registry.releaseAllUses(manager);
    EXPECT_EQ(uses(50000), 1);
    registry.markAllForReload();
    EXPECT_EQ(registry.loadPicture(path(file("a.png")), manager, false), 50000);
    // One use is the control's, the other the registry's, taken again by the reload and noted in
    // the record's counted flag.
    EXPECT_EQ(uses(50000), 2);
    EXPECT_TRUE(registry.records()[0].counted);
}

TEST_F(DynamicPictureRegistryTest, PlainTextsOver600BytesAreRefused)
{
    std::string text = kAlphaFramesText;
    // Pads with spaces to exactly 600 bytes, the largest size accepted; one more space makes 601
    // and is refused. The parser accepts the padding after the last line.
    text.resize(600, ' ');
    writeBytes(file("600.txt"), text);
    writeBytes(file("601.txt"), text + " ");
    PictureProperties properties;
    EXPECT_TRUE(DynamicPictureRegistry::readProperties(path(file("600.txt")), properties));
    EXPECT_TRUE(properties.hasAlpha());
    PictureProperties untouched;
    // A refused or missing text leaves the caller's properties as they were.
    EXPECT_FALSE(DynamicPictureRegistry::readProperties(path(file("601.txt")), untouched));
    EXPECT_FALSE(untouched.hasAlpha());
    EXPECT_FALSE(DynamicPictureRegistry::readProperties(path(file("none.txt")), untouched));
}

TEST_F(DynamicPictureRegistryTest, ABadTextChangesNothingOnThePicture)
{
    writePicture(user("pad.png"), 4, 4);
    // The first two lines are valid and only the third is not. Alpha must still stay off, so a
    // text is applied whole or not at all.
    const std::string bad = "Has Alpha Channel: yes\nNumber of Animations: 2\nHorizontal Animation: what\n";
    writeBytes(user("pad.txt"), bad);
    const int32_t id = registry.loadPictureFromFolder(manager, "pad", ".png", true, 0);
    ASSERT_EQ(id, 50000);
    EXPECT_FALSE(registry.arePropertiesApplied(id));
    EXPECT_FALSE(picture(id)->hasAlpha());
    // The user's own text is not replaced by the default one.
    EXPECT_EQ(readBytes(user("pad.txt")), bad);
}

TEST_F(DynamicPictureRegistryTest, WritingTheDefaultTextResetsTheProperties)
{
    PictureProperties properties;
    ASSERT_TRUE(ParsePicturePropertiesText(kAlphaFramesText, properties));
    // Does two things on success: writes the file and resets the properties passed in to the
    // defaults.
    ASSERT_TRUE(DynamicPictureRegistry::writeDefaultProperties(path(file("d.txt")), properties));
    EXPECT_EQ(readBytes(file("d.txt")), std::string(kDefaultPicturePropertiesText));
    EXPECT_FALSE(properties.hasAlpha());
    EXPECT_EQ(properties.frameCount(), 0u);
    EXPECT_EQ(properties.frameLayout(), 1u);
    EXPECT_EQ(properties.sliceFlags(), 0u);
    EXPECT_EQ(properties.rightMargin(), 0);

    // Filled again because the successful call above reset them. The next write fails, as the
    // folder does not exist and is not created, and the properties must then keep their values.
    ASSERT_TRUE(ParsePicturePropertiesText(kAlphaFramesText, properties));
    EXPECT_FALSE(DynamicPictureRegistry::writeDefaultProperties(path(file("no/such/folder/d.txt")), properties));
    EXPECT_TRUE(properties.hasAlpha());
}

TEST_F(DynamicPictureRegistryTest, SetPictureAlphaAndApplyPropertiesNeedAPicture)
{
    writePicture(file("a.png"), 2, 2);
    const int32_t id = registry.loadPicture(path(file("a.png")), manager, false);
    DynamicPictureRegistry::setPictureAlpha(manager, id, true);
    EXPECT_TRUE(picture(id)->hasAlpha());
    // Unknown ids are passed over.
    DynamicPictureRegistry::setPictureAlpha(manager, 50500, true);
    PictureProperties properties;
    registry.applyProperties(manager, 50500, properties);
    // Applying to an unknown id must not create an entry for it in the manager as a side effect.
    EXPECT_EQ(manager.findEntry(50500), nullptr);
    EXPECT_FALSE(registry.arePropertiesApplied(50500));
}

class LibraryPicturesTest : public DynamicPictureRegistryTest {
protected:
    fs::path content(const std::string& name) const { return env.Root() / "Lib" / name; }
    // Call this first: it creates the Lib folder and registers it under kLibraryId, and
    // writeInfoContainer puts its file in that folder.
    void addLibrary()
    {
        fs::create_directories(env.Root() / "Lib");
        BPath folder = BPath::FromFileSystemPath(env.Root() / "Lib", true);
        ASSERT_TRUE(AddUserLibrary(kLibraryId, "Lib", "Lib", folder));
    }
    // "Lib_info.qzx" with Info/pictures/<files>.
    void writeInfoContainer(const std::vector<std::pair<std::string, fs::path>>& files)
    {
        BMonolithWriter writer;
        BMonolithFolder* pictures = writer.Root().AddFolder("Info")->AddFolder("pictures");
        for (const auto& [name, source] : files) ASSERT_NE(pictures->AddItem(BMonolith::kKindOther, name, source), nullptr);
        ASSERT_EQ(writer.Write(content("Lib_info.qzx"), nullptr, 0), BMonolithWriter::kOk);
    }
};

TEST_F(LibraryPicturesTest, APictureInsideTheInfoContainerIsReadWithItsText)
{
    addLibrary();
    writePicture(file("src/bg.png"), 5, 2);
    writeBytes(file("src/bg.txt"), kAlphaFramesText);
    writeInfoContainer({{"bg.png", file("src/bg.png")}, {"bg.txt", file("src/bg.txt")}});

    const int32_t id = registry.loadPictureByName(manager, "bg", kLibraryId);
    ASSERT_EQ(id, 50000);
    EXPECT_EQ(picture(id)->width(), 5);
    EXPECT_TRUE(registry.arePropertiesApplied(id));
    EXPECT_EQ(picture(id)->frameCount(), 3u);
    // The source files lie outside the library's folder, so the picture can only have come from
    // the container; the type of the recorded path confirms it.
    EXPECT_EQ(registry.records()[0].path.GetType(), BPath::kTypeMonolith);
}

TEST_F(LibraryPicturesTest, WithoutTheContainerTheLibrarysPlainFilesAreUsedAndNoTextIsWritten)
{
    addLibrary();
    writePicture(content("Info/pictures/bg.png"), 6, 2);
    const int32_t id = registry.loadPictureByName(manager, "bg", kLibraryId);
    ASSERT_EQ(id, 50000);
    EXPECT_EQ(picture(id)->width(), 6);
    EXPECT_FALSE(registry.arePropertiesApplied(id));
    // A library's folder is only read: in the user's folder the same load would have written a
    // default text.
    EXPECT_FALSE(fs::exists(content("Info/pictures/bg.txt")));

    // An unknown library has no pictures folder; the user's is not asked for it.
    writePicture(user("other.png"), 2, 2);
    EXPECT_EQ(registry.loadPictureFromFolder(manager, "other", ".png", true, 0x9999), -1);
    EXPECT_FALSE(fs::exists(user("other.txt")));
}

TEST_F(LibraryPicturesTest, ATextInsideAContainerIsReadToItsStoredSize)
{
    addLibrary();
    // Longer than a plain text may be: inside a container the stored size counts.
    std::string text = kAlphaFramesText;
    text.resize(700, ' ');
    writeBytes(file("src/long.txt"), text);
    writeInfoContainer({{"long.txt", file("src/long.txt")}});
    BPath item;
    BPath infoFile = BPath::FromFileSystemPath(content("Lib_info.qzx"));
    // The flag is true for the two folders and false for the file at the end. MakeMonolithPath
    // then joins the container's path and this inner path into one.
    BPath inner("Info", true);
    inner.Append(BPath("pictures", true));
    inner.Append(BPath("long.txt", false));
    ASSERT_TRUE(item.MakeMonolithPath(infoFile, inner));
    PictureProperties properties;
    EXPECT_TRUE(DynamicPictureRegistry::readProperties(item, properties));
    // The right margin is the last line of the text, so the parser got through all of it.
    EXPECT_EQ(properties.rightMargin(), 4);
}

} // namespace
} // namespace dynamic_picture_test

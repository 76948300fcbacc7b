/*
 * Checks how pictures and fonts are indexed, shared and freed, from single entries up to the
 * ResourceManager that owns both managers. An index fills a manager with entries, an acquisition
 * loads the resource of an entry and applies the entry's properties to it, and the last release
 * frees the resource but keeps the entry. The first tests read index bytes from memory and use a
 * manager that makes its pictures itself, so counts and loads can be checked without decoding. The
 * later ones go through the embedded sets, with real decoding and the messages printed for missing
 * resources.
 */
#include "gp/MemoryStream.h"
#include "uia/Picture.h"
#include "vux/resource/ResourceManager.h"
#include "vux/resource/ResourceRef.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

// The program links the fixture set of this folder's CMakeLists: "PM" 1, 2,
// 5000 and 9 (short), "FM" 1 and 5000, "PICTURE" 3 and 6 (a 2 x 1 TGA, red and
// half covering green), 7 (the same, opaque) and 8 (no picture).

namespace {

using OV::UIA::Picture;
using OV::VUX::PictureManager;
using OV::VUX::ResourceManager;

// Takes picture and font managers alike, as both have writeIndex. The length comes from the
// storage's position after writing, and the bytes are copied before the stream is destroyed.
std::vector<uint8_t> writtenIndex(const auto& manager)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(3, 0, 2.0f));
    EXPECT_TRUE(manager.writeIndex(stream));
    const auto size = static_cast<size_t>(stream.storage()->tell());
    const uint8_t* data = stream.memory().data();
    return {data, data + size};
}

// Hands back the manager's verdict unchecked, because some tests feed it indexes that must be
// refused.
bool readIndexFrom(auto& manager, const std::vector<uint8_t>& bytes)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    return manager.readIndex(stream);
}

// Picture 3 of the index below, then picture 4 with the index's defaults.
const std::vector<uint8_t> kPictureIndex = {
    0x03, 0x00, 0x00, 0x00, // version 3
    0x02, 0x00, 0x00, 0x00, // two entries
    0x03, 0x00, 0x00, 0x00, // id 3
    0x01, 0x00, 0x00, 0x00, // properties version 1
    0x00,                   // transparent 0: copied
    0x01, 0x00, 0x00, 0x00, // frames stacked vertically
    0x02, 0x00, 0x00, 0x00, // two frames
    0x03, 0x00, 0x00, 0x00, // both margin pairs used
    0x01, 0x00, 0x00, 0x00, // top
    0x02, 0x00, 0x00, 0x00, // bottom
    0x03, 0x00, 0x00, 0x00, // left
    0xFC, 0xFF, 0xFF, 0xFF, // right -4
    0x04, 0x00, 0x00, 0x00, // id 4
    0x01, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// Font entries are only 8 bytes, an id and a properties word. Id 256 is stored as 00 01 00 00, so
// a wrong byte order would show.
const std::vector<uint8_t> kFontIndex = {
    0x03, 0x00, 0x00, 0x00, // version 3
    0x02, 0x00, 0x00, 0x00, // two entries
    0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // id 7, properties 0
    0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // id 256
};

// A manager whose pictures are made here, counting the loads: decoding is not what these tests are about.
struct MadePictures : PictureManager {
    // Ids 1 to 100 succeed; 0 and anything above 100 give null, which lets tests provoke a failed
    // load with an id such as 500. Only successful loads are counted.
    std::unique_ptr<Picture> loadResource(OV::VUX::DETAIL::PictureEntry& /*entry*/, uint32_t id,
                                          int32_t /*flag*/) override
    {
        if (id == 0 || id > 100) return nullptr;
        ++loads;
        auto picture = std::make_unique<Picture>();
        picture->setSize(2, 4, true);
        // Half coverage makes the two ways of drawing distinguishable: a copy leaves exactly this
        // value, a blend mixes it with what lies below.
        picture->clear(0x80FF0000); // half covering red
        return picture;
    }
    int loads = 0;
};

TEST(ResourceIndex, WritesVersionThreeInAscendingIdOrder)
{
    PictureManager pictures;
    ASSERT_TRUE(readIndexFrom(pictures, kPictureIndex));
    EXPECT_EQ(writtenIndex(pictures), kPictureIndex);
    const OV::VUX::DETAIL::PictureEntry* third = pictures.findEntry(3);
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(third->propertiesPending);
    EXPECT_FALSE(third->hasAlpha());
    EXPECT_EQ(third->frameCount(), 2u);
    EXPECT_EQ(third->sliceFlags(), 3u);
    EXPECT_EQ(third->rightMargin(), -4);

    OV::VUX::FontManager fonts(&pictures);
    ASSERT_TRUE(readIndexFrom(fonts, kFontIndex));
    EXPECT_EQ(writtenIndex(fonts), kFontIndex);

    // Entries made by an acquisition are written in order between the others.
    MadePictures made;
    ASSERT_TRUE(readIndexFrom(made, kPictureIndex));
    // Id 1 is not in the index, so acquiring it adds an entry that sorts before 3 and 4.
    made.acquire(1, 0);
    const std::vector<uint8_t> written = writtenIndex(made);
    // A picture entry takes 37 bytes: id 4, properties version 4, transparency 1, and seven words
    // of 4. After the 8 bytes of version and count, the first id is therefore at offset 8 and the
    // second at 45. The byte at offset 4 is the count, now 3.
    ASSERT_EQ(written.size(), kPictureIndex.size() + 37);
    EXPECT_EQ(written[4], 3);
    EXPECT_EQ(written[8], 1);
    EXPECT_EQ(written[8 + 37], 3);
}

TEST(ResourceIndex, OldVersionsAreEmptyAndShortOnesRefused)
{
    // The flag is the expected result of readIndex. An older version counts as a valid but empty
    // index, so in the first case the 5 after the version is not taken as a number of entries.
    // Within version 3, a negative count or a cut at any point is a failure.
    const std::vector<std::pair<std::vector<uint8_t>, bool>> cases = {
        {{0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00}, true}, // version 2: nothing more is read
        {{0x00, 0x00, 0x00, 0x00}, true},
        {{0x03, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, false}, // count -1
        {{0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00}, false}, // id cut short
        {{0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01}, false}, // properties cut
        {{0x03, 0x00}, false},
    };
    for (const auto& [bytes, accepted] : cases) {
        PictureManager pictures;
        EXPECT_EQ(readIndexFrom(pictures, bytes), accepted) << bytes.size();
        if (bytes[0] == 2) {
            EXPECT_TRUE(pictures.entries().empty());
        }
    }
}

TEST(PictureManager, CountsSharePicturesAndTheLastReleaseFreesOne)
{
    MadePictures pictures;
    ASSERT_TRUE(readIndexFrom(pictures, kPictureIndex));

    // The last argument differs between the two acquisitions, yet both get the same picture from a
    // single load.
    Picture* first = pictures.acquire(3, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pictures.acquire(3, 0), first);
    EXPECT_EQ(pictures.loads, 1);
    EXPECT_FALSE(pictures.release(3)) << "one user left";
    EXPECT_NE(pictures.findEntry(3)->resource(), nullptr);
    // True means that no user is left, not that something was freed: releasing an id that was
    // never acquired gives true as well, further down, and makes no entry for it.
    EXPECT_TRUE(pictures.release(3));
    EXPECT_EQ(pictures.findEntry(3)->resource(), nullptr);
    EXPECT_EQ(pictures.findEntry(3)->refCount, 0);

    // The entry outlived its picture, so this acquisition loads anew and takes the properties from
    // the entry; the index is not read again.
    Picture* again = pictures.acquire(3, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(pictures.loads, 2);
    // The reload has the index's properties again.
    EXPECT_FALSE(again->hasAlpha());
    EXPECT_TRUE(again->hasVerticalFrames());
    EXPECT_EQ(again->frameCount(), 2u);
    // The made picture is 4 rows high and the index stacks two frames vertically, so each frame
    // has 4 / 2 = 2 rows.
    EXPECT_EQ(again->getFrameHeight(), 2);
    EXPECT_EQ(again->sliceFlags(), 3u);
    EXPECT_EQ(again->topMargin(), 1);
    EXPECT_EQ(again->bottomMargin(), 2);
    EXPECT_EQ(again->leftMargin(), 3);
    EXPECT_EQ(again->rightMargin(), -4);
    EXPECT_TRUE(again->getAlphaMode());

    // A property set on the entry reaches the loaded picture.
    pictures.findEntry(3)->setFrameCount(4);
    EXPECT_EQ(again->frameCount(), 4u);

    EXPECT_TRUE(pictures.release(42)) << "never acquired";
    EXPECT_EQ(pictures.findEntry(42), nullptr);
    // Unlike a release, an acquisition of an unknown id leaves an entry behind even when the load
    // fails, but with a count of 0. The caller owes no release for a null result.
    EXPECT_EQ(pictures.acquire(500, 0), nullptr);
    EXPECT_EQ(pictures.findEntry(500)->refCount, 0) << "a failed load keeps no count";
}

TEST(ResourceEntry, DropUseFreesTheResourceWithTheLastUse)
{
    struct Case {
        int32_t uses;
        int32_t usesAfter;
        bool kept;
    };
    // Counts of 0 and below end at 0 and free the resource too, so a surplus drop can't leave a
    // negative count that would swallow later uses.
    for (const Case c : {Case{2, 1, true}, Case{1, 0, false}, Case{0, 0, false}, Case{-3, 0, false}}) {
        SCOPED_TRACE(c.uses);
        OV::VUX::DETAIL::ResourceEntry<int> entry;
        entry.setResource(std::make_unique<int>(7));
        entry.refCount = c.uses;
        entry.dropUse();
        EXPECT_EQ(entry.refCount, c.usesAfter);
        EXPECT_EQ(entry.resource() != nullptr, c.kept);
    }
}

// The result tells whether the entry is new; the second argument is set to the entry in both
// cases.
TEST(PictureManager, AddEntryMakesAnEmptyEntryOnlyForANewId)
{
    MadePictures pictures;
    OV::VUX::DETAIL::PictureEntry* made = nullptr;
    ASSERT_TRUE(pictures.addEntry(77, made));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->resource(), nullptr);
    EXPECT_EQ(made->refCount, 0);
    EXPECT_EQ(pictures.findEntry(77), made);

    // Acquiring id 3 creates its entry with one use, and addEntry must then leave count and
    // picture as they are.
    ASSERT_NE(pictures.acquire(3, 0), nullptr);
    OV::VUX::DETAIL::PictureEntry* present = nullptr;
    EXPECT_FALSE(pictures.addEntry(3, present));
    EXPECT_EQ(present, pictures.findEntry(3));
    EXPECT_EQ(present->refCount, 1) << "an entry already there keeps its count";
    EXPECT_NE(present->resource(), nullptr);
    pictures.release(3);
}

TEST(PictureManager, TransparencyFromTheIndexDecidesBlending)
{
    MadePictures pictures;
    ASSERT_TRUE(readIndexFrom(pictures, kPictureIndex));
    // Draws frame 0 over opaque blue and returns the first pixel, so the result depends only on
    // how the source is combined with the target.
    const auto drawnOver = [&](uint32_t id) {
        Picture target;
        target.setSize(2, 2, true);
        target.clear(0xFF0000FF);
        Picture* source = pictures.acquire(id, 0);
        EXPECT_NE(source, nullptr);
        if (source != nullptr) Picture::copyPicture(target, 0, 0, *source, 0);
        return target.pixels()[0];
    };
    EXPECT_EQ(drawnOver(3), 0x80FF0000u) << "transparent 0 copies the pixels as they are";
    // Picture 4 has transparency 1 in the index, so half covering red over blue gives a mix that
    // equals neither the source pixel nor the target's.
    const uint32_t blended = drawnOver(4);
    EXPECT_NE(blended, 0x80FF0000u);
    EXPECT_NE(blended, 0xFF0000FFu);
}

// The result of set says whether it went to the manager, not whether a picture was found; callers
// must look at get for that. It is false when there is no manager or the picture is already held.
TEST(ResourceRef, SetGivesBackTheOldAndAcquiresTheNew)
{
    MadePictures pictures;
    OV::VUX::DETAIL::ResourceRef<Picture, PictureManager> ref;

    EXPECT_FALSE(ref.set(3, nullptr, 0)) << "no manager: only the id";
    EXPECT_EQ(ref.id(), 3u);
    EXPECT_EQ(ref.get(), nullptr);
    // The id is the same as before, but nothing is held yet, so set must still acquire. Comparing
    // ids alone would leave the reference empty for good.
    EXPECT_TRUE(ref.set(3, &pictures, 0));
    ASSERT_NE(ref.get(), nullptr);
    EXPECT_FALSE(ref.set(3, &pictures, 0)) << "already held";
    EXPECT_EQ(pictures.findEntry(3)->refCount, 1);

    EXPECT_TRUE(ref.set(5, &pictures, 0));
    EXPECT_EQ(pictures.findEntry(3)->resource(), nullptr) << "the old picture went back";
    EXPECT_EQ(pictures.findEntry(5)->refCount, 1);

    // The old picture is given back even though the new one can't be loaded: the reference keeps
    // id 500 with a null picture, and the count of 5 falls to 0.
    EXPECT_TRUE(ref.set(500, &pictures, 0)) << "tried, found nothing";
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(ref.id(), 500u);
    EXPECT_EQ(pictures.findEntry(5)->refCount, 0);

    EXPECT_TRUE(ref.set(0, &pictures, 0));
    EXPECT_EQ(ref.get(), nullptr);
}

TEST(ResourceManager, LoadsTheEmbeddedSetsOnce)
{
    ResourceManager resources;
    EXPECT_EQ(resources.getPictureManager(), nullptr);
    ASSERT_TRUE(resources.load(1, 1));
    ASSERT_NE(resources.getPictureManager(), nullptr);
    ASSERT_NE(resources.getFontManager(), nullptr);
    // Both managers belong together: the font manager has to point at the picture manager of the
    // same ResourceManager, since without one it yields no fonts.
    EXPECT_EQ(resources.getFontManager()->pictureManager, resources.getPictureManager());
    EXPECT_NE(resources.getPictureManager()->findEntry(3), nullptr);
    EXPECT_NE(resources.getFontManager()->findEntry(7), nullptr);

    PictureManager* pictures = resources.getPictureManager();
    // A load on top of a loaded state returns true without reading the sets, so true does not mean
    // that these ids are now in use. Adding sets later is the job of mergeSets.
    EXPECT_TRUE(resources.load(5000, 5000));
    EXPECT_EQ(resources.getPictureManager(), pictures);
    EXPECT_NE(pictures->findEntry(3), nullptr);
    EXPECT_EQ(pictures->findEntry(50), nullptr) << "the second load does nothing";

    // An id of 0 stands for no set. Merging needs at least one real set, whereas load accepts 0
    // for both and gives empty managers.
    EXPECT_FALSE(resources.mergeSets(0, 0));
    EXPECT_TRUE(resources.mergeSets(5000, 0));
    EXPECT_NE(pictures->findEntry(50), nullptr);
    EXPECT_EQ(resources.getFontManager()->findEntry(70), nullptr);
    // The missing set prints a message; capturing it keeps the test output quiet.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(resources.mergeSets(5000, 404)) << "one set missing";
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(resources.mergeSets(0, 5000));
    EXPECT_NE(resources.getFontManager()->findEntry(70), nullptr);
    EXPECT_NE(pictures->findEntry(3), nullptr) << "merging keeps what was there";

    resources.unload();
    EXPECT_FALSE(resources.isLoaded());
    EXPECT_EQ(resources.getPictureManager(), nullptr);
    EXPECT_FALSE(resources.mergeSets(1, 1)) << "not loaded";
}

TEST(ResourceManager, SetsThatCannotBeReadLeaveItUnloaded)
{
    struct Case {
        uint32_t pictureSet;
        uint32_t fontSet;
        bool loads;
    };
    // Set 2 begins with version 2, so it loads as an empty index. In the failing cases one set is
    // absent (404) or cut short (9). A readable picture set doesn't help when the font set is
    // missing: no picture manager may remain from a half finished load.
    for (const Case& c : {Case{2, 0, true}, Case{0, 0, true}, Case{404, 1, false}, Case{1, 404, false},
                          Case{9, 1, false}}) {
        ResourceManager resources;
        testing::internal::CaptureStderr();
        EXPECT_EQ(resources.load(c.pictureSet, c.fontSet), c.loads) << c.pictureSet << " " << c.fontSet;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(resources.isLoaded(), c.loads);
        EXPECT_EQ(resources.getPictureManager() != nullptr, c.loads);
        if (c.loads) {
            EXPECT_TRUE(resources.getPictureManager()->entries().empty());
        }
    }
}

TEST(ResourceManager, DecodedPicturesBlendAsTheIndexOrTheirPixelsSay)
{
    ResourceManager resources;
    ASSERT_TRUE(resources.load(1, 1));
    PictureManager& pictures = *resources.getPictureManager();
    struct Case {
        uint32_t id;
        bool transparent;
    };
    // Pictures 3 and 6 hold the same image, with a half covering second pixel. For 3 the index
    // says to copy, and that wins over the pixels; 6 and 7 get their transparency from the decoded
    // pixels, so 6 blends and the opaque 7 does not.
    for (const Case& c : {Case{3, false}, Case{6, true}, Case{7, false}}) {
        Picture* picture = pictures.acquire(c.id, 0);
        ASSERT_NE(picture, nullptr) << c.id;
        EXPECT_EQ(picture->width(), 2);
        EXPECT_EQ(picture->pixels()[0], 0xFFFF0000u);
        EXPECT_EQ(picture->hasAlpha(), c.transparent) << c.id;
        // The load has settled the properties, whether they came from the index or from the
        // pixels.
        EXPECT_FALSE(pictures.findEntry(c.id)->propertiesPending);
        Picture target;
        target.setSize(2, 1, true);
        target.clear(0xFF0000FF);
        // Covers both pixels, because the test needs the second one: the first is opaque red and
        // would look the same copied or blended.
        const OV::GP::Rect whole{0, 0, 2, 1};
        Picture::copyPicture(target, 0, 0, *picture, 0, &whole);
        // Blending leaves some of the blue; a copy none.
        EXPECT_EQ(target.pixels()[1] == picture->pixels()[1], !c.transparent) << c.id;
        EXPECT_NE(target.pixels()[1], 0xFF0000FFu);
        EXPECT_TRUE(pictures.release(c.id));
    }
    // The transparency found once is kept for the next load.
    EXPECT_TRUE(pictures.acquire(6, 0)->hasAlpha());
    pictures.release(6);
}

TEST(ResourceManager, AnUndecodablePictureLeavesANullReference)
{
    ResourceManager resources;
    ASSERT_TRUE(resources.load(1, 1));
    OV::VUX::DETAIL::ResourceRef<Picture, PictureManager> ref;
    testing::internal::CaptureStderr();
    // Resource 8 exists but holds no picture. The set still returns true, and the failed load must
    // leave a count of 0.
    EXPECT_TRUE(ref.set(8, resources.getPictureManager(), 1));
    EXPECT_TRUE(ref.set(9, resources.getPictureManager(), 1)) << "no such picture at all";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(ref.id(), 9u);
    EXPECT_EQ(resources.getPictureManager()->findEntry(8)->refCount, 0);
    // Only the missing resource 9 is reported; the undecodable 8 fails without a message here.
    EXPECT_EQ(err, "cannot resolve resource: PICTURE 9\n");
}

TEST(ResourceManager, OpensEmbeddedResourcesByTypeAndId)
{
    ResourceManager resources;
    // The type name is matched without regard to case, so each spelling must open the same
    // resource, whose first word is 2.
    for (const char* type : {"PM", "pm", "Pm"}) {
        auto stream = resources.openResource(2, type);
        ASSERT_NE(stream, nullptr) << type;
        EXPECT_EQ(stream->readUInt32(), 2u);
        EXPECT_TRUE(stream->isGood());
    }
    // Opening hands out the raw bytes without decoding, so even resource 8, which is no picture,
    // can be read.
    auto picture = resources.openResource(8, "PICTURE");
    ASSERT_NE(picture, nullptr);
    // Seven zeroed chars for six bytes: the last one stays 0 and ends the string for the
    // comparison.
    char text[7] = {};
    EXPECT_EQ(picture->readBytes(text, 6), 6u);
    EXPECT_STREQ(text, "neithe");

    testing::internal::CaptureStderr();
    EXPECT_EQ(resources.openResource(4, "PM"), nullptr);
    EXPECT_EQ(resources.openResource(3, "FM"), nullptr);
    // 70000 doesn't fit in 16 bits; the message has to show the full number, not the 4464 that
    // truncation would leave.
    EXPECT_EQ(resources.openResource(70000, "PICTURE"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cannot resolve resource: PM 4\ncannot resolve resource: FM 3\n"
              "cannot resolve resource: PICTURE 70000\n");
}

} // namespace

// Elision measured with DejaVu Sans at 12 pixels, as the forms' fonts draw:
// widths in the cases are those of texts in that font, so the cases hold
// whatever the face's advances are.

#include "vux/core/src/detail/TextElision.h"

#include "gp/KnownFolders.h"
#include "gp/TextEncoding.h"
#include "vux/resource/Font.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/tests/FontTestResources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace text_elision_test {

using OV::VUX::DETAIL::TextElision;

// The members are declared in the order they depend on each other, as the font manager takes the
// address of the picture manager. Destruction runs backwards, so the font goes before its
// managers. The font resources must be registered before create() looks for the data.
struct DejaVu {
    DejaVu()
    {
        font_test::registerFontResources();
        font.kind = OV::VUX::Font::kTrueTypeFont;
        font.fontDataId = 1;
        font.pixelSize = 12;
        EXPECT_TRUE(font.create(&pictures, &fonts));
    }
    int32_t width(std::string_view text) const { return font.getTextWidth(text); }

    OV::VUX::PictureManager pictures;
    OV::VUX::FontManager fonts{&pictures};
    OV::VUX::Font font;
};

// Decoding moves pos forward by itself, so the loop has no step of its own. A character cut at the
// end makes the decoder throw out_of_range; an empty text counts as whole.
bool isWholeUTF8(const std::string& text)
{
    try {
        for (size_t pos = 0; pos < text.size();) OV::GP::decodeUTF8(text, pos);
        return true;
    } catch (const std::out_of_range&) {
        return false;
    }
}

struct Case {
    const char* name;
    int32_t mode;
    const char* marker;
    const char* text;
    // The width is that of this text plus the extra pixels.
    const char* widthOf;
    // Moves the limit off the exact fit: -1 makes widthOf just too wide. "World" at -1 loses a
    // whole character and gives "orld", not half a letter.
    int32_t extra;
    const char* expected;
};

class Elision : public testing::TestWithParam<Case> {};

TEST_P(Elision, GivesTheExpectedLine)
{
    const Case& c = GetParam();
    DejaVu dejaVu;
    // An empty table passed on purpose. Without one the system's own folders are used, and results
    // could then depend on the machine.
    const OV::VUX::FolderPlaceholders none;
    const int32_t width = dejaVu.width(c.widthOf) + c.extra;
    const std::string got = TextElision(dejaVu.font, c.marker, &none).elide(c.mode, c.text, width);
    EXPECT_EQ(got, c.expected) << "width " << width;
}

// Four separators leave folders on both sides to drop or win back one at a time.
constexpr const char* kKit = "/Samples/Drums/Kick/Hard.wav";

// Mode 0 cuts the end, 1 the start, 2 the middle of a path and 6 the middle of a text; 4 is the
// path mode that first drops a closing separator, and an unknown mode acts like 0. A path starts
// from "/.../Hard.wav", then takes back "Kick" on the file's side, then "Samples" on the leading
// side, while the result still fits. The names become test names, so they must be unique and hold
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Modes, Elision,
    testing::Values(
        Case{"EndKeepsTheStart", 0, "...", "Hello World", "Hello...", 0, "Hello..."},
        Case{"EndWithAMarkerWiderThanTheWidthIsTheMarker", 0, "........", "Hello World", "Hel", 0, "........"},
        Case{"UnknownModeElidesAtTheEnd", 9, "...", "Hello World", "Hello...", 0, "Hello..."},
        Case{"StartKeepsTheEnd", 1, "...", "Hello World", "...World", 0, "...World"},
        Case{"StartWithAWideMarkerKeepsTheLongestTailAlone", 1, "..........", "Hello World", "World", 0, "World"},
        Case{"StartWithAWideMarkerDropsACharacterCutInHalf", 1, "..........", "Hello World", "World", -1, "orld"},
        Case{"MiddleWithAWideMarkerElidesAtTheEnd", 6, "........", "Hello World", "Hel", 0, "........"},
        Case{"PathKeepsTheFileName", 2, "...", kKit, "/.../Hard.wav", 0, "/.../Hard.wav"},
        Case{"PathGrowsTheFileSideFirst", 2, "...", kKit, "/.../Kick/Hard.wav", 10, "/.../Kick/Hard.wav"},
        Case{"PathGrowsTheLeadingSideNext", 2, "...", kKit, "/Samples/.../Kick/Hard.wav", 10,
             "/Samples/.../Kick/Hard.wav"},
        Case{"PathGrowthOverByOnePixelKeepsThePrevious", 2, "...", kKit, "/.../Kick/Hard.wav", -1, "/.../Hard.wav"},
        Case{"PathTooNarrowForItsEndsElidesAtTheStart", 2, "...", kKit, "...d.wav", 0, "...d.wav"},
        Case{"PathWithOneSeparatorElidesAtTheStart", 2, "...", "C:/Samples_Hard.wav", "...Hard.wav", 0,
             "...Hard.wav"},
        Case{"PathWithAWideMarkerElidesAtTheStart", 2, "..........", kKit, "d.wav", 0, "d.wav"},
        Case{"TrimmedPathDropsItsLastSeparatorFirst", 4, "...", "/Samples/Drums/", "/Samples/Drums", 0,
             "/Samples/Drums"},
        Case{"PathEndingInASeparatorKeepsItsLastFolder", 2, "...", "/Samples/Drums/Kick/", "/.../Kick/", 0,
             "/.../Kick/"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Every mode, every width from none to the whole line: a line that fits comes
// back unchanged; else what comes back fits, or is the marker where not even
// that fits; and no character is cut.
TEST(TextElision, EveryModeAtEveryWidthFitsAndCutsNoCharacter)
{
    DejaVu dejaVu;
    const OV::VUX::FolderPlaceholders none;
    // The second marker is the single ellipsis character, three bytes in UTF-8, so marker length
    // in bytes and in characters differ.
    for (const char* marker : {"...", "\xE2\x80\xA6"}) {
        for (const std::string& text : {std::string("Grüße aus Köln/Überspielung/Änderung ß.wav"),
                                       std::string("日本語のファイル名/サンプル.wav"), std::string("/a/b")}) {
            const int32_t whole = dejaVu.width(text);
            for (int32_t mode = 0; mode <= 7; ++mode) {
                const TextElision elision(dejaVu.font, marker, &none);
                // A width equal to the text's own still counts as fitting.
                EXPECT_EQ(elision.elide(mode, text, whole), text) << mode;
                // An inverted rectangle has nothing to show but the marker.
                for (const int32_t inverted : {-1, -40}) {
                    const std::string got = elision.elide(mode, text, inverted);
                    EXPECT_TRUE(got.empty() || got == marker) << mode << " " << got;
                }
                // Stops one pixel short of the whole width, so the full text can never be the
                // right answer inside this loop.
                for (int32_t width = 0; width < whole; ++width) {
                    const std::string got = elision.elide(mode, text, width);
                    EXPECT_TRUE(isWholeUTF8(got)) << mode << " " << width << " " << got;
                    // The marker alone is allowed to be wider than the limit, because there is
                    // nothing shorter to show in its place.
                    EXPECT_TRUE(dejaVu.width(got) <= width || got == marker) << mode << " " << width << " " << got;
                    EXPECT_NE(got, text) << mode << " " << width;
                }
            }
        }
    }
}

TEST(TextElision, MiddleKeepsBothEndsAndAsMuchOfTheEndAsFits)
{
    DejaVu dejaVu;
    const std::string text = "Grand Piano Felt Soft Sustain Pedal Down";
    for (const int32_t width : {60, 90, 150}) {
        const std::string got = TextElision(dejaVu.font, "...").elideMiddle(text, width);
        const size_t marker = got.find("...");
        // Has to stop the test: with npos the tail below would start at a position that wrapped
        // round to 2.
        ASSERT_NE(marker, std::string::npos) << got;
        const std::string head = got.substr(0, marker);
        const std::string tail = got.substr(marker + 3);
        EXPECT_FALSE(head.empty()) << got;
        EXPECT_FALSE(tail.empty()) << got;
        EXPECT_EQ(text.compare(0, head.size(), head), 0) << got;
        EXPECT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0) << got;
        EXPECT_LE(dejaVu.width(got), width);
        // The tail with one more character must be too wide, which proves that no room was wasted.
        // One byte is one character here because the text is plain ASCII.
        const std::string longer = head + "..." + text.substr(text.size() - tail.size() - 1);
        EXPECT_GT(dejaVu.width(longer), width) << got;
    }
}

// A 100,000-character line is shortened without measuring it over and over.
TEST(TextElision, AHugeLineIsShortenedInEveryMode)
{
    DejaVu dejaVu;
    // Both separators lie so far apart that no folder or file name fits in 200 pixels, so path
    // modes have to cut inside a name.
    std::string text(100000, 'x');
    text[50000] = '/';
    text[70000] = '/';
    for (int32_t mode = 0; mode <= 6; ++mode) {
        const std::string got = TextElision(dejaVu.font, "...").elide(mode, text, 200);
        EXPECT_LE(dejaVu.width(got), 200) << mode;
        // The lower bound catches a shortcut that gives up early and returns little more than the
        // marker.
        EXPECT_GT(dejaVu.width(got), 150) << mode;
    }
}

// A closing separator is dropped when a folder is added, and a name without any separator is not
// added at all. The label is the folder's last name in brackets.
TEST(TextElision, PlaceholdersStandForWholeFoldersTheLongestWinning)
{
    OV::VUX::FolderPlaceholders table;
    OV::VUX::addFolderPlaceholder(table, "/home/ann/");
    OV::VUX::addFolderPlaceholder(table, "/home/ann/Documents");
    OV::VUX::addFolderPlaceholder(table, "nowhere");
    EXPECT_EQ(table, (OV::VUX::FolderPlaceholders{{"/home/ann", "[ann]"}, {"/home/ann/Documents", "[Documents]"}}));

    DejaVu dejaVu;
    const TextElision elision(dejaVu.font, "...", &table);
    struct Row {
        int32_t mode;
        const char* path;
        const char* shown;
    };
    // Modes 3 and 5 put in placeholders, and 5 also drops a closing separator; mode 2 shows the
    // path as it is. A match has to end at a folder boundary, so a folder whose name merely begins
    // like a listed one stays unchanged. At 1000 pixels nothing is elided, which leaves only the
    // replacement to see.
    for (const Row& row : {Row{3, "/home/ann/Documents/Kit/Snare.wav", "[Documents]/Kit/Snare.wav"},
                           Row{3, "/home/ann/Music/Snare.wav", "[ann]/Music/Snare.wav"},
                           Row{3, "/home/anna/Snare.wav", "/home/anna/Snare.wav"},
                           Row{5, "/home/ann/Documents/Kit/", "[Documents]/Kit"},
                           Row{2, "/home/ann/Documents/Kit/Snare.wav", "/home/ann/Documents/Kit/Snare.wav"}})
        EXPECT_EQ(elision.elide(row.mode, row.path, 1000), row.shown) << row.path;
}

TEST(TextElision, TheSystemsDocumentsInsideTheProfileShowAsDocuments)
{
    std::string profile;
    std::string documents;
    // The rfind() with position 0 is a prefix test. Where the documents folder lies elsewhere or
    // is the profile itself, the nested case does not exist, so the test is skipped and does not
    // fail.
    if (!OV::GP::findKnownFolder(OV::GP::KnownFolderId::kProfile, profile) ||
        !OV::GP::findKnownFolder(OV::GP::KnownFolderId::kDocuments, documents) ||
        documents.rfind(profile, 0) != 0 || documents == profile)
        GTEST_SKIP() << "no documents folder inside the profile here";
    DejaVu dejaVu;
    // Taken from the path because the folder may have another name on this system.
    const std::string name = documents.substr(documents.rfind('/') + 1);
    // No table is passed here, so the system's folders apply. The longer documents path has to win
    // over the profile that contains it.
    EXPECT_EQ(TextElision(dejaVu.font, "...").elide(3, documents + "/Kit/Snare.wav", 1000),
              "[" + name + "]/Kit/Snare.wav");
}

TEST(TextElision, PositionsAtXAndKerningAsTheFaceGivesThem)
{
    DejaVu dejaVu;
    OV::VUX::Font& font = dejaVu.font;
    // A limit of zero or less means no limit and gives the whole length of 5, line break included.
    // A wide positive limit stops at the break, after 2 characters.
    EXPECT_EQ(font.findPositionAtX("ab\ncd", 0, true), 5);
    EXPECT_EQ(font.findPositionAtX("ab\ncd", -3, true), 5);
    EXPECT_EQ(font.findPositionAtX("ab\ncd", 1000, true), 2);
    const int32_t a = dejaVu.width("a");
    EXPECT_EQ(font.findPositionAtX("ab", a, true), 1);
    EXPECT_EQ(font.findPositionAtX("ab", a + 1, true), 1);
    // With false, a character that lacks only its last pixel still counts; with true it has to fit
    // completely.
    EXPECT_EQ(font.findPositionAtX("ab", a + dejaVu.width("b") - 1, false), 2);

    // DejaVu Sans moves "o" a pixel under the "T" at this size.
    const int32_t apart = dejaVu.width("T") + dejaVu.width("o");
    EXPECT_EQ(dejaVu.width("To"), apart);
    font.setKerning(true);
    // The pair is one pixel narrower than its letters measured apart, so width, position and
    // elision must all apply the kerning. If one of them did not, a text could be cut although it
    // fits.
    EXPECT_EQ(dejaVu.width("To"), apart - 1);
    EXPECT_EQ(font.findPositionAtX("To", apart - 1, true), 2);
    EXPECT_EQ(TextElision(font, "").elideEnd("Toxx", apart - 1), "To");
    font.setKerning(false);
    // The same limit holds only the "T" once kerning is off again, so the setting takes effect on
    // a font already in use.
    EXPECT_EQ(font.findPositionAtX("To", apart - 1, true), 1);
}

} // namespace text_elision_test

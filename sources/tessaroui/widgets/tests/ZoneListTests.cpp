// The zone list over a real engine's instrument: the rows it takes from the
// row list, what a press on a row does (groups opened and closed, zones
// selected plain, with Ctrl and as a Shift range) and what it draws.

#include "tessaroui/widgets/ZoneList.h"

#include "BesideProgram.h"
#include "GoldenPicture.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "formats/files/BAppSettings.h"
#include "gp/Region.h"
#include "tessaroui/widgets/ZoneRows.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/tests/RecordingParent.h"
#include "vux/resource/tests/FontTestResources.h"
#include "vux/resource/tests/StockResources.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace zone_list_test {

using OV::GP::Point;

constexpr uint32_t kFontId = 16;
// The two icon ids stand for plain squares of different colours, so one pixel inside a header's
// icon tells which of the two was drawn.
constexpr uint32_t kOpenIcon = 468;
constexpr uint32_t kClosedIcon = 469;
constexpr uint32_t kOpenColour = 0xff20c040;
constexpr uint32_t kClosedColour = 0xffc04020;
// Distance from one row's top to the next: the rowHeight of 11 set in SetUp plus the spacing. Row
// n starts at rowTop + n * kRow, and the presses and pixel checks rely on it.
constexpr int32_t kRow = 11 + kZoneRowSpacing;

class ZoneListTest : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SetThreads(1);
        OV::GP::initRegionNodeAllocator();
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        list.engineContext = this;
        // The callbacks capture nothing; the fixture comes back to them as the context pointer,
        // and the engine is looked up at the time of the call.
        list.getEngine = [](void* context) -> BEngineOperations* {
            return static_cast<ZoneListTest*>(context)->engine.get();
        };
        list.getSlot = [](void*) { return 0; };
        list.setRect({0, 0, 120, 120});
        list.rowHeight = 11;
        parent.fonts = &fonts;
        parent.pictures = &pictures;
        for (const auto& [id, colour] : {std::pair{kOpenIcon, kOpenColour}, std::pair{kClosedIcon, kClosedColour}}) {
            auto icon = std::make_unique<OV::UIA::Picture>();
            ASSERT_TRUE(icon->setSize(9, 9, true));
            icon->clear(colour);
            pictures.add(id, std::move(icon));
        }
        // Only the ids are set here. The pictures are taken when a test attaches the list, and
        // their use count goes up then.
        list.openIcon.setId(kOpenIcon);
        list.closedIcon.setId(kClosedIcon);
        // Group 0 "Drums": zones 0, 1, 2 and the script's zone 5; group 1
        // "Keys": zones 3 and 4.
        ASSERT_EQ(program->AddGroup(), 1);
        program->GetGroup(0)->name = "Drums";
        program->GetGroup(1)->name = "Keys";
        // Zone indexes follow this order. The script's zone comes last but belongs to group 0, so
        // row order and index order differ: zone 5 is shown above zones 3 and 4. Its empty name
        // leaves it without a sample.
        for (const auto& [group, name] : {std::pair{0, "Kick.wav"}, {0, "Snare.wav"}, {0, "Hat.wav"}, {1, "Pad.wav"},
                                          {1, "Bass.wav"}, {0, ""}})
            AddZone(group, name);
        program->GetZone(5)->userZone = 1;
        SyncZoneRowList(*program);
    }
    void TearDown() override
    {
        // Runs for lists that were never attached and for one that its test has already detached,
        // so a detach with nothing to give back must do no harm.
        list.detach();
        EngineWithSamples::TearDown();
    }

    void AddZone(int32_t group, const char* name)
    {
        const int32_t index = program->AddZone(group);
        ASSERT_GE(index, 0);
        BZone& zone = *program->GetZone(index);
        // The tests start with nothing selected and no current zone, whatever AddZone on the
        // program left behind.
        zone.selected = 0;
        program->selectedZoneIndex = -1;
        if (*name == 0) return;
        // The fixture's samples list owns the item and the zone is handed the raw pointer, so the
        // item has to stay in the list for as long as the zone uses it.
        samples.push_back(std::make_unique<BSamplePoolItem>(BPath(name, false), BSample::kFileWav));
        samples.back()->MarkDataResident();
        zone.SetSample(samples.back().get());
    }

    // A press on row `row` at `x` through the list's events; whether it
    // reported a change.
    bool Press(int32_t row, int32_t x, uint32_t modifiers = 0)
    {
        // Counts value-changed notices only; other codes pass through uncounted.
        struct Listener : OV::VUX::ControlListener {
            bool onControlEvent(int32_t, int32_t code, void*) override
            {
                notices += code == OV::VUX::ControlNotice::kValueChanged ? 1 : 0;
                return true;
            }
            int32_t notices = 0;
        } listener;
        list.addListener(&listener);
        // The y lies 5 pixels into the row and includes rowTop, so a row keeps its number when the
        // list is scrolled. With rowTop at -2 * kRow, row 2 is pressed at y 5.
        OV::UIA::MouseButtonRecord press{x, list.getRect().top + list.rowTop + row * kRow + 5, modifiers,
                                         OV::UIA::kLeftButton, OV::UIA::kButtonDown};
        list.onEvent(OV::UIA::WindowEvent::kMouseButton, &press, 0);
        list.removeListener(&listener);
        // Exactly one notice counts as a change. A press that reported twice would give false and
        // fail the test that expects true.
        return listener.notices == 1;
    }
    std::vector<int32_t> Selected() const
    {
        std::vector<int32_t> selected;
        for (int32_t z = 0; z < program->GetZoneCount(); ++z)
            if (program->GetZone(z)->selected != 0) selected.push_back(z);
        return selected;
    }
    uint32_t Pixel(int32_t x, int32_t y) const { return canvas.pixels()[size_t(y) * size_t(canvas.width()) + size_t(x)]; }
    void Paint()
    {
        canvas.setSize(list.getRect().width(), list.getRect().height(), true);
        canvas.clear(0xff202020);
        list.paint(canvas, OV::GP::Region(list.getRect()));
    }

    // Declared first and so destroyed last, after the parent, pictures and fonts it was attached
    // to. That is why TearDown detaches it while they still exist.
    ZoneList list;
    control_test::RecordingParent parent;
    OV::VUX::TESTS::StockPictures pictures;
    // Takes the address of pictures, which therefore has to be declared before it.
    OV::VUX::TESTS::StockFonts fonts{&pictures};
    OV::UIA::Picture canvas;
};

TEST_F(ZoneListTest, EachGroupsHeaderComesBeforeItsZonesInZoneOrder)
{
    // A header is stored in the row list as this base plus its group's index; the other entries
    // are zone indexes.
    const int32_t h = BProgram::kRowGroupHeader;
    EXPECT_EQ(program->rowList, std::vector<int32_t>({h, 0, 1, 2, 5, h + 1, 3, 4}));
    EXPECT_FALSE(SyncZoneRowList(*program)) << "in step already";
    // Deleting zone 1 moves the later indexes down by one: old 2 and 5 become 1 and 4 under Drums,
    // old 3 and 4 become 2 and 3 under Keys. The row list has to be synced again before its
    // numbers are right.
    ASSERT_TRUE(program->DeleteZone(1));
    EXPECT_TRUE(SyncZoneRowList(*program));
    EXPECT_EQ(program->rowList, std::vector<int32_t>({h, 0, 1, 4, h + 1, 2, 3}));
}

// Presses in order on one list, each with what it leaves selected and current.
TEST_F(ZoneListTest, PressesSelectZonesOpenAndCloseGroupsAndCountOnlyShownRows)
{
    list.attach(&parent);
    struct Case {
        const char* what;
        int32_t row;
        int32_t x;
        uint32_t modifiers;
        bool changes;
        std::vector<int32_t> selected;
        int32_t current;
    };
    // Each case starts from what the one before left, so the order matters. All groups open at
    // first: row 0 Drums, 1 to 4 zones 0, 1, 2 and 5, row 5 Keys, 6 and 7 zones 3 and 4. Opening
    // or closing a group reports a change but leaves the selection alone.
    const Case cases[] = {
        {"a zone alone", 2, 40, 0, true, {1}, 1},
        {"Ctrl adds one", 6, 40, ZoneList::kCtrlBit, true, {1, 3}, 3},
        {"a plain press takes one alone again", 7, 40, 0, true, {4}, 4},
        // Rows 2 to 7: zones 1, 2, the script's 5 (left out) and 3, 4; the
        // lower of the two stays current.
        {"Shift takes the range up to the current zone", 2, 40, ZoneList::kShiftBit, true, {1, 2, 3, 4}, 4},
        {"a press right of a header's icon", 0, ZoneList::kIconWidth, 0, false, {1, 2, 3, 4}, 4},
        {"the icon closes the group", 0, ZoneList::kIconWidth - 1, 0, true, {1, 2, 3, 4}, 4},
        // Shown now: Drums, Keys, zone 3, zone 4.
        {"the rows under a closed group move up", 2, 40, 0, true, {3}, 3},
        {"below the last shown row", 4, 40, 0, false, {3}, 3},
        {"Shift on an icon closes every group", 1, 3, ZoneList::kShiftBit, true, {3}, 3},
        {"nothing under the closed groups", 2, 40, 0, false, {3}, 3},
        {"Shift on an icon opens every group", 0, 3, ZoneList::kShiftBit, true, {3}, 3},
        {"the script's zone with a plain press", 4, 40, 0, true, {5}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Press(c.row, c.x, c.modifiers), c.changes);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(program->selectedZoneIndex, c.current);
    }
    // Both are open again after the Shift press on Drums' icon, which opened every group and not
    // just its own.
    EXPECT_EQ(program->GetGroup(0)->zonesVisibleInMapListView, 1);
    EXPECT_EQ(program->GetGroup(1)->zonesVisibleInMapListView, 1);
    // A point above the first row hits nothing. Dividing -1 by the row distance would truncate to
    // 0 and take the Drums header for it.
    EXPECT_FALSE(list.Click({40, -1}, false, false));
    list.rowHeight = 0;
    EXPECT_FALSE(Press(1, 40)) << "no rows at height 0";
}

// A header's "S" and "M" cells toggle its group's solo and mute (one solo
// at a time in the default solo mode), light while on, and leave the
// selection alone.
TEST_F(ZoneListTest, AHeadersSoloAndMuteCellsToggleItsGroupsFlags)
{
    list.attach(&parent);
    // The two cells sit at the right end of a header, "S" before "M"; the 2 extra pixels put the
    // press and the colour check inside the cell.
    const int32_t solo = list.getRect().width() - 2 * ZoneList::kFlagCellWidth + 2;
    const int32_t mute = list.getRect().width() - ZoneList::kFlagCellWidth + 2;
    program->GetZone(1)->selected = 1;
    program->selectedZoneIndex = 1;
    // Rows: Drums, its zones 0, 1, 2 and 5, then Keys.
    struct Case {
        const char* what;
        int32_t row, x;
        uint8_t drumsSolo, drumsMute, keysSolo, keysMute;
    };
    // The flags carry over from case to case. Soloing Keys clears Drums' solo but not its mute, so
    // that row goes from 1, 1, 0, 0 to 0, 1, 1, 0.
    const Case cases[] = {
        {"Drums soloed", 0, solo, 1, 0, 0, 0},
        {"Drums muted too", 0, mute, 1, 1, 0, 0},
        {"Keys soloed takes Drums' solo", 5, solo, 0, 1, 1, 0},
        {"Keys muted", 5, mute, 0, 1, 1, 1},
        {"Drums unmuted", 0, mute, 0, 0, 1, 1},
        {"Keys' solo released", 5, solo, 0, 0, 0, 1},
    };
    // The settings object is shared by the whole process, so the mode is put back at the end. The
    // loop uses EXPECT only, since a failing ASSERT would return before that and leave the mode
    // changed for later tests.
    const int32_t soloMode = BAppSettings::Get().soloMode;
    BAppSettings::Get().soloMode = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Press(c.row, c.x));
        const BGroup& drums = *program->GetGroup(0);
        const BGroup& keys = *program->GetGroup(1);
        EXPECT_EQ(std::vector<int32_t>({drums.soloed, drums.muted, keys.soloed, keys.muted}),
                  std::vector<int32_t>({c.drumsSolo, c.drumsMute, c.keysSolo, c.keysMute}));
        EXPECT_EQ(Selected(), std::vector<int32_t>({1}));
        EXPECT_EQ(program->selectedZoneIndex, 1);
        Paint();
        // Keys' header is row 5 because Drums stays open with four zones above it.
        EXPECT_EQ(Pixel(solo, 5 * kRow + 1), c.keysSolo != 0 ? ZoneList::kSoloLit : ZoneList::kFlagOff);
        EXPECT_EQ(Pixel(mute, 5 * kRow + 1), c.keysMute != 0 ? ZoneList::kMuteLit : ZoneList::kFlagOff);
        EXPECT_EQ(Pixel(mute, 1), c.drumsMute != 0 ? ZoneList::kMuteLit : ZoneList::kFlagOff);
    }
    EXPECT_EQ(program->GetGroup(0)->zonesVisibleInMapListView, 1) << "no cell opens or closes the group";
    BAppSettings::Get().soloMode = soloMode;
}

TEST_F(ZoneListTest, RowsFollowTheMapsScrollAndDrawIconsNamesAndZoneColours)
{
    font_test::registerFontResources();
    auto font = std::make_unique<OV::VUX::Font>();
    font->kind = OV::VUX::Font::kTrueTypeFont;
    font->fontDataId = 1;
    font->pixelSize = 10;
    font->textColour = 0xffe8ecee;
    font->create(&pictures, &fonts);
    fonts.add(kFontId, std::move(font));
    // Set before attach, which turns the id into the font pointer checked below.
    list.zoneFont.setId(kFontId);
    list.attach(&parent);
    ASSERT_NE(list.zoneFont.get(), nullptr);
    EXPECT_EQ(pictures.useCount(kOpenIcon), 1);
    // One group closed and one open, so that both icons are in the picture.
    program->GetGroup(1)->zonesVisibleInMapListView = 0;
    program->GetZone(1)->selected = 1;
    Paint();
    EXPECT_EQ(Pixel(3, 3), kOpenColour) << "Drums open";
    EXPECT_EQ(Pixel(3, 5 * kRow + 3), kClosedColour) << "Keys closed";
    EXPECT_EQ(Pixel(80, 5), ZoneList::kHeaderFill);
    // Glyph pixels differ between FreeType versions, so the match is exact only with the version
    // named here; others get looser limits.
    const bool sameFreeType = FREETYPE_MAJOR == 2 && FREETYPE_MINOR == 12 && FREETYPE_PATCH == 1;
    testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                testing_support::besideProgramText(TESSAROWIDGETS_TEST_DATA),
                                                "zone_list_rows", "tessarowidgets_tests", sameFreeType ? 0 : 40,
                                                sameFreeType ? 0 : 500);

    // Scrolled by two rows, as the map: Snare's row is at the top, and a
    // press there takes it.
    const uint32_t snare = Pixel(100, 2 * kRow + 5);
    // Row 2 is Snare, selected, and row 1 is Kick, not selected. If the two looked the same, the
    // colour check after scrolling would prove nothing.
    EXPECT_NE(snare, Pixel(100, kRow + 5)) << "the selected zone's colour";
    // Moves every row up by two, so Keys' header goes from row 5 to three rows below the top.
    list.rowTop = -2 * kRow;
    Paint();
    EXPECT_EQ(Pixel(100, 5), snare);
    EXPECT_EQ(Pixel(3, 3 * kRow + 3), kClosedColour) << "Keys three rows down";
    // Snare was selected already but no zone was current; the press still has to report a change.
    EXPECT_TRUE(Press(2, 40));
    EXPECT_EQ(Selected(), std::vector<int32_t>({1}));
    list.detach();
    // Detaching gives back what attach took, so both counts return to 0.
    EXPECT_EQ(pictures.useCount(kOpenIcon), 0);
    EXPECT_EQ(fonts.useCount(kFontId), 0);
}

} // namespace zone_list_test

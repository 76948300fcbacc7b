// The zone map over a real engine's instrument: what it draws in map and row
// mode, its geometry and hit tests, and the held-note handshake with a live
// audio thread.

#include "tessaroui/widgets/ZoneMap.h"

#include "BesideProgram.h"
#include "GoldenPicture.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BAppSettings.h"
#include "gp/Region.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/tests/RecordingParent.h"
#include "vux/resource/tests/FontTestResources.h"
#include "vux/resource/tests/StockResources.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <chrono>
#include <thread>

namespace zone_map_test {

using OV::GP::Point;
using OV::GP::Rect;

// Opaque, so that the result of a translucent fill over it can be worked out in advance by
// OverBackground.
constexpr uint32_t kBackground = 0xff202020;
constexpr uint32_t kLabelFontId = 147;

class ZoneMapTest : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SetThreads(1);
        OV::GP::initRegionNodeAllocator();
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        // These settings are shared by the whole process. They are saved before being changed and
        // TearDown puts them back, so tests may switch them freely.
        saved_ = {BAppSettings::Get().showSampleNames, BAppSettings::Get().onlyDrawSelectedGroupsInMapEditor};
        BAppSettings::Get().showSampleNames = false;
        BAppSettings::Get().onlyDrawSelectedGroupsInMapEditor = false;
        map.engineContext = this;
        map.getEngine = [](void* context) -> BEngineOperations* {
            return static_cast<ZoneMapTest*>(context)->engine.get();
        };
        // The slot is read from the fixture when the map asks for it, so a test can change it
        // later; -1 makes the map draw nothing.
        map.getSlot = [](void* context) { return static_cast<ZoneMapTest*>(context)->slot; };
        parent.fonts = &fonts;
        // At this size a key is 2 pixels wide and a velocity step about 1 pixel high. Key k starts
        // at x = 2 * k, and higher velocities lie nearer the top.
        map.setRect({0, 0, 256, 128});
    }

    void TearDown() override
    {
        // The map is declared before the parent and the fonts and so outlives them; it has to let
        // go of its font and timer here.
        map.detach();
        BAppSettings::Get().showSampleNames = saved_.first;
        BAppSettings::Get().onlyDrawSelectedGroupsInMapEditor = saved_.second;
        EngineWithSamples::TearDown();
    }

    // A zone of `group` over keys and velocities, playing a sample of that
    // file name (none for an empty name), loaded or not; neither selected
    // nor current (the tests say which are).
    int32_t AddZone(int32_t group, int16_t lowKey, int16_t highKey, int16_t lowVelocity, int16_t highVelocity,
                    const char* sampleName = "", bool loaded = true)
    {
        const int32_t index = program->AddZone(group);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_GE(index, 0);
        BZone& zone = *program->GetZone(index);
        zone.lowKey = lowKey;
        zone.highKey = highKey;
        zone.lowVelocity = lowVelocity;
        zone.highVelocity = highVelocity;
        zone.selected = 0;
        program->selectedZoneIndex = -1;
        if (*sampleName != 0) {
            samples.push_back(std::make_unique<BSamplePoolItem>(BPath(sampleName, false), BSample::kFileWav));
            // A sample that is not loaded is still given to the zone, which lets the tests draw a
            // zone whose data is not there yet.
            if (loaded)
                samples.back()->MarkDataResident();
            zone.SetSample(samples.back().get());
        }
        return index;
    }

    BZone& Zone(int32_t index) { return *program->GetZone(index); }

    void SetFades(int32_t index, int16_t lowKey, int16_t highKey, int16_t lowVelocity, int16_t highVelocity)
    {
        // Fades count in keys and velocity steps inwards from the zone's edges. A low key fade of
        // 3 on a zone starting at key 10 ends at key 13, x 26 on the 256 pixel map.
        BZone& zone = Zone(index);
        zone.fadeLowKey = lowKey;
        zone.fadeHighKey = highKey;
        zone.fadeLowVelo = lowVelocity;
        zone.fadeHighVelo = highVelocity;
    }

    // The label font as the mapping editor gives it: resolved on attach.
    void UseLabelFont()
    {
        font_test::registerFontResources();
        auto font = std::make_unique<OV::VUX::Font>();
        font->kind = OV::VUX::Font::kTrueTypeFont;
        font->fontDataId = 1;
        font->pixelSize = 10;
        font->textColour = 0xfff0f0f0;
        font->create(&pictures, &fonts);
        fonts.add(kLabelFontId, std::move(font));
        // Only the id is set, so this has to be called before the map is attached. Until then
        // labelFont.get() gives no font.
        map.labelFont.setId(kLabelFontId);
        BAppSettings::Get().showSampleNames = true;
    }

    OV::UIA::Picture& Paint(int32_t width, int32_t height)
    {
        map.setRect({0, 0, width, height});
        // The canvas keeps at least one pixel even when the map itself has no size, so the
        // zero-size test still has something to paint on.
        canvas.setSize(std::max(width, 1), std::max(height, 1), true);
        canvas.clear(kBackground);
        // Kept for the tests that need to know whether the map drew at all; it gives false for a
        // negative slot.
        painted = map.paint(canvas, OV::GP::Region(Rect{0, 0, width, height}));
        return canvas;
    }

    uint32_t Pixel(int32_t x, int32_t y) const
    {
        return canvas.pixels()[size_t(y) * size_t(canvas.width()) + size_t(x)];
    }

    // What a colour gives over the background.
    static uint32_t OverBackground(uint32_t colour)
    {
        // Blends through Picture's own fillRect, so expected colours are rounded just as that call
        // rounds them and not by a second formula in the test.
        OV::UIA::Picture one;
        one.setSize(1, 1, true);
        one.clear(kBackground);
        one.fillRect(0, 0, 1, 1, colour);
        return one.pixels()[0];
    }

    // As the text tests do: exact where the references were made (FreeType 2.12.1).
    void ExpectGolden(const std::string& name)
    {
        const bool sameFreeType = FREETYPE_MAJOR == 2 && FREETYPE_MINOR == 12 && FREETYPE_PATCH == 1;
        // With another FreeType version up to 3 percent of the pixels may differ: 983 of the 32768
        // in a 256 x 128 picture, 399 of the 13312 in a 256 x 52 one.
        const size_t allowed = sameFreeType ? 0 : size_t(canvas.width()) * size_t(canvas.height()) * 3 / 100;
        testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                    testing_support::besideProgramText(TESSAROWIDGETS_TEST_DATA), name,
                                                    "tessarowidgets_tests", sameFreeType ? 0 : 40, allowed);
    }

    // The group view of the tests: group 0 collapsed with 3 zones, group 1
    // open with 2; rows header 0, header 1, zone 3, zone 4.
    void MakeRows()
    {
        ASSERT_EQ(program->AddGroup(), 1);
        AddZone(0, 0, 40, 1, 127, "Kick.wav");
        AddZone(0, 20, 90, 1, 127, "Snare.wav");
        AddZone(0, 10, 90, 1, 127, "Hat.wav");
        AddZone(1, 36, 71, 1, 127, "Pad Long Name.wav");
        AddZone(1, 60, 127, 1, 127, "Bass.wav", false);
        program->GetGroup(0)->zonesVisibleInMapListView = 0;
        // The list is written by hand and still holds the zones of the collapsed group. Leaving
        // them out is up to the map, and the row tests check that it does.
        program->rowList = {BProgram::kRowGroupHeader, 0, 1, 2, BProgram::kRowGroupHeader + 1, 3, 4};
        // The row tests need a height, since with 0 the map reports no content height but -1.
        map.rowHeight = 11;
    }

    ZoneMap map;
    control_test::RecordingParent parent;
    OV::VUX::TESTS::StockPictures pictures;
    OV::VUX::TESTS::StockFonts fonts{&pictures};
    OV::UIA::Picture canvas;
    bool painted = false;
    int32_t slot = 0;

private:
    std::pair<bool, bool> saved_;
};

TEST_F(ZoneMapTest, MapModeDrawsZonesByStateWithFadesLabelsAndMarks)
{
    UseLabelFont();
    map.attach(&parent);
    ASSERT_EQ(program->AddGroup(), 1);
    AddZone(0, 0, 23, 1, 127, "Piano C3.wav");
    // Selected and with fades on all four sides, so the picture shows the fades along both keys
    // and velocities.
    const int32_t faded = AddZone(0, 30, 59, 40, 100, "Strings Ensemble.wav");
    Zone(faded).selected = 1;
    SetFades(faded, 4, 6, 10, 20);
    const int32_t user = AddZone(0, 64, 75, 1, 64);
    Zone(user).userZone = 1;
    Zone(user).selected = 1;
    // Not loaded and marked missing, unlike "Loading.wav" below, which is not loaded but not
    // missing either.
    Zone(AddZone(0, 80, 90, 64, 127, "Gone.wav", false)).sampleMissing = 1;
    // Tall and narrow: its name runs downwards.
    AddZone(1, 92, 97, 1, 127, "Vertical.wav");
    const int32_t current = AddZone(0, 100, 115, 20, 80, "Loading.wav", false);
    Zone(current).selected = 1;
    AddZone(1, 116, 127, 90, 127, "Top.wav");
    program->selectedZoneIndex = current;
    // Two notes with different velocities. The table is filled directly, so no audio thread is
    // needed for the picture.
    map.heldNotes[0] = {60, 100};
    map.heldNotes[1] = {62, 50};
    // The preview and the band are set by hand too, which puts them in the picture without a drag.
    map.dropPreview = {{10, 60, 14, 90}};
    map.bandAnchor = {5, 5};
    map.bandRect = {150, 10, 200, 40};
    Paint(256, 128);
    EXPECT_TRUE(painted);
    ExpectGolden("zone_map_map_mode");
}

TEST_F(ZoneMapTest, RowModeDrawsCollapsedGroupsAsOneBarAndZonesOfOpenGroups)
{
    UseLabelFont();
    map.attach(&parent);
    ASSERT_NO_FATAL_FAILURE(MakeRows());
    // Key fades only, on a zone whose sample is not loaded; the selected zone 3 stays without
    // fades for comparison.
    SetFades(4, 3, 5, 0, 0);
    Zone(3).selected = 1;
    program->selectedZoneIndex = 3;
    map.heldNotes[0] = {64, 90};
    // Four shown rows of 13 pixels, and the map is painted at just that height.
    ASSERT_EQ(map.GetContentHeight(), 52);
    Paint(256, 52);
    ExpectGolden("zone_map_row_mode");
}

TEST_F(ZoneMapTest, AttachResolvesTheLabelFontAndTicksDetachGivesBothBack)
{
    UseLabelFont();
    map.attach(&parent);
    EXPECT_NE(map.labelFont.get(), nullptr);
    EXPECT_EQ(fonts.useCount(kLabelFontId), 1);
    // The timer belongs to the attached state as well: without it held notes would not be polled,
    // and after detach the parent must no longer tick the map.
    EXPECT_TRUE(parent.timers.contains(&map, 0));
    map.detach();
    EXPECT_EQ(fonts.useCount(kLabelFontId), 0);
    EXPECT_EQ(map.labelFont.get(), nullptr);
    EXPECT_FALSE(parent.timers.contains(&map, 0));
}

TEST_F(ZoneMapTest, ContentHeightCountsTheRowsOfTheGroupView)
{
    ASSERT_NO_FATAL_FAILURE(MakeRows());
    // Two headers and five zones, less the three under the collapsed group, make 4 rows. Each
    // takes 11 pixels plus 2 of spacing, so the height is 52.
    EXPECT_EQ(map.GetContentHeight(), (2 + 5 - 3) * 13);
    map.rowHeight = 0;
    EXPECT_EQ(map.GetContentHeight(), -1);
}

TEST_F(ZoneMapTest, AZoneAfterACollapsedGroupHasOneRowForPaintPickAndHandles)
{
    ASSERT_NO_FATAL_FAILURE(MakeRows());
    program->selectedZoneIndex = 3;
    // Rows: header 0 at 0, header 1 at 13, zone 3 at 26, zone 4 at 39.
    const Rect r = map.GetZoneRect(3);
    // Keys 36 to 71 give x 72 to (71 + 1) * 2 = 144. The third shown row starts at 2 * 13 = 26 and
    // is 11 high. Counting the hidden zones would put it three rows too low.
    EXPECT_EQ(r, (Rect{72, 26, 144, 37}));
    EXPECT_TRUE(map.GetZoneRect(1).isEmpty());
    EXPECT_EQ(map.ZoneAt({100, 30}), 3);
    // y 20 lies in the header of group 1, which is no zone even though the x is within zone 3's
    // keys.
    EXPECT_EQ(map.ZoneAt({100, 20}), -1);
    // x 130 is key 65, which both zones 3 and 4 cover, so here the row alone decides.
    EXPECT_EQ(map.ZoneAt({130, 40}), 4);
    EXPECT_EQ(map.HandleAt({100, 30}, false), ZoneMap::kBody);
    EXPECT_EQ(map.HandleAt({73, 30}, false), ZoneMap::kLowKeyEdge);
    EXPECT_EQ(map.HandleAt({100, 20}, false), ZoneMap::kNone);
    Paint(256, 52);
    const uint32_t border = Zone(3).GetMapColours(true).border;
    EXPECT_EQ(Pixel(100, 26), border);
    // The lower border is drawn on the rectangle's bottom line itself, the first pixel of the
    // spacing, and not one line above it.
    EXPECT_EQ(Pixel(100, 37), border);
    EXPECT_NE(Pixel(100, 25), border);
    // A current zone without a row has no handles at all.
    program->selectedZoneIndex = 1;
    EXPECT_EQ(map.HandleAt({100, 30}, true), ZoneMap::kNone);
}

TEST_F(ZoneMapTest, VelocityPositionsAreTruncatedSinglePrecisionProducts)
{
    AddZone(0, 0, 127, 1, 127);
    AddZone(0, 0, 127, 0, 64);
    map.setRect({0, 0, 256, 10});
    // The zone reaches velocity 127, yet its top is at 1 and not 0 in a map 10 pixels high.
    // Rounding the product, or working it out in higher precision, could move zones by a pixel.
    EXPECT_EQ(map.GetZoneRect(0).top, 1);
    map.setRect({0, 0, 256, 128});
    EXPECT_EQ(map.GetZoneRect(0), (Rect{0, 0, 256, 127}));
    // Velocity 0 reaches one step below the last row.
    EXPECT_EQ(map.GetZoneRect(1).bottom, 128);
}

TEST_F(ZoneMapTest, AMapNarrowerThan128PixelsCollapsesZonesAndGridsEveryColumn)
{
    AddZone(0, 10, 20, 1, 127);
    map.heldNotes[0] = {60, 100};
    Paint(100, 128);
    const Rect r = map.GetZoneRect(0);
    // 100 / 128 is 0 whole pixels a key, so both edges of the zone fall on x 0.
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 0);
    // Row 5 has no velocity line: every column carries a key line.
    const uint32_t keyLine = OverBackground(0x20ffffff);
    const uint32_t octaveLine = OverBackground(0x38ffffff);
    // Starts at 1 because the collapsed zone lies on column 0. The lines advance by one column a
    // key here, so every twelfth is the stronger octave line.
    for (int32_t x = 1; x < 100; ++x)
        EXPECT_EQ(Pixel(x, 5), x % 12 == 0 ? octaveLine : keyLine) << x;
}

TEST_F(ZoneMapTest, OverlappingZonesPickTheSelectedThenTheLowestIndex)
{
    AddZone(0, 0, 63, 1, 127);
    AddZone(0, 32, 95, 1, 127);
    // x 100 is key 50, which both zones cover, and the lower index wins. Key 75 belongs to zone 1
    // alone and key 125 to neither.
    EXPECT_EQ(map.ZoneAt({100, 50}), 0);
    EXPECT_EQ(map.ZoneAt({150, 50}), 1);
    EXPECT_EQ(map.ZoneAt({250, 50}), -1);
    Zone(1).selected = 1;
    // The selection goes before the index: the same point now gives zone 1.
    EXPECT_EQ(map.ZoneAt({100, 50}), 1);
}

TEST_F(ZoneMapTest, SelectedGroupsOnlyDimsOrHidesOtherGroupsAndTheyCannotBePicked)
{
    ASSERT_EQ(program->AddGroup(), 1);
    ASSERT_EQ(program->AddGroup(), 2);
    AddZone(0, 0, 31, 1, 127, "a.wav");
    AddZone(1, 40, 71, 1, 127, "b.wav");
    AddZone(2, 80, 111, 1, 127, "c.wav");
    program->activeGroupIdx = 0;
    // Group 0 is active and group 2 is selected for editing; either is enough to count as
    // selected. Group 1 is neither and is the one to be dimmed.
    program->GetGroup(2)->selectedForEdit = 1;
    const uint32_t plain = OverBackground(Zone(1).GetMapColours(false).fill);
    Paint(256, 128);
    // Odd columns: no key line under the fill.
    EXPECT_EQ(Pixel(111, 50), plain);
    EXPECT_EQ(map.ZoneAt({111, 50}), 1);

    // From here on zones of unselected groups are drawn in one dim colour and no longer answer to
    // ZoneAt, while groups 0 and 2 keep their own fill.
    program->mapEditSelGroupsOnly = 1;
    Paint(256, 128);
    EXPECT_EQ(Pixel(111, 50), OverBackground(0x30959595));
    EXPECT_EQ(Pixel(21, 50), OverBackground(Zone(0).GetMapColours(false).fill));
    EXPECT_EQ(Pixel(191, 50), OverBackground(Zone(2).GetMapColours(false).fill));
    EXPECT_EQ(map.ZoneAt({111, 50}), -1);
    EXPECT_EQ(map.ZoneAt({21, 50}), 0);
    EXPECT_EQ(map.ZoneAt({191, 50}), 2);

    // With this setting on as well, the other groups are not even dimmed: the bare background
    // shows where zone 1 was.
    BAppSettings::Get().onlyDrawSelectedGroupsInMapEditor = true;
    Paint(256, 128);
    EXPECT_EQ(Pixel(111, 50), kBackground);
}

TEST_F(ZoneMapTest, HandlesOfTheCurrentZone)
{
    // Keys 10-29 at 2 pixels a key: x 20 to 60; velocities 28-99: y 28 to 100.
    const int32_t z = AddZone(0, 10, 29, 28, 99);
    program->selectedZoneIndex = z;
    struct Case {
        const char* what;
        int16_t lowKey, highKey, fadeLowKey, fadeHighKey, fadeLowVelo, fadeHighVelo;
        Point p;
        bool fades;
        int32_t expected;
    };
    // Expected values: 0 nothing, 1 body, 2 and 3 left and right edge, 4 and 5 top and bottom, 6
    // and 7 low and high key fade, 8 and 9 high and low velocity fade. An edge reaches 4 pixels
    // outwards, so with the left edge at 20, x 16 hits and 15 misses. With fades of 8 and 9 keys
    // the handles stand at 20 + 16 = 36 and 60 - 18 = 42, less than 8 apart.
    const Case cases[] = {
        {"left edge, outside", 10, 29, 0, 0, 0, 0, {16, 50}, false, 2},
        {"left edge, inside", 10, 29, 0, 0, 0, 0, {23, 50}, false, 2},
        {"beyond the left edge", 10, 29, 0, 0, 0, 0, {15, 50}, false, 0},
        {"right edge", 10, 29, 0, 0, 0, 0, {63, 50}, false, 3},
        {"top edge", 10, 29, 0, 0, 0, 0, {40, 24}, false, 4},
        {"bottom edge", 10, 29, 0, 0, 0, 0, {40, 103}, false, 5},
        {"body", 10, 29, 0, 0, 0, 0, {40, 50}, false, 1},
        {"elsewhere", 10, 29, 0, 0, 0, 0, {100, 50}, false, 0},
        // 10 pixels wide: inner tolerance 10 / 2 - 4 = 1.
        {"narrow, inner pixel", 10, 14, 0, 0, 0, 0, {20, 50}, false, 2},
        {"narrow, past the inner pixel", 10, 14, 0, 0, 0, 0, {21, 50}, false, 1},
        // 6 pixels wide: no inner tolerance, the 4 outer pixels only.
        {"tiny, outer pixel", 10, 12, 0, 0, 0, 0, {19, 50}, false, 2},
        {"tiny, left inside", 10, 12, 0, 0, 0, 0, {20, 50}, false, 1},
        {"tiny, right outside", 10, 12, 0, 0, 0, 0, {26, 50}, false, 3},
        {"low key fade", 10, 29, 3, 2, 0, 0, {27, 50}, true, 6},
        {"high key fade", 10, 29, 3, 2, 0, 0, {54, 50}, true, 7},
        {"high velocity fade", 10, 29, 0, 0, 5, 10, {40, 36}, true, 8},
        {"low velocity fade", 10, 29, 0, 0, 5, 10, {40, 96}, true, 9},
        // Fade handles less than 8 pixels apart: the larger fade, anywhere.
        {"close key fades, high larger", 10, 29, 8, 9, 0, 0, {200, 5}, true, 7},
        {"close key fades, low larger", 10, 29, 9, 8, 0, 0, {200, 5}, true, 6},
        {"close velocity fades, high larger", 10, 29, 0, 0, 34, 35, {200, 5}, true, 8},
        {"close velocity fades, equal", 10, 29, 0, 0, 35, 35, {200, 5}, true, 9},
    };
    for (const Case& c : cases) {
        // Keys and fades are set anew for each case, so the cases do not depend on their order.
        // The velocities stay at 28 to 99 throughout.
        Zone(z).lowKey = c.lowKey;
        Zone(z).highKey = c.highKey;
        SetFades(z, c.fadeLowKey, c.fadeHighKey, c.fadeLowVelo, c.fadeHighVelo);
        EXPECT_EQ(map.HandleAt(c.p, c.fades), c.expected) << c.what;
    }
    // A script's zone offers no handles, not even its body, although it is the current one.
    Zone(z).userZone = 1;
    EXPECT_EQ(map.HandleAt({40, 50}, false), 0);
    program->selectedZoneIndex = -1;
    EXPECT_EQ(map.HandleAt({40, 50}, false), 0);
}

TEST_F(ZoneMapTest, HeldNotesEndAtTheFirstVelocityBelowOne)
{
    // The note in the second entry must not show, because the entry before it has velocity 0 and
    // ends the list.
    program->heldNotes[0] = {60, 0};
    program->heldNotes[1] = {62, 100};
    map.PollHeldNotes();
    // The poll leaves a request for the audio thread. None runs in this test, so the request stays
    // at 1.
    EXPECT_EQ(program->heldNoteRequest.load(), 1);
    Paint(256, 128);
    for (int32_t y = 0; y < 128; ++y)
        EXPECT_NE(Pixel(124, y), 0xffff0000u) << y;
    // While the audio thread has not answered, the table is left alone.
    program->heldNotes[0] = {62, 100};
    map.PollHeldNotes();
    // Still the value of the first poll. Reading the table while a request is open could catch it
    // half written by the audio thread.
    EXPECT_EQ(map.heldNotes[0].velocity, 0);
}

TEST_F(ZoneMapTest, HeldNotesOfALiveAudioThreadShowWithinTwoTicks)
{
    engine_test::MakeUnityPath(*engine, *program);
    ASSERT_NE(engine_test::AddSampleZone(*program, PlainSample(sample_signals::Constant(441000, 0.25f))), nullptr);
    engine->GetEventStage().SetSelectedInstrument(0);
    map.attach(&parent);
    ASSERT_TRUE(parent.timers.contains(&map, 0));
    // A note-on for key 64 with velocity 90, queued before the audio thread starts so that its
    // first blocks can pick it up.
    engine->QueueMidiEvent(0x90, 64, 90, 0, 0);
    std::atomic<bool> stop{false};
    // The thread uses this function's locals by reference, and destroying a std::thread that is
    // still joinable ends the program. So nothing between here and the join may return early,
    // which rules out ASSERT.
    std::thread audio([&] {
        std::vector<std::vector<float>> host(2, std::vector<float>(256));
        float* outputs[128] = {host[0].data(), host[1].data()};
        while (!stop.load())
            engine->ProcessBlock(outputs, 256);
    });
    // One map tick is two form ticks; between them the audio thread answers.
    const auto mapTick = [&] {
        parent.timers.tick(nullptr);
        parent.timers.tick(nullptr);
    };
    const auto answered = [&] {
        // Waits for the audio thread to clear the request, but gives up after 100000 sleeps of 100
        // microseconds, at least 10 seconds, so a failure cannot hang the test.
        for (int32_t i = 0; i < 100000 && program->heldNoteRequest.load() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        return program->heldNoteRequest.load() == 0;
    };
    // The first tick only asks. The table the audio thread fills in reply is taken over by the
    // second, hence the wait between them.
    mapTick();
    const bool first = answered();
    mapTick();
    stop = true;
    audio.join();
    // Checked only after the join, since a failing ASSERT returns at once.
    ASSERT_TRUE(first);
    EXPECT_EQ(map.heldNotes[0].key, 64);
    EXPECT_EQ(map.heldNotes[0].velocity, 90);
    EXPECT_EQ(map.heldNotes[1].velocity, 0);
    // New notes have to mark the map for repainting, or they would not appear until something else
    // did.
    EXPECT_NE(map.dirtyFlags(), 0u);
    map.detach();
    EXPECT_FALSE(parent.timers.contains(&map, 0));
}

TEST_F(ZoneMapTest, SampleNamesThatAreNotUtf8DrawWithTheBadBytesDropped)
{
    UseLabelFont();
    map.attach(&parent);
    // The escapes end where they should because "N" is not a hexadecimal digit; a letter from A to
    // F there would be read as part of the second one.
    AddZone(0, 0, 63, 1, 127, "Bad\xff\xfeName.wav");
    Paint(256, 128);
    // A copy, because the next Paint reuses the canvas.
    const std::vector<uint32_t> bad(canvas.pixels(), canvas.pixels() + 256 * 128);
    // Only the path changes. Zone and sample stay the same, so any difference between the pictures
    // comes from the name.
    program->GetZone(0)->sample->path = BPath("BadName.wav", false);
    Paint(256, 128);
    EXPECT_TRUE(std::equal(bad.begin(), bad.end(), canvas.pixels()));
}

TEST_F(ZoneMapTest, ANegativeSlotDrawsAndPollsNothing)
{
    AddZone(0, 0, 63, 1, 127);
    slot = -1;
    Paint(256, 128);
    EXPECT_FALSE(painted);
    for (int32_t i = 0; i < 256 * 128; ++i)
        ASSERT_EQ(canvas.pixels()[i], kBackground) << i;
    map.PollHeldNotes();
    // The engine is there, but without an instrument slot no request may reach the program.
    EXPECT_EQ(program->heldNoteRequest.load(), 0);
    EXPECT_EQ(map.ZoneAt({10, 10}), -1);
}

TEST_F(ZoneMapTest, ZeroSizesNeverDivide)
{
    const int32_t z = AddZone(0, 0, 127, 0, 127, "a.wav");
    // Fades on all sides, a held note and a current zone bring the fade, note and handle
    // calculations into play at every size below.
    SetFades(z, 3, 3, 3, 3);
    program->selectedZoneIndex = z;
    map.heldNotes[0] = {60, 100};
    // These widths are all below 128 and give 0 whole pixels a key; a division by that width would
    // end the program.
    for (const auto& [w, h] : {std::pair{0, 0}, {1, 1}, {127, 1}, {1, 2}, {2, 200}}) {
        Paint(w, h);
        EXPECT_TRUE(painted);
        // The results are not compared; the calls only have to return.
        map.HandleAt({0, 0}, true);
        map.ZoneAt({0, 0});
    }
}

// Drags through the event path at 2 pixels a key: offsets clamp at the
// keyboard's ends for the whole selection, which keeps its spacing; an edge
// drag moves only that edge; a locked instrument starts no drag.
TEST_F(ZoneMapTest, DragsClampAtTheKeyboardsEndsAndLockedZonesStay)
{
    map.attach(&parent);
    struct Range {
        int16_t low, high;
    };
    struct Case {
        const char* name;
        std::vector<Range> zones;
        int32_t pressKey;  // where the press lands, on zone 0 (its body or edge)
        int32_t pressX;    // pixels right of the key's left edge
        int32_t keys;      // the drag, in keys
        bool locked;
        std::vector<Range> expected;
    };
    // In "right end" the highest key is 120, so the drag of 20 is cut to 7 for all three zones and
    // the gaps remain. In "left end" a zone already at key 0 does not move at all. A high edge
    // dragged past the low key stops on it, leaving one key.
    const Case cases[] = {
        {"left end", {{0, 10}}, 5, 1, -10, false, {{0, 10}}},
        {"right end, spacing kept", {{100, 110}, {112, 115}, {117, 120}}, 105, 1, 20, false,
         {{107, 117}, {119, 122}, {124, 127}}},
        {"low edge", {{40, 50}}, 40, 0, 3, false, {{43, 50}}},
        {"high edge past the low key", {{40, 50}}, 50, 1, -20, false, {{40, 40}}},
        {"locked", {{40, 50}}, 45, 1, 5, true, {{40, 50}}},
    };
    BAppSettings::Get().autoMoveRootKey = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (program->GetZoneCount() > 0) program->DeleteZone(0);
        for (const Range& r : c.zones) {
            const int32_t z = AddZone(0, r.low, r.high, 1, 127);
            Zone(z).selected = 1;
            // Starts on the low key, so after a move of the whole zone the two can be compared
            // directly.
            Zone(z).rootKey = r.low;
        }
        program->selectedZoneIndex = 0;
        program->mapEditLocked = c.locked ? 1 : 0;
        // Two pixels a key: key 105 with offset 1 is x 211, well inside the first zone, while key
        // 50 with offset 1 is x 101, next to the right edge at 102.
        const int32_t x = c.pressKey * 2 + c.pressX;
        const auto mouse = [&](int32_t at, int32_t click) {
            OV::UIA::MouseButtonRecord record{at, 60, 0, OV::UIA::kLeftButton, click};
            map.onEvent(OV::UIA::WindowEvent::kMouseButton, &record, 0);
        };
        mouse(x, OV::UIA::kButtonDown);
        // An x of -1 means that no drag is going on, which is how a locked instrument has to leave
        // it after the press.
        EXPECT_EQ(map.dragAnchor.x != -1, !c.locked);
        for (int32_t step = 1; step <= 4; ++step) {
            // Four moves, each measured from the press: a drag of -10 keys goes to -5, -10, -15
            // and -20 pixels. Adding each offset to the result of the move before would overshoot
            // and fail.
            OV::UIA::MouseMoveRecord move{x + c.keys * 2 * step / 4, 60, 0};
            map.onEvent(OV::UIA::WindowEvent::kMouseMove, &move, 0);
        }
        mouse(x + c.keys * 2, OV::UIA::kButtonUp);
        // ASSERT because the loop below looks up zones by index.
        ASSERT_EQ(program->GetZoneCount(), int32_t(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(Zone(int32_t(i)).lowKey, c.expected[i].low) << i;
            EXPECT_EQ(Zone(int32_t(i)).highKey, c.expected[i].high) << i;
        }
        // True for presses on the body only. The edge cases press on the zone's first or last key
        // and move one edge, so they say nothing about the root key.
        const bool whole = c.pressX == 1 && c.pressKey != c.zones[0].high && c.pressKey != c.zones[0].low;
        if (whole) {
            EXPECT_EQ(Zone(0).rootKey, c.expected[0].low) << "the root key moves with a whole zone";
        }
        EXPECT_EQ(map.dragAnchor.x, -1);
    }
    program->mapEditLocked = 0;
}

} // namespace zone_map_test

// A performance view's own events in the running program on a test X
// server: a label that its document makes a drag source, pressed and
// dragged onto another program's window, offers that program the script's
// MIDI export area as a uri list naming the file in the user's cache folder,
// which holds the note the script put into the area; and the view's level
// meters show the instrument's output within the ranges the script gave
// them: one past its end, one reversed, beside one of the whole scale; a
// file picked in the view's file selector reaches the script's callback.

#include "app/tests/RackOnDisplayTest.h"
#include "testing/StandardMidiDecoder.h"
#include "testing/XdndForeignTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace perf_view_events_on_display_tests {

constexpr uint32_t kRate = 48000;

// The area's one note, on key 64 at tick 960 for 480 ticks, under a name the
// file system cannot take as it is.
constexpr const char* kScript = "on init\n"
                                "load_performance_view(\"view\")\n"
                                "declare $id\n"
                                "mf_set_buffer_size(10)\n"
                                "$id := mf_insert_event(0, 960, 144, 64, 100)\n"
                                "mf_set_event_par($id, 24, 480)\n"
                                "mf_set_export_area(\"my/groove\", 0, 3000, -1, -1)\n"
                                "set_text($groove, \"Drag the groove\")\n"
                                "end on\n";
constexpr const char* kDocument = R"({"formatVersion": 0, "type": {"name": "UI", "version": 0},
 "value": {"performanceView": {"size": {"width": 633, "height": 60}, "background": {"color": 3160128},
  "controls": [
   {"index": 4, "value": {"common": {"id": "groove", "position": {"x": 10, "y": 10}, "size": {"width": 150, "height": 20}},
                          "enableDragAndDrop": true, "midiExportAreaIndex": 0}}]}}})";

// The label's middle in rack coordinates.
constexpr int kLabelX = 99;
constexpr int kLabelY = 126;

class PerfViewDragOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        std::filesystem::create_directories(home_.path() / "Resources" / "performance_view");
        home_.write("Resources/performance_view/view.qczp", kDocument);
        shotHeight_ = 150;
        InstrumentSpec instrument = ToneInstrument("Grooved", kRate, 480.0);
        instrument.script = kScript;
        ASSERT_NO_FATAL_FAILURE(
            StartWith(instrument, "grooved.qzi", "perfviewdrag", {}, {"HOME=" + home_.path().string()}));
    }
};

TEST_F(PerfViewDragOnDisplay, TheLabelDraggedOntoAnotherProgramGivesItTheScriptsExportArea)
{
    WaitUntilSettled();
    ExpectGolden("perf-view-drag-label");

    const std::filesystem::path file = home_.path() / ".cache" / "Tessaro" / "MIDI" / "my_groove.mid";
    {
        testing_support::ForeignDropTarget other(x_->display(), 1060, 200);
        ASSERT_TRUE(other.ready());
        MoveTo(kLabelX, kLabelY);
        Xdo({"mousedown", "1"});
        // A move inside the pressed label starts the drag.
        DragTo(kLabelX + 6, kLabelY);
        Xdo({"mousemove", "--sync", "1150", "300"});
        ASSERT_TRUE(app_test::WaitFor([&] { return !other.offeredTypes().empty(); })) << run_->err();
        Xdo({"mousemove", "--sync", "1160", "310"});
        Xdo({"mouseup", "1"});
        ASSERT_TRUE(app_test::WaitFor([&] { return other.dropped(); })) << run_->err();
        const std::vector<std::string> types = other.offeredTypes();
        EXPECT_NE(std::find(types.begin(), types.end(), "text/uri-list"), types.end());
        EXPECT_EQ(other.droppedUriList(), "file://" + file.string() + "\r\n");
    }

    const std::optional<testing_support::DecodedMidi> midi = testing_support::DecodeMidi(file);
    ASSERT_TRUE(midi.has_value()) << file;
    std::vector<std::string> notes;
    for (const testing_support::FileNote& note : midi->notes)
        notes.push_back(std::to_string(note.key) + (note.on ? " on at " : " off at ") +
                        std::to_string(note.tick * 960 / midi->division));
    EXPECT_EQ(notes, (std::vector<std::string>{"64 on at 960", "64 off at 1440"}));
}

// The note the button plays holds until the program quits. One meter's
// range ends at a tenth of full scale, another's runs from full scale down
// to none, the third's is the whole scale.
constexpr const char* kMeterScript = "on init\n"
                                     "load_performance_view(\"meters\")\n"
                                     "attach_level_meter(get_ui_id($hot), -1, -1, 0, -1)\n"
                                     "attach_level_meter(get_ui_id($reversed), -1, -1, 0, -1)\n"
                                     "attach_level_meter(get_ui_id($plain), -1, -1, 0, -1)\n"
                                     "set_control_par(get_ui_id($hot), $CONTROL_PAR_RANGE_MAX, 100000)\n"
                                     "set_control_par(get_ui_id($reversed), $CONTROL_PAR_RANGE_MIN, 1000000)\n"
                                     "set_control_par(get_ui_id($reversed), $CONTROL_PAR_RANGE_MAX, 0)\n"
                                     "end on\n"
                                     "on ui_control ($play)\n"
                                     "play_note(60, 100, 0, 0)\n"
                                     "end on\n";
constexpr uint32_t kLit = 0x30C450;
constexpr const char* kMeterDocument = R"({"formatVersion": 0, "type": {"name": "UI", "version": 0},
 "value": {"performanceView": {"size": {"width": 633, "height": 90}, "background": {"color": 3160128},
  "controls": [
   {"index": 5, "value": {"common": {"id": "hot", "position": {"x": 10, "y": 10}, "size": {"width": 200, "height": 12}},
                          "colors": {"background": 0, "active": 3195984, "inactive": 2105376, "overload": 13631488,
                                     "peak": 3195984}}},
   {"index": 5, "value": {"common": {"id": "reversed", "position": {"x": 10, "y": 40}, "size": {"width": 200, "height": 12}},
                          "colors": {"background": 0, "active": 3195984, "inactive": 2105376, "overload": 13631488,
                                     "peak": 3195984}}},
   {"index": 5, "value": {"common": {"id": "plain", "position": {"x": 10, "y": 70}, "size": {"width": 200, "height": 12}},
                          "colors": {"background": 0, "active": 3195984, "inactive": 2105376, "overload": 13631488,
                                     "peak": 3195984}}},
   {"index": 1, "value": {"common": {"id": "play", "position": {"x": 420, "y": 30}, "size": {"width": 87, "height": 18}},
                          "text": {"string": "Play"}}}]}}})";
// In rack coordinates: the meters' middle rows and the button.
constexpr int kHotY = 122;
constexpr int kReversedY = 152;
constexpr int kPlainY = 182;
constexpr int kMeterLeft = 24;
constexpr int kPlayX = 477;
constexpr int kPlayY = 145;

class PerfViewMetersOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        std::filesystem::create_directories(home_.path() / "Resources" / "performance_view");
        home_.write("Resources/performance_view/meters.qczp", kMeterDocument);
        shotHeight_ = 200;
        InstrumentSpec instrument = ToneInstrument("Metered", kRate, 480.0);
        instrument.script = kMeterScript;
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "metered.qzi", "perfviewmeters"));
    }
    // How far the lit bar reaches along the row from the meter's left edge.
    static int LitLength(const testing_support::PngImage& shot, int y)
    {
        int x = kMeterLeft;
        while (x < shot.width && (shot.at(x, y) & 0xFFFFFFu) == kLit)
            ++x;
        return x - kMeterLeft;
    }
};

TEST_F(PerfViewMetersOnDisplay, TheMetersShowTheOutputWithinTheScriptsRanges)
{
    // Waits for the view as pictured, not for the program to settle: with
    // meters shown the loop may never call itself settled.
    ExpectGolden("perf-view-meters-silent");
    ClickAt(kPlayX, kPlayY);
    // Silent, the reversed range lights its whole bar. Playing, the bars
    // rise at once on the meters' ticks: the plain one to the tone's level,
    // the hot one past its range's end to its full length.
    int full = 0;
    int plain = 0;
    const bool shown = app_test::Eventually([&] {
        const testing_support::PngImage shot = Shot();
        full = LitLength(shot, kHotY);
        plain = LitLength(shot, kPlainY);
        return full >= 180 && plain > 0;
    });
    ASSERT_TRUE(shown) << "hot " << full << ", plain " << plain << "\n" << run_->err();
    EXPECT_NEAR(double(plain), 0.25 * full, 2.0);
}

constexpr const char* kSelectorDocument = R"({"formatVersion": 0, "type": {"name": "UI", "version": 0},
 "value": {"performanceView": {"size": {"width": 633, "height": 110}, "background": {"color": 3160128},
  "controls": [
   {"index": 2, "value": {"common": {"id": "fs", "position": {"x": 10, "y": 10}, "size": {"width": 300, "height": 90}},
                          "columnWidth": 200}},
   {"index": 4, "value": {"common": {"id": "said", "position": {"x": 330, "y": 10}, "size": {"width": 200, "height": 20}}}}]}}})";
// The selector's second row, in rack coordinates.
constexpr int kSecondRowX = 78;
constexpr int kSecondRowY = 139;

class PerfViewFileSelectorOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        std::filesystem::create_directories(home_.path() / "Resources" / "performance_view");
        home_.write("Resources/performance_view/picker.qczp", kSelectorDocument);
        std::filesystem::create_directories(home_.path() / "sounds");
        for (const char* name : {"Snare.wav", "Kick 01.wav", "notes.txt"})
            home_.write(std::string("sounds/") + name, app_test::SineBurstWav(kRate, kRate / 10, 0, 480.0, 0.5));
        const std::string script = "on init\n"
                                   "load_performance_view(\"picker\")\n"
                                   "set_control_par_str(get_ui_id($fs), $CONTROL_PAR_BASEPATH, \"" +
                                   (home_.path() / "sounds").string() +
                                   "\")\n"
                                   "set_control_par(get_ui_id($fs), $CONTROL_PAR_FILE_TYPE, $OV_FILE_TYPE_AUDIO)\n"
                                   "set_text($said, \"none\")\n"
                                   "end on\n"
                                   "on ui_control ($fs)\n"
                                   "set_text($said, \"picked \" & fs_get_filename(get_ui_id($fs), 1))\n"
                                   "end on\n";
        shotHeight_ = 230;
        InstrumentSpec instrument = ToneInstrument("Picker", kRate, 480.0);
        instrument.script = script;
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "picker.qzi", "perfviewpicker"));
    }
};

// The audio files by name, the text file left out; a click on the second
// names it to the script, whose callback shows its name.
TEST_F(PerfViewFileSelectorOnDisplay, AFilePickedInTheViewsSelectorReachesTheScript)
{
    WaitUntilSettled();
    ExpectGolden("perf-view-file-selector");
    ClickAt(kSecondRowX, kSecondRowY);
    ExpectGolden("perf-view-file-selector-picked");
}

// A view without a height of its own: the rack gives it the strip of the
// grid rows its controls take, two rows 91 pixels under the header.
class PerfViewStripOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        shotHeight_ = 200;
        InstrumentSpec instrument = ToneInstrument("Two Rows", kRate, 480.0);
        instrument.script = "on init\n"
                            "make_perfview\n"
                            "declare ui_knob $lower(0, 100, 1)\n"
                            "move_control($lower, 2, 2)\n"
                            "end on\n";
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "tworows.qzi", "perfviewstrip"));
    }
};

TEST_F(PerfViewStripOnDisplay, AViewOfTwoGridRowsTakesAStripOf91PixelsUnderTheHeader)
{
    WaitUntilSettled();
    ExpectGolden("perf-view-strip-two-rows");
}

// An instrument's wallpaper is its banner in the rack: one picture behind
// the header and the view under it, its top moved up by the view's skin
// offset, the header's controls drawn over it.
class PerfViewBannerOnDisplay : public app_test::RackOnDisplayTest {
protected:
    static constexpr uint32_t kCutOff = 0xFF2040C0;
    static constexpr uint32_t kBehindHeader = 0xFF30A070;
    static constexpr uint32_t kBehindView = 0xFFC06030;
    static constexpr int kOffset = 20;

    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        shotHeight_ = 200;
        // Bands: the rows the offset cuts off, the header's 68, then the view's.
        testing_support::PngImage wallpaper;
        wallpaper.width = 700;
        wallpaper.height = 300;
        for (int y = 0; y < wallpaper.height; ++y)
            for (int x = 0; x < wallpaper.width; ++x)
                wallpaper.pixels.push_back(y < kOffset ? kCutOff : y < kOffset + 68 ? kBehindHeader : kBehindView);
        const std::filesystem::path file = home_.path() / "banner.png";
        ASSERT_TRUE(testing_support::writePng(file.string(), wallpaper));
        InstrumentSpec instrument = ToneInstrument("Banner", kRate, 480.0);
        instrument.script = "on init\n"
                            "make_perfview\n"
                            "declare ui_knob $level(0, 100, 1)\n"
                            "set_control_par_str($INST_WALLPAPER_ID, $CONTROL_PAR_PICTURE, \"" +
                            file.string() + "\")\n"
                            "set_skin_offset(" + std::to_string(kOffset) + ")\n"
                            "end on\n";
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "banner.qzi", "perfviewbanner"));
    }
};

TEST_F(PerfViewBannerOnDisplay, TheWallpaperRunsBehindTheHeaderAndItsView)
{
    WaitUntilSettled();
    const testing_support::PngImage shot = Shot();
    int firstHeaderRow = -1;
    int firstViewRow = -1;
    int cutOff = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint32_t pixel = shot.at(x, y) | 0xFF000000u;
            cutOff += pixel == kCutOff ? 1 : 0;
            if (pixel == kBehindHeader && firstHeaderRow < 0)
                firstHeaderRow = y;
            if (pixel == kBehindView && firstViewRow < 0)
                firstViewRow = y;
        }
    EXPECT_EQ(cutOff, 0);
    ASSERT_GE(firstHeaderRow, 0);
    ASSERT_GE(firstViewRow, 0);
    // The view's part of the picture starts where the view does, under the header.
    EXPECT_EQ(firstViewRow - firstHeaderRow, 68);
    ExpectGolden("perf-view-banner");
}

} // namespace perf_view_events_on_display_tests

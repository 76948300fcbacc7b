// A performance view's label that its document makes a drag source, in the
// running program on a test X server: pressed and dragged onto another
// program's window, that program is offered the script's MIDI export area
// as a uri list naming the file in the user's cache folder, which holds the
// note the script put into the area.

#include "app/tests/RackOnDisplayTest.h"
#include "testing/StandardMidiDecoder.h"
#include "testing/XdndForeignTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace perf_view_drag_on_display_tests {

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

} // namespace perf_view_drag_on_display_tests

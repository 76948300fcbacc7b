// "Drag Midi to Host" of the wave editor's "Sync / Slice" tab in the running
// program on a test X server: pressed with the grid on and dragged onto
// another program's window, that program is offered the slices' MIDI file
// as a uri list and given the file in the user's cache folder; the file
// holds a note a slice, and once dropped the wave view says the slices were
// mapped to keys.

#include "app/tests/RackOnDisplayTest.h"
#include "testing/StandardMidiDecoder.h"
#include "testing/XdndForeignTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace slice_midi_drag_on_display_tests {

constexpr uint32_t kRate = 48000;
// In the rack: the header's edit switch, the tab bar's wave-editor switch,
// the wave editor's "Sync / Slice" tab and "Grid" switch, and the page's
// "Drag Midi to Host" button.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kWaveSwitchX = 199;
constexpr int kWaveSwitchY = 119;
constexpr int kSyncTabX = 135;
constexpr int kSyncTabY = 204;
constexpr int kGridSwitchX = 535;
constexpr int kGridSwitchY = 204;
constexpr int kDragButtonX = 398;
constexpr int kDragButtonY = 250;

class SliceMidiDragOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        // Keys 0 to 59 free for the slices.
        ASSERT_NO_FATAL_FAILURE(StartWithBeats(kRate, 60, "slicemididrag"));
    }
};

// The grid's sixteenths of the one bar: sixteen notes on the lowest free
// keys, 0 to 15, a sixteenth apart at the bar's 240 beats a minute.
TEST_F(SliceMidiDragOnDisplay, TheSlicesFileDraggedOntoAnotherProgramIsDroppedThereAndTheSlicesAreMapped)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kWaveSwitchX, kWaveSwitchY);
    WaitUntilSettled();
    ClickAt(kSyncTabX, kSyncTabY);
    ClickAt(kGridSwitchX, kGridSwitchY);
    ExpectGolden("slice-midi-drag-sync-tab");

    const std::filesystem::path file = home_.path() / ".cache" / "Tessaro" / "MIDI" / "beats.mid";
    {
        // Right of the main window, on the test's own connection; gone before
        // the next picture, which it would cover in part.
        testing_support::ForeignDropTarget other(x_->display(), 1060, 200);
        ASSERT_TRUE(other.ready());
        MoveTo(kDragButtonX, kDragButtonY);
        Xdo({"mousedown", "1"});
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
    EXPECT_NEAR(midi->tempo, 240.0, 0.01);
    std::vector<std::string> notes;
    std::vector<std::string> expected;
    for (const testing_support::FileNote& note : midi->notes)
        if (note.on) notes.push_back(std::to_string(note.key) + " at " + std::to_string(note.tick));
    for (int32_t k = 0; k < 16; ++k)
        expected.push_back(std::to_string(k) + " at " + std::to_string(k * midi->division / 4));
    EXPECT_EQ(notes, expected);
    ExpectGolden("slice-midi-drag-mapped");
}

} // namespace slice_midi_drag_on_display_tests

// The mapping editor in the running program on a test X server, playing on
// the WAV-file device: an instrument of eight zones, each its own WAV file,
// opens in the editor; the tab bar's switch shows the mapping editor with
// its zone map; a zone's high edge dragged with the pointer leaves its top
// key without a zone, which the keyboard strip then plays silent while the
// key kept still sounds; the Edit menu opens under its button.

#include "app/InstrumentMaker.h"
#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/SineBurstWav.h"
#include "app/tests/XwdPicture.h"
#include "platform/WavFileAudioDriver.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"
#include "testing/XCloseRequest.h"
#include "testing/XdndForeignSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace map_editor_on_display_tests {

using app_test::ProgramRun;
using app_test::Eventually;
using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
constexpr double kRootPitch = 480.0;

// The rack's origin in the main window, and where the edit view shows its
// parts in the rack: the header's edit switch, the tab bar's mapping-editor
// and wave-editor switches and a bare place right of them, the Edit button,
// the zone map (at 4 pixels a key) and the keyboard strip's lower keys.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kMappingSwitchX = 75;
constexpr int kMappingSwitchY = 119;
constexpr int kWaveSwitchX = 199;
constexpr int kTabBarSpaceX = 450;
constexpr int kEditMenuX = 38;
constexpr int kEditMenuY = 149;
constexpr int kMapLeft = 9;
constexpr int kMapTop = 162;
constexpr int kMapMiddleY = kMapTop + 97;
constexpr int kKeyWidth = 4;
constexpr int kStripLowerY = kMapTop + 196 + 33;

class MapEditorOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        if (undoOn_) {
            ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store,
                                                                        const std::string& key) {
                store.set(key, "disableUndo", platform::SettingsValue::uint32(0));
            }));
        }
        // The browser's Home is the test's home.
        ASSERT_NO_FATAL_FAILURE(
            StartWith(Instrument(), "eight.qzi", "mapeditor", {}, {"HOME=" + home_.path().string()}));
    }
    // The instrument the program starts on, its samples written into the home.
    virtual InstrumentSpec Instrument()
    {
        InstrumentSpec instrument;
        instrument.name = "Eight";
        // Zone i: keys 48 + 3i to 50 + 3i, played at its lowest key's pitch.
        for (int i = 0; i < 8; ++i) {
            const std::string name = "tone" + std::to_string(i + 1) + ".wav";
            home_.write(name, app_test::SineBurstWav(kRate, kRate, 0, kRootPitch, 0.3 + 0.05 * i));
            InstrumentZoneSpec& zone = instrument.zones.emplace_back();
            zone.sample = home_.path() / name;
            zone.low = int16_t(48 + 3 * i);
            zone.high = int16_t(50 + 3 * i);
            zone.root = zone.low;
            zone.loop = InstrumentLoopSpec{0, int32_t(kRate), 0, false};
        }
        return instrument;
    }
    // The strip's key at `x`, `y` played once: one sound at `pitch`.
    void ExpectOneSoundAt(int x, int y, double pitch)
    {
        const size_t from = RecordedFrames();
        ASSERT_NO_FATAL_FAILURE(PlayStripKey(x, y));
        std::optional<app_test::Recording> recording;
        const auto sounds = SoundsSince(from, recording);
        ASSERT_TRUE(recording.has_value());
        ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
        EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[0].first + 480, sounds[0].first + 9600).frequency, pitch,
                    1.5);
    }
    // Holds a key of the strip for half a second of the recording. Each
    // half second counts from when the program took the press or the
    // release: on a busy machine it may take them late, which would make the
    // note short or let it run into the next.
    void PlayStripKey(int x, int y = kStripLowerY)
    {
        MoveTo(x, y);
        Xdo({"mousedown", "1"});
        WaitUntilSettled();
        const size_t from = RecordedFrames();
        ASSERT_TRUE(Eventually([&] { return RecordedFrames() >= from + kRate / 2; })) << run_->err();
        Xdo({"mouseup", "1"});
        WaitUntilSettled();
        const size_t released = RecordedFrames();
        ASSERT_TRUE(Eventually([&] { return RecordedFrames() >= released + kRate / 2; })) << run_->err();
    }
    static int KeyX(int key) { return kMapLeft + key * kKeyWidth; }
    // Ends the run: its recording and the sounds in it from frame `from` on.
    std::vector<std::pair<size_t, size_t>> SoundsSince(size_t from, std::optional<app_test::Recording>& recording)
    {
        EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
        recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
        std::vector<std::pair<size_t, size_t>> sounds;
        if (recording)
            for (const auto& sound : app_test::Sounds(recording->frames))
                if (sound.first >= from) sounds.push_back(sound);
        return sounds;
    }

    bool undoOn_ = false;
};

// With undo on: the edit view's strip above the slots holds "<", the last
// edit undone.
class MapEditorUndoOnDisplay : public MapEditorOnDisplay {
protected:
    MapEditorUndoOnDisplay() { undoOn_ = true; }
    static constexpr int kUndoStepX = 426;
    static constexpr int kStripY = 17;
};

TEST_F(MapEditorOnDisplay, AZonesEdgeDraggedLeavesItsTopKeySilentAndTheEditMenuOpens)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    ExpectGolden("map-editor-on-display");

    // Zone 3, keys 57 to 59, becomes the current zone; its top key sounds.
    ClickAt(KeyX(58) + 2, kMapMiddleY);
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(59) + 2));

    // Its high edge, two keys to the left.
    const int edge = KeyX(60) - 2;
    MoveTo(edge, kMapMiddleY);
    Xdo({"mousedown", "1"});
    for (int dx : {2, 4, 6, 8}) DragTo(edge - dx, kMapMiddleY);
    ExpectGolden("map-editor-edge-dragging");
    Xdo({"mouseup", "1"});
    ExpectGolden("map-editor-edge-dragged");

    const size_t silentFrom = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(59) + 2));
    const size_t silentTo = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(57) + 2));

    ClickAt(kEditMenuX, kEditMenuY);
    ExpectGolden("map-editor-menu-open");
    Xdo({"key", "Escape"});
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 2u) << "key 59 before the drag and key 57 after it\n" << run_->out() << run_->err();
    for (const auto& [start, end] : sounds)
        EXPECT_TRUE(end <= silentFrom || start >= silentTo) << "key 59 sounds after the drag at " << start;
    // Both notes at their zones' pitch: key 59 two keys over zone 3's root
    // 57, key 57 its root.
    EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[0].first + 480, sounds[0].first + 9600).frequency,
                kRootPitch * std::exp2(2.0 / 12.0), 1.5);
    EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[1].first + 480, sounds[1].first + 9600).frequency,
                kRootPitch, 1.5);
}

// Zone 7 (keys 69 to 71, the highest) dragged by its body three keys up,
// then two more: pictured during and after the first drag; each drag is one
// step of the strip's "<", so the first press brings it back to where the
// first drag left it (key 74 two keys over the moved root) and the second
// to its own keys (key 69 at its root again, key 74 silent).
TEST_F(MapEditorUndoOnDisplay, AZoneDraggedTwiceComesBackOneDragAtATimeByTheStripsUndo)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(69) + 2));
    const auto drag = [&](int fromKey, int keys, int y, const char* during) {
        MoveTo(KeyX(fromKey) + 2, y);
        Xdo({"mousedown", "1"});
        for (int k = 1; k <= keys; ++k) DragTo(KeyX(fromKey + k) + 2, y);
        if (during != nullptr) ExpectGolden(during);
        Xdo({"mouseup", "1"});
    };
    drag(70, 3, kMapMiddleY, "map-editor-zone-dragging");
    ExpectGolden("map-editor-zone-dragged");
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(69) + 2));
    // Pressed lower down, so it is no double click of the last release.
    drag(73, 2, kMapMiddleY + 20, nullptr);
    ClickAt(kUndoStepX, kStripY);
    ExpectGolden("map-editor-zone-drag-undone");
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(74) + 2));
    ClickAt(kUndoStepX, kStripY + 1);
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(74) + 2));
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(69) + 2));

    std::optional<app_test::Recording> recording;
    const auto sounds = SoundsSince(0, recording);
    ASSERT_TRUE(recording.has_value());
    ASSERT_EQ(sounds.size(), 3u) << "key 69 before, key 74 after one undo, key 69 after two\n"
                                 << run_->out() << run_->err();
    const double expected[] = {kRootPitch, kRootPitch * std::exp2(2.0 / 12.0), kRootPitch};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[i].first + 480, sounds[i].first + 9600).frequency,
                    expected[i], 1.5)
            << i;
}

// Two WAV files dropped from another program onto the map over keys 100
// and 101, low enough for one key each: the preview shows while the
// pointer rests (pictured), the drop makes two zones (pictured), and the strip's keys 100 and 101
// play them at their own pitches, key 102 nothing.
TEST_F(MapEditorOnDisplay, FilesDroppedFromTheDesktopBecomeZonesThatTheStripPlaysAtTheirKeys)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    constexpr double kLowPitch = 360.0;
    constexpr double kHighPitch = 600.0;
    home_.write("drop low.wav", app_test::SineBurstWav(kRate, kRate, 0, kLowPitch, 0.4));
    home_.write("drop high.wav", app_test::SineBurstWav(kRate, kRate, 0, kHighPitch, 0.4));
    const std::string uris = "file://" + (home_.path() / "drop%20low.wav").string() + "\r\nfile://" +
                             (home_.path() / "drop%20high.wav").string() + "\r\n";
    // Near the map's bottom: one key a zone.
    const int y = kMapTop + 196 - 196 / 13;
    ASSERT_TRUE(testing_support::dropFilesFromAnotherProgram(x_->display(), std::stoull(window_, nullptr, 0),
                                                             kRackLeft + KeyX(100) + 1, kRackTop + y, uris,
                                                             [&] { ExpectGolden("map-editor-files-over"); }))
        << run_->err();
    ExpectGolden("map-editor-files-dropped");

    const size_t from = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(100) + 2));
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(101) + 2));
    const size_t silentFrom = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(102) + 2));
    const size_t silentTo = RecordedFrames();
    std::optional<app_test::Recording> recording;
    const auto sounds = SoundsSince(from, recording);
    ASSERT_TRUE(recording.has_value());
    ASSERT_EQ(sounds.size(), 2u) << "keys 100 and 101, not 102\n" << run_->out() << run_->err();
    for (const auto& [start, end] : sounds) EXPECT_TRUE(end <= silentFrom || start >= silentTo) << start;
    EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[0].first + 480, sounds[0].first + 9600).frequency, kLowPitch,
                1.5);
    EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[1].first + 480, sounds[1].first + 9600).frequency, kHighPitch,
                1.5);
}

// The edit view scrolled six notches (60 pixels) down by the wheel over the
// tab bar: a file dropped on the map just above its keyboard strip, where
// the map is low enough for one key a zone, is taken there as it is in the
// unscrolled view: the preview shows while the pointer rests (pictured), the
// drop makes a zone on key 100 and the strip's key 100 plays it.
TEST_F(MapEditorOnDisplay, AFileDroppedLowOnTheMapOfAScrolledEditViewBecomesAZone)
{
    constexpr int kScrolled = 60;
    constexpr double kPitch = 360.0;
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    MoveTo(kTabBarSpaceX, kMappingSwitchY);
    for (int notch = 0; notch < kScrolled / 10; ++notch) Xdo({"click", "5"});
    home_.write("scrolled drop.wav", app_test::SineBurstWav(kRate, kRate, 0, kPitch, 0.4));
    const int y = kMapTop + 196 - 196 / 13 - kScrolled;
    ASSERT_TRUE(testing_support::dropFilesFromAnotherProgram(
        x_->display(), std::stoull(window_, nullptr, 0), kRackLeft + KeyX(100) + 1, kRackTop + y,
        "file://" + (home_.path() / "scrolled%20drop.wav").string() + "\r\n",
        [&] { ExpectGolden("map-editor-scrolled-file-over"); }))
        << run_->err();

    ASSERT_NO_FATAL_FAILURE(ExpectOneSoundAt(KeyX(100) + 2, kStripLowerY - kScrolled, kPitch));
}

// The same drop with the file dragged from the program's own browser list
// (Home's third row, below ".." and the instrument), the edit view scrolled
// first by the wheel over the map: the preview shows while the pointer rests
// there, the zone comes on key 100 and the strip plays it.
TEST_F(MapEditorOnDisplay, AFileDraggedFromTheBrowserLowOnTheMapOfAScrolledEditViewBecomesAZone)
{
    constexpr int kScrolled = 60;
    constexpr double kPitch = 360.0;
    // The browser left of the rack: its files tab, Home in its tree, the row.
    constexpr int kFilesTabX = 100 - kRackLeft;
    constexpr int kFilesTabY = 16;
    constexpr int kHomeLineX = 48 - kRackLeft;
    constexpr int kHomeLineY = 86;
    constexpr int kDroppedRowX = 60 - kRackLeft;
    constexpr int kDroppedRowY = 289 + 2 * 16;
    home_.write("scrolled drop.wav", app_test::SineBurstWav(kRate, kRate, 0, kPitch, 0.4));
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    ClickAt(kFilesTabX, kFilesTabY);
    ClickAt(kHomeLineX, kHomeLineY);
    MoveTo(200, kMapMiddleY);
    for (int notch = 0; notch < kScrolled / 10; ++notch) Xdo({"click", "5"});
    const auto map = [&] {
        return testing_support::crop(WindowShot(), kRackLeft, kRackTop + kMapTop - kScrolled, kRackWidth, 240);
    };
    const testing_support::PngImage before = app_test::SettledShot(map);

    MoveTo(kDroppedRowX, kDroppedRowY);
    Xdo({"mousedown", "1"});
    const int y = kMapTop + 196 - 196 / 13 - kScrolled;
    GlideTo(kDroppedRowX, kDroppedRowY, KeyX(100) + 1, y);
    ASSERT_TRUE(WaitFor([&] { return map().pixels != before.pixels; })) << "no preview";
    const testing_support::PngImage over = app_test::SettledShot(map);
    Xdo({"mouseup", "1"});
    // The key is played once the zone is drawn where the preview was.
    ASSERT_TRUE(WaitFor([&] { return map().pixels != over.pixels; })) << "no zone";

    ASSERT_NO_FATAL_FAILURE(ExpectOneSoundAt(KeyX(100) + 2, kStripLowerY - kScrolled, kPitch));
}

// A WAV file whose sampler chunk names unity note 69 and a loop over frames
// 24000 to 35999 of its 36000, dropped from another program over keys 76 to
// 82: the zone plays from the file's own root, key 81 an octave over 440 Hz,
// and held past the file's end it goes on through the loop, which the wave
// editor's loop page shows.
TEST_F(MapEditorOnDisplay, AWavFilesOwnLoopAndUnityNoteComeWithItsDrop)
{
    constexpr int kFileFrames = 36000;
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    home_.write("looped.wav", app_test::LoopedToneWav(kRate, kFileFrames, 440.0, 0.4, 69, 24000, kFileFrames - 1));
    ASSERT_TRUE(testing_support::dropFilesFromAnotherProgram(x_->display(), std::stoull(window_, nullptr, 0),
                                                             kRackLeft + KeyX(76) + 1, kRackTop + kMapMiddleY,
                                                             "file://" + (home_.path() / "looped.wav").string() + "\r\n"))
        << run_->err();
    // Twice the file's speed: its end comes after 18000 frames.
    MoveTo(KeyX(81) + 2, kStripLowerY);
    Xdo({"mousedown", "1"});
    const size_t from = RecordedFrames();
    ASSERT_TRUE(WaitFor([&] { return RecordedFrames() >= from + kRate; })) << run_->err();
    Xdo({"mouseup", "1"});
    // The wave editor's loop page in place of the mapping editor.
    ClickAt(kWaveSwitchX, kMappingSwitchY);
    WaitUntilSettled();
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    MoveTo(400, 100);
    shotHeight_ = 290;
    ExpectGolden("map-editor-dropped-wav-loop");

    std::optional<app_test::Recording> recording;
    const auto sounds = SoundsSince(from, recording);
    ASSERT_TRUE(recording.has_value());
    ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
    const size_t start = sounds.front().first;
    const app_test::SineMeasure early = app_test::MeasureSine(*recording, start + 2400, start + 9600);
    EXPECT_NEAR(early.frequency, 880.0, 2.0);
    ASSERT_GT(sounds.front().second, start + kFileFrames) << "the note stopped at the file's end";
    const app_test::SineMeasure looped = app_test::MeasureSine(*recording, start + 24000, start + kFileFrames);
    EXPECT_NEAR(looped.frequency, 880.0, 2.0);
    EXPECT_NEAR(20.0 * std::log10(looped.rmsLevel / early.rmsLevel), 0.0, 1.0);
}

// The editor's keys and the strip's root key in the running program: zone
// 3 (keys 57 to 59, root 57) moved by Right, Shift+Left (an octave) and Left
// to 45..47 with its root key (pictured) leaves key 57 silent and plays key
// 45 at its root; its root key dragged two keys up the strip (pictured)
// retunes key 45 two semitones flat; Ctrl+C and Ctrl+V lay a copy over it,
// heard twice as loud; a right click opens the Edit menu at the pointer
// (pictured).
TEST_F(MapEditorOnDisplay, TheArrowKeysMoveAZoneItsRootKeyDragsAlongTheStripAndCtrlVPastesACopy)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    ClickAt(KeyX(58) + 2, kMapMiddleY);
    for (const char* key : {"Right", "shift+Left", "Left"}) Xdo({"key", key});
    ExpectGolden("map-editor-zone-moved-by-keys");
    const size_t silentFrom = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(57) + 2));
    const size_t silentTo = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(45) + 2));

    // Pressed on its root key, dragged a key width at a time.
    MoveTo(KeyX(45) + 2, kStripLowerY);
    Xdo({"mousedown", "1"});
    DragTo(KeyX(46) + 2, kStripLowerY);
    DragTo(KeyX(47) + 2, kStripLowerY);
    const size_t held = RecordedFrames();
    ASSERT_TRUE(Eventually([&] { return RecordedFrames() >= held + kRate / 2; })) << run_->err();
    Xdo({"mouseup", "1"});
    const size_t released = RecordedFrames();
    ASSERT_TRUE(Eventually([&] { return RecordedFrames() >= released + kRate / 2; })) << run_->err();
    ExpectGolden("map-editor-root-key-dragged");
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(45) + 2));

    for (const char* key : {"ctrl+c", "ctrl+v"}) Xdo({"key", key});
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(45) + 2));

    MoveTo(KeyX(100), kMapMiddleY);
    Xdo({"click", "3"});
    ExpectGolden("map-editor-right-click-menu");
    Xdo({"key", "Escape"});

    std::optional<app_test::Recording> recording;
    const auto sounds = SoundsSince(0, recording);
    ASSERT_TRUE(recording.has_value());
    ASSERT_EQ(sounds.size(), 4u) << "key 45 moved there, held for the drag, retuned and doubled\n"
                                 << run_->out() << run_->err();
    for (const auto& [start, end] : sounds)
        EXPECT_TRUE(end <= silentFrom || start >= silentTo) << "key 57 sounds after the move, at " << start;
    const auto measured = [&](size_t i) {
        return app_test::MeasureSine(*recording, sounds[i].first + 480, sounds[i].first + 9600);
    };
    EXPECT_NEAR(measured(0).frequency, kRootPitch, 1.5);
    const double retuned = measured(2).frequency;
    EXPECT_NEAR(1200.0 * std::log2(retuned / kRootPitch), -200.0, 5.0) << retuned << " Hz";
    EXPECT_NEAR(measured(3).frequency, retuned, 1.5);
    EXPECT_NEAR(20.0 * std::log10(measured(3).rmsLevel / measured(2).rmsLevel), 6.02, 0.5) << "two zones on the key";
}

// Alt and a drag over keys 56 to 62 of the running program's map zooms the
// keys in so that they fill the view (pictured); an Alt-click steps back to
// the whole keyboard (pictured as the editor first showed).
TEST_F(MapEditorOnDisplay, AnAltDragZoomsTheMapToTheBandAndAnAltClickStepsBack)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    MoveTo(KeyX(56), kMapMiddleY - 40);
    Xdo({"keydown", "alt"});
    Xdo({"mousedown", "1"});
    for (int key : {58, 60, 62}) DragTo(KeyX(key), kMapMiddleY - 40);
    Xdo({"mouseup", "1"});
    Xdo({"keyup", "alt"});
    ExpectGolden("map-editor-rubber-band-zoomed");
    MoveTo(kMapLeft + 200, kMapMiddleY);
    Xdo({"keydown", "alt"});
    Xdo({"click", "1"});
    Xdo({"keyup", "alt"});
    ExpectGolden("map-editor-on-display");
}

// "Move each zone to its own group (empty)" from the Edit menu in the
// running program: zones 5 to 7 (keys 63 to 71) selected with Shift, each
// goes to a new group named after the instrument's with " #1" to " #3";
// zone 6 clicked alone makes its group the current one, and "Selected
// Groups Only" then shows it alone on the map (pictured); it still plays
// key 67 a semitone over its root.
constexpr int kEachZoneOwnGroupEmptyY = 294;
constexpr int kSelectedGroupsOnlyX = 135;

TEST_F(MapEditorOnDisplay, EachSelectedZoneMovesToAGroupOfItsOwnNumberedAfterItsGroup)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    ClickAt(KeyX(64) + 2, kMapMiddleY);
    Xdo({"keydown", "shift"});
    ClickAt(KeyX(67) + 2, kMapMiddleY);
    ClickAt(KeyX(70) + 2, kMapMiddleY);
    Xdo({"keyup", "shift"});
    const auto closed = Shot();
    ClickAt(kEditMenuX, kEditMenuY);
    ASSERT_TRUE(WaitFor([&] { return Shot().pixels != closed.pixels; })) << "the Edit menu never opened";
    GlideTo(kEditMenuX + 40, kEditMenuY + 30, kEditMenuX + 60, kEachZoneOwnGroupEmptyY);
    Xdo({"click", "1"});
    // An empty spot first: a click on a selected zone keeps the selection.
    ClickAt(KeyX(10), kMapMiddleY);
    ClickAt(KeyX(67) + 2, kMapMiddleY);
    ClickAt(kSelectedGroupsOnlyX, kEditMenuY);
    ExpectGolden("map-editor-each-zone-own-group");
    ExpectOneSoundAt(KeyX(67) + 2, kStripLowerY, kRootPitch * std::exp2(1.0 / 12.0));
}

// The fields under the map take typed values as the user types them (a
// double click, the text, Return): zone 3 (keys 57 to 59, root 57) gets low
// key A#2 (58), -6 dB and 12 semitones; its old low key falls silent and key
// 59 (the strip's white keys) sounds an octave higher at half the level.
TEST_F(MapEditorOnDisplay, ValuesTypedIntoTheFieldsReachTheSelectedZone)
{
    constexpr int kFieldsLeft = 87;
    constexpr int kTuneFieldX = 299;
    constexpr int kKeyRowY = 425;
    constexpr int kLevelRowY = 447;
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    ClickAt(KeyX(58) + 2, kMapMiddleY);
    const size_t from = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(59) + 2));

    const auto type = [&](int x, int y, const std::string& text) {
        MoveTo(x, y);
        Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
        Xdo({"type", "--delay", "30", "--", text});
        Xdo({"key", "Return"});
    };
    type(kFieldsLeft, kKeyRowY, "A#2");
    type(kFieldsLeft, kLevelRowY, "-6");
    type(kTuneFieldX, kLevelRowY, "12");
    MoveTo(400, 100);
    ExpectGolden("map-editor-typed-values");

    const size_t silentFrom = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(57) + 2));
    const size_t silentTo = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(59) + 2));

    std::optional<app_test::Recording> recording;
    const auto sounds = SoundsSince(from, recording);
    ASSERT_TRUE(recording.has_value());
    ASSERT_EQ(sounds.size(), 2u) << "key 59 before and after, key 57 silent\n" << run_->out() << run_->err();
    for (const auto& [start, end] : sounds)
        EXPECT_TRUE(end <= silentFrom || start >= silentTo) << "key 57 sounds after its low key moved, at " << start;
    const double twoKeysUp = kRootPitch * std::exp2(2.0 / 12.0);
    EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[0].first + 2400, sounds[0].first + 12000).frequency,
                twoKeysUp, 1.5);
    EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[1].first + 2400, sounds[1].first + 12000).frequency,
                2.0 * twoKeysUp, 3.0);
    EXPECT_NEAR(app_test::LevelDb(recording->frames, sounds[1].first + 2400) -
                    app_test::LevelDb(recording->frames, sounds[0].first + 2400),
                -6.02, 0.3);
}

} // namespace map_editor_on_display_tests

namespace map_editor_on_display_tests {

// The Edit menu's rows in rack coordinates; the menu is taller than the
// room below its button and opens moved up to fit the window.
constexpr int kMenuEntryX = 80;
constexpr int kSelectAllY = 193;
constexpr int kCreateMorphLayerY = 414;

// The layer dialog's parts in its own window: the range's end edge, OK.
constexpr int kRangeTop = 128;
constexpr int kRangeLeft = 12;
constexpr int kRangeWidth = 396;
constexpr int kOkX = 368;
constexpr int kOkY = 236;

// The analysis file's header fields: smoothing, key, start and end.
struct AnalysisHeader {
    float smoothing = 0;
    int32_t key = 0;
    float start = 0;
    float end = 0;
};

std::optional<AnalysisHeader> ReadAnalysisHeader(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char bytes[36];
    if (!in.read(bytes, sizeof(bytes))) return std::nullopt;
    AnalysisHeader header;
    std::memcpy(&header.smoothing, bytes + 20, 4);
    std::memcpy(&header.key, bytes + 24, 4);
    std::memcpy(&header.start, bytes + 28, 4);
    std::memcpy(&header.end, bytes + 32, 4);
    return header;
}

class MorphLayerOnDisplay : public MapEditorOnDisplay {
protected:
    // The pointer comes to the entry from above: the open menu lights a row
    // only once the pointer went a few pixels from where it first saw it.
    // Right after a dialog the press comes as a double click: one press opens.
    void ChooseEditMenuEntry(int y)
    {
        const auto closed = Shot();
        ClickAt(kEditMenuX, kEditMenuY);
        ASSERT_TRUE(WaitFor([&] { return Shot().pixels != closed.pixels; })) << "the Edit menu never opened";
        DragTo(kMenuEntryX, y - 25);
        ClickAt(kMenuEntryX, y);
    }
    std::string WaitForWindow(const std::string& title)
    {
        std::string found;
        EXPECT_TRUE(WaitFor([&] {
            found = testing_support::findWindowByTitle(*x_, title);
            return !found.empty() || !run_->running();
        })) << run_->err();
        return found;
    }
    void InWindow(const std::string& window, const std::vector<std::string>& command)
    {
        std::vector<std::string> line{"mousemove", "--sync", "--window", window};
        line.insert(line.end(), command.begin(), command.end());
        Xdo(line);
    }

    // The auto-mapping setup's parts in its own window: token 1's menu, its
    // "Set to Single Key" row once open (the menu opens upwards, the dialog
    // being low), and the Undo, Apply and Close buttons.
    static constexpr int kSetupMenuX = 645;
    static constexpr int kSetupMenuY = 66;
    static constexpr int kSingleKeyY = 50;
    static constexpr int kSetupUndoX = 463;
    static constexpr int kSetupApplyX = 559;
    static constexpr int kSetupCloseX = 655;
    static constexpr int kSetupButtonY = 129;
    testing_support::PngImage SetupShot(const std::string& dialog)
    {
        return app_test::ReadXwd(x_->output({"xwd", "-id", dialog, "-silent"}));
    }
    // Token 1's menu opened (`opened` then runs) and "Set to Single Key" taken.
    void ChooseSingleKeyForToken1(const std::string& dialog, const std::function<void()>& opened = {})
    {
        const auto closed = SetupShot(dialog);
        InWindow(dialog, {std::to_string(kSetupMenuX), std::to_string(kSetupMenuY), "click", "1"});
        ASSERT_TRUE(WaitFor([&] { return SetupShot(dialog).pixels != closed.pixels; })) << "the token's menu never opened";
        if (opened) opened();
        for (int y = kSetupMenuY + 10; y >= kSingleKeyY; y -= 4)
            InWindow(dialog, {std::to_string(kSetupMenuX), std::to_string(y)});
        InWindow(dialog, {std::to_string(kSetupMenuX), std::to_string(kSingleKeyY), "click", "1"});
    }
    void PressInSetup(const std::string& dialog, int x)
    {
        InWindow(dialog, {std::to_string(x), std::to_string(kSetupButtonY), "click", "1"});
    }
    // The strip's key at `silentX` played, then the one at `heardX`; the run
    // ends. The one sound, after the first key's, heard at its pitch.
    std::optional<double> PitchHeardOnlyAtSecondKey(int silentX, int heardX)
    {
        const size_t from = RecordedFrames();
        EXPECT_NO_FATAL_FAILURE(PlayStripKey(silentX));
        const size_t silentTo = RecordedFrames();
        EXPECT_NO_FATAL_FAILURE(PlayStripKey(heardX));
        std::optional<app_test::Recording> recording;
        const auto sounds = SoundsSince(from, recording);
        if (!recording.has_value() || sounds.size() != 1u) {
            ADD_FAILURE() << sounds.size() << " sounds, the second key's only\n" << run_->out() << run_->err();
            return std::nullopt;
        }
        EXPECT_GE(sounds[0].first, silentTo);
        return app_test::MeasureSine(*recording, sounds[0].first + 480, sounds[0].first + 9600).frequency;
    }
};

TEST_F(MorphLayerOnDisplay, TheEditMenusMorphLayerDialogTakesANameAndARangeAndAnalysesEverySelectedZone)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    ASSERT_NO_FATAL_FAILURE(ChooseEditMenuEntry(kSelectAllY));
    ASSERT_NO_FATAL_FAILURE(ChooseEditMenuEntry(kCreateMorphLayerY));

    const std::string dialog = WaitForWindow("Create morph layer");
    ASSERT_FALSE(dialog.empty()) << "no layer dialog";
    const auto dialogShot = [&] { return app_test::ReadXwd(x_->output({"xwd", "-id", dialog, "-silent"})); };
    app_test::ExpectWindowMatchesGolden(dialogShot, "morph-layer-dialog", "MorphLayerOnDisplay.dialog");

    // The tonal switch off hides the root key shift.
    const auto shiftArea = [&] { return testing_support::crop(dialogShot(), 160, 36, 248, 16).pixels; };
    const auto shown = shiftArea();
    InWindow(dialog, {"138", "44", "click", "1"});
    EXPECT_TRUE(WaitFor([&] { return shiftArea() != shown; })) << "the shift stays";
    const auto hidden = shiftArea();
    EXPECT_TRUE(std::all_of(hidden.begin(), hidden.end(), [&](uint32_t p) { return p == hidden.front(); }));

    // The range's end edge from a third to a half of the sample.
    const int from = kRangeLeft + int(0.33 * kRangeWidth);
    const int to = kRangeLeft + kRangeWidth / 2;
    const int y = kRangeTop + 40;
    InWindow(dialog, {std::to_string(from), std::to_string(y), "mousedown", "1"});
    for (int x = from + 10; x < to; x += 10) InWindow(dialog, {std::to_string(x), std::to_string(y)});
    InWindow(dialog, {std::to_string(to), std::to_string(y), "mouseup", "1"});
    const auto ranged = app_test::ExpectWindowMatchesGolden(dialogShot, "morph-layer-dialog-range", "MorphLayerOnDisplay.range");

    // OK without a name is refused and the dialog stays.
    InWindow(dialog, {std::to_string(kOkX), std::to_string(kOkY), "click", "1"});
    std::string refusal;
    ASSERT_TRUE(WaitFor([&] { return !(refusal = app_test::FindBox(*x_)).empty() || !run_->running(); }));
    const auto boxShot = [&] { return app_test::ReadXwd(x_->output({"xwd", "-id", refusal, "-silent"})); };
    app_test::ExpectWindowMatchesGolden(boxShot, "morph-layer-needs-a-name", "MorphLayerOnDisplay.refusal");
    Xdo({"windowfocus", "--sync", refusal});
    Xdo({"key", "Return"});
    ASSERT_TRUE(WaitFor([&] { return app_test::FindBox(*x_).empty(); }));
    // Where the box lay the dialog is drawn again.
    EXPECT_TRUE(WaitFor([&] { return dialogShot().pixels == ranged.pixels; }));
    ASSERT_FALSE(testing_support::findWindowByTitle(*x_, "Create morph layer").empty());
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "tone1.qdx"));

    Xdo({"windowfocus", "--sync", dialog});
    InWindow(dialog, {"200", "20", "click", "1"});
    Xdo({"type", "--delay", "20", "Strings"});
    InWindow(dialog, {std::to_string(kOkX), std::to_string(kOkY), "click", "1"});
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Create morph layer").empty(); }));

    // Each zone's sample is analysed once with the dialog's values: not
    // tonal, so with key setting 1, smoothing 0.5, the part dragged.
    for (int i = 0; i < 8; ++i) {
        const auto file = home_.path() / ("tone" + std::to_string(i + 1) + ".qdx");
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(file) && std::filesystem::file_size(file) > 36; }))
            << file << "\n" << run_->err();
        std::optional<AnalysisHeader> header;
        ASSERT_TRUE(WaitFor([&] { return (header = ReadAnalysisHeader(file)).has_value(); }));
        EXPECT_FLOAT_EQ(header->smoothing, 0.5f) << i;
        EXPECT_EQ(header->key, 1) << i;
        EXPECT_FLOAT_EQ(header->start, 0.0f);
        EXPECT_NEAR(header->end, 0.5f, 0.02f) << "the dragged end";
    }
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

} // namespace map_editor_on_display_tests

namespace map_editor_on_display_tests {

constexpr int kOpenMorphMapEditorY = kCreateMorphLayerY + 17;

// The map editor's parts in its own window: the new map's name and button,
// the available list's first row, the put button, the in-map list's first
// row, the edit button and OK; the layer dialog's smoothing edit.
constexpr int kMapNameX = 160;
constexpr int kMapNameY = 44;
constexpr int kNewMapX = 342;
constexpr int kAvailableRowX = 320;
constexpr int kInMapRowX = 100;
constexpr int kFirstRowY = 154;
constexpr int kPutX = 209;
constexpr int kPutY = 170;
constexpr int kEditLayerX = 371;
constexpr int kEditLayerY = 272;
constexpr int kMapOkX = 376;
constexpr int kMapOkY = 306;
constexpr int kSmoothingEndX = 176;
constexpr int kSmoothingY = 68;
constexpr int kShiftUpX = 316;
constexpr int kShiftUpY = 39;

class MorphMapOnDisplay : public MorphLayerOnDisplay {
protected:
    // Makes a layer "Strings" of every zone with the layer dialog's values.
    void MakeLayer()
    {
        ASSERT_NO_FATAL_FAILURE(ChooseEditMenuEntry(kSelectAllY));
        ASSERT_NO_FATAL_FAILURE(ChooseEditMenuEntry(kCreateMorphLayerY));
        const std::string dialog = WaitForWindow("Create morph layer");
        ASSERT_FALSE(dialog.empty()) << "no layer dialog";
        Xdo({"windowfocus", "--sync", dialog});
        InWindow(dialog, {"200", "20", "click", "1"});
        Xdo({"type", "--delay", "20", "Strings"});
        InWindow(dialog, {std::to_string(kOkX), std::to_string(kOkY), "click", "1"});
        ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Create morph layer").empty(); }));
        ASSERT_NO_FATAL_FAILURE(WaitForAnalyses(0.5f));
    }
    // Every zone's analysis file written with the smoothing and, tonal, its
    // root key (48 + 3i) moved by the shift.
    void WaitForAnalyses(float smoothing, int shift = 0)
    {
        for (int i = 0; i < 8; ++i) {
            const auto file = home_.path() / ("tone" + std::to_string(i + 1) + ".qdx");
            std::optional<AnalysisHeader> header;
            ASSERT_TRUE(WaitFor([&] {
                return std::filesystem::exists(file) && std::filesystem::file_size(file) > 36 &&
                       (header = ReadAnalysisHeader(file)).has_value() && header->smoothing == smoothing;
            })) << file << " smoothing " << (header ? header->smoothing : -1.0f) << "\n" << run_->err();
            EXPECT_EQ(header->key, 48 + 3 * i + shift) << file;
        }
    }
    std::string OpenMapEditor()
    {
        // The analysis's progress window gone, the rack takes clicks again.
        EXPECT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Progress").empty(); }));
        EXPECT_NO_FATAL_FAILURE(ChooseEditMenuEntry(kOpenMorphMapEditorY));
        return WaitForWindow("Create morph map");
    }
    testing_support::PngImage WindowShot(const std::string& window)
    {
        return app_test::ReadXwd(x_->output({"xwd", "-id", window, "-silent"}));
    }
    void ClickIn(const std::string& window, int x, int y)
    {
        InWindow(window, {std::to_string(x), std::to_string(y), "click", "1"});
    }
    // The map editor opened again shows the one map with its layer, which
    // goes to the re-analysis: that dialog's window.
    std::string LayerDialogFromReopenedEditor(const std::string& trace)
    {
        const std::string editor = OpenMapEditor();
        if (editor.empty()) return editor;
        app_test::ExpectWindowMatchesGolden([&] { return WindowShot(editor); }, "morph-map-editor-map", trace);
        ClickIn(editor, kInMapRowX, kFirstRowY);
        ClickIn(editor, kEditLayerX, kEditLayerY);
        return WaitForWindow("Re-Analyze morph layer");
    }
};

TEST_F(MorphMapOnDisplay, TheEditMenusMapEditorMakesAVelocityMapAndReanalysesItsLayer)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    ASSERT_NO_FATAL_FAILURE(MakeLayer());

    // No map yet: the layer is available, the map side covered.
    std::string editor = OpenMapEditor();
    ASSERT_FALSE(editor.empty()) << "no map editor";
    app_test::ExpectWindowMatchesGolden([&] { return WindowShot(editor); }, "morph-map-editor-empty",
                                        "MorphMapOnDisplay.empty");
    Xdo({"windowfocus", "--sync", editor});
    ClickIn(editor, kMapNameX, kMapNameY);
    Xdo({"type", "--delay", "20", "Velocity"});
    ClickIn(editor, kNewMapX, kMapNameY);
    ClickIn(editor, kAvailableRowX, kFirstRowY);
    ClickIn(editor, kPutX, kPutY);
    app_test::ExpectWindowMatchesGolden([&] { return WindowShot(editor); }, "morph-map-editor-map",
                                        "MorphMapOnDisplay.map");
    ClickIn(editor, kMapOkX, kMapOkY);
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Create morph map").empty(); }));

    // Opened again, the instrument's map shows with its layer; the layer goes
    // to the re-analysis with a new smoothing.
    const std::string layer = LayerDialogFromReopenedEditor("MorphMapOnDisplay.reopened");
    ASSERT_FALSE(layer.empty()) << "no re-analysis dialog";
    app_test::ExpectWindowMatchesGolden([&] { return WindowShot(layer); }, "morph-layer-reanalyze",
                                        "MorphMapOnDisplay.reanalyze");
    Xdo({"windowfocus", "--sync", layer});
    ClickIn(layer, kSmoothingEndX, kSmoothingY);
    for (int i = 0; i < 6; ++i) Xdo({"key", "BackSpace"});
    Xdo({"type", "--delay", "20", "1.5"});
    // Two steps up on the root key shift's strip; the second click stays where
    // the first moved (a move onto the pointer waits out xdotool's time limit).
    ClickIn(layer, kShiftUpX, kShiftUpY);
    Xdo({"click", "1"});
    ClickIn(layer, kOkX, kOkY);
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Re-Analyze morph layer").empty(); }));
    ASSERT_NO_FATAL_FAILURE(WaitForAnalyses(1.5f, 2));

    // The analysis ran once: its files are not written again from here on.
    std::vector<std::filesystem::file_time_type> analysed;
    for (int i = 0; i < 8; ++i)
        analysed.push_back(std::filesystem::last_write_time(home_.path() / ("tone" + std::to_string(i + 1) + ".qdx")));

    // The map editor comes back over the same map.
    editor = WaitForWindow("Create morph map");
    ASSERT_FALSE(editor.empty()) << "the map editor did not come back";
    ClickIn(editor, kMapOkX, kMapOkY);
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Create morph map").empty(); }));

    // Opened once more, the map and its layer are as the edits left them,
    // and the layer's dialog shows its new smoothing and shift.
    const std::string again = LayerDialogFromReopenedEditor("MorphMapOnDisplay.afterReanalysis");
    ASSERT_FALSE(again.empty()) << "no re-analysis dialog the second time";
    app_test::ExpectWindowMatchesGolden([&] { return WindowShot(again); }, "morph-layer-reanalyzed",
                                        "MorphMapOnDisplay.reanalyzed");
    // Cancel (left of OK) leaves the layer as it is.
    ClickIn(again, kOkX - 88, kOkY);
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Re-Analyze morph layer").empty(); }));
    editor = WaitForWindow("Create morph map");
    ASSERT_FALSE(editor.empty());
    ClickIn(editor, kMapOkX, kMapOkY);
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Create morph map").empty(); }));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(std::filesystem::last_write_time(home_.path() / ("tone" + std::to_string(i + 1) + ".qdx")),
                  analysed[size_t(i)])
            << "tone" << i + 1 << " analysed again";
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

constexpr int kAutoVelocityMorphY = kCreateMorphLayerY + 34;

// "Auto add OMT velocity morph" asks first; OK (Return) makes the selected zones a
// layer, analysed at their root keys, and a velocity map of it, which the
// map editor shows; the group's chain, seen with the mapping editor hidden,
// holds the morph filter.
TEST_F(MorphMapOnDisplay, TheEditMenusAutoVelocityMorphAsksThenMakesTheLayerTheMapAndTheFilter)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    ASSERT_NO_FATAL_FAILURE(ChooseEditMenuEntry(kSelectAllY));
    ASSERT_NO_FATAL_FAILURE(ChooseEditMenuEntry(kAutoVelocityMorphY));
    // The question's own loop answers no settling: the box is waited for in time.
    std::string question;
    ASSERT_TRUE(Eventually([&] { return !(question = app_test::FindBox(*x_)).empty(); }));
    Xdo({"windowfocus", "--sync", question});
    Xdo({"key", "Return"});
    ASSERT_TRUE(WaitFor([&] { return app_test::FindBox(*x_).empty(); }));
    ASSERT_NO_FATAL_FAILURE(WaitForAnalyses(0.5f));

    const std::string editor = OpenMapEditor();
    ASSERT_FALSE(editor.empty()) << "no map editor";
    app_test::ExpectWindowMatchesGolden([&] { return WindowShot(editor); }, "auto-velocity-morph-map",
                                        "MorphMapOnDisplay.autoMap");
    ClickIn(editor, kMapOkX, kMapOkY);
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Create morph map").empty(); }));
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    ExpectGolden("auto-velocity-morph-chain");
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

} // namespace map_editor_on_display_tests

namespace map_editor_on_display_tests {

// The editor's "Solo Zone" switch in rack coordinates; the Edit menu's
// "Auto map functions" row and, to its right, its sub-menu's first entry
// (the sub-menu moved up to stay inside the window).
constexpr int kSoloZoneX = 434;
constexpr int kSoloZoneY = 149;
constexpr int kAutoMapFunctionsY = 567;
constexpr int kSubMenuX = 330;
constexpr int kSpreadKeysY = 498;

// The editor's "^", which detaches it into a window of its own.
constexpr int kDetachX = 604;
constexpr int kDetachY = 149;

class MapEditorToolsOnDisplay : public MapEditorOnDisplay {
protected:
    void SetUp() override
    {
        MapEditorOnDisplay::SetUp();
        shotHeight_ = 580;
    }
    // The edit view's mapping editor detached by "^"; its window's id.
    void DetachMappingEditor(std::string& popup)
    {
        ClickAt(kEditSwitchX, kEditSwitchY);
        ClickAt(kMappingSwitchX, kMappingSwitchY);
        ClickAt(kDetachX, kDetachY);
        ASSERT_TRUE(WaitFor([&] { return !(popup = testing_support::findWindowByTitle(*x_, "Mapping Editor")).empty(); }))
            << run_->out() << run_->err();
    }
    // Ends the run: one note was recorded, at the root pitch, none between
    // the frames `from` and `to` (a soloed-away zone's key).
    void ExpectOneRootNoteOutside(size_t from, size_t to)
    {
        EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
        const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
        ASSERT_TRUE(recording.has_value());
        const auto sounds = app_test::Sounds(recording->frames);
        ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
        EXPECT_TRUE(sounds[0].second <= from || sounds[0].first >= to) << "it sounds at " << sounds[0].first;
        EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[0].first + 480, sounds[0].first + 9600).frequency,
                    kRootPitch, 1.5);
    }
};

TEST_F(MapEditorToolsOnDisplay, SoloZoneSilencesTheOtherZonesAndTheAutoMapMenuSpreadsTheSelection)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    // Zone 3 alone sounds: key 54 of zone 2 is silent, key 57 plays.
    ClickAt(KeyX(58) + 2, kMapMiddleY);
    ClickAt(kSoloZoneX, kSoloZoneY);
    ExpectGolden("map-editor-solo-zone");
    const size_t soloFrom = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(54) + 2));
    const size_t soloTo = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(57) + 2));
    ClickAt(kSoloZoneX, kSoloZoneY);

    // Zone 0 spread down the keyboard from the sub-menu: key 31, silent
    // before, sounds after.
    ClickAt(KeyX(49) + 2, kMapMiddleY);
    const size_t beforeFrom = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(31) + 2));
    const size_t beforeTo = RecordedFrames();
    const auto closed = Shot();
    ClickAt(kEditMenuX, kEditMenuY);
    ASSERT_TRUE(WaitFor([&] { return Shot().pixels != closed.pixels; })) << "the Edit menu never opened";
    GlideTo(kEditMenuX + 40, kAutoMapFunctionsY - 30, kEditMenuX + 60, kAutoMapFunctionsY);
    const auto lit = Shot();
    ASSERT_TRUE(WaitFor([&] { return Shot().pixels != lit.pixels; })) << "the sub-menu never opened";
    ExpectGolden("map-editor-auto-map-open");
    GlideTo(kEditMenuX + 60, kAutoMapFunctionsY, kSubMenuX, kAutoMapFunctionsY);
    GlideTo(kSubMenuX, kAutoMapFunctionsY, kSubMenuX, kSpreadKeysY);
    Xdo({"click", "1"});
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(31) + 2));
    ExpectGolden("map-editor-spread");
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 2u) << "key 57 soloed and key 31 after the spread\n" << run_->out() << run_->err();
    for (const auto& [start, end] : sounds) {
        EXPECT_TRUE(end <= soloFrom || start >= soloTo) << "zone 2 sounds while zone 3 is soloed, at " << start;
        EXPECT_TRUE(end <= beforeFrom || start >= beforeTo) << "key 31 sounds before the spread, at " << start;
    }
    // Key 57 at zone 3's root, key 31 seventeen keys under zone 0's root 48.
    EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[0].first + 480, sounds[0].first + 9600).frequency,
                kRootPitch, 1.5);
    EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[1].first + 480, sounds[1].first + 9600).frequency,
                kRootPitch * std::exp2(-17.0 / 12.0), 1.5);
}

// The "Spread Keys" switch on the editor's last row (its centre in rack
// coordinates), zone 0 selected: held down, zone 0 spreads down the keyboard
// and the info bar shows the switch's hint (pictured); let go, the spread
// stays (pictured), and key 31, silent before, sounds seventeen keys under
// its root.
constexpr int kSpreadKeysSwitchX = 62;
constexpr int kSpreadKeysSwitchY = 469;

TEST_F(MapEditorToolsOnDisplay, TheSpreadKeysSwitchSpreadsTheSelectedZoneHeardAtAKeyItDidNotCover)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    ClickAt(KeyX(49) + 2, kMapMiddleY);
    const size_t beforeFrom = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(31) + 2));
    const size_t beforeTo = RecordedFrames();
    MoveTo(kSpreadKeysSwitchX, kSpreadKeysSwitchY);
    const auto resting = Shot();
    Xdo({"mousedown", "1"});
    ASSERT_TRUE(WaitFor([&] { return Shot().pixels != resting.pixels; })) << "nothing changed on the press";
    ExpectGolden("map-editor-spread-switch-held");
    Xdo({"mouseup", "1"});
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(KeyX(31) + 2));
    ExpectGolden("map-editor-spread-switch-released");

    std::optional<app_test::Recording> recording;
    const auto sounds = SoundsSince(0, recording);
    ASSERT_TRUE(recording.has_value());
    ASSERT_EQ(sounds.size(), 1u) << "key 31 after the spread only\n" << run_->out() << run_->err();
    EXPECT_TRUE(sounds[0].second <= beforeFrom || sounds[0].first >= beforeTo) << "key 31 sounds before the spread";
    EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[0].first + 480, sounds[0].first + 9600).frequency,
                kRootPitch * std::exp2(-17.0 / 12.0), 1.5);
}

// "List View" in the running program: the zone list shows beside the map's
// rows (pictured); zone 3's row pressed selects it on the map (pictured),
// and with "Solo Zone" the strip's key 54 of zone 2 stays silent while key
// 57 plays zone 3 at its root. Switched off, the map view comes back.
constexpr int kListViewX = 588;
constexpr int kListViewY = 425;
constexpr int kListRowX = 47;
// Row 0 is the group's; zone z has row z + 1.
constexpr int kFirstListRowY = 166;
constexpr int kListRowStep = 13;
constexpr int kListMapLeft = kMapLeft + 152;

TEST_F(MapEditorToolsOnDisplay, AZoneRowPressedInTheListViewIsTheZoneTheMapAndSoloZoneTake)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    ClickAt(kListViewX, kListViewY);
    ExpectGolden("map-editor-list-view");
    ClickAt(kListRowX, kFirstListRowY + 4 * kListRowStep);
    ExpectGolden("map-editor-list-row-selected");
    ClickAt(kSoloZoneX, kSoloZoneY);
    const size_t soloFrom = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(kListMapLeft + 54 * kKeyWidth + 2));
    const size_t soloTo = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(kListMapLeft + 57 * kKeyWidth + 2));
    ClickAt(kSoloZoneX, kSoloZoneY);
    ClickAt(kListViewX, kListViewY);
    ExpectGolden("map-editor-list-view-off");
    ExpectOneRootNoteOutside(soloFrom, soloTo);
}

// The group row's "M" in the running program's list view: lit (pictured),
// the group's keys stay silent; pressed again, key 57 plays at its root.
constexpr int kGroupMuteX = kListMapLeft - 2 - 12 + 5;

TEST_F(MapEditorToolsOnDisplay, TheListViewsGroupMuteSilencesTheGroupUntilPressedAgain)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    ClickAt(kListViewX, kListViewY);
    ClickAt(kGroupMuteX, kFirstListRowY);
    ExpectGolden("map-editor-list-group-muted");
    const size_t mutedFrom = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(kListMapLeft + 54 * kKeyWidth + 2));
    const size_t mutedTo = RecordedFrames();
    ClickAt(kGroupMuteX, kFirstListRowY);
    ASSERT_NO_FATAL_FAILURE(PlayStripKey(kListMapLeft + 57 * kKeyWidth + 2));
    ExpectOneRootNoteOutside(mutedFrom, mutedTo);
}

// "^" on the mapping editor detaches it into a window "Mapping Editor",
// without "^" and "X" (pictured); there zone 3's row in the list view
// pressed and "Solo Zone" leave the strip's key 54 silent while key 57
// plays zone 3 at its root. The window's close box puts the editor back in
// the view (pictured); detached again, the program still ends cleanly.
TEST_F(MapEditorToolsOnDisplay, TheDetachedMappingEditorsWindowEditsAndPlaysAndItsCloseBoxBringsItBack)
{
    std::string popup;
    ASSERT_NO_FATAL_FAILURE(DetachMappingEditor(popup));
    const auto popupShot = [&] { return app_test::ReadXwd(x_->output({"xwd", "-id", popup, "-silent"})); };
    const auto clickInPopup = [&](int x, int y) {
        Xdo({"mousemove", "--sync", "--window", popup, std::to_string(x), std::to_string(y - 3)});
        Xdo({"mousemove", "--sync", "--window", popup, std::to_string(x), std::to_string(y)});
        Xdo({"click", "1"});
    };
    // Form coordinates of the editor: List View, zone 3's row, Solo Zone. At
    // the window's least height the map gives up 22 pixels: what lies under
    // it sits that much higher than in the edit view.
    constexpr int kShorterMap = 22;
    clickInPopup(581, 288 - kShorterMap);
    clickInPopup(40, 24 + 4 * 13 + 5);
    clickInPopup(427, 12);
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    app_test::ExpectWindowMatchesGolden(popupShot, "map-editor-detached-window",
                                        std::string(test->test_suite_name()) + "." + test->name());
    // The strip's keys in the list view: the map starts 2 pixels right of the list.
    const auto holdKey = [&](int key) {
        const int x = 152 + 2 + key * kKeyWidth + 2;
        Xdo({"mousemove", "--sync", "--window", popup, std::to_string(x), std::to_string(24 + 196 + 30 - kShorterMap)});
        Xdo({"mousemove", "--sync", "--window", popup, std::to_string(x), std::to_string(24 + 196 + 33 - kShorterMap)});
        Xdo({"mousedown", "1"});
        ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
        Xdo({"mouseup", "1"});
        ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
    };
    const size_t soloFrom = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(holdKey(54));
    const size_t soloTo = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(holdKey(57));

    ASSERT_TRUE(testing_support::requestWindowClose(x_->display(), popup));
    ExpectGolden("map-editor-detached-closed");
    // The program ends cleanly with the window open.
    ClickAt(kDetachX, kDetachY);
    ASSERT_TRUE(WaitFor([&] { return popupShot().width > 0; }));
    ExpectOneRootNoteOutside(soloFrom, soloTo);
}

// The detached editor's window offers its sizes under "Size" at its bottom
// right: size B chosen by the pointer makes the window 800 x 600 at once,
// the map and the strip take the room (pictured), and the grown strip's key
// 57 plays zone 3 at its root. The next start opens the window at size B.
TEST_F(MapEditorToolsOnDisplay, TheDetachedWindowsSizeMenuGrowsTheEditorAndTheNextStartKeepsTheSize)
{
    std::string popup;
    ASSERT_NO_FATAL_FAILURE(DetachMappingEditor(popup));
    const auto popupShot = [&] { return app_test::ReadXwd(x_->output({"xwd", "-id", popup, "-silent"})); };
    const auto pointIn = [&](int x, int y) {
        Xdo({"mousemove", "--sync", "--window", popup, std::to_string(x), std::to_string(y)});
    };
    const auto clientSize = [&] {
        std::istringstream info(x_->output({"xwininfo", "-id", popup}));
        int width = 0;
        int height = 0;
        for (std::string line; std::getline(info, line);) {
            if (line.find("  Width: ") == 0) width = std::stoi(line.substr(9));
            if (line.find("  Height: ") == 0) height = std::stoi(line.substr(10));
        }
        return std::pair{width, height};
    };
    EXPECT_EQ(clientSize(), (std::pair{633, 353})) << "size A";
    // Window coordinates: the menu's button, then its second row, which the
    // menu, kept inside the window, shows above the button.
    constexpr int kSizeMenuX = 585;
    constexpr int kSizeMenuY = 340;
    constexpr int kSizeBX = 565;
    constexpr int kSizeBY = 320;
    const auto closed = popupShot();
    pointIn(kSizeMenuX, kSizeMenuY - 3);
    pointIn(kSizeMenuX, kSizeMenuY);
    Xdo({"click", "1"});
    ASSERT_TRUE(WaitFor([&] { return popupShot().pixels != closed.pixels; })) << "the size menu never opened";
    constexpr int kSteps = 8;
    for (int s = 1; s <= kSteps; ++s)
        pointIn(kSizeMenuX + (kSizeBX - kSizeMenuX) * s / kSteps, kSizeMenuY + (kSizeBY - kSizeMenuY) * s / kSteps);
    Xdo({"click", "1"});
    ASSERT_TRUE(WaitFor([&] { return clientSize() == std::pair{800, 600}; })) << "size B never came";
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    app_test::ExpectWindowMatchesGolden(popupShot, "map-editor-detached-size-b",
                                        std::string(test->test_suite_name()) + "." + test->name());
    // The strip's lower keys stand 20 pixels above the map's bottom, now
    // under the grown map (which grows from the editor's taller form).
    constexpr int kGrownStripY = 478;
    const int keyX = 57 * kKeyWidth + 2;
    pointIn(keyX, kGrownStripY - 3);
    pointIn(keyX, kGrownStripY);
    Xdo({"mousedown", "1"});
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
    Xdo({"mouseup", "1"});
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
    ExpectOneRootNoteOutside(0, 0);

    // The size is written at the end and read at the next start.
    run_ = std::make_unique<ProgramRun>(
        home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName, file_.string()},
        ProgramRun::Input::kNone, "mapeditor-again", std::string(), x_->display());
    ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    ASSERT_NO_FATAL_FAILURE(DetachMappingEditor(popup));
    EXPECT_TRUE(WaitFor([&] { return clientSize() == std::pair{800, 600}; })) << "the next start forgot size B";
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

// The pointer resting on "Selected Groups Only" in the detached editor's
// window shows that switch's hint in the main window's info bar (pictured);
// moved on to the map, which has none, the line is empty again (pictured).
// The window is moved beside the main one first: xwd reads an overlapped
// window of another colour map in a form the test's reader does not take.
TEST_F(MapEditorToolsOnDisplay, TheDetachedMappingEditorsHintsShowInTheMainWindowsInfoBar)
{
    constexpr int kStatusBarHeight = 20;
    constexpr int kInfoBarHeight = 50;
    std::string popup;
    ASSERT_NO_FATAL_FAILURE(DetachMappingEditor(popup));
    // The main window stands centred on the 1280-pixel screen, its right edge at 1135.
    Xdo({"windowmove", "--sync", popup, "1140", "0"});
    const auto restIn = [&](int x, int y) {
        Xdo({"mousemove", "--sync", "--window", popup, std::to_string(x), std::to_string(y - 3)});
        Xdo({"mousemove", "--sync", "--window", popup, std::to_string(x), std::to_string(y)});
    };
    const auto expectHelpLine = [&](const std::string& name) {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(
            [&] {
                const testing_support::PngImage window = WindowShot();
                return testing_support::crop(window, kRackLeft, window.height - kStatusBarHeight - kInfoBarHeight,
                                             kRackWidth, kInfoBarHeight);
            },
            name, std::string(test->test_suite_name()) + "." + test->name());
    };
    // Form coordinates of the editor: Selected Groups Only, then the map.
    restIn(100, 12);
    expectHelpLine("map-editor-detached-hint");
    restIn(100, 120);
    expectHelpLine("map-editor-detached-no-hint");
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

// "Auto map - Setup" from the Edit menu: the dialog shows the current
// zone's file name and its one token; "Set to Single Key" chosen for it by
// the pointer and applied puts zone 0 (keys 48 to 50) on key 0, as its
// token "tone1" is no note name: the strip's key 0 plays the zone at its
// root pitch, key 49 nothing. Close ends the dialog.
TEST_F(MorphLayerOnDisplay, TheAutoMapSetupsSingleKeyChoiceAppliedMovesTheZoneToItsKey)
{
    constexpr int kAutoMapSetupY = 549;
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    ClickAt(KeyX(49) + 2, kMapMiddleY);
    ASSERT_NO_FATAL_FAILURE(ChooseEditMenuEntry(kAutoMapSetupY));
    const std::string dialog = WaitForWindow("Zone Auto Mapping");
    ASSERT_FALSE(dialog.empty()) << "no setup dialog";
    const auto dialogShot = [&] { return SetupShot(dialog); };
    app_test::ExpectWindowMatchesGolden(dialogShot, "auto-mapping-dialog", "MorphLayerOnDisplay.autoMapSetup");
    ASSERT_NO_FATAL_FAILURE(ChooseSingleKeyForToken1(dialog, [&] {
        app_test::ExpectWindowMatchesGolden(dialogShot, "auto-mapping-menu-open", "MorphLayerOnDisplay.autoMapSetup");
    }));
    app_test::ExpectWindowMatchesGolden(dialogShot, "auto-mapping-single-key", "MorphLayerOnDisplay.autoMapSetup");
    PressInSetup(dialog, kSetupApplyX);
    PressInSetup(dialog, kSetupCloseX);
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Zone Auto Mapping").empty(); }));
    ExpectGolden("map-editor-auto-mapped");

    const std::optional<double> heard = PitchHeardOnlyAtSecondKey(KeyX(49) + 2, KeyX(0) + 2);
    ASSERT_TRUE(heard.has_value()) << "key 0, not key 49";
    EXPECT_NEAR(*heard, kRootPitch, 1.5);
}

// With undo on and no meaning chosen yet, the editor's Auto Map switch opens
// the setup first; closed without Apply it changes nothing and records no
// step (the strip's undo shows as before). Opened again, "Set to Single Key"
// applied puts zone 0 on key 0; the dialog's Undo brings it back to keys 48
// to 50, where the strip plays it again, and key 0 is silent.
class AutoMapUndoOnDisplay : public MorphLayerOnDisplay {
protected:
    AutoMapUndoOnDisplay() { undoOn_ = true; }
    static constexpr int kAutoMapSwitchX = 374;
    static constexpr int kAutoMapSwitchY = 469;

    std::string OpenSetupBySwitch()
    {
        ClickAt(kAutoMapSwitchX, kAutoMapSwitchY);
        return WaitForWindow("Zone Auto Mapping");
    }
    void CloseSetup(const std::string& dialog)
    {
        PressInSetup(dialog, kSetupCloseX);
        ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Zone Auto Mapping").empty(); }));
    }
    // The rack with the pointer resting on zone 0.
    testing_support::PngImage RestingShot()
    {
        MoveTo(KeyX(49) + 2, kMapMiddleY);
        return Shot();
    }
};

TEST_F(AutoMapUndoOnDisplay, ACancelledSetupChangesNothingAndTheDialogsUndoTakesBackItsMapping)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    ClickAt(KeyX(49) + 2, kMapMiddleY);
    const auto before = RestingShot();

    std::string dialog = OpenSetupBySwitch();
    ASSERT_FALSE(dialog.empty()) << "the switch opened no setup";
    ASSERT_NO_FATAL_FAILURE(CloseSetup(dialog));
    EXPECT_TRUE(WaitFor([&] { return RestingShot().pixels == before.pixels; }))
        << "the cancelled setup changed the editor or recorded a step";

    dialog = OpenSetupBySwitch();
    ASSERT_FALSE(dialog.empty()) << "no setup the second time";
    ASSERT_NO_FATAL_FAILURE(ChooseSingleKeyForToken1(dialog));
    PressInSetup(dialog, kSetupApplyX);
    ExpectGolden("map-editor-auto-mapped-behind-setup");
    PressInSetup(dialog, kSetupUndoX);
    app_test::ExpectWindowMatchesGolden([&] { return SetupShot(dialog); }, "auto-mapping-dialog-undone",
                                        "AutoMapUndoOnDisplay.undone");
    ASSERT_NO_FATAL_FAILURE(CloseSetup(dialog));
    ExpectGolden("map-editor-auto-map-undone");

    const std::optional<double> heard = PitchHeardOnlyAtSecondKey(KeyX(0) + 2, KeyX(49) + 2);
    ASSERT_TRUE(heard.has_value()) << "key 49, not key 0";
    // Zone 0 (root 48) plays it, some keys above its root.
    const double semitones = 12.0 * std::log2(*heard / kRootPitch);
    EXPECT_NEAR(semitones, std::round(semitones), 0.05) << *heard << " Hz";
    EXPECT_GE(std::round(semitones), 0.0);
    EXPECT_LE(std::round(semitones), 2.0) << "keys 48 to 50";
}

// Four samples named as a sampled keyboard names them, Keys_<note>_<layer>,
// dropped side by side on keys 60 to 63 of one group: auto-mapping reads
// the last token as the group and the one before it as the root key.
class AutoMapOnDisplay : public MorphLayerOnDisplay {
protected:
    static constexpr int kAutoMapSelectedY = 481;
    static constexpr int kStatusBarHeight = 20;

    void SetUp() override
    {
        MorphLayerOnDisplay::SetUp();
        // The sub-menu opens below the default shot.
        shotHeight_ = 580;
    }

    InstrumentSpec Instrument() override
    {
        EXPECT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
            store.set(key, "automapToken0", platform::SettingsValue::uint32(7));
            store.set(key, "automapToken1", platform::SettingsValue::uint32(1));
        }));
        InstrumentSpec instrument;
        instrument.name = "Keys";
        int16_t key = 60;
        for (const char* name : {"Keys_C3_v1.wav", "Keys_C3_v2.wav", "Keys_C4_v1.wav", "Keys_C4_v2.wav"}) {
            home_.write(name, app_test::SineBurstWav(kRate, kRate, 0, kRootPitch, 0.3));
            InstrumentZoneSpec& zone = instrument.zones.emplace_back();
            zone.sample = home_.path() / name;
            zone.low = zone.high = zone.root = key++;
        }
        return instrument;
    }
    // "Auto map selected" from the Edit menu's "Auto map functions", once
    // its sub-menu shows (the row lights first, the sub-menu opens later).
    void AutoMapSelected()
    {
        const auto closed = Shot();
        ClickAt(kEditMenuX, kEditMenuY);
        ASSERT_TRUE(WaitFor([&] { return Shot().pixels != closed.pixels; })) << "the Edit menu never opened";
        const auto subMenuArea = [&] { return testing_support::crop(Shot(), kSubMenuX, kAutoMapSelectedY, 100, 20); };
        const auto without = subMenuArea();
        GlideTo(kEditMenuX + 40, kAutoMapFunctionsY - 30, kEditMenuX + 60, kAutoMapFunctionsY);
        ASSERT_TRUE(WaitFor([&] { return subMenuArea().pixels != without.pixels; })) << "the sub-menu never opened";
        GlideTo(kEditMenuX + 60, kAutoMapFunctionsY, kSubMenuX, kAutoMapFunctionsY);
        GlideTo(kSubMenuX, kAutoMapFunctionsY, kSubMenuX, kAutoMapSelectedY);
        Xdo({"click", "1"});
    }
    void ExpectStatusBarGolden(const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(
            [&] {
                const testing_support::PngImage window = WindowShot();
                return testing_support::crop(window, 0, window.height - kStatusBarHeight, window.width, kStatusBarHeight);
            },
            name, std::string(test->test_suite_name()) + "." + test->name());
    }
};

// All four zones selected and auto-mapped: the strip's group field shows the
// group the current zone went to, the status bar says what auto-mapping
// changed, and after a save the reopened instrument shows the same group.
TEST_F(AutoMapOnDisplay, TheGroupFieldAndTheStatusBarShowWhatAutoMappingDid)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);
    ClickAt(KeyX(60) + 2, kMapMiddleY);
    ASSERT_NO_FATAL_FAILURE(ChooseEditMenuEntry(kSelectAllY));
    ASSERT_NO_FATAL_FAILURE(AutoMapSelected());
    ExpectGolden("auto-map-grouped");
    ExpectStatusBarGolden("status-bar-auto-mapped");

    ASSERT_EQ(x_->run({"xdotool", "key", "ctrl+s"}), 0);
    ExpectStatusBarGolden("status-bar-auto-mapped-saved");
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    run_ = std::make_unique<ProgramRun>(
        home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName, file_.string()},
        ProgramRun::Input::kNone, "reopened", std::string(), x_->display());
    ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    // The instrument keeps its mapping editor shown.
    ClickAt(kEditSwitchX, kEditSwitchY);
    ExpectGolden("auto-map-reopened");
}

} // namespace map_editor_on_display_tests

// Instruments dropped from another program onto the rack of the running
// program on a test X server, playing on the WAV-file device: a drop just
// inside a slot header's lower edge loads into that slot, and one just inside
// a bank table row's lower edge into that row's entry, not the ones below
// (the menu bar's height below them, where a drop once landed).

#include "app/InstrumentMaker.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "formats/files/BPath.h"
#include "formats/patch/PatchSaver.h"
#include "engine/patch/BProgramContainer.h"
#include "testing/SineMeasure.h"
#include "testing/XdndForeignSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace rack_drops_on_display_tests {

using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
// The tones at root key 60; "z" plays key 48, an octave under.
constexpr double kOldPitch = 400.0;
constexpr double kDroppedPitch = 640.0;

// In rack coordinates: the first slot header's lower edge, its edit switch
// (a bank's table switch), and the bank table's cells below the header, four
// a row from entry 1 at the top left, 16 pixels high every 18.
constexpr int kFirstHeaderBottom = 102;
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kFirstCellTop = 104;
constexpr int kCellWidth = 154;
constexpr int kCellHeight = 16;
constexpr int kRowPitch = 18;
// In the edit view, the wave editor's tab.
constexpr int kWaveSwitchX = 199;
constexpr int kWaveSwitchY = 119;

class RackDropsOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        shotHeight_ = 200;
    }
    // A bank NAME.qzb in the home holding `entry` as its first two entries
    // (a container of one instrument is saved as that instrument).
    std::filesystem::path BankFile(const std::string& name, const std::filesystem::path& entry)
    {
        BInstrument engine(nullptr);
        for (const int32_t index : {0, 1})
            EXPECT_EQ(engine.LoadInstrument(index, 0, BPath::FromFileSystemPath(entry), 1), 0);
        // The loaded slot becomes a bank around its instruments.
        engine.GetRack()->GetSlot(0)->slotKind = BProgramContainer::kKindBank;
        engine.SetBankEntry(0, 0);
        PatchSaverSettings settings;
        settings.engine = &engine;
        settings.containerIndex = 0;
        settings.programIndex = -1;
        const std::filesystem::path file = home_.path() / (name + ".qzb");
        settings.target = BPath::FromFileSystemPath(file);
        std::string error;
        EXPECT_EQ(SavePatch(settings, &error), PatchSaver::kSaved) << error;
        return file;
    }
    // On the instrument `file`, or on an empty rack.
    void Start(const std::optional<std::filesystem::path>& file, const std::string& runName)
    {
        std::vector<std::string> arguments{"--device", platform::audio::kWavFileDeviceName};
        if (file)
            arguments.push_back(file->string());
        run_ = std::make_unique<app_test::ProgramRun>(home_.path(), arguments, app_test::ProgramRun::Input::kNone,
                                                      runName, std::string(), x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }
    // The file dropped from another program at the rack's point (running
    // `whileOver` while it rests there); waits until the rack shows something new.
    void DropAt(const std::filesystem::path& file, int x, int y, const std::function<void()>& whileOver = {})
    {
        const testing_support::PngImage before = app_test::SettledShot([&] { return Shot(); });
        ASSERT_TRUE(testing_support::dropFilesFromAnotherProgram(x_->display(), std::stoull(window_, nullptr, 0),
                                                                 kRackLeft + x, kRackTop + y,
                                                                 "file://" + file.string() + "\r\n", whileOver))
            << run_->err();
        ASSERT_TRUE(WaitFor([&] { return Shot().pixels != before.pixels || !run_->running(); })) << "nothing loaded";
    }
    // "z" held for a second: the one sound recorded after it is at `heard`
    // with nothing at `silent`.
    void ExpectZPlays(double heard, double silent)
    {
        const std::optional<app_test::Recording> recording = RecordZHeld(kRate);
        ASSERT_TRUE(recording.has_value());
        const auto sounds = app_test::Sounds(recording->frames);
        ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
        const size_t from = sounds.front().first + 2400;
        const size_t to = from + kRate / 4;
        EXPECT_NEAR(app_test::MeasureSine(*recording, from, to).frequency, heard, 1.5);
        const double level = testing_support::ToneLevelDb(recording->frames, kRate, from, to, heard);
        EXPECT_GT(level, -30.0);
        EXPECT_LT(testing_support::ToneLevelDb(recording->frames, kRate, from, to, silent), level - 40.0);
    }
};

// Three pixels above the first header's lower edge: the slot's instrument
// is replaced, and no second slot is filled below it.
TEST_F(RackDropsOnDisplay, AnInstrumentDroppedJustAboveASlotsLowerEdgeReplacesThatSlotsInstrument)
{
    ASSERT_NO_FATAL_FAILURE(Start(ToneFile("Old", kRate, kOldPitch), "rackdrop"));
    const std::filesystem::path dropped = ToneFile("Dropped", kRate, kDroppedPitch);
    ASSERT_NO_FATAL_FAILURE(DropAt(dropped, 200, kFirstHeaderBottom - 3));
    ExpectGolden("rack-drop-near-slot-edge");
    ASSERT_NO_FATAL_FAILURE(ExpectZPlays(kDroppedPitch / 2, kOldPitch / 2));
}

// A bank dropped on the empty rack fills its first slot; with the bank's
// table open, an instrument dropped four pixels above the lower edge of
// entry 5's cell loads into entry 5, which a click makes the bank's current
// entry and "z" then plays.
TEST_F(RackDropsOnDisplay, AnInstrumentDroppedJustAboveABankRowsLowerEdgeLoadsIntoThatEntry)
{
    const std::filesystem::path bank = BankFile("Keys", ToneFile("Old", kRate, kOldPitch));
    ASSERT_NO_FATAL_FAILURE(Start(std::nullopt, "bankdrop"));
    shotHeight_ = 260;
    ASSERT_NO_FATAL_FAILURE(DropAt(bank, 200, 60));
    const testing_support::PngImage closed = app_test::SettledShot([&] { return Shot(); });
    ClickAt(kEditSwitchX, kEditSwitchY);
    ASSERT_TRUE(WaitFor([&] { return Shot().pixels != closed.pixels; })) << "the table never opened";
    ExpectGolden("rack-drop-bank-table-open");

    const int entry5Bottom = kFirstCellTop + kRowPitch + kCellHeight;
    // While the file rests there, entry 5's cell shows where it will land.
    ASSERT_NO_FATAL_FAILURE(DropAt(ToneFile("Dropped", kRate, kDroppedPitch), kCellWidth / 2, entry5Bottom - 4,
                                   [&] { ExpectGolden("rack-drop-over-bank-row"); }));
    ExpectGolden("rack-drop-near-bank-row-edge");
    ClickAt(kCellWidth / 2, entry5Bottom - kCellHeight / 2);
    ASSERT_NO_FATAL_FAILURE(ExpectZPlays(kDroppedPitch / 2, kOldPitch / 2));
}

// A WAV file whose sampler chunk names unity note 69 and a loop over frames
// 24000 to 35999 of its 36000, dropped on the empty rack: the instrument made
// of it shows the loop on the wave editor's loop page, and "y" (key 69) plays
// 440 Hz and holds its level through the loop past the file's end.
TEST_F(RackDropsOnDisplay, AWavFileDroppedOnTheRackBringsItsOwnLoopAndUnityNote)
{
    constexpr int kFileFrames = 36000;
    constexpr double kPitch = 440.0;
    home_.write("looped.wav", app_test::LoopedToneWav(kRate, kFileFrames, kPitch, 0.4, 69, 24000, kFileFrames - 1));
    ASSERT_NO_FATAL_FAILURE(Start(std::nullopt, "loopdrop"));
    ASSERT_NO_FATAL_FAILURE(DropAt(home_.path() / "looped.wav", 200, 60));
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kWaveSwitchX, kWaveSwitchY);
    WaitUntilSettled();
    MoveTo(400, 100);
    shotHeight_ = 290;
    ExpectGolden("rack-drop-wav-loop");

    TypeKeyboardSwitchWord();
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));
    ASSERT_NO_FATAL_FAILURE(HoldKey("y", kFileFrames * 2));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
    const size_t start = sounds.front().first;
    const app_test::SineMeasure early = app_test::MeasureSine(*recording, start + 2400, start + 12000);
    EXPECT_NEAR(early.frequency, kPitch, 1.5);
    ASSERT_GT(sounds.front().second, start + kFileFrames + kRate / 4) << "the note stopped at the file's end";
    const app_test::SineMeasure looped =
        app_test::MeasureSine(*recording, start + kFileFrames, start + kFileFrames + kRate / 4);
    EXPECT_NEAR(looped.frequency, kPitch, 1.5);
    EXPECT_NEAR(20.0 * std::log10(looped.rmsLevel / early.rmsLevel), 0.0, 1.0);
}

} // namespace rack_drops_on_display_tests

// The undo and redo lists over a real instrument's history: five loop edits
// of a loaded instrument, a click on a row through the list's own mouse
// handling, and the count the dialog returns handed to the engine as the
// menu's command does; the instrument then equals the one three single
// undos give, zone and sound. Also an empty history, the texts of the action
// codes, and an entry of an unknown code, which still has its row.

#include "tessaroui/dialogs/UndoRedoDialog.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/editing/ZoneLoopEdits.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/HostedRack.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BUndoBufferStore.h"
#include "formats/files/tests/ForegroundSampleReads.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/SamplePoolLoader.h"
#include "formats/patch/SlotFileIO.h"
#include "formats/patch/UndoState.h"
#include "gp/FileType.h"
#include "tessaroui/widgets/ControlParameterTable.h"
#include "testing/GoldenPicture.h"
#include "testing/TempFolder.h"
#include "uia/NestedLoop.h"
#include "uia/WindowEvents.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/lists/ListControl2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace undo_redo_dialog_test {
namespace {

// Used both as the engine's program index and as the key of that program's history in
// BUndoBufferStore.
constexpr int32_t kProgram = 0;

// Builds a whole mono 16-bit WAV file in memory: 30000 frames at 44100 Hz, about 0.68 seconds.
std::string undoSineWav()
{
    const int frames = 30000;
    // WAV numbers are little-endian, so the low byte comes first. The braces build the string byte
    // by byte, which keeps zero bytes that a C string would end at.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // Two bytes per frame give 60000. The RIFF size is then 60036, the file's length without its
    // first 8 bytes.
    const uint32_t data = uint32_t(frames) * 2;
    std::string s = "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(44100) + u32(88200) +
                    u16(2) + u16(16) + "data" + u32(data);
    // The two sines together stay within 12000, so the sample cannot overflow 16 bits. The cast by
    // way of int16_t keeps the bit pattern of negative values.
    for (int i = 0; i < frames; ++i)
        s += u16(uint16_t(int16_t(std::lround(9000.0 * std::sin(i * 0.05) + 3000.0 * std::sin(i * 0.013)))));
    return s;
}

// A copy of the loop values the edits work on, so that states from different moments can be
// compared. Loop() fills it by position, so the order of the fields matters, and the tuning is
// compared exactly.
struct LoopState {
    int32_t start, length, mode, xfade;
    float tune;
    bool operator==(const LoopState&) const = default;
};

// What a user sees of the dialog after it ran.
struct Shown {
    std::string title;
    std::string instruction;
    std::vector<std::string> rows;
    // Negative counts undo, positive counts redo, and 0 means nothing was chosen.
    int32_t steps = 0;
};

// Fixture with a hosted engine that has loaded an instrument file written by the fixture itself.
// Tests make history with Edit, look at the result with Loop and Note, and put the dialog through
// one complete modal run with Run.
class UndoRedoDialogRun : public EngineTest, protected dialog_test_support::DialogTestWorld {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A failed ASSERT only leaves the function it stands in. The wrapper makes SetUp stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(SetUpWorld());
        BuildControlParameterIndex();
        OV::GP::initFileTypeTable();
        InstallSlotFileIO();
        InstallSamplePoolLoader();
        InstallUndoStateIO();
        PrepareUndoBufferFolder();
        // The store is one object shared by the whole process. It is emptied here and in TearDown
        // so that no test sees another's steps.
        BUndoBufferStore::Instance().Clear();
        // The settings are shared by the process too, so the old value is kept for TearDown. With
        // undo disabled the edits could not be relied on to leave steps.
        savedDisableUndo_ = BAppSettings::Get().disableUndo;
        BAppSettings::Get().disableUndo = false;
        // The optional lets the object's life begin here and end in TearDown instead of following
        // the fixture's own.
        foreground_.emplace();
        ASSERT_NO_FATAL_FAILURE(WriteInstrument());
        // HostRack fills host_ and returns the rack to work with, which is kept as a plain pointer
        // beside it.
        engine_ = engine_test::HostRack(host_, 44100.0f);
        ASSERT_NE(engine_, nullptr);
        ASSERT_TRUE(host_->open());
        ASSERT_EQ(engine_->LoadInstrument(0, 0, instrument_, 1), 0);
    }
    void TearDown() override
    {
        // The host goes first, while the history, the settings and the foreground reads it ran
        // with are still in place.
        host_.reset();
        BUndoBufferStore::Instance().Clear();
        BAppSettings::Get().disableUndo = savedDisableUndo_;
        foreground_.reset();
        TearDownWorld();
        EngineTest::TearDown();
    }

    // Builds the instrument in a scratch engine and saves it. Only the file and its path outlive
    // this method, so the engine under test gets its program by an ordinary load.
    void WriteInstrument()
    {
        const std::filesystem::path wav = folder_.path() / "tone.wav";
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // LoadZoneSample reads it.
        std::ofstream(wav, std::ios::binary) << undoSineWav();
        BInstrument scratch(nullptr);
        BProgram* program = scratch.GetRack()->CreateProgram(0);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->AddGroup(), 0);
        BZone* zone = program->GetZone(program->AddZone(0));
        ASSERT_NE(zone, nullptr);
        // The zone covers all 128 keys. Its root is key 60, the one Note() plays, so the sample
        // sounds at its recorded pitch until the loop is tuned.
        zone->lowKey = 0;
        zone->highKey = 127;
        zone->rootKey = 60;
        ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *zone, BPath::FromFileSystemPath(wav), false, true, nullptr, nullptr,
                                 true),
                  0);
        program->name = "Tone";
        engine_test::MakeUnityPath(scratch, *program);
        scratch.FinishLoad(-1, false, -1, false);
        instrument_ = BPath::FromFileSystemPath(folder_.path() / "Tone.qzi");
        PatchSaverSettings settings;
        settings.engine = &scratch;
        settings.containerIndex = 0;
        settings.programIndex = 0;
        settings.target = instrument_;
        std::string error;
        ASSERT_EQ(SavePatch(settings, &error), PatchSaver::kSaved) << error;
    }

    // The five edits, each one undo step of its own action. The loop gets its
    // length before its start moves: a loop of no length is stored as none.
    void Edit(int32_t which)
    {
        BEngine& e = *engine_;
        // The number is also the index of the step's text in kFiveActions. Tests must go upwards
        // from 0 for the rows to match, and a number outside 0 to 4 edits nothing.
        switch (which) {
        case 0: ASSERT_EQ(SetZoneLoopMode(e, kProgram, 0, 0, BLoop::kModeUntilEnd, false), 0); break;
        case 1: ASSERT_EQ(SetZoneLoopEnd(e, kProgram, 0, 0, 2500, true, false, false), 0); break;
        case 2: ASSERT_EQ(SetZoneLoopStart(e, kProgram, 0, 0, 4000, true, false, false), 0); break;
        case 3: ASSERT_EQ(SetZoneLoopTuning(e, kProgram, 0, 0, 0.5f), 0); break;
        case 4: ASSERT_EQ(SetZoneLoopXfade(e, kProgram, 0, 0, 100, false), 0); break;
        }
    }

    LoopState Loop()
    {
        const BLoop& loop = *engine_->GetProgram(kProgram)->GetZone(0)->loops.GetLoop(0);
        return {loop.start, loop.length, loop.mode, loop.xfadeLength, loop.tune};
    }

    // A note held over the loop in buffers of 441 frames, then its release.
    std::vector<float> Note()
    {
        std::vector<float> out;
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        // 13230 frames are 30 buffers of 441, or 0.3 seconds at 44100 Hz.
        while (out.size() < 13230) {
            EXPECT_TRUE(host_->renderBuffer(441));
            // The samples are copied out before the next render can overwrite the bus.
            const float* left = engine_->getOutputBuses().at(0)->getChannel(0);
            out.insert(out.end(), left, left + 441);
        }
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        // Another 40 buffers, 0.4 seconds, are rendered and dropped. They give the release time to
        // fade, since a tail running into the next Note() would upset the exact comparison of two
        // recordings.
        for (int32_t b = 0; b < 40; ++b)
            EXPECT_TRUE(host_->renderBuffer(441));
        return out;
    }

    // Runs the dialog as ShowUndoRedoDialog does; `row` >= 0 is clicked in
    // the first pass of its loop, else the close button is pressed.
    Shown Run(int32_t slot, bool redo, int32_t row)
    {
        UndoRedoDialog dialog(&resources_, redo ? 1 : 0, slot);
        EXPECT_TRUE(dialog.IsReady());
        Shown shown;
        // runModal runs this function in place of its own loop, so the rows are read and the click
        // is made while the dialog is open. It captures local variables by reference.
        OV::UIA::setNestedLoopRunner([&](const OV::UIA::LoopCondition& done) {
            OV::VUX::ListControl2* list = dialog.form().list();
            if (list != nullptr) {
                for (int32_t r = 0; r < list->getRowCount(); ++r) {
                    std::string text;
                    list->getCellText(r, 0, text);
                    shown.rows.push_back(text);
                }
                // A row the list does not have is neither clicked nor replaced by the close
                // button. The loop below then runs until done() or its limit, and the step count
                // is read afterwards.
                if (row >= 0 && row < list->getRowCount()) {
                    // The row through the list's own mouse handling.
                    list->ensureRowVisible(row);
                    const OV::GP::Rect cell = list->getCellRect(row, 0);
                    const int32_t header = list->isHeaderVisible() ? list->getHeaderHeight() : 0;
                    // The middle of the cell is moved by the view's corner and the scroll offset.
                    // A cell from 0 to 100 in an unscrolled view starting at 20 is clicked at x =
                    // 70.
                    const int32_t x = list->getView().left + (cell.left + cell.right) / 2 + list->getScrollOffset().x;
                    // Rows start below the header, so its height is added, but only while it is
                    // shown.
                    const int32_t y =
                        list->getView().top + header + (cell.top + cell.bottom) / 2 + list->getScrollOffset().y;
                    OV::UIA::MouseButtonRecord down{x, y, 0, OV::UIA::kLeftButton, OV::UIA::kButtonDown};
                    OV::UIA::MouseButtonRecord up{x, y, 0, OV::UIA::kLeftButton, OV::UIA::kButtonUp};
                    list->handleEvent(OV::UIA::WindowEvent::kMouseButton, &down, 0);
                    list->handleEvent(OV::UIA::WindowEvent::kMouseButton, &up, 0);
                }
            }
            if (row < 0)
                dialog.onControlEvent(UndoRedoDialogForm::kCloseId, OV::VUX::ControlNotice::kValueChanged, nullptr);
            // The limit turns a dialog that does not end into a failed check instead of a hanging
            // test.
            for (int32_t passes = 0; !done() && passes < 1000; ++passes)
                Pass();
        });
        OV::UIA::WindowProperties properties;
        properties.setTitle(redo ? "Redo List" : "Undo List");
        dialog.runModal(properties);
        // The runner refers to locals of this call, so it must be removed before they go out of
        // scope.
        OV::UIA::setNestedLoopRunner({});
        OV::VUX::LabelControl* label = nullptr;
        dialog.form().getControlAs(label, UndoRedoDialogForm::kInstructionId);
        shown.instruction = label != nullptr ? label->getText() : "";
        shown.steps = dialog.GetSteps();
        return shown;
    }

    // Declared first and therefore destroyed last among these members, after those that may still
    // use its files.
    testing_support::TempFolder folder_;
    BPath instrument_;
    std::unique_ptr<OV::AB::InterfaceBase> host_;
    BInstrument* engine_ = nullptr;
    bool savedDisableUndo_ = true;
    std::optional<ForegroundSampleReads> foreground_;
};

// Oldest action first, the order in which both lists show their rows.
const std::vector<std::string> kFiveActions = {"loop type modified", "loop end modified", "loop start modified",
                                               "loop tune modified", "loop x-fade modified"};

// The undo count is the number of rows minus the clicked row, and the redo count is the clicked
// row plus one. Both include the clicked action itself.
TEST_F(UndoRedoDialogRun, RowTwoOfFiveUndoesThreeAndRedoRowTwoRedoesThem)
{
    for (int32_t e = 0; e < 2; ++e)
        ASSERT_NO_FATAL_FAILURE(Edit(e));
    const LoopState afterTwo = Loop();
    const std::vector<float> heardAfterTwo = Note();
    for (int32_t e = 2; e < 5; ++e)
        ASSERT_NO_FATAL_FAILURE(Edit(e));
    const LoopState afterFive = Loop();
    const std::vector<float> heardAfterFive = Note();
    // If the last three edits changed nothing, the comparisons below would pass without any undo.
    ASSERT_NE(afterTwo, afterFive);
    ASSERT_EQ(BUndoBufferStore::Instance().GetStepCount(kProgram), 5);

    const Shown undo = Run(kProgram, false, 2);
    EXPECT_EQ(undo.instruction, "click on an item to undo until that particular action");
    EXPECT_EQ(undo.rows, kFiveActions);
    // Row 2 of five takes back rows 2, 3 and 4, so 5 - 2 = 3 steps, and the first two edits
    // remain.
    EXPECT_EQ(undo.steps, -3);
    ASSERT_TRUE(engine_->UndoRedo(kProgram, undo.steps));
    EXPECT_EQ(Loop(), afterTwo);
    // All 13230 samples must be equal, not merely close.
    EXPECT_EQ(Note(), heardAfterTwo);

    // The same three undos one at a time, from the end again.
    ASSERT_TRUE(engine_->UndoRedo(kProgram, 3));
    for (int32_t s = 0; s < 3; ++s)
        ASSERT_TRUE(engine_->UndoRedo(kProgram, -1));
    EXPECT_EQ(Loop(), afterTwo);

    const Shown redo = Run(kProgram, true, 2);
    EXPECT_EQ(redo.instruction, "click on an item to redo until that particular action");
    // With two edits still applied, the redo list begins at the third action. Its row 2 is the
    // last, hence 2 + 1 = 3 steps.
    EXPECT_EQ(redo.rows, (std::vector<std::string>(kFiveActions.begin() + 2, kFiveActions.end())));
    EXPECT_EQ(redo.steps, 3);
    ASSERT_TRUE(engine_->UndoRedo(kProgram, redo.steps));
    EXPECT_EQ(Loop(), afterFive);
    EXPECT_EQ(Note(), heardAfterFive);
    // Nothing left to redo.
    EXPECT_TRUE(Run(kProgram, true, -1).rows.empty());
}

TEST_F(UndoRedoDialogRun, EmptyHistoriesListNothingAndCloseReturnsZero)
{
    struct Case {
        const char* what;
        int32_t slot;
        bool redo;
        // The total made since the test began, not the number for this case alone.
        int32_t edits;
    };
    // The order matters: the edits stay in the engine, so the cases with none must come before the
    // one with two.
    const Case cases[] = {
        {"a slot without an instrument", 5 * 64, false, 0},
        {"a loaded instrument not yet edited, undo", kProgram, false, 0},
        {"a loaded instrument not yet edited, redo", kProgram, true, 0},
        {"redo with the position at the end", kProgram, true, 2},
    };
    int32_t done = 0;
    for (const Case& c : cases) {
        // done carries over from case to case, so only the missing edits are made.
        for (; done < c.edits; ++done)
            ASSERT_NO_FATAL_FAILURE(Edit(done));
        const Shown shown = Run(c.slot, c.redo, 0);
        EXPECT_TRUE(shown.rows.empty()) << c.what;
        EXPECT_EQ(shown.steps, 0) << c.what;
        EXPECT_EQ(Run(c.slot, c.redo, -1).steps, 0) << c.what;
    }
    // The close button after a history was listed.
    EXPECT_EQ(Run(kProgram, false, -1).rows.size(), 2u);
    EXPECT_EQ(Run(kProgram, false, -1).steps, 0);
}

TEST_F(UndoRedoDialogRun, UnknownCodesShowAnEmptyRowThatStillCounts)
{
    // A history of its own key: base, a known action, two unknown ones.
    constexpr int32_t kKey = 700;
    BUndoBufferStore& store = BUndoBufferStore::Instance();
    // Each state is a small file holding its own name. That is enough here because the history is
    // listed but never restored.
    const auto state = [&](const char* name) {
        const std::filesystem::path file = folder_.path() / name;
        std::ofstream(file, std::ios::binary) << name;
        return BPath::FromFileSystemPath(file);
    };
    // The starting state is not a step: one Start and three AddStep calls give a count of 3.
    store.Start(kKey, state("base"));
    store.AddStep(state("s1"), 13, 0, 0, kKey);
    store.AddStep(state("s2"), 37, 0, 0, kKey);
    store.AddStep(state("s3"), -1, 0, 0, kKey);
    ASSERT_EQ(store.GetStepCount(kKey), 3);
    const Shown shown = Run(kKey, false, 1);
    EXPECT_EQ(shown.rows, (std::vector<std::string>{"zone(s) modified", "", ""}));
    // Row 1 of three gives 3 - 1 = 2 undos, so the rows without text are counted like the others.
    EXPECT_EQ(shown.steps, -2);
    // The key lives in the shared store and would otherwise remain after this test.
    store.Remove(kKey);
}

TEST(UndoEntryTexts, EachCodeHasItsText)
{
    // This test has no fixture, so it builds the index itself before parameter names are looked
    // up.
    BuildControlParameterIndex();
    struct Case {
        int32_t action;
        const char* text;
    };
    const Case cases[] = {
        {1, "loop start modified"},   {9, "sample end modified"},        {10, ""},
        {13, "zone(s) modified"},     {34, "zone(s) auto-mapped"},       {35, "zone(s) auto-spread"},
        {36, "unspecified action"},   {37, ""},                          {-1, ""},
        {1000, ""},
    };
    // Several codes share the empty text, so a failure prints the code to tell them apart.
    for (const Case& c : cases)
        EXPECT_EQ(UndoEntryText(c.action, 0, 0), c.text) << c.action;
    // Send level 1 of the send-levels panel's form.
    EXPECT_EQ(UndoEntryText(0, 12, 1), "value changed (Level 1)");
    // A changed value behind no named parameter: no empty brackets.
    EXPECT_EQ(UndoEntryText(0, 0, 0), "value changed");
}

} // namespace
} // namespace undo_redo_dialog_test

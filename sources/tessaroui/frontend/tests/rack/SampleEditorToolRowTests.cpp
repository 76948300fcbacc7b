// The wave editor's tool row under the waveform, worked as a user does on a
// rack: the snap menu, the command menu's loop tools on the current zone and
// on every selected zone, the buttons that take the view to the zone's and
// the loop's ends and onto the loop, the waveform's height zoom, and the
// zone's neighbouring sample files. Two zones in one group, both selected,
// each playing a file of its own in the test's folder.

#include "engine/editing/AuditionPreview.h"
#include "engine/editing/ZoneSelection.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BUndoBufferStore.h"
#include "formats/patch/SampleEditIO.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/editor/WaveFormForm.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "tessaroui/frontend/tests/rack/SampleEditorTabArea.h"
#include "tessaroui/widgets/WaveFormDisplay.h"
#include "tessaroui/widgets/WaveViewBinding.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sample_editor_tool_row_test {
namespace {

namespace VUX = OV::VUX;

constexpr int32_t kRate = 44100;
// Every loop and start position below lies inside this length: the furthest, the second file's own
// loop, ends at 7000 + 2000 = 9000. It also holds 200 whole periods of the first tone, so the tone
// averages to zero and the mean is the offset alone.
constexpr int32_t kFrames = 20000;
// The first file's tone repeats every 100 frames over a DC offset.
constexpr double kPeriod = 100.0;
// Added to a sine of amplitude 0.5, so the peak of 0.6 stays inside full scale and the written
// file is not clipped.
constexpr double kOffset = 0.1;
constexpr int32_t kLoopStart = 1000;
// Deliberately no whole number of periods: 2050 frames are 20.5, so the loop ends at 3050, half a
// period out of phase with its start. The search for a loop end then has something to correct.
constexpr int32_t kLoopLength = 2050;
// Differs from the current zone in start, length and tuning, so a copy from zone 0 to zone 1 shows
// in each value that it changes.
constexpr int32_t kOtherLoopStart = 500;
constexpr int32_t kOtherLoopLength = 3000;
constexpr float kOtherLoopTune = 2.0f;
constexpr int32_t kSampleStart = 300;
// The loops the files hold.
constexpr uint32_t kFileLoopStart = 6000;
// Each file has its own loop start, so a restored loop shows which file it was read from.
constexpr uint32_t kOtherFileLoopStart = 7000;
constexpr uint32_t kFileLoopLength = 2000;

// The two trailing spaces are part of the label: the row is looked up by this text.
constexpr const char* kAllSelectedZones = "to all selected zones  ";

// One channel of kFrames values between offset - 0.5 and offset + 0.5. With period 100 and offset
// 0.1, frame 25 is the crest: 0.1 + 0.5 = 0.6.
sample_signals::Signal ToneOverOffset(double period, double offset)
{
    sample_signals::Signal signal(1, std::vector<float>(kFrames));
    for (int32_t i = 0; i < kFrames; ++i)
        signal[0][size_t(i)] = float(offset + 0.5 * std::sin(2.0 * M_PI * double(i) / period));
    return signal;
}

// The file's loop as a "smpl" chunk after its data: from `start` for
// `length` frames, forwards, without end.
void AppendFileLoop(const std::filesystem::path& wav, uint32_t start, uint32_t length)
{
    // The whole file is read into memory, extended there and written back, because the size in its
    // RIFF header has to change as well as its end.
    std::string bytes;
    {
        // The inner block closes this stream before the same file is truncated and rewritten
        // below.
        std::ifstream in(wav, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Appends a 32-bit value with its lowest byte first, as RIFF files store numbers, whatever the
    // machine's own byte order.
    const auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(char(v >> (8 * i)));
    };
    // A chunk must begin at an even offset. The even frame count gives the data an even size, so
    // no pad byte is needed before this one.
    bytes += "smpl";
    // The chunk's size without its id and this field: nine header values and six loop values of
    // four bytes each, 15 * 4 = 60.
    put(60);
    // The header: the 60 is the root key, not a size, and the 1 says that one loop record follows.
    for (uint32_t v : {0u, 0u, 0u, 60u, 0u, 0u, 0u, 1u, 0u}) put(v);
    // The loop record names its last frame, not the one after it: start 6000 and length 2000 give
    // an end of 7999. The zero type means forwards and the zero play count means endless.
    for (uint32_t v : {0u, 0u, start, start + length - 1, 0u, 0u}) put(v);
    // The RIFF size at bytes 4 to 7 leaves out the first eight bytes of the file. Left at its old
    // value, it would put the new chunk outside the RIFF data, where a reader may ignore it.
    const auto riff = uint32_t(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) bytes[size_t(4 + i)] = char(riff >> (8 * i));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the caller loads it.
    std::ofstream(wav, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// Opens the wave editor on the two-zone instrument that WriteInstrument saves. A fatal failure in
// SetUp keeps the test body from running, so the tests use panel and view without checking them.
// The helpers read the zones afresh on each call, so they see the state after an edit or an undo.
class SampleEditorToolRowTest : public editor_panel_test::EditorPanelTest {
protected:
    void SetUp() override
    {
        InstallSampleEditIO();
        EditorPanelTest::SetUp();
        // A fatal failure in the base returns only from the base's own function. Without this
        // check the lines below would go on to use a program that may not be there.
        if (HasFatalFailure()) return;
        // Being selected is separate from being the current zone: the sub-menu's commands work on
        // both zones, the top-level ones on the program's selectedZoneIndex.
        for (int32_t z = 0; z < 2; ++z) Program().GetZone(z)->selected = 1;
        // A local for the tab's host, not the `host` that the audition test renders with.
        InstEditSubFormCtrl* host = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenEditorTab(InstEdit::kWaveEditorSwitchId, &BProgram::editorOpenSample,
                                              &InstEdit::GetWaveEditorHost, host));
        panel = dynamic_cast<SampleEditorModule*>(host->getSubForm());
        ASSERT_NE(panel, nullptr);
        view = panel->GetWaveView();
        ASSERT_NE(view, nullptr);
    }
    // a.wav in the low zone (the current one, its loop 0 until the end),
    // b.wav in the high zone, whose loop 0 is tuned up an octave.
    void WriteInstrument() override
    {
        // Serves only to write the file and is destroyed with this function, so nothing may keep a
        // pointer into it.
        BInstrument scratch(nullptr);
        BProgram* program = scratch.GetRack()->CreateProgram(0);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->AddGroup(), 0);
        // The rows' order sets the zone indices: a.wav becomes zone 0 and b.wav zone 1. The names
        // matter too, as the neighbouring-file test relies on a.wav coming first in the folder.
        const struct {
            const char* file;
            double period;
            double offset;
            int32_t low, high, loopStart, loopLength;
            float tune;
            uint32_t fileLoopStart;
        } zones[] = {{"a.wav", kPeriod, kOffset, 0, 63, kLoopStart, kLoopLength, 1.0f, kFileLoopStart},
                     {"b.wav", kPeriod / 2.0, 0.0, 64, 127, kOtherLoopStart, kOtherLoopLength, kOtherLoopTune,
                      kOtherFileLoopStart}};
        for (const auto& spec : zones) {
            const std::filesystem::path wav = folder.path() / spec.file;
            sample_signals::WriteWav(wav, ToneOverOffset(spec.period, spec.offset), kRate);
            // Must come before the sample is loaded, and after WriteWav has created the file that
            // it extends.
            AppendFileLoop(wav, spec.fileLoopStart, kFileLoopLength);
            BZone* zone = program->GetZone(program->AddZone(0));
            ASSERT_NE(zone, nullptr);
            zone->lowKey = int16_t(spec.low);
            zone->highKey = int16_t(spec.high);
            zone->rootKey = 60;
            ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *zone, BPath::FromFileSystemPath(wav), false, true, nullptr,
                                     nullptr, true),
                      0);
            // Set after the load, so the zone ends up with a loop other than its file's: zone 0
            // loops from 1000 while a.wav says 6000. Restoring from the sample is then a visible
            // change.
            BLoop& loop = *zone->loops.GetLoop(0);
            // The edited values and the live ones that the voices play start out equal; tests
            // check that an edit carries both along.
            loop.start = loop.liveStart = spec.loopStart;
            loop.length = loop.liveLength = spec.loopLength;
            loop.mode = BLoop::kModeUntilEnd;
            loop.tune = spec.tune;
        }
        // Only zone 0 gets this start, so that copying it to zone 1 can be seen.
        program->GetZone(0)->sampleStart = kSampleStart;
        program->selectedZoneIndex = 0;
        program->name = "Tools";
        ASSERT_NO_FATAL_FAILURE(SaveInstrument(scratch, *program, "Tools.qzi"));
    }

    BZone& Zone(int32_t z) { return *Program().GetZone(z); }
    const BLoop& Loop(int32_t z, int32_t n = 0) { return *Zone(z).loops.GetLoop(n); }
    std::string FileOf(int32_t z) { return Zone(z).GetSample()->path.GetFileName().ToString(); }
    // The mean of the first channel, which shows its DC offset. A sample without frames would give
    // 0/0, a NaN, which fails the tests' comparisons.
    double MeanOf(int32_t z)
    {
        const BSample& sample = *Zone(z).GetSample();
        double sum = 0.0;
        for (int64_t i = 0; i < sample.info.frameCount; ++i) sum += sample.ReadFrameValue(i, 0);
        return sum / double(sample.info.frameCount);
    }

    // An entry of the menu button's top level, or of its "to all selected
    // zones" sub-menu, taken as a user does.
    void Choose(int32_t menuId, const std::string& label, int32_t entry, bool inSubMenu = false)
    {
        // Filled in by PressButtonMenu with the place of the press; the entry is then taken
        // starting from there.
        OV::GP::Point at;
        EasyPopupMenuControl* menu = PressButtonMenu(*panel, menuId, at);
        // An assertion here leaves only this helper. The calling test is marked as failed but runs
        // on.
        ASSERT_NE(menu, nullptr) << "the menu opens";
        // An empty path means the menu's top level; one row in it means the sub-menu opened from
        // that row.
        VUX::DETAIL::MenuPath parent;
        if (inSubMenu) {
            const int32_t row = MenuRow(*menu, kAllSelectedZones);
            ASSERT_GE(row, 0);
            parent.push_back(row);
        }
        TakeMenuEntry(*menu, at, parent, label, entry);
    }
    void ChooseForAllSelected(const std::string& label, int32_t entry)
    {
        Choose(SampleEditorModule::kCommandMenuId, label, entry, true);
    }
    // The message boxes from now on answer Cancel.
    void AnswerCancel()
    {
        // Stays installed until another handler replaces it, and writes to this fixture's
        // messages. The text is copied, since the view is only sure to be valid during the call.
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            messages.emplace_back(text);
            return int32_t{OV::GP::kButtonCancel};
        });
    }
    // The view zoomed in twice from the fit, wider than it shows.
    int32_t ZoomInTwice()
    {
        // An expectation rather than an assertion, because this function returns a value and
        // gtest's fatal assertions need a void one.
        EXPECT_TRUE(view->ZoomIn());
        EXPECT_TRUE(view->ZoomIn());
        return WaveViewBinding::FramesPerPixel(Zone(0));
    }

    // Both are borrowed from the open editor and not deleted here; SetUp fills them in.
    SampleEditorModule* panel = nullptr;
    WaveFormForm* view = nullptr;
};

// The mode has three states, followed here from 1 (zero crossing) to 2 (value crossing) to 0
// (off). Choosing the other mode switches directly; only choosing the active one again turns
// snapping off.
TEST_F(SampleEditorToolRowTest, TheSnapMenuChecksTheZonesModeAndTheActiveModeChosenAgainTurnsSnappingOff)
{
    OV::GP::Point at;
    EasyPopupMenuControl* menu = PressButtonMenu(*panel, SampleEditorModule::kSnapMenuId, at);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->levelPage(0), nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectMenuPageGolden(*menu->levelPage(0), "wave-editor-snap-menu"));
    TakeMenuEntry(*menu, at, {}, "snap loop to zero crossing  ", SampleEditorModule::kSnapZeroCrossing);
    EXPECT_EQ(Zone(0).loopSnapMode, 1);

    // The menu is opened again, so the check marks read below reflect the choice just made.
    menu = PressButtonMenu(*panel, SampleEditorModule::kSnapMenuId, at);
    ASSERT_NE(menu, nullptr);
    const auto* zero = dynamic_cast<const VUX::DETAIL::CheckboxMenuEntry*>(menu->entryAt({0}));
    const auto* value = dynamic_cast<const VUX::DETAIL::CheckboxMenuEntry*>(menu->entryAt({1}));
    ASSERT_NE(zero, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(zero->checked);
    EXPECT_FALSE(value->checked);
    TakeMenuEntry(*menu, at, {}, "snap loop to value crossing  ", SampleEditorModule::kSnapValueCrossing);
    EXPECT_EQ(Zone(0).loopSnapMode, 2);
    Choose(SampleEditorModule::kSnapMenuId, "snap loop to value crossing  ", SampleEditorModule::kSnapValueCrossing);
    EXPECT_EQ(Zone(0).loopSnapMode, 0);

    // Without a zone both menus offer nothing but that.
    Program().selectedZoneIndex = -1;
    // The index was changed behind the panel's back, so the panel has to be told before its menus
    // are opened.
    NotifyInstrument();
    for (int32_t id : {SampleEditorModule::kSnapMenuId, SampleEditorModule::kCommandMenuId}) {
        menu = PressButtonMenu(*panel, id, at);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->entryCount({}), 1);
        TakeMenuEntry(*menu, at, {}, "<no zone selected>", SampleEditorModule::kNoZoneEntry);
    }
}

TEST_F(SampleEditorToolRowTest, TheCommandMenuShowsItsLoopToolsAndInEditModeStaysEmptyWithItsMessage)
{
    OV::GP::Point at;
    EasyPopupMenuControl* menu = PressButtonMenu(*panel, SampleEditorModule::kCommandMenuId, at);
    ASSERT_NE(menu, nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectMenuPageGolden(*menu->levelPage(0), "wave-editor-command-menu"));
    const int32_t row = MenuRow(*menu, kAllSelectedZones);
    ASSERT_GE(row, 0);
    // Highlights the row as a resting pointer would. The sub-menu does not open at once, so the
    // loop below waits for it, but for 30 ticks at most, so that a menu that stays shut fails the
    // test instead of hanging it.
    menu->pageHighlighted(*menu->levelPage(0), row);
    for (int32_t t = 0; t < 30 && menu->levelCount() < 2; ++t) Tick();
    ASSERT_EQ(menu->levelCount(), 2) << "the sub-menu opens";
    ASSERT_NO_FATAL_FAILURE(ExpectMenuPageGolden(*menu->levelPage(1), "wave-editor-command-sub-menu"));
    // Ends the press that opened the menu, so that the click on the tab below starts with the
    // button up.
    Mouse(at, OV::UIA::kButtonUp);
    Tick();

    ClickControl(TabArea(*panel), LoopEditSubForm::kSampleEditTabId);
    Tick();
    ASSERT_EQ(Zone(0).curEditorTab, SampleEditorModule::kSampleEditTab);
    // Cleared so that the comparison below proves exactly one message came from this press.
    messages.clear();
    PressButtonMenu(*panel, SampleEditorModule::kCommandMenuId, at);
    Mouse(at, OV::UIA::kButtonUp);
    EXPECT_EQ(messages, std::vector<std::string>{SampleEditorModule::kNotInEditMode});
    auto* button = dynamic_cast<ButtonMenuControl2*>(panel->findControl(SampleEditorModule::kCommandMenuId));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getMenu().entryCount({}), 0) << "nothing to choose in edit mode";
}

TEST_F(SampleEditorToolRowTest, FindLoopEndMovesTheEndToTheNextWholePeriodOfTheTone)
{
    // From 1000 the loop ended at 3050, 20.5 periods on. The next end in phase with the start is
    // 3100, 21 periods on, which makes the length 2100.
    Choose(SampleEditorModule::kCommandMenuId, "find loop end (short)  ", SampleEditorModule::kFindLoopEndShort);
    EXPECT_EQ(Loop(0).start, kLoopStart);
    EXPECT_EQ(Loop(0).length, 2100) << "the first whole period past the old end";
    EXPECT_EQ(Loop(0).liveLength, 2100);
    // A slice grid leaves the loop alone.
    Zone(0).gridMode = BZone::kGridFixed;
    // The long search is used here, so an unchanged 2100 comes from the grid and not from
    // repeating the same search.
    Choose(SampleEditorModule::kCommandMenuId, "find loop end (long)  ", SampleEditorModule::kFindLoopEndLong);
    EXPECT_EQ(Loop(0).length, 2100);
}

TEST_F(SampleEditorToolRowTest, LoopStartsAndEndsOfEverySelectedZoneMoveByAFrameAsOneUndoStep)
{
    // Moving the start alone shortens the loop: zone 0 goes from 1000 + 2050 to 1001 + 2049, still
    // ending at 3050.
    ChooseForAllSelected("adjust loop starts + 1  ", SampleEditorModule::kLoopStartsLater);
    // The ends stay where they were.
    EXPECT_EQ(Loop(0).start, kLoopStart + 1);
    EXPECT_EQ(Loop(0).start + Loop(0).length, kLoopStart + kLoopLength);
    EXPECT_EQ(Loop(1).start, kOtherLoopStart + 1);
    EXPECT_EQ(Loop(1).start + Loop(1).length, kOtherLoopStart + kOtherLoopLength);

    ChooseForAllSelected("adjust loop ends - 1  ", SampleEditorModule::kLoopEndsEarlier);
    // One frame went with the start and one with the end: 2050 - 2 = 2048.
    EXPECT_EQ(Loop(0).length, kLoopLength - 2);
    EXPECT_EQ(Loop(1).length, kOtherLoopLength - 2);
    EXPECT_EQ(Loop(1).liveLength, kOtherLoopLength - 2) << "the voices play the new end";

    // A single undo must bring back both zones; were each zone its own step, only one of the
    // lengths below would return to its value less one.
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_EQ(Loop(0).length, kLoopLength - 1);
    EXPECT_EQ(Loop(1).length, kOtherLoopLength - 1);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_EQ(Loop(0).start, kLoopStart);
    EXPECT_EQ(Loop(1).start, kOtherLoopStart);
}

TEST_F(SampleEditorToolRowTest, CopyingTheLoopSettingsAsksFirstAndKeepsTheOtherZonesTuning)
{
    AnswerCancel();
    ChooseForAllSelected("copy current zone's loop settings  ", SampleEditorModule::kCopyLoopSettings);
    EXPECT_EQ(Loop(1).start, kOtherLoopStart) << "cancelled";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "This process might take some time. Please do not force quit the application.");
    // This also shows that setting up the test leaves no undo step behind.
    EXPECT_FALSE(engine->UndoRedo(0, -1)) << "a cancelled copy records nothing";

    OV::GP::setMessageBoxHandler({});
    messages.clear();
    OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        messages.emplace_back(text);
        return int32_t{OV::GP::kButtonOK};
    });
    ChooseForAllSelected("copy current zone's loop settings  ", SampleEditorModule::kCopyLoopSettings);
    EXPECT_EQ(Loop(1).start, kLoopStart);
    EXPECT_EQ(Loop(1).length, kLoopLength);
    EXPECT_EQ(Loop(1).mode, BLoop::kModeUntilEnd);
    // The tuning is the exception to the copy: zone 0 has 1.0, and zone 1 keeps its 2.0.
    EXPECT_FLOAT_EQ(Loop(1).tune, kOtherLoopTune);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_EQ(Loop(1).start, kOtherLoopStart);
}

TEST_F(SampleEditorToolRowTest, TheSampleStartAndRestoredLoopsReachTheOtherSelectedZone)
{
    ChooseForAllSelected("copy current sample-start settings  ", SampleEditorModule::kCopySampleStart);
    EXPECT_EQ(Zone(1).sampleStart, kSampleStart);

    // The top-level entry restores the current zone only, though both zones are selected; the
    // sub-menu's entry below reaches the other one.
    Choose(SampleEditorModule::kCommandMenuId, "restore loops from sample  ", SampleEditorModule::kRestoreLoops);
    EXPECT_EQ(Loop(0).start, int32_t(kFileLoopStart));
    EXPECT_EQ(Loop(0).length, int32_t(kFileLoopLength));
    EXPECT_EQ(Loop(1).start, kOtherLoopStart) << "the other zone keeps its loop";
    ChooseForAllSelected("restore loops from samples  ", SampleEditorModule::kRestoreSelectedLoops);
    EXPECT_EQ(Loop(1).start, int32_t(kOtherFileLoopStart));
    EXPECT_EQ(Loop(1).length, int32_t(kFileLoopLength));
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_EQ(Loop(1).start, kOtherLoopStart);
}

// The start-modulation range typed in the header stays within the sample;
// the command menu copies the current zone's to the other selected zone as
// one undo step.
TEST_F(SampleEditorToolRowTest, TheTypedStartModRangeStaysInTheSampleAndReachesTheOtherSelectedZone)
{
    auto* edit = dynamic_cast<VUX::ValueEditControl*>(panel->findControl(SampleEditorModule::kStartModRangeEditId));
    ASSERT_NE(edit, nullptr);
    // Past the edit's own limits, as a text typed in.
    edit->setMinimum(VUX::AlphaNumericalValue::fromInt(-100000));
    // With the control's limits this wide, 100000 and -5 get past it, and the range kept in the
    // zone has to be limited elsewhere.
    edit->setMaximum(VUX::AlphaNumericalValue::fromInt(1000000));
    const int32_t otherRange = Zone(1).sampleStartModRange;
    const struct {
        int32_t typed, range;
    } cases[] = {{8000, 8000}, {100000, kFrames}, {-5, 0}, {4410, 4410}};
    // The zone's range is held between 0 and the sample's 20000 frames: 100000 becomes 20000 and
    // -5 becomes 0. The last case leaves 4410, the value copied further down.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        edit->setValue(VUX::AlphaNumericalValue::fromInt(c.typed), true, 0, nullptr, true);
        manager->OnTimer(nullptr);
        EXPECT_EQ(Zone(0).sampleStartModRange, c.range);
        // The field must show the limited value, not the one typed.
        EXPECT_EQ(edit->shownText(), std::to_string(c.range));
    }
    EXPECT_EQ(Zone(1).sampleStartModRange, otherRange) << "typed for the current zone only";
    // Counted only after the typing, so that any steps the typing recorded do not enter the
    // difference.
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    ChooseForAllSelected("copy current start-mod settings  ", SampleEditorModule::kCopyStartModRange);
    EXPECT_EQ(Zone(1).sampleStartModRange, 4410);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_EQ(Zone(1).sampleStartModRange, otherRange);
    // The undo takes back the copy alone; the value typed before it stays.
    EXPECT_EQ(Zone(0).sampleStartModRange, 4410);
}

TEST_F(SampleEditorToolRowTest, DCRemovalAsksFirstAndTakesTheOffsetOutOfEverySelectedZonesSample)
{
    // Makes sure the offset survived writing, saving and loading; otherwise the removal below
    // would prove nothing.
    ASSERT_NEAR(MeanOf(0), kOffset, 1e-3);
    AnswerCancel();
    ChooseForAllSelected("DC removal  ", SampleEditorModule::kRemoveDC);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "WARNING: DC removal is a destructive process and\nwill alter your sample data "
                           "permanently.\n\nremove anyway?");
    EXPECT_NEAR(MeanOf(0), kOffset, 1e-3) << "cancelled";

    OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        messages.emplace_back(text);
        return int32_t{OV::GP::kButtonOK};
    });
    ChooseForAllSelected("DC removal  ", SampleEditorModule::kRemoveDC);
    // Of an offset of 0.1 less than a fiftieth stays.
    EXPECT_NEAR(MeanOf(0), 0.0, 2e-3);
    // This sample had no offset to begin with, so the removal must not give it one.
    EXPECT_NEAR(MeanOf(1), 0.0, 2e-3);
    EXPECT_EQ(Zone(0).GetSample()->info.frameCount, kFrames);
}

TEST_F(SampleEditorToolRowTest, TheNavigationButtonsCentreTheZonesAndTheLoopsEndsAndZoomOntoTheLoop)
{
    // Zoomed in, the view has room to scroll; fitted to the whole sample, the buttons could hardly
    // move it.
    const int32_t scale = ZoomInTwice();
    const int32_t half = view->VisibleWidth() / 2;
    const struct {
        int32_t button;
        int64_t frame;
    } cases[] = {{SampleEditorModule::kJumpToZoneEndId, kFrames},
                 {SampleEditorModule::kJumpToLoopEndId, kLoopStart + kLoopLength},
                 {SampleEditorModule::kJumpToLoopStartId, kLoopStart},
                 {SampleEditorModule::kJumpToZoneStartId, kSampleStart}};
    for (const auto& c : cases) {
        ClickControl(*panel, c.button);
        // The frame becomes a pixel column, half the view is taken off to centre it, and the
        // result goes back to frames, never below 0. With 10 frames per pixel and a half width of
        // 300, frame 20000 gives (2000 - 300) * 10 = 17000, while frame 300 gives 30 - 300, so 0.
        const int64_t expected = std::max<int64_t>(c.frame / scale - half, 0) * scale;
        EXPECT_EQ(view->FirstVisibleFrame(), expected) << "button " << c.button;
    }

    // Enlarges the height first, so that the 1.0 expected below shows a reset.
    ASSERT_TRUE(view->ZoomInVertically());
    ClickControl(*panel, SampleEditorModule::kZoomOnLoopId);
    // Whole frames per pixel, rounded down: a view 700 pixels wide gives 2050 / 700 = 2. A view
    // wider than the loop would give 0, which is raised to 1.
    const int32_t loopScale = std::max(kLoopLength / view->VisibleWidth(), 1);
    EXPECT_EQ(WaveViewBinding::FramesPerPixel(Zone(0)), loopScale);
    // The view starts on a multiple of the scale, at or just before the loop: with a scale of 3,
    // 1000 becomes 999.
    EXPECT_EQ(view->FirstVisibleFrame(), kLoopStart / loopScale * loopScale);
    EXPECT_FLOAT_EQ(Zone(0).zoomScaleY, 1.0f) << "the loop's whole height shows";

    // Without a playing loop the loop buttons leave the view.
    Zone(0).loops.GetLoop(0)->mode = BLoop::kModeNone;
    const int64_t before = view->FirstVisibleFrame();
    ClickControl(*panel, SampleEditorModule::kJumpToLoopEndId);
    EXPECT_EQ(view->FirstVisibleFrame(), before);
}

TEST_F(SampleEditorToolRowTest, TheHeightZoomStaysBetweenOneAndSixtyFourAndCutsThePeaksAtTheLaneEdges)
{
    ClickControl(*panel, SampleEditorModule::kVerticalZoomInId);
    ClickControl(*panel, SampleEditorModule::kVerticalZoomInId);
    // Each click multiplies the height by 1.75, so two give 3.0625.
    EXPECT_FLOAT_EQ(Zone(0).zoomScaleY, 1.75f * 1.75f);
    Tick();
    ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(*panel, "wave-editor-height-zoomed"));
    // Twelve clicks in all. Seven reach about 50 and the eighth would pass 64, so the later ones
    // press against the limit.
    for (int32_t i = 0; i < 10; ++i) ClickControl(*panel, SampleEditorModule::kVerticalZoomInId);
    EXPECT_FLOAT_EQ(Zone(0).zoomScaleY, WaveFormDisplay::kMaxVerticalZoom);
    for (int32_t i = 0; i < 12; ++i) ClickControl(*panel, SampleEditorModule::kVerticalZoomOutId);
    EXPECT_FLOAT_EQ(Zone(0).zoomScaleY, 1.0f);
    // A height from a file that no view could show draws as the nearest one.
    for (float stored : {0.0f, -3.0f, 1e30f, std::nanf("")}) {
        Zone(0).zoomScaleY = stored;
        // The stored value is left as it is and only the drawn one is limited. A NaN result would
        // fail too, since both comparisons are false for it.
        const float shown = WaveFormDisplay::VerticalZoomOf(Zone(0));
        EXPECT_TRUE(shown >= 1.0f && shown <= WaveFormDisplay::kMaxVerticalZoom) << stored;
    }
}

TEST_F(SampleEditorToolRowTest, ThePreviousAndNextButtonsPlayTheNeighbouringFilesOfTheFolder)
{
    ASSERT_EQ(FileOf(0), "a.wav");
    ClickControl(*panel, SampleEditorModule::kPreviousSampleId);
    // The button stops at the first file and does not wrap round to b.wav.
    EXPECT_EQ(FileOf(0), "a.wav") << "none before the folder's first";
    ClickControl(*panel, SampleEditorModule::kNextSampleId);
    EXPECT_EQ(FileOf(0), "b.wav");
    Tick();
    ClickControl(*panel, SampleEditorModule::kPreviousSampleId);
    EXPECT_EQ(FileOf(0), "a.wav");
}

// The view of another zone ends the audition of the one it showed: Play on
// the low zone, then the high zone selected as the mapping editor does.
TEST_F(SampleEditorToolRowTest, SelectingAnotherZoneStopsTheAuditionOfTheShownOne)
{
    ClickControl(*panel, SampleEditorModule::kPlayId);
    // Renders a short block, so that the audition is really under way before the zone changes.
    EXPECT_TRUE(host->renderBuffer(100));
    ASSERT_TRUE(IsPreviewPlaying(*engine));
    SelectZone(*engine, 0, 1, false);
    NotifyInstrument();
    EXPECT_FALSE(IsPreviewPlaying(*engine)) << "asked to stop";
    // Stopping takes effect in two stages: the preview no longer counts as playing at once, but
    // becomes idle only as further audio is rendered. At most 20 * 441 = 8820 frames are allowed
    // for that, so a preview that never ends fails the test instead of looping for ever.
    for (int32_t block = 0; block < 20 && !IsPreviewIdle(*engine); ++block) EXPECT_TRUE(host->renderBuffer(441));
    EXPECT_TRUE(IsPreviewIdle(*engine));
}

} // namespace
} // namespace sample_editor_tool_row_test

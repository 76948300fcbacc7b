// The wave editor's sample editor tab, worked as a user does on a rack a
// host plays: the tab's switch, a selection dragged over the waveform and
// typed into the tab's numbers, then the edit buttons. What the zone plays
// afterwards is read back from the edited file and heard through the host's
// render entry; undo and redo walk the zone's edit history.

#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/patch/SampleEditIO.h"
#include "tessaroui/editor/SEWaveEdit.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/editor/WaveFormForm.h"
#include "tessaroui/frontend/tests/rack/WaveEditorTestSetUp.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/SelectionCtrl.h"
#include "tessaroui/widgets/WaveViewBinding.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace sample_edit_tab_test {
namespace {

namespace VUX = OV::VUX;

constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 10000;
constexpr int32_t kFrom = 1000;
constexpr int32_t kTo = 5000;
constexpr const char* kNothingSelected = "Nothing selected!";
constexpr const char* kZeroLength = "This operation would leave a zero-length sample, which is not allowed";

class SampleEditorEditTabTest : public rack_test::WaveEditorTest {
protected:
    void SetUp() override
    {
        InstallSampleEditIO();
        WaveEditorTest::SetUp();
    }
    // One zone over the keyboard playing a stereo signal whose every frame differs.
    void WriteInstrument() override
    {
        source = sample_signals::MakeSignal(kFrames);
        SaveLoopedZoneInstrument(source, kRate, "edit.wav", "Edit", 0, 0);
    }

    // The wave editor by the tab bar's switch, its loops off, then its
    // sample editor tab.
    void OpenEditTab()
    {
        ASSERT_NO_FATAL_FAILURE(OpenWaveEditorLoopsOff());
        ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kSampleEditTabId));
        page = panel->GetEditPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->isVisible());
        ASSERT_EQ(Zone().curEditorTab, SampleEditorModule::kSampleEditTab);
        ASSERT_TRUE(panel->GetSelectionOverlay()->isVisible());
    }

    BZone& Zone() { return *Program().GetZone(0); }
    int64_t SampleFrames() { return Zone().GetSample()->info.frameCount; }
    std::filesystem::path SampleFile()
    {
        std::filesystem::path file;
        Zone().GetSample()->path.ToFileSystemPath(file);
        return file;
    }

    // A left-button drag over the selection overlay from one frame to another.
    void DragSelection(int32_t fromFrame, int32_t toFrame)
    {
        SelectionCtrl& overlay = *panel->GetSelectionOverlay();
        const int32_t scale = WaveViewBinding::FramesPerPixel(Zone());
        const OV::GP::Rect r = overlay.getRect();
        const auto pixel = [&](int32_t frame) {
            OV::GP::Point at{r.left + (frame - overlay.viewStart) / scale, (r.top + r.bottom) / 2};
            panel->formPointToWindow(at);
            OV::GP::Point origin{0, 0};
            rack->formPointToWindow(origin);
            return OV::GP::Point{at.x - origin.x, at.y - origin.y};
        };
        const OV::GP::Point from = pixel(fromFrame);
        const OV::GP::Point to = pixel(toFrame);
        OV::UIA::MouseButtonRecord press{from.x, from.y, 0, OV::UIA::kLeftButton, OV::UIA::kButtonDown};
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &press, 0);
        for (int32_t k = 1; k <= 4; ++k) {
            OV::UIA::MouseMoveRecord move{from.x + (to.x - from.x) * k / 4, from.y, 0};
            rack->onEvent(OV::UIA::WindowEvent::kMouseMove, &move, 0);
        }
        OV::UIA::MouseButtonRecord release{to.x, to.y, 0, OV::UIA::kLeftButton, OV::UIA::kButtonUp};
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &release, 0);
    }
    void Type(int32_t id, int32_t value)
    {
        auto* edit = dynamic_cast<VUX::ValueEditControl*>(page->findControl(id));
        ASSERT_NE(edit, nullptr);
        edit->setValue(VUX::AlphaNumericalValue::fromInt(value), true, 0, nullptr, true);
    }
    std::string Shown(int32_t id)
    {
        auto* edit = dynamic_cast<VUX::ValueEditControl*>(page->findControl(id));
        return edit != nullptr ? edit->shownText() : "<none>";
    }
    // The selection typed as start and length.
    void Select(int32_t start, int32_t length)
    {
        if (Zone().editSelectionLength < 1) {
            ASSERT_NO_FATAL_FAILURE(DragSelection(start, start + length));
        }
        ASSERT_NO_FATAL_FAILURE(Type(SEWaveEdit::kSelectionStartId, 0));
        ASSERT_NO_FATAL_FAILURE(Type(SEWaveEdit::kSelectionLengthId, length));
        ASSERT_NO_FATAL_FAILURE(Type(SEWaveEdit::kSelectionStartId, start));
        ASSERT_EQ(Zone().editSelectionStart, start);
        ASSERT_EQ(Zone().editSelectionLength, length);
    }
    std::vector<std::string> MenuTexts(int32_t id)
    {
        std::vector<std::string> texts;
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(page->findControl(id));
        if (menu == nullptr) return texts;
        const VUX::PopupMenu& popup = menu->GetPopupMenu();
        for (int32_t i = 0; i < popup.itemCount(); ++i) texts.push_back(popup.getItem(i)->label);
        return texts;
    }

    std::string MenuCaption(int32_t id)
    {
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(page->findControl(id));
        return menu != nullptr ? menu->getText() : "<none>";
    }
    // The menu opened by a press on its button and its entry `row` chosen.
    void ChooseInMenu(int32_t id, int32_t row)
    {
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(page->findControl(id));
        ASSERT_NE(menu, nullptr);
        const OV::GP::Point at = RackPointOf(*page, id);
        OV::UIA::MouseButtonRecord press{at.x, at.y, 0, OV::UIA::kLeftButton, OV::UIA::kButtonDown};
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &press, 0);
        EasyPopupMenuControl& popup = menu->getMenu();
        ASSERT_TRUE(popup.isAttached());
        popup.activateEntry({row});
        OV::UIA::MouseButtonRecord release = press;
        release.click = OV::UIA::kButtonUp;
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &release, 0);
        Tick();
    }

    size_t NoteLength(uint32_t length) { return SoundingFrames(size_t(kFrames) + 2000, length); }

    sample_signals::Signal source;
    SEWaveEdit* page = nullptr;
};

// Crop keeps the 4000 frames dragged and typed, bit for bit, and the note
// plays those 4000 frames at every buffer length; without a selection the
// tab says "Nothing selected!"; cutting or deleting the whole sample is
// refused; undo gives the zone its file back, redo the cropped one.
TEST_F(SampleEditorEditTabTest, CropKeepsTheSelectionHeardAndUndoGivesTheSampleBack)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditTab());
    const std::filesystem::path original = SampleFile();
    EXPECT_EQ(Shown(SEWaveEdit::kSelectionStartId), "???");
    const size_t whole = NoteLength(441);
    EXPECT_NEAR(double(whole), kFrames, 2.0);

    messages.clear();
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEWaveEdit::kCropId));
    ASSERT_EQ(messages, std::vector<std::string>{kNothingSelected});
    EXPECT_EQ(SampleFrames(), kFrames);

    ASSERT_NO_FATAL_FAILURE(DragSelection(kFrom, kTo));
    EXPECT_NEAR(Zone().editSelectionStart, kFrom, WaveViewBinding::FramesPerPixel(Zone()));
    EXPECT_NEAR(Zone().editSelectionLength, kTo - kFrom, 2 * WaveViewBinding::FramesPerPixel(Zone()));
    ASSERT_NO_FATAL_FAILURE(Select(0, kFrames));
    messages.clear();
    for (const int32_t id : {SEWaveEdit::kCutId, SEWaveEdit::kDeleteId}) {
        ASSERT_NO_FATAL_FAILURE(ClickControl(*page, id));
        EXPECT_EQ(SampleFrames(), kFrames) << id;
    }
    EXPECT_EQ(messages, (std::vector<std::string>{kZeroLength, kZeroLength}));

    ASSERT_NO_FATAL_FAILURE(Select(kFrom, kTo - kFrom));
    EXPECT_EQ(Shown(SEWaveEdit::kSelectionEndId), std::to_string(kTo));
    messages.clear();
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEWaveEdit::kCropId));
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(SampleFrames(), kTo - kFrom);
    EXPECT_NE(SampleFile(), original) << "the edit is a file of its own";
    sample_signals::Signal cropped;
    int32_t rate = 0;
    ASSERT_NO_FATAL_FAILURE(sample_signals::ReadWav(SampleFile(), cropped, rate));
    ASSERT_EQ(cropped[0].size(), size_t(kTo - kFrom));
    for (size_t c = 0; c < 2; ++c)
        for (size_t f = 0; f < cropped[c].size(); ++f)
            ASSERT_EQ(cropped[c][f], source[c][kFrom + f]) << "channel " << c << " frame " << f;
    EXPECT_EQ(MenuTexts(SEWaveEdit::kUndoListId), std::vector<std::string>{"crop"});
    EXPECT_EQ(MenuTexts(SEWaveEdit::kRedoListId), std::vector<std::string>{"<nothing>"});
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u})
        EXPECT_NEAR(double(NoteLength(length)), kTo - kFrom, 2.0) << "buffers of " << length;

    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEWaveEdit::kUndoId));
    EXPECT_EQ(SampleFrames(), kFrames);
    EXPECT_EQ(SampleFile(), original);
    sample_signals::Signal restored;
    ASSERT_NO_FATAL_FAILURE(sample_signals::ReadWav(SampleFile(), restored, rate));
    ASSERT_NO_FATAL_FAILURE(sample_signals::ExpectSameBits(restored, source, kFrames));
    EXPECT_EQ(NoteLength(100), whole);
    EXPECT_EQ(MenuTexts(SEWaveEdit::kRedoListId), std::vector<std::string>{"crop"});
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEWaveEdit::kRedoId));
    EXPECT_EQ(SampleFrames(), kTo - kFrom);
}

// Each transform button is one entry of the history, the newest first in
// the undo menu; an entry of the menus steps back or forth to it, and
// Undo pressed once per edit gives the sample's own file back.
TEST_F(SampleEditorEditTabTest, EachTransformIsAnEntryOfTheHistoryAndTheMenuStepsBackToOne)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditTab());
    const std::filesystem::path original = SampleFile();
    ASSERT_NO_FATAL_FAILURE(Select(kFrom, kTo - kFrom));
    const struct {
        int32_t id;
        const char* name;
    } transforms[] = {{SEWaveEdit::kFadeInId, "fade-in"},       {SEWaveEdit::kFadeOutId, "fade-out"},
                      {SEWaveEdit::kSilenceId, "silence"},      {SEWaveEdit::kNormalizeId, "normalize"},
                      {SEWaveEdit::kDcRemovalId, "dc removal"}, {SEWaveEdit::kReverseId, "reverse"},
                      {SEWaveEdit::kDuplicateId, "duplicate"}};
    std::vector<std::string> newestFirst;
    for (const auto& t : transforms) {
        ASSERT_NO_FATAL_FAILURE(ClickControl(*page, t.id));
        newestFirst.insert(newestFirst.begin(), t.name);
        EXPECT_EQ(MenuTexts(SEWaveEdit::kUndoListId), newestFirst) << t.name;
    }
    EXPECT_EQ(SampleFrames(), kFrames + (kTo - kFrom)) << "the duplicate follows the selection";

    EXPECT_EQ(MenuCaption(SEWaveEdit::kUndoListId), "duplicate") << "the button names the next step back";
    // The third entry steps back over the duplicate, the reverse and the DC removal.
    ASSERT_NO_FATAL_FAILURE(ChooseInMenu(SEWaveEdit::kUndoListId, 2));
    EXPECT_EQ(SampleFrames(), kFrames);
    newestFirst.erase(newestFirst.begin(), newestFirst.begin() + 3);
    EXPECT_EQ(MenuTexts(SEWaveEdit::kUndoListId), newestFirst);
    EXPECT_EQ(MenuTexts(SEWaveEdit::kRedoListId), (std::vector<std::string>{"dc removal", "reverse", "duplicate"}));
    EXPECT_EQ(MenuCaption(SEWaveEdit::kRedoListId), "dc removal");
    ASSERT_NO_FATAL_FAILURE(ChooseInMenu(SEWaveEdit::kRedoListId, 2));
    EXPECT_EQ(SampleFrames(), kFrames + (kTo - kFrom));
    EXPECT_EQ(MenuTexts(SEWaveEdit::kRedoListId), std::vector<std::string>{"<nothing>"});
    for (size_t k = 0; k < std::size(transforms); ++k) ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEWaveEdit::kUndoId));
    EXPECT_EQ(SampleFile(), original);
    EXPECT_EQ(MenuTexts(SEWaveEdit::kUndoListId), std::vector<std::string>{"<nothing>"});
}

// The typed selection stays inside the sample: a start past the end keeps
// the length and ends at the sample's end, an end before the start leaves
// one frame; without a selection typing changes nothing.
TEST_F(SampleEditorEditTabTest, TheTypedSelectionStaysInsideTheSample)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditTab());
    ASSERT_NO_FATAL_FAILURE(Type(SEWaveEdit::kSelectionStartId, 300));
    EXPECT_EQ(Zone().editSelectionLength, 0);
    ASSERT_NO_FATAL_FAILURE(Select(kFrom, 2000));
    ASSERT_NO_FATAL_FAILURE(Type(SEWaveEdit::kSelectionStartId, 2 * kFrames));
    EXPECT_EQ(Zone().editSelectionStart, kFrames - 2000);
    EXPECT_EQ(Zone().editSelectionLength, 2000);
    ASSERT_NO_FATAL_FAILURE(Type(SEWaveEdit::kSelectionEndId, 10));
    EXPECT_EQ(Zone().editSelectionLength, 1);
    ASSERT_NO_FATAL_FAILURE(Type(SEWaveEdit::kSelectionLengthId, 3 * kFrames));
    EXPECT_EQ(int64_t{Zone().editSelectionStart} + Zone().editSelectionLength, kFrames);
    EXPECT_EQ(Shown(SEWaveEdit::kSelectionEndId), std::to_string(kFrames));
}

// The "ms" switch shows the selection in milliseconds to a tenth, up to the
// sample's length, and takes typed milliseconds; off, frames again. The
// zone keeps its unit.
TEST_F(SampleEditorEditTabTest, InMillisecondsTheSelectionIsShownAndTypedInTenthsOfAMillisecond)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditTab());
    ASSERT_NO_FATAL_FAILURE(Select(4410, 4410));
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEWaveEdit::kMillisecondsId));
    EXPECT_EQ(Zone().editTimeUnit, BZone::kUnitMilliseconds);
    EXPECT_EQ(Shown(SEWaveEdit::kSelectionStartId), "100.0");
    EXPECT_EQ(Shown(SEWaveEdit::kSelectionEndId), "200.0");
    EXPECT_EQ(Shown(SEWaveEdit::kSelectionLengthId), "100.0");
    auto* start = dynamic_cast<VUX::ValueEditControl*>(page->findControl(SEWaveEdit::kSelectionStartId));
    ASSERT_NE(start, nullptr);
    // 10,000 frames at 44,100 Hz: 226.8 ms.
    EXPECT_DOUBLE_EQ(start->maximum().getNumber(), 226.8);
    start->setValue(VUX::AlphaNumericalValue::fromDouble(50.05), true, 0, nullptr, true);
    EXPECT_EQ(Zone().editSelectionStart, 2207) << "50.05 ms at 44.1 frames a millisecond";
    EXPECT_EQ(Shown(SEWaveEdit::kSelectionStartId), "50.0");
    start->setValue(VUX::AlphaNumericalValue::fromDouble(1e9), true, 0, nullptr, true);
    EXPECT_EQ(Zone().editSelectionStart, kFrames - 4410) << "kept inside the sample";

    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEWaveEdit::kMillisecondsId));
    EXPECT_EQ(Zone().editTimeUnit, BZone::kUnitFrames);
    EXPECT_EQ(Shown(SEWaveEdit::kSelectionStartId), std::to_string(kFrames - 4410));
}

} // namespace
} // namespace sample_edit_tab_test

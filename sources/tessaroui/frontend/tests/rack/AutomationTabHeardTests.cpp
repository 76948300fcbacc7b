// The browser's automation tab as the program builds it beside the rack, on
// an engine a host plays through its own render entry: the tab (as the
// expert tab) is built when first chosen; a controller row dragged onto the header's volume fader
// assigns it; "From %" narrows the range, heard as the fader's position at
// the controller's low end; Remove takes the assignment out of the engine and
// the controller no longer moves the volume.

#include "engine/editing/MidiAutomationEdits.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BAppSettings.h"
#include "tessaroui/browser/BrowserContainerForm.h"
#include "tessaroui/browser/BrowserViewAutomation.h"
#include "tessaroui/frontend/InstHeaderBaseSFC.h"
#include "tessaroui/frontend/InstHeaderBig.h"
#include "tessaroui/frontend/InstList.h"
#include "tessaroui/frontend/tests/rack/RackEditorTestSetUp.h"
#include "tessaroui/widgets/BasicValueEdit.h"
#include "tessaroui/widgets/BasicValueEditSubForm.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/DragDropDataAutomation.h"
#include "tessaroui/widgets/FileList.h"
#include "uia/ClipBoardFormat.h"
#include "uia/DirectDataObject.h"
#include "uia/DragDropSupport.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/lists/ListEvents.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace automation_tab_heard_test {
namespace {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;

constexpr double kToneHz = 500.0;
constexpr int32_t kVolumeController = 21;
constexpr int32_t kVolumeFaderId = 100;
constexpr size_t kMeasured = 8192;

// Keeps the payload of the drag the tab starts, as the window would carry it.
class RecordingDragDelegate : public UIA::WindowingDragDropDelegate {
public:
    void startInternalDrag(std::shared_ptr<UIA::DragDropData> payload, uint32_t effects, UIA::WindowBase*,
                           UIA::DragDropSupport::DragImageRef, UIA::DragFinishedCallback) override
    {
        started = std::move(payload);
        allowed = effects;
    }
    std::shared_ptr<UIA::DragDropData> started;
    uint32_t allowed = 0;
};

class AutomationTabHeardTest : public rack_test::RackEditorTest {
protected:
    void WriteInstrument() override
    {
        const std::filesystem::path wav = folder.path() / "tone.wav";
        sample_signals::WriteWav(wav, sample_signals::Sine(88200, kEditorRate, kToneHz, 0.5), int32_t(kEditorRate));
        BInstrument scratch(nullptr);
        BProgram* program = scratch.GetRack()->CreateProgram(0);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->AddGroup(), 0);
        BZone* zone = program->GetZone(program->AddZone(0));
        zone->lowKey = 0;
        zone->highKey = 127;
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
        zone->rootKey = 60;
        ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *zone, BPath::FromFileSystemPath(wav), false, true, nullptr,
                                 nullptr, true),
                  0);
        program->name = "Tone";
        SaveInstrument(scratch, *program, "Tone.qzi");
    }
    void SetUp() override
    {
        savedView_ = BAppSettings::Get().lastBrowserView;
        RackEditorTest::SetUp();
        if (HasFatalFailure()) return;
        auto delegate = std::make_unique<RecordingDragDelegate>();
        drags_ = delegate.get();
        UIA::installDragDropDelegate(std::move(delegate));
        container_ = dynamic_cast<BrowserContainerForm*>(manager->GetBrowserContainer());
        ASSERT_NE(container_, nullptr);
    }
    void TearDown() override
    {
        RackEditorTest::TearDown();
        UIA::installDragDropDelegate(nullptr);
        // The tab chosen is a setting the next test would start with.
        BAppSettings::Get().lastBrowserView = savedView_;
    }
    BrowserViewAutomation* OpenTab()
    {
        container_->SelectView(BrowserContainerForm::kAutomation);
        auto* view = dynamic_cast<BrowserViewAutomation*>(
            container_->GetViewControl(BrowserContainerForm::kAutomation)->GetView());
        if (view != nullptr) view->setVisible(true);
        return view;
    }
    template <typename T> static T* Control(BrowserViewAutomation& view, int32_t id)
    {
        return dynamic_cast<T*>(view.findControl(id));
    }
    // The program's timer passing over the tab.
    static void Tick(BrowserViewAutomation& view) { view.onEvent(VUX::ToolkitEvent::kTick, nullptr, 0); }
    ComboFader* HeaderVolumeFader()
    {
        multi->UpdateInstLists();
        multi->Layout();
        multi->RefreshFromEngine();
        auto* slot = dynamic_cast<InstHeaderBaseSFC*>(multi->GetList(0)->GetHeader(0));
        auto* header = slot != nullptr ? dynamic_cast<InstHeaderBig*>(slot->GetModule()) : nullptr;
        return header != nullptr ? dynamic_cast<ComboFader*>(header->findControl(kVolumeFaderId)) : nullptr;
    }
    // The row pressed and dragged away, as the list reports it.
    void DragSourceRow(FileList& list, int32_t row)
    {
        list.selectRow(row, true, true);
        VUX::ListEventInfo info;
        info.row = row;
        list.notify(VUX::ListNotice::kDragStart, info);
    }
    // The started drag dropped onto the control, as the window hands it on.
    bool DropOn(VUX::Control& target)
    {
        if (drags_->started == nullptr) return false;
        UIA::InternalClipBoardFormat internal;
        internal.dragObject = UIA::addLiveDragObject(drags_->started);
        UIA::Event drag;
        drag.x = 10;
        drag.y = 10;
        drag.offeredEffects = drags_->allowed;
        drag.data = UIA::DETAIL::DirectDataObject::create(internal);
        if (!target.onEvent(UIA::WindowEvent::kDragFirst, &drag, 0) || drag.acceptedEffect != UIA::Event::kDropCopy)
            return false;
        return target.onEvent(UIA::WindowEvent::kDragFirst + 1, &drag, 0);
    }
    static void TypeInto(BasicValueEdit& edit, double value)
    {
        edit.subForm->valueEdit->setValue(VUX::AlphaNumericalValue::fromDouble(value), true, 0, nullptr, true);
    }
    void SendController(int32_t value)
    {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, uint8_t(kVolumeController), uint8_t(value)));
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(host->renderBuffer(100));
    }
    // Key 60 held, in buffers of an odd length; the level of its steady part.
    double HeldLevelDb()
    {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        std::vector<float> left;
        while (left.size() < 4000 + kMeasured) {
            EXPECT_TRUE(host->renderBuffer(441));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + 441);
        }
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        for (int i = 0; i < 60; ++i) EXPECT_TRUE(host->renderBuffer(441));
        return sample_signals::ToneLevelDb(left, kToneHz, 4000, kMeasured, kEditorRate);
    }
    std::vector<const BAutomationObject*> AssignmentsOfController() const
    {
        std::vector<const BAutomationObject*> found;
        for (const BAutomationObject* r = FindAutomationAssignment(*engine, nullptr, kVolumeController, 1); r != nullptr;
             r = FindAutomationAssignment(*engine, r, kVolumeController, 1))
            found.push_back(r);
        return found;
    }

    int32_t savedView_ = 0;
    RecordingDragDelegate* drags_ = nullptr;
    BrowserContainerForm* container_ = nullptr;
};

TEST_F(AutomationTabHeardTest, TheTabIsBuiltWhenFirstChosenAndListsEveryControllerAsNotAssigned)
{
    for (const int32_t deferred : {BrowserContainerForm::kExpert, BrowserContainerForm::kAutomation})
        EXPECT_EQ(container_->GetViewControl(deferred)->GetView(), nullptr) << "nothing of view " << deferred
                                                                            << " is built at start";
    BrowserViewAutomation* view = OpenTab();
    ASSERT_NE(view, nullptr);
    auto* sources = Control<FileList>(*view, BrowserViewAutomation::kSourceListId);
    ASSERT_NE(sources, nullptr);
    ASSERT_EQ(sources->getRowCount(), 128);
    EXPECT_EQ(sources->getColumnTitle(0), " MIDI CC");
    for (const int32_t row : {0, 7, 127}) {
        EXPECT_EQ(sources->getCellText(row, 0), "CC " + std::to_string(row));
        EXPECT_EQ(sources->getCellText(row, 1), "not assigned");
    }
    // Nothing chosen: the range and takeover controls lie under their covers.
    for (const int32_t cover : {8, 10, 14}) EXPECT_TRUE(view->findControl(cover)->isVisible()) << cover;
    EXPECT_FALSE(view->findControl(BrowserViewAutomation::kRemoveId)->isEnabled());

    // A refresh in the same mode keeps the list where it was scrolled to.
    sources->setScrollPosition({0, 200}, true);
    const int32_t scrolled = sources->getScrollOffset().y;
    ASSERT_GT(scrolled, 0);
    view->RefreshFromEngine();
    EXPECT_EQ(sources->getScrollOffset().y, scrolled);

    // The host switch lists the 512 host parameters, from the top.
    auto* hostTab = Control<VUX::SwitchControl>(*view, BrowserViewAutomation::kHostTabId);
    hostTab->setState(1);
    view->onControlEvent(BrowserViewAutomation::kHostTabId, 100001, nullptr);
    ASSERT_EQ(sources->getRowCount(), 512);
    EXPECT_EQ(sources->getColumnTitle(0), " host par.");
    EXPECT_EQ(sources->getCellText(5, 0), "# 005");
    EXPECT_EQ(sources->getScrollOffset().y, 0);
}

TEST_F(AutomationTabHeardTest, AControllerDroppedOnTheVolumeFaderDrivesItOverTheRangeTypedAndNoLongerOnceRemoved)
{
    BrowserViewAutomation* view = OpenTab();
    ASSERT_NE(view, nullptr);
    auto* sources = Control<FileList>(*view, BrowserViewAutomation::kSourceListId);
    auto* assigned = Control<FileList>(*view, BrowserViewAutomation::kAssignmentListId);
    auto* from = Control<BasicValueEdit>(*view, BrowserViewAutomation::kFromEditId);
    ASSERT_TRUE(sources != nullptr && assigned != nullptr && from != nullptr);
    ComboFader* fader = HeaderVolumeFader();
    ASSERT_NE(fader, nullptr);

    ASSERT_NO_FATAL_FAILURE(DragSourceRow(*sources, kVolumeController));
    ASSERT_NE(view->GetDragData(), nullptr);
    EXPECT_EQ(view->GetDragData()->kind, 1);
    EXPECT_EQ(view->GetDragData()->number, kVolumeController);
    ASSERT_TRUE(DropOn(*fader));
    ASSERT_EQ(AssignmentsOfController().size(), 1u);
    const BAutomationObject assignment = *AssignmentsOfController().front();
    EXPECT_EQ(assignment.programIndex, 0);

    // The next tick sees the change: the row names its target and the
    // instrument, the assignment is listed and chosen, its controls free.
    Tick(*view);
    EXPECT_NE(sources->getCellText(kVolumeController, 1), "not assigned");
    EXPECT_NE(sources->getCellText(kVolumeController, 1).find(" - Tone"), std::string::npos)
        << sources->getCellText(kVolumeController, 1);
    ASSERT_EQ(assigned->getRowCount(), 1);
    EXPECT_EQ(assigned->getCellText(0, 1), "Tone");
    EXPECT_TRUE(assigned->isRowSelected(0));
    EXPECT_FALSE(view->findControl(8)->isVisible());
    EXPECT_TRUE(view->findControl(BrowserViewAutomation::kRemoveId)->isEnabled());

    // The whole range: the controller at its low end silences the tone.
    SendController(127);
    const double full = HeldLevelDb();
    EXPECT_GT(full, -30.0);
    SendController(0);
    const double bottom = HeldLevelDb();
    EXPECT_LT(bottom, full - 40.0);

    // "From %" 25.0: the low end is the fader at a quarter, in the engine and heard.
    TypeInto(*from, 25.0);
    ASSERT_EQ(AssignmentsOfController().size(), 1u);
    EXPECT_FLOAT_EQ(AssignmentsOfController().front()->rangeMin, 0.25f);
    SendController(127);
    SendController(0);
    BParameterCell cell;
    engine->GetEngineParameter(&cell, assignment.programIndex, assignment.parameterId, kValueNormalized,
                               assignment.slot, assignment.groupIndex, assignment.genericIndex);
    EXPECT_NEAR(cell.GetFloat(), 0.25f, 1e-4f);
    const double quarter = HeldLevelDb();
    RecordProperty("levels_dB", fmt::format("full {:.2f}, low end {:.2f}, low end from 25% {:.2f}", full, bottom,
                                            quarter));
    EXPECT_GT(quarter, bottom + 20.0);
    EXPECT_LT(quarter, full - 3.0);

    // Remove: gone from the engine, the lists follow, and the controller no
    // longer moves the volume.
    view->onControlEvent(BrowserViewAutomation::kRemoveId, 100001, nullptr);
    EXPECT_TRUE(AssignmentsOfController().empty());
    EXPECT_EQ(assigned->getRowCount(), 0);
    EXPECT_EQ(sources->getCellText(kVolumeController, 1), "not assigned");
    EXPECT_TRUE(view->findControl(8)->isVisible());
    SendController(127);
    EXPECT_NEAR(HeldLevelDb(), quarter, 0.1);
}

// Soft takeover switched on from the tab: a controller far from the fader's
// value no longer makes it jump; once it meets the value it takes over.
TEST_F(AutomationTabHeardTest, SoftTakeoverKeepsTheFaderUntilTheControllerMeetsIt)
{
    BrowserViewAutomation* view = OpenTab();
    ASSERT_NE(view, nullptr);
    auto* sources = Control<FileList>(*view, BrowserViewAutomation::kSourceListId);
    auto* takeover = Control<VUX::SwitchControl>(*view, BrowserViewAutomation::kSoftTakeoverId);
    ComboFader* fader = HeaderVolumeFader();
    ASSERT_TRUE(sources != nullptr && takeover != nullptr && fader != nullptr);
    ASSERT_NO_FATAL_FAILURE(DragSourceRow(*sources, kVolumeController));
    ASSERT_TRUE(DropOn(*fader));
    Tick(*view);
    ASSERT_NO_FATAL_FAILURE(SendController(127));
    const BAutomationObject assignment = *AssignmentsOfController().front();
    const auto volume = [&] {
        BParameterCell cell;
        engine->GetEngineParameter(&cell, assignment.programIndex, assignment.parameterId, kValueNormalized,
                                   assignment.slot, assignment.groupIndex, assignment.genericIndex);
        return cell.GetFloat();
    };
    ASSERT_NEAR(volume(), 1.0f, 1e-4f);

    takeover->setState(1);
    view->onControlEvent(BrowserViewAutomation::kSoftTakeoverId, 100001, nullptr);
    EXPECT_EQ(AssignmentsOfController().front()->softTakeOver, 1);
    EXPECT_EQ(takeover->getFontId(), 67u) << "the switch's label shows it is on";
    ASSERT_NO_FATAL_FAILURE(SendController(0));
    EXPECT_NEAR(volume(), 1.0f, 1e-4f) << "no jump";
    ASSERT_NO_FATAL_FAILURE(SendController(127));
    ASSERT_NO_FATAL_FAILURE(SendController(64));
    EXPECT_NEAR(volume(), 64.0f / 127.0f, 1e-3f) << "taken over once met";

    takeover->setState(0);
    view->onControlEvent(BrowserViewAutomation::kSoftTakeoverId, 100001, nullptr);
    EXPECT_EQ(AssignmentsOfController().front()->softTakeOver, 0);
    EXPECT_EQ(takeover->getFontId(), 15u);
}

// A controller that comes in lights its row for the tick that sees it.
TEST_F(AutomationTabHeardTest, TheActivityPollHighlightsTheControllerThatMoves)
{
    BrowserViewAutomation* view = OpenTab();
    ASSERT_NE(view, nullptr);
    auto* sources = Control<FileList>(*view, BrowserViewAutomation::kSourceListId);
    ASSERT_NE(sources, nullptr);
    Tick(*view);
    ASSERT_NO_FATAL_FAILURE(SendController(64));
    Tick(*view);
    for (int32_t row = 0; row < sources->getRowCount(); ++row)
        EXPECT_EQ(sources->IsRowHighlighted(row), row == kVolumeController) << row;
    Tick(*view);
    EXPECT_FALSE(sources->IsRowHighlighted(kVolumeController));
}

// Two instruments with CC 21 on the same parameter share one row text; a
// second parameter adds " ... (and others)". "From %" changes every chosen row.
TEST_F(AutomationTabHeardTest, SeveralAssignmentsOfOneControllerShowTheOthersRuleAndShareOneEdit)
{
    ComboFader* fader = HeaderVolumeFader();
    ASSERT_NE(fader, nullptr);
    const int32_t volume = fader->parameterId;
    ASSERT_EQ(engine->LoadInstrument(128, 0, instrumentFile, 1), 0);
    engine->SuspendProgram(-1);
    AssignMidiAutomation(*engine, 0, -1, -1, -1, volume, 1, kVolumeController, true);
    AssignMidiAutomation(*engine, 128, -1, -1, -1, volume, 1, kVolumeController, true);
    engine->ResumeProgram(-1);
    BrowserViewAutomation* view = OpenTab();
    ASSERT_NE(view, nullptr);
    auto* sources = Control<FileList>(*view, BrowserViewAutomation::kSourceListId);
    auto* assigned = Control<FileList>(*view, BrowserViewAutomation::kAssignmentListId);
    auto* from = Control<BasicValueEdit>(*view, BrowserViewAutomation::kFromEditId);
    EXPECT_EQ(sources->getCellText(kVolumeController, 1).find("(and others)"), std::string::npos);

    engine->SuspendProgram(-1);
    AssignMidiAutomation(*engine, 0, 0, -1, -1, 2, 1, kVolumeController, true);
    engine->ResumeProgram(-1);
    Tick(*view);
    EXPECT_NE(sources->getCellText(kVolumeController, 1).find(" ... (and others)"), std::string::npos)
        << sources->getCellText(kVolumeController, 1);

    sources->selectRow(kVolumeController, true, true);
    ASSERT_EQ(assigned->getRowCount(), 3);
    assigned->selectRow(1, true, true);
    TypeInto(*from, 25.0);
    const std::vector<const BAutomationObject*> records = AssignmentsOfController();
    ASSERT_EQ(records.size(), 3u);
    int32_t quarter = 0;
    for (const BAutomationObject* r : records) quarter += r->rangeMin == 0.25f ? 1 : 0;
    EXPECT_EQ(quarter, 2) << "the two chosen rows, not the third";
}

} // namespace
} // namespace automation_tab_heard_test

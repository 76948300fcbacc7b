/*
 * Lays out the rack: the multi in the middle, the master above it, and quick load, keyboard and
 * outputs below. UpdateLayout decides from the form manager's visibility flags, the view mode and
 * the multi's state which panels get a place, has those built, stacks them from the bottom up and
 * gives the multi what remains. A resize, a separator drag and initialize all end there. The
 * quick-load height the user drags is kept outside the form, so a rack form made later starts with
 * it.
 */
#include "tessaroui/frontend/RackContainerForm.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "tessaroui/browser/QuickLoadModule.h"
#include "tessaroui/frontend/DeferredSubFormControl.h"
#include "tessaroui/frontend/KeyboardModule.h"
#include "tessaroui/frontend/MasterModule.h"
#include "tessaroui/frontend/Multi.h"
#include "tessaroui/frontend/OutputStrip.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/DraggableSeparator.h"
#include "usagedata/UsageTimeTracker.h"
#include "vux/core/src/containers/SubFormControl.h"

#include <algorithm>

namespace {

constexpr int32_t kRackMultiId = 1;
constexpr int32_t kRackOutputsId = 2;
constexpr int32_t kRackMasterId = 3;
constexpr int32_t kRackKeyboardId = 4;
constexpr int32_t kRackQuickLoadId = 5;
constexpr int32_t kRackSeparatorId = 6;
constexpr int32_t kQuickLoadMinimum = 110;
constexpr int32_t kQuickLoadBottomMargin = 80;
// What the quick-load panel has at the first layout: its resource height.
constexpr int32_t kQuickLoadResourceHeight = 280;

int32_t rememberedQuickLoadHeight = kQuickLoadResourceHeight;

// The cast is unchecked: it rests on the type name, so the name passed must be that of a class
// derived from Host.
template <typename Host = OV::VUX::SubFormControl>
Host* rackSubFormOfType(const OV::VUX::Form& form, int32_t id, const char* typeName)
{
    return static_cast<Host*>(form.findControlOfType(id, typeName));
}

// Made before it is moved: a panel made later would take its resource size again.
void rackBuildPlaced(DeferredSubFormControl* host, bool placed)
{
    if (host != nullptr && placed) host->Build();
}

void rackPlaceControl(OV::VUX::Control* control, bool placed)
{
    control->setVisible(placed);
    control->setEnabled(placed);
}

void rackMoveControl(OV::VUX::Control* control, int32_t left, int32_t top, int32_t width, int32_t height)
{
    control->setRect({left, top, left + width, top + height});
}

} // namespace

RackContainerForm::~RackContainerForm()
{
    if (separator_ != nullptr) separator_->removeListener(this);
    // A closed rack shows no panel: its timers stop with it.
    ReportPanelsShown({});
}

// Passes on changes alone, so a panel's timer gets one start and one stop per showing. The array
// index is the timer's panel number: 0 outputs, 1 master, 2 keyboard, 3 quick load.
void RackContainerForm::ReportPanelsShown(const std::array<bool, kTimedPanels>& shown)
{
    for (size_t panel = 0; panel < shown.size(); ++panel) {
        if (shown[panel] == panelsShown_[panel]) continue;
        panelsShown_[panel] = shown[panel];
        UsageTimeTracker::instance().trackPanelTime(int(panel), shown[panel] ? 1 : 0);
    }
}

int32_t RackContainerForm::RememberedQuickLoadHeight()
{
    return rememberedQuickLoadHeight;
}

// A value other than the three tested gives the quick-load host.
DeferredSubFormControl* RackContainerForm::GetSidePanelHost(SidePanel panel) const
{
    return panel == SidePanel::kMaster     ? master_
           : panel == SidePanel::kOutputs  ? outputs_
           : panel == SidePanel::kKeyboard ? keyboard_
                                           : quickLoad_;
}

bool RackContainerForm::HasSidePanel(SidePanel panel) const
{
    const DeferredSubFormControl* host = GetSidePanelHost(panel);
    // A type name no panel is registered under would give a plain, empty form.
    return host != nullptr && host->CanBuild();
}

OV::VUX::Form* RackContainerForm::GetQuickLoadForm() const
{
    return quickLoad_ != nullptr ? quickLoad_->getSubForm() : nullptr;
}

// Null until the host has made its form, or if that form is of another type, so callers check it
// each time.
Multi* RackContainerForm::GetMulti() const
{
    return multi_ != nullptr ? dynamic_cast<Multi*>(multi_->getSubForm()) : nullptr;
}

void RackContainerForm::initialize()
{
    // A second run would add this form to the separator's listeners again.
    if (isInitialised()) return;
    Module::initialize();
    setMinimumSize(true, {kMinimumWidth, 0});
    multi_ = rackSubFormOfType(*this, kRackMultiId, "MultiSubFormControl");
    outputs_ = rackSubFormOfType<DeferredSubFormControl>(*this, kRackOutputsId, OutputModuleSubFormControl::kTypeName);
    master_ = rackSubFormOfType<DeferredSubFormControl>(*this, kRackMasterId, MasterModule::kHostTypeName);
    keyboard_ = rackSubFormOfType<DeferredSubFormControl>(*this, kRackKeyboardId, KeyboardModule::kHostTypeName);
    quickLoad_ = rackSubFormOfType<DeferredSubFormControl>(*this, kRackQuickLoadId, QuickLoadModule::kHostTypeName);
    separator_ = static_cast<DraggableSeparator*>(findControlOfType(kRackSeparatorId, "DraggableSeparator"));
    if (separator_ != nullptr) {
        separator_->addListener(this);
        separator_->SetPicture(kSeparatorPictureId);
    }
    UpdateLayout();
}

bool RackContainerForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick) {
        BEngineOperations* engine = GetEngine();
        Multi* multi = GetMulti();
        // Asked on each tick, so the instrument lists follow the change without a layout; the
        // event still goes on to the base class.
        if (engine != nullptr && multi != nullptr && engine->IsParameterChanged(-1, 506)) multi->UpdateInstLists();
    }
    return Module::onEvent(event, record, extra);
}

void RackContainerForm::setSize(OV::UIA::Size size)
{
    if (size.width == getSize().width && size.height == getSize().height) return;
    OV::VUX::Form::setSize(size);
    UpdateLayout();
}

void RackContainerForm::RefreshFromEngine()
{
    if (Multi* multi = GetMulti()) multi->RefreshFromEngine();
    if (master_ != nullptr)
        if (auto* master = dynamic_cast<Module*>(master_->getSubForm())) master->RefreshFromEngine();
}

// The most the panel may take is the form's height less the bottom margin, the master and a shown
// script area. With a height of 800 and a master of 60 the limit is 800 - 80 - 60 = 660, so 700
// becomes 660 and 50 becomes 110. At a height of 150 with no master the limit is 70, and the
// result is still 110.
int32_t RackContainerForm::ClampQuickLoadHeight(int32_t height) const
{
    const TessaroFormManager* manager = GetFormManager();
    int32_t limit = getSize().height - kQuickLoadBottomMargin;
    if (manager != nullptr && manager->masterVisible != 0 && master_ != nullptr)
        limit -= master_->getRect().height();
    const Multi* multi = GetMulti();
    if (multi != nullptr && multi->IsMultiScriptShown() && !multi->IsMinimisedView() && !multi->IsEditMode()) {
        if (const OV::VUX::Control* script = multi->findControl(10)) limit -= script->getRect().height();
    }
    // The lower bound wins on a form too short for both.
    return std::max(kQuickLoadMinimum, std::min(height, limit));
}

bool RackContainerForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code == OV::VUX::ControlNotice::kGestureBegan || code == OV::VUX::ControlNotice::kGestureEnded) return false;
    if (controlId != kRackSeparatorId || separator_ == nullptr || quickLoad_ == nullptr) return false;
    const int32_t delta = separator_->GetDeltaY();
    if (delta == 0) return false;
    const OV::GP::Rect panel = quickLoad_->getRect();
    // The panel hangs from the bottom edge, so a positive delta shrinks it: 280 high and a delta
    // of 30 gives 250.
    const int32_t height = ClampQuickLoadHeight(panel.height() - delta);
    if (height != panel.height()) {
        // The clamped height is remembered, not the dragged one, so a drag past the limit leaves
        // no hidden excess to undo.
        rememberedQuickLoadHeight = height;
        UpdateLayout();
    }
    return true;
}

void RackContainerForm::UpdateLayout()
{
    TessaroFormManager* manager = GetFormManager();
    Multi* multi = GetMulti();
    if (manager == nullptr || multi_ == nullptr) return;
    BEngineOperations* engine = GetEngine();
    const bool rackView = manager->GetViewMode() == 1;
    const bool instrumentView = !rackView;
    const bool minimised = multi != nullptr && multi->IsMinimisedView();
    const bool outputsShown = manager->outputsVisible != 0 && rackView;
    const bool masterShown = manager->masterVisible != 0 && rackView;
    const bool keyboardShown = manager->keyboardVisible != 0 && rackView;
    const bool quickLoadShown = manager->quickloadVisible != 0 && rackView;
    // The usage timers get what the view asks for, before the rules below leave out panels that
    // have no place in this state.
    ReportPanelsShown({outputsShown, masterShown, keyboardShown, quickLoadShown});

    const bool editing = engine != nullptr && engine->GetEditedProgram() >= 0;
    const bool masterPlaced = master_ != nullptr && masterShown && !minimised;
    // Quick load takes the place of both keyboard and outputs, but gives way itself while a
    // program is being edited; the other two can then come back.
    const bool quickLoadPlaced = quickLoad_ != nullptr && quickLoadShown && !editing;
    const bool keyboardPlaced = keyboard_ != nullptr && keyboardShown && !quickLoadPlaced;
    const bool outputsPlaced = outputs_ != nullptr && outputsShown && !minimised && !quickLoadPlaced;
    // Built before any rectangle is read, since the stacking below uses the panels' heights.
    rackBuildPlaced(master_, masterPlaced);
    rackBuildPlaced(quickLoad_, quickLoadPlaced);
    rackBuildPlaced(keyboard_, keyboardPlaced);
    rackBuildPlaced(outputs_, outputsPlaced);

    const OV::UIA::Size size = getSize();
    int32_t multiTop = 0;
    if (masterPlaced) {
        const OV::GP::Rect rect = master_->getRect();
        rackMoveControl(master_, rect.left, rect.top, size.width, rect.height());
        multiTop = rect.bottom;
    }

    // The top edge of what is stacked so far, moved up by each panel. At a height of 800, a
    // keyboard of 100 sets it to 700 and outputs of 200 to 500; with a master ending at 60 the
    // multi gets 500 - 60 = 440.
    int32_t stackTop = size.height;
    if (quickLoadPlaced) {
        const int32_t height =
            minimised ? kMinimisedQuickLoadHeight : ClampQuickLoadHeight(rememberedQuickLoadHeight);
        const OV::GP::Rect rect = quickLoad_->getRect();
        rackMoveControl(quickLoad_, rect.left, size.height - height, rect.width(), height);
        stackTop = size.height - height;
        if (separator_ != nullptr) {
            const OV::GP::Rect line = separator_->getRect();
            rackMoveControl(separator_, rect.left, stackTop, line.width(), line.height());
        }
    } else if (keyboardPlaced) {
        const int32_t height = keyboard_->getRect().height();
        rackMoveControl(keyboard_, 0, size.height - height, size.width, height);
        stackTop = size.height - height;
    }
    if (outputsPlaced) {
        const int32_t height = outputs_->getRect().height();
        rackMoveControl(outputs_, 0, stackTop - height, outputs_->getRect().width(), height);
        stackTop -= height;
    } else {
        manager->HideValueOverlay();
    }

    // In the instrument view or minimised, the multi is as tall as its content; otherwise it fills
    // the gap between the master and the stack.
    const int32_t multiHeight =
        (instrumentView || minimised) && multi != nullptr ? multi->ContentHeight() : stackTop - multiTop;
    // A negative height means the panels overlap on a short form; the multi is hidden then, as its
    // rectangle would be upside down. A height of 0 still counts as placed.
    if (multiHeight < 0) {
        rackPlaceControl(multi_, false);
    } else {
        rackMoveControl(multi_, multi_->getRect().left, multiTop, multi_->getRect().width(), multiHeight);
        rackPlaceControl(multi_, true);
    }

    // Read after the multi has moved: the lower panels take its width and, when minimised, sit
    // right below it instead of at the form's bottom edge.
    const OV::GP::Rect multiRect = multi_->getRect();
    if (quickLoadPlaced) {
        const OV::GP::Rect rect = quickLoad_->getRect();
        const int32_t top = minimised ? multiRect.bottom : rect.top;
        rackMoveControl(quickLoad_, rect.left, top, multiRect.width(), rect.height());
        if (separator_ != nullptr) {
            const OV::GP::Rect line = separator_->getRect();
            rackMoveControl(separator_, line.left, top, multiRect.width(), line.height());
        }
    }
    if (keyboardPlaced) {
        const OV::GP::Rect rect = keyboard_->getRect();
        const int32_t top = minimised ? multiRect.bottom : rect.top;
        rackMoveControl(keyboard_, rect.left, top, multiRect.width(), rect.height());
    }

    if (outputs_ != nullptr) rackPlaceControl(outputs_, outputsPlaced);
    if (master_ != nullptr) rackPlaceControl(master_, masterPlaced);
    if (quickLoad_ != nullptr) rackPlaceControl(quickLoad_, quickLoadPlaced);
    // Minimised, the quick-load panel has a fixed height, so there is nothing to drag.
    if (separator_ != nullptr) rackPlaceControl(separator_, quickLoadPlaced && !minimised);
    if (keyboard_ != nullptr) rackPlaceControl(keyboard_, keyboardPlaced);
}

// The rack view adds the form's minimum width less kInstrumentWidth to the instrument's width. Its
// height adds one lower panel, quick load before keyboard, to the multi's content; outputs and
// master add nothing.
OV::UIA::Size RackContainerForm::GetPreferredSize(bool useSingleViewSlot)
{
    const TessaroFormManager* manager = GetFormManager();
    const BEngineOperations* engine = GetEngine();
    Multi* multi = GetMulti();
    if (manager == nullptr) return {getMinimumSize().width, 0};
    int32_t instrumentWidth = manager->GetPageWidth();
    if (useSingleViewSlot && engine != nullptr && engine->GetRack() != nullptr)
        instrumentWidth = manager->GetSlotWidth(engine->GetRack()->singleViewSlot);
    const bool rackView = manager->GetViewMode() == 1;
    const int32_t width = rackView ? instrumentWidth + getMinimumSize().width - kInstrumentWidth : instrumentWidth;
    int32_t height = 0;
    if (rackView) {
        if (manager->quickloadVisible != 0)
            height = kMinimisedQuickLoadHeight;
        else if (manager->keyboardVisible != 0 && keyboard_ != nullptr)
            height = keyboard_->getRect().height();
    }
    if (multi != nullptr) height += multi->ContentHeight();
    return {width, height};
}

void RackContainerForm::OnViewModeChanged()
{
    if (BEngineOperations* engine = GetEngine()) engine->InvalidatePerformanceView(-1);
    if (Multi* multi = GetMulti()) multi->UpdateInstLists();
    // Sent last, once the instrument lists have been updated for the new view mode.
    const ModuleNotification all{-1, 0};
    BroadcastChange(&all, false);
}

void RackContainerForm::SetMinimisedView(bool on)
{
    if (Multi* multi = GetMulti()) multi->SetMinimisedView(on);
}

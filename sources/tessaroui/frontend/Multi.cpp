/*
 * Switches the rack between a paged instrument list, an edit view, a minimised single-slot view
 * and the form manager's instrument view. The engine holds the edited program; OnNotification
 * compares it with editMode_ and opens or closes the edit view through SetEditMode, which relies
 * on SetPage to swap the visible controls. Engine changes are polled on the toolkit's tick and
 * become queued notifications. Layout then places and shows the controls from the current modes,
 * so a mode has to be set before Layout runs.
 */
#include "tessaroui/frontend/Multi.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/editor/ScriptModule.h"
#include "tessaroui/frontend/InstList.h"
#include "tessaroui/frontend/MultiControlsEditForm.h"
#include "tessaroui/frontend/MultiControlsNonEditForm.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/RackSubFormControls.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "uia/DragDropSupport.h"
#include "usagedata/UsageTimeTracker.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/LabelControl.h"

namespace {

// Ids of the form's child controls, looked up once in initialize.
constexpr int32_t kListHeaderId = 1;
constexpr int32_t kEditHeaderId = 2;
constexpr int32_t kHeaderLineId = 3;
constexpr int32_t kListFrameId = 9;
constexpr int32_t kMultiScriptId = 10;
constexpr int32_t kScriptFrameId = 11;
// Below the header strip: where the list frame and the pages start.
constexpr int32_t kMultiFrameTop = 32;
constexpr int32_t kMultiPagesTop = 34;
// A scroll bar that is always there.
constexpr int32_t kMultiScrollBarAlways = 2;
// The edit view's usage panel ("Panel:Edit").
constexpr int kEditUsagePanel = 4;

// Visibility and enabling change together, so a hidden control is also a disabled one. A control
// the form does not have is null and is skipped.
void multiShowControl(OV::VUX::Control* control, bool shown)
{
    if (control == nullptr) return;
    control->setVisible(shown);
    control->setEnabled(shown);
}

// Takes the four edges, not a size, so callers pass top + height as the bottom.
void multiPlaceRect(OV::VUX::Control* control, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (control != nullptr) control->setRect({left, top, right, bottom});
}

} // namespace

Multi::~Multi()
{
    // The edit view goes with the rack: its timer stops.
    if (editMode_) UsageTimeTracker::instance().trackPanelTime(kEditUsagePanel, 0);
}

void Multi::initialize()
{
    // The base adopts the creating host, through which SetPage below reaches the engine and the
    // form manager.
    Module::initialize();
    listHeader_ = static_cast<OV::VUX::SubFormControl*>(findControlOfType(kListHeaderId, "MultiControlsNonEdit"));
    editHeader_ = static_cast<OV::VUX::SubFormControl*>(findControlOfType(kEditHeaderId, "MultiControlsEdit"));
    headerLine_ = findControlOfType(kHeaderLineId, OV::VUX::LabelControl::kTypeName);
    listFrame_ = findControlOfType(kListFrameId, OV::VUX::LabelControl::kTypeName);
    multiScript_ = static_cast<MultiScriptSubFormControl*>(
        findControlOfType(kMultiScriptId, MultiScriptSubFormControl::kTypeName));
    scriptFrame_ = findControlOfType(kScriptFrameId, OV::VUX::LabelControl::kTypeName);
    editHost_ = static_cast<InstEditSubFormControl*>(findControlOfType(kEditViewHostId, "InstEditSubFormControl"));
    placeholder_ = findControlOfType(kPlaceholderId, OV::VUX::LabelControl::kTypeName);
    emptyRackNote_ = findControlOfType(kEmptyRackNoteId, OV::VUX::LabelControl::kTypeName);
    for (int32_t page = 0; page < kPageCount; ++page) {
        pageHosts_[page] =
            static_cast<OV::VUX::SubFormControl*>(findControlOfType(kPageHostIds[page], "InstListSubFormControl"));
        if (InstList* list = GetList(page)) {
            list->SetOwner(this);
            list->SetPage(page);
        }
    }
    if (MultiControlsNonEditForm* strip = listStrip()) strip->SetOwner(this);
    if (MultiControlsEditForm* strip = editStrip()) strip->SetOwner(this);
    // Set before SetPage, which reads it to decide between the page hosts and the edit host.
    editMode_ = false;
    SetPage(0);
    // OnNotification acts on these two phases alone: 0 does the work, 7 closes it with a layout.
    Subscribe(0);
    Subscribe(7);
}

// Null for a page out of range, a missing host or a sub-form that is not an InstList. A result
// that is not null therefore also proves that pageHosts_[page] exists, and callers rely on that
// when they place the host.
InstList* Multi::GetList(int32_t page) const
{
    if (page < 0 || page >= kPageCount || pageHosts_[page] == nullptr) return nullptr;
    return dynamic_cast<InstList*>(pageHosts_[page]->getSubForm());
}

MultiControlsNonEditForm* Multi::listStrip() const
{
    return listHeader_ != nullptr ? dynamic_cast<MultiControlsNonEditForm*>(listHeader_->getSubForm()) : nullptr;
}

MultiControlsEditForm* Multi::editStrip() const
{
    return editHeader_ != nullptr ? dynamic_cast<MultiControlsEditForm*>(editHeader_->getSubForm()) : nullptr;
}

void Multi::ShowMultiScript(bool on)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || engine->GetRack() == nullptr || (engine->GetRack()->showMultiScript != 0) == on) return;
    // The flag lives in the rack and must be written before the layout calls below, since Layout
    // reads it back to set multiScriptShown_.
    engine->GetRack()->showMultiScript = on ? 1 : 0;
    if (TessaroFormManager* manager = GetFormManager()) {
        manager->RequestRelayout(true);
        if (RackContainerForm* rack = manager->GetRackContainer()) rack->UpdateLayout();
    }
    Layout();
    const ModuleNotification all{-1, 0};
    BroadcastChange(&all, true);
}

// Walks the slots in one direction, wrapping at the ends, until one has a first program. A full
// round ends on the starting slot, so a lone instrument that is already being edited finds itself
// and nothing changes.
void Multi::EditNeighbourInstrument(bool forward)
{
    BEngineOperations* engine = GetEngine();
    const int32_t edited = editedProgram();
    if (engine == nullptr || engine->GetRack() == nullptr || edited < 0) return;
    BProgram* from = engine->GetProgram(edited);
    int32_t candidate = -1;
    int32_t slot = edited / BBank::kProgramsPerSlot;
    for (int32_t step = 0; step < BBank::kSlotCount && candidate < 0; ++step) {
        // Adding the count keeps the operand from going negative: backwards from slot 0 the result
        // is kSlotCount - 1.
        slot = (slot + (forward ? 1 : -1) + BBank::kSlotCount) % BBank::kSlotCount;
        if (engine->GetProgram(slot * BBank::kProgramsPerSlot) != nullptr) candidate = slot * BBank::kProgramsPerSlot;
    }
    if (candidate < 0 || candidate == edited) return;
    if (BProgram* to = engine->GetProgram(candidate); to != nullptr && from != nullptr) {
        // The open flags are stored per program, so they are copied for the next instrument to
        // start with the same editor sections open.
        to->editorOpenMap = from->editorOpenMap;
        to->editorOpenSample = from->editorOpenSample;
        to->editorOpenGroup = from->editorOpenGroup;
        to->editorOpenScript = from->editorOpenScript;
        to->editorOpenProp = from->editorOpenProp;
    }
    engine->SetEditedProgram(candidate);
    // Program to slot, then slot to page. If a slot held 8 programs and a page 16 slots, program
    // 136 would be slot 17 on page 1.
    SetPage(candidate / BBank::kProgramsPerSlot / kSlotsPerPage);
    if (TessaroFormManager* manager = GetFormManager())
        if (RackContainerForm* rack = manager->GetRackContainer()) rack->UpdateLayout();
    const ModuleNotification moved{candidate, 0};
    BroadcastChange(&moved, true);
}

// Creates the edit view on demand. editView only returns one that already exists, which lets
// layout and notification code ask without building it.
InstEdit* Multi::GetEditView()
{
    buildEditView();
    return editView();
}

InstEdit* Multi::editView() const
{
    return editHost_ != nullptr ? dynamic_cast<InstEdit*>(editHost_->getSubForm()) : nullptr;
}

void Multi::buildEditView()
{
    // Unless Build answers true, the owner and the layout stay as they are.
    if (editHost_ == nullptr || !editHost_->Build()) return;
    InstEdit* edit = editView();
    if (edit == nullptr) return;
    edit->SetOwner(this);
    Layout();
}

// No engine gives -1, the same value that stands for no instrument being edited, so callers need
// only one test.
int32_t Multi::editedProgram() const
{
    const BEngineOperations* engine = GetEngine();
    return engine != nullptr ? engine->GetEditedProgram() : -1;
}

bool Multi::instrumentView() const
{
    const TessaroFormManager* manager = GetFormManager();
    return manager != nullptr && manager->IsSpecialViewMode();
}

void Multi::setSize(OV::UIA::Size size)
{
    const TessaroFormManager* manager = GetFormManager();
    // A size that arrives before the main frame is built is dropped, not kept for later.
    if (manager == nullptr || !manager->IsMainFrameBuilt()) return;
    // An equal size ends here, so repeated sizing does not cause another layout pass.
    if (size.width == getSize().width && size.height == getSize().height) return;
    OV::VUX::Form::setSize(size);
    Layout();
}

// The height the current view asks for, with view mode 1 assumed when there is no manager. In mode
// 1 a list of 200 gives 200 + 4 + 8 = 212 and an edit view of 500 gives 500 + 32 + 8 = 540. In
// modes 2 and 3 an empty list takes the placeholder's height instead.
int32_t Multi::ContentHeight()
{
    const TessaroFormManager* manager = GetFormManager();
    const int32_t viewMode = manager != nullptr ? manager->GetViewMode() : 1;
    int32_t height = 0;
    if (editMode_) {
        const InstEdit* edit = editView();
        height = (edit != nullptr ? edit->getSize().height : 0) + 32;
    } else if (InstList* list = GetList(page_)) {
        height = list->ContentHeight();
        if ((viewMode == 2 || viewMode == 3) && height == 0 && placeholder_ != nullptr)
            height = placeholder_->getRect().height();
        if (viewMode == 1) height += 4;
    }
    if (viewMode == 1) height += 8;
    return height;
}

// Picks one of four arrangements in a fixed order of precedence: instrument view, minimised view,
// edit view, then the list pages with the optional script panel. The shared controls are shown or
// hidden afterwards to match.
void Multi::Layout()
{
    // A call that comes back during the pass returns at once, so children and the manager cannot
    // start a recursion. The pass has to reach the reset at its end: a return added in between
    // would block every later layout.
    if (inLayout_) return;
    inLayout_ = true;
    const OV::UIA::Size size = getSize();
    const BEngineOperations* engine = GetEngine();
    const bool inInstrumentView = instrumentView();
    // Hidden up front; only the instrument view branch shows it again, and only for an empty list.
    if (placeholder_ != nullptr) placeholder_->setVisible(false);
    multiScriptShown_ = engine != nullptr && engine->GetRack() != nullptr && engine->GetRack()->showMultiScript != 0 &&
                        !minimisedView_ && !editMode_ && !inInstrumentView;

    if (inInstrumentView) {
        if (InstList* list = GetList(page_)) {
            list->Relayout();
            int32_t content = list->ContentHeight();
            // A content height below 2 counts as empty. With content 0 and a placeholder 40 high,
            // the placeholder spans 0 to 40, content becomes 40 and the page host ends at 41.
            // Without a placeholder the host ends at 2.
            if (content < 2 && placeholder_ != nullptr) {
                const int32_t height = placeholder_->getRect().height();
                multiPlaceRect(placeholder_, 0, content, placeholder_->getRect().width(), content + height);
                placeholder_->setVisible(true);
                content += height;
            }
            multiPlaceRect(pageHosts_[page_], 0, 0, size.width, content + (content < 2 ? 2 : 1));
        }
    } else if (minimisedView_) {
        // The page comes from the rack's single slot, which need not lie on page_.
        const int32_t page = engine != nullptr && engine->GetRack() != nullptr
                                 ? engine->GetRack()->singleViewSlot / kSlotsPerPage
                                 : page_;
        if (InstList* list = GetList(page)) {
            list->Relayout();
            int32_t content = list->ContentHeight();
            if (content < 2) ++content;
            // The frame lies two units outside the page host: a list 60 high puts the host at 5 to
            // 64 and the frame at 3 to 66.
            multiPlaceRect(pageHosts_[page], 8, 5, size.width - 8, content + 4);
            multiPlaceRect(listFrame_, 6, 3, size.width - 6, content + 6);
        }
    } else if (editMode_) {
        multiPlaceRect(listFrame_, 6, kMultiFrameTop, size.width - 6, size.height - 6);
        if (InstEdit* edit = editView()) edit->Layout();
        multiPlaceRect(editHost_, 8, kMultiPagesTop, size.width - 8, size.height - 8);
    } else {
        int32_t frameTop = kMultiFrameTop;
        int32_t pagesTop = kMultiPagesTop;
        if (multiScriptShown_ && multiScript_ != nullptr) {
            // Built before the panel is asked for, because the panel's own height is preferred to
            // the control's present one.
            multiScript_->Build();
            const OV::GP::Rect script = multiScript_->getRect();
            // The panel's own height once it has laid itself out.
            const ScriptModule* panel = GetMultiScriptPanel();
            const int32_t height = panel != nullptr && panel->GetPanelHeight() > 0 ? panel->GetPanelHeight()
                                                                                 : script.height();
            const int32_t lineBottom = headerLine_ != nullptr ? headerLine_->getRect().bottom : kMultiFrameTop;
            // Everything below is stacked from here. With the line's bottom at 32 and a panel 100
            // high, the script spans 35 to 135, its frame 34 to 136, the list frame starts at 138
            // and the pages at 140.
            const int32_t top = lineBottom + 3;
            multiPlaceRect(multiScript_, script.left, top, script.right, top + height);
            multiPlaceRect(scriptFrame_, script.left - 1, top - 1, script.right + 1, top + height + 1);
            frameTop = top + height + 3;
            pagesTop = top + height + 5;
        }
        multiPlaceRect(listFrame_, 6, frameTop, size.width - 6, size.height - 6);
        for (int32_t page = 0; page < kPageCount; ++page) {
            // A hidden page keeps its old rectangle until a layout pass runs after SetPage has
            // shown it.
            if (pageHosts_[page] == nullptr || !pageHosts_[page]->isVisible()) continue;
            multiPlaceRect(pageHosts_[page], 8, pagesTop, size.width - 8, size.height - 8);
            if (InstList* list = GetList(page)) list->Relayout();
        }
    }

    multiShowControl(listHeader_, !minimisedView_ && !editMode_ && !inInstrumentView);
    multiShowControl(editHeader_, editMode_ && !minimisedView_ && !inInstrumentView);
    multiShowControl(multiScript_, multiScriptShown_);
    multiShowControl(headerLine_, multiScriptShown_);
    multiShowControl(scriptFrame_, multiScriptShown_);
    showEmptyRackNote();
    // The heights of these two views follow their content, so the manager is asked to fit them
    // again. inLayout_ is still set here, which keeps a relayout that runs at once from entering
    // this method again.
    if (minimisedView_ || inInstrumentView)
        if (TessaroFormManager* manager = GetFormManager()) manager->RequestRelayout(true);
    inLayout_ = false;
}

// Shows the note only when a rack exists and none of the slots on its pages is in use. Without a
// rack, empty starts out false, so the loop is skipped and the note is hidden. The first used slot
// ends the search.
void Multi::showEmptyRackNote()
{
    if (emptyRackNote_ == nullptr) return;
    const BEngineOperations* engine = GetEngine();
    const BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    bool empty = rack != nullptr;
    for (int32_t slot = 0; empty && slot < kPageCount * kSlotsPerPage; ++slot) {
        const BProgramContainer* container = rack->GetSlot(slot);
        empty = container == nullptr || !container->IsInUse();
    }
    multiShowControl(emptyRackNote_, empty && !minimisedView_ && !editMode_ && !instrumentView());
}

// Works on the current page alone; slots on the other pages keep their header size.
void Multi::ShowSmallHeaders(bool on)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || engine->GetRack() == nullptr) return;
    for (int32_t i = 0; i < kSlotsPerPage; ++i) {
        const int32_t slot = page_ * kSlotsPerPage + i;
        BProgramContainer* container = engine->GetRack()->GetSlot(slot);
        if (container == nullptr || !container->IsInUse()) continue;
        container->smallRackUnit = on ? 1 : 0;
        // Full headers rebuild their instruments' views.
        if (!on && container->slotKind == BProgramContainer::kKindInstrument)
            engine->UpdateSlotState(slot * BBank::kProgramsPerSlot, true, true);
    }
    // The strip is rebuilt from the new flags before the list is laid out again.
    if (InstList* list = GetList(page_)) {
        list->BuildHeaderStrip();
        list->Relayout();
    }
}

void Multi::ShowAuxSends(bool on)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || engine->GetRack() == nullptr) return;
    // The used slots are noted before the first broadcast, so whatever its listeners do does not
    // alter which slots are announced afterwards.
    std::vector<int32_t> used;
    for (int32_t i = 0; i < kSlotsPerPage; ++i) {
        const int32_t slot = page_ * kSlotsPerPage + i;
        BProgramContainer* container = engine->GetRack()->GetSlot(slot);
        if (container == nullptr || !container->IsInUse()) continue;
        container->auxSendsVisible = on ? 1 : 0;
        used.push_back(slot);
    }
    const ModuleNotification all{-1, 0};
    BroadcastChange(&all, true);
    for (const int32_t slot : used) {
        const ModuleNotification one{slot * BBank::kProgramsPerSlot, 0};
        BroadcastChange(&one, false);
    }
}

// There is deliberately no early return for the current page: SetEditMode calls this with an
// unchanged page to swap the list and the edit view.
void Multi::SetPage(int32_t page)
{
    if (page < 0 || page >= kPageCount) return;
    TessaroFormManager* manager = GetFormManager();
    // Read before the manager learns of the new page, because the comparison further down needs
    // the old width.
    const int32_t widthBefore = manager != nullptr ? manager->GetPageWidth() : 0;
    page_ = page;
    // The rack gets the page too, since RefreshFromEngine follows the rack and would otherwise
    // switch back.
    if (BEngineOperations* engine = GetEngine(); engine != nullptr && engine->GetRack() != nullptr)
        engine->GetRack()->rackPage = page;
    if (manager != nullptr) manager->SetRackPage(page);
    for (int32_t p = 0; p < kPageCount; ++p) multiShowControl(pageHosts_[p], p == page && !editMode_);
    // Built before its host is shown, and only when editing, so a rack that never edits does not
    // build the view here.
    if (editMode_) buildEditView();
    multiShowControl(editHost_, editMode_);
    if (manager != nullptr && manager->GetPageWidth() != widthBefore) manager->RequestRelayout(true);
    const ModuleNotification all{-1, 0};
    NotifyFormManager(&all, true);
}

// Swaps the list and the edit view without touching the engine's edited program; callers keep the
// two in step.
void Multi::SetEditMode(bool on)
{
    if (on == editMode_) return;
    // Set first, because SetPage below chooses the visible controls by it.
    editMode_ = on;
    UsageTimeTracker::instance().trackPanelTime(kEditUsagePanel, on ? 1 : 0);
    multiShowControl(editHeader_, on);
    multiShowControl(listHeader_, !on);
    // The strip names the edited instrument's group from the start.
    if (MultiControlsEditForm* strip = editStrip(); strip != nullptr && on) strip->Refresh();
    const BEngineOperations* engine = GetEngine();
    SetPage(engine != nullptr && engine->GetRack() != nullptr ? engine->GetRack()->rackPage : page_);
    // The edit view stays once it has been built; only its editor panels come and go with the
    // mode.
    if (InstEdit* edit = editView()) {
        if (on)
            edit->RebuildEditorPanels();
        else
            edit->RemoveEditorPanels();
    }
}

// Turning the view on ends editing and narrows the work to the rack's single slot; turning it off
// covers the whole current page.
void Multi::SetMinimisedView(bool on)
{
    if (on == minimisedView_) return;
    minimisedView_ = on;
    BEngineOperations* engine = GetEngine();
    BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    int32_t first = page_ * kSlotsPerPage;
    int32_t count = kSlotsPerPage;
    if (on) {
        returnToMinimised_ = false;
        // Cleared before the edit view closes. With a program still set, the next notification
        // with id -1 would open the edit view again.
        if (engine != nullptr) engine->SetEditedProgram(-1);
        SetEditMode(false);
        if (rack != nullptr) {
            SetPage(rack->singleViewSlot / kSlotsPerPage);
            first = rack->singleViewSlot;
            count = 1;
        }
    }
    // Empty slots, slots that hold no instrument and small headers are passed over. For the rest
    // only a rebuild flag is raised; no view is rebuilt in this loop.
    for (int32_t slot = first; rack != nullptr && slot < first + count; ++slot) {
        const BProgramContainer* container = rack->GetSlot(slot);
        if (container == nullptr || container->slotKind != BProgramContainer::kKindInstrument ||
            container->smallRackUnit != 0)
            continue;
        if (BProgram* program = container->GetProgram(0)) program->perfViewRebuild.store(1);
    }
    UpdateInstLists();
}

// Brings the visible lists in line with the view: a single slot in the instrument view unless it
// has several instruments, otherwise only in view mode 1 while minimised. The header strip is
// rebuilt even when that choice has not changed.
void Multi::UpdateInstLists()
{
    const TessaroFormManager* manager = GetFormManager();
    const bool inInstrumentView = instrumentView();
    const bool viewMode1 = manager == nullptr || manager->GetViewMode() == 1;
    for (int32_t page = 0; page < kPageCount; ++page) {
        InstList* list = GetList(page);
        if (list == nullptr || !pageHosts_[page]->isVisible()) continue;
        const bool single = inInstrumentView ? manager != nullptr && !manager->IsSpecialViewWithSeveralInstruments()
                                             : viewMode1 && minimisedView_;
        if (single != list->IsSingleSlot()) {
            list->SetSingleSlot(single);
            // A single slot needs no scrolling; a full page always shows its bar.
            list->setVerticalScrollBarMode(single ? 0 : kMultiScrollBarAlways);
        }
        list->BuildHeaderStrip();
    }
}

// Phase 0 brings the mode in line with the engine and phase 7 lays out. For id -1, no edited
// program closes the edit view, while an edited program opens it. An id equal to the edited
// program rebuilds the editor panels.
void Multi::OnNotification(const ModuleNotification& entry, int32_t phase)
{
    const int32_t edited = editedProgram();
    bool matching = false;
    if (editMode_ && entry.id == edited) matching = true;
    if (phase == 0) {
        // Broadcasts sent from here may come back as nested calls, and only the outermost does the
        // work. The count rises even for a call that returns, so that each phase 7 has its
        // partner: the outer call makes it 1, a nested pair goes to 2 and back to 1, and the outer
        // phase 7 reaches 0 and lays out.
        if (notificationDepth_++ != 0) return;
        if (entry.id == -1 && edited < 0) {
            RefreshFromEngine();
            if (editMode_) {
                SetEditMode(false);
                const BEngineOperations* engine = GetEngine();
                const BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
                for (int32_t slot = 0; rack != nullptr && slot < BBank::kSlotCount; ++slot) {
                    const BProgramContainer* container = rack->GetSlot(slot);
                    if (container == nullptr || !container->IsInUse()) continue;
                    const ModuleNotification occupied{slot * BBank::kProgramsPerSlot, 0};
                    BroadcastChange(&occupied, true);
                }
                // Editing began in the minimised view, so closing it goes back there. The mark is
                // cleared first so that it is used once.
                if (returnToMinimised_) {
                    returnToMinimised_ = false;
                    if (TessaroFormManager* manager = GetFormManager()) manager->SetMiniView(true);
                }
            }
            UpdateInstLists();
            if (!editMode_) return;
        } else if (entry.id == -1 && edited >= 0 && !editMode_) {
            if (minimisedView_) {
                // Remembered for the way back. SetMinimisedView drops the mark only when it turns
                // the view on, so it survives the next call.
                returnToMinimised_ = true;
                SetMinimisedView(false);
            }
            SetEditMode(true);
            const ModuleNotification opened{edited, 0};
            BroadcastChange(&opened, true);
            if (!editMode_) return;
        }
        if (editMode_) {
            TessaroFormManager* manager = GetFormManager();
            if (manager != nullptr && manager->IsMiniView()) manager->SetMiniView(false);
        }
        if (matching && entry.id != -1) {
            if (InstEdit* edit = editView()) edit->RebuildEditorPanels();
            // An edit may have made another group current (zones moved, groups added).
            if (MultiControlsEditForm* strip = editStrip()) strip->Refresh();
        }
        return;
    }
    if (phase == 7) {
        // A phase 7 without a phase 0 before it is ignored, so the count never drops below zero.
        if (notificationDepth_ > 0 && --notificationDepth_ == 0 && (entry.id == -1 || matching)) Layout();
    }
}

// Turns the engine's change flags into notifications. A change of the whole rack queues the
// general entry and one for each used slot; a change of slots alone queues just the slot entries.
void Multi::queueRackChanges()
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || engine->GetRack() == nullptr) return;
    const bool whole = engine->IsParameterChanged(-1, kMultiChangedFlag);
    if (!whole && !engine->IsParameterChanged(-1, kSlotsChangedFlag)) return;
    if (whole) {
        const ModuleNotification all{-1, 0};
        NotifyFormManager(&all, true);
    }
    const BBank* rack = engine->GetRack();
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
        const BProgramContainer* container = rack->GetSlot(slot);
        if (container == nullptr || !container->IsInUse()) continue;
        const ModuleNotification entry{slot * BBank::kProgramsPerSlot, 0};
        // Sent with the rack as the sender, so it is not told of its own slot entries, only of the
        // general one above.
        NotifyFormManager(&entry, false);
    }
}

bool Multi::onEvent(int32_t event, void* record, intptr_t extra)
{
    // What the rack does not take (an automation source, say) goes on to the
    // control under the pointer.
    if (event == OV::UIA::DragEvent::kOver && !editMode_ && record != nullptr &&
        onDragOver(*static_cast<OV::UIA::Event*>(record)))
        return true;
    // A drop ends here whatever comes of it: the base class does not see it, and false reports
    // that the rack did not take it.
    if (event == OV::UIA::DragEvent::kDrop && record != nullptr) {
        if (editMode_) return false;
        return onDrop(*static_cast<OV::UIA::Event*>(record));
    }
    const bool handled = Module::onEvent(event, record, extra);
    // The base class has handled the tick by now. Polling here means engine changes reach the
    // panels at the pace of the tick.
    if (event == OV::VUX::ToolkitEvent::kTick) {
        queueRackChanges();
        if (InstEdit* edit = editMode_ ? editView() : nullptr) edit->StepNavigationScroll();
    }
    return handled;
}

void Multi::RefreshFromEngine()
{
    const BEngineOperations* engine = GetEngine();
    if (engine == nullptr || engine->GetRack() == nullptr) return;
    // Called only when the pages differ. SetPage queues an entry with id -1, which can lead back
    // to this refresh, so an unconditional call would keep itself going.
    if (engine->GetRack()->rackPage != page_) SetPage(engine->GetRack()->rackPage);
    showEmptyRackNote();
    if (MultiControlsNonEditForm* strip = listStrip()) strip->Refresh();
    if (MultiControlsEditForm* strip = editStrip()) strip->Refresh();
    if (ScriptModule* panel = GetMultiScriptPanel(); panel != nullptr && multiScriptShown_) {
        panel->RefreshFromEngine();
        // A script that asks for another height, or an editor opened or closed.
        if (panel->GetPanelHeight() > 0 && panel->GetPanelHeight() != multiScript_->getRect().height()) Layout();
    }
}

ScriptModule* Multi::GetMultiScriptPanel() const
{
    return multiScript_ != nullptr ? multiScript_->GetModule() : nullptr;
}

// Finds the rack slot under a point in the rack's own coordinates. True with slot -1 means the
// point hit the list but no slot; false means it missed the list or there is none.
bool Multi::SlotAtPoint(OV::UIA::Point point, int32_t& slot)
{
    slot = -1;
    InstList* list = GetList(page_);
    if (list == nullptr || pageHosts_[page_] == nullptr) return false;
    const OV::GP::Rect host = pageHosts_[page_]->getRect();
    int32_t index = -1;
    // The list counts from its host's corner: with the host at 8, 34 the point 20, 50 becomes 12,
    // 16.
    if (!list->HitTest({point.x - host.left, point.y - host.top}, index)) return false;
    // The list's index is relative to its page, so index 3 on page 1 is slot kSlotsPerPage + 3.
    if (index >= 0) slot = page_ * kSlotsPerPage + index;
    return true;
}

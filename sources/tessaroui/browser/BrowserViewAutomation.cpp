/*
 * Shows which host automation numbers or MIDI controllers drive which parameters, and lets the
 * user edit, remove or drag those assignments. The engine owns the records. The view lists the
 * sources, and for the chosen source copies the matching records into assignments_, whose indexes
 * the assignment rows carry. Control events flow from the source row to the assignment list, then
 * to the detail controls, and edits go back to the engine under the copied key fields. Engine
 * changes come back through notifications and the tick poll, both of which end in
 * RefreshFromEngine. The state of the host tab decides the mode for the whole view, so it must be
 * set before a list is filled.
 */
#include "tessaroui/browser/BrowserViewAutomation.h"

#include "engine/editing/MidiAutomationEdits.h"
#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BAppSettings.h"
#include "tessaroui/widgets/BasicValueEdit.h"
#include "tessaroui/widgets/DragDropDataAutomation.h"
#include "tessaroui/widgets/FileList.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "tessaroui/widgets/MultiStateSwitch.h"
#include "uia/DragDropSupport.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/frames/WindowingFrame.h"
#include "vux/core/src/lists/ListEvents.h"

#include <fmt/format.h>

#include <algorithm>

namespace {

// Visible exactly while the detail controls are disabled. The same ids stand in kBottomIds too, so
// the covers move together with the controls at the bottom edge.
constexpr int32_t kCoverIds[] = {8, 10, 14};
// What keeps to the bottom edge; the source list and its frame take the rest.
constexpr int32_t kBottomIds[] = {9, 4, 2, 97, 72, 67, 71, 68, 20, 11, 8, 10, 14};
constexpr int32_t kSourceFrameId = 5;
// Also the floor for widths read from the settings: a stored 0 opens as 20.
constexpr int32_t kMinimumColumnWidth = 20;
constexpr int32_t kSoftTakeoverOnFont = 67;
constexpr int32_t kSoftTakeoverOffFont = 15;
// The instrument container's own parameters (volume, pan, tune of a rack slot).
constexpr int32_t kFirstSlotParameter = 422;
// Both ends count as slot parameters in FillAssignmentList, so 422 to 428 is seven ids. For these
// the list names the rack container instead of the program.
constexpr int32_t kLastSlotParameter = 428;
// Percent with one decimal: the edits count in tenths.
constexpr int32_t kEditMaximum = 1000;
// An engine range of 0 to 1 is shown as 0 to 100: 0.255 * 1000 / 10 gives 25.5, and 25.5 * 10 /
// 1000 gives 0.255 back.
constexpr int32_t kEditDivisor = 10;

// Takes values, not a pointer, so a listed assignment stays readable after its engine record is
// gone. The index, slot, parameter, kind and number fields together are the key by which edits and
// removals name the record again.
BrowserViewAutomation::Assignment copyOf(const BAutomationObject& record)
{
    BrowserViewAutomation::Assignment a;
    a.programIndex = record.programIndex;
    a.groupIndex = record.groupIndex;
    a.slot = record.slot;
    a.genericIndex = record.genericIndex;
    a.parameterId = record.parameterId;
    a.kind = record.kind;
    a.number = record.number;
    a.rangeStart = record.rangeMin;
    a.rangeEnd = record.rangeMax;
    a.softTakeover = record.softTakeOver != 0;
    a.transient = record.scriptCreated != 0;
    return a;
}

// Each search resumes from the record found before it, so the callback must leave that record in
// place. Code that removes assignments collects copies first, as ApplyToSelection does.
template <typename Each> void forEachAssignment(const BEngineOperations& engine, int32_t kind, int32_t number, Each each)
{
    for (const BAutomationObject* r = FindAutomationAssignment(engine, nullptr, number, kind); r != nullptr;
         r = FindAutomationAssignment(engine, r, number, kind))
        each(*r);
}

void setEditValue(BasicValueEdit* edit, double value)
{
    // The inner edit belongs to a sub form, so each link is checked before the value is set.
    if (edit == nullptr || edit->subForm == nullptr || edit->subForm->valueEdit == nullptr) return;
    edit->subForm->valueEdit->setValue(OV::VUX::AlphaNumericalValue::fromDouble(value), false, 0, nullptr, false);
}

} // namespace

void BrowserViewAutomation::initialize()
{
    // A second run would add the listener again and append the same controls to topRow, covers_
    // and designRects_ twice.
    if (isInitialised()) return;
    BrowserView::initialize();
    hostTab_ = dynamic_cast<MultiStateSwitch*>(findControl(kHostTabId));
    midiTab_ = dynamic_cast<MultiStateSwitch*>(findControl(kMidiTabId));
    for (MultiStateSwitch* tab : {hostTab_, midiTab_}) {
        if (tab == nullptr) continue;
        tab->addListener(this);
        topRow.push_back(tab);
    }
    // Host tab 0 and MIDI tab 1 is the MIDI mode as IsMidiMode reads it. The header and the source
    // list below depend on this being set already.
    if (hostTab_ != nullptr) hostTab_->setState(0);
    if (midiTab_ != nullptr) midiTab_->setState(1);

    BAppSettings& settings = BAppSettings::Get();
    assignmentList_ = dynamic_cast<FileList*>(findControl(kAssignmentListId));
    if (assignmentList_ != nullptr) {
        assignmentList_->addListener(this);
        assignmentList_->setSelectionMode(2);
        assignmentList_->setColumnCount(3);
        assignmentList_->setColumn(0, " parameter", std::max(kMinimumColumnWidth, settings.browserAuto_widthParameter));
        assignmentList_->setColumn(1, " inst.", std::max(kMinimumColumnWidth, settings.browserAuto_widthInst));
        assignmentList_->setColumn(2, " group", std::max(kMinimumColumnWidth, settings.browserAuto_widthGroup));
        assignmentList_->SetStretchColumn(2);
    }
    sourceList_ = dynamic_cast<FileList*>(findControl(kSourceListId));
    if (sourceList_ != nullptr) {
        sourceList_->addListener(this);
        sourceList_->setSelectionMode(1);
        sourceList_->setColumnCount(2);
        sourceList_->setColumn(0, " host par.", std::max(kMinimumColumnWidth, settings.browserAuto_widthParameter));
        sourceList_->setColumn(1, " assigned to", 200);
        sourceList_->SetStretchColumn(1);
        sourceList_->setCellsDraggable(true);
    }
    for (FileList* list : {sourceList_, assignmentList_}) {
        if (list == nullptr) continue;
        list->storeSortable(false);
        for (int32_t column = 0; column < list->getColumnCount(); ++column)
            list->setColumnMinimumWidth(column, kMinimumColumnWidth);
    }
    // Column 0 was created with the host title; this replaces it with the title of the current
    // mode.
    UpdateSourceHeader();
    FillSourceList();
    softTakeoverSwitch_ = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kSoftTakeoverId));
    removeSwitch_ = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kRemoveId));
    fromEdit_ = dynamic_cast<BasicValueEdit*>(findControl(kFromEditId));
    toEdit_ = dynamic_cast<BasicValueEdit*>(findControl(kToEditId));
    for (OV::VUX::Control* control : std::initializer_list<OV::VUX::Control*>{softTakeoverSwitch_, removeSwitch_,
                                                                             fromEdit_, toEdit_})
        if (control != nullptr) control->addListener(this);
    for (BasicValueEdit* edit : {fromEdit_, toEdit_})
        if (edit != nullptr) edit->SetRange(nullptr, 0, kEditMaximum, kEditDivisor);
    for (const int32_t id : kCoverIds)
        if (OV::VUX::Control* cover = findControl(id)) covers_.push_back(cover);
    // The covers and the four detail controls must be known by now. With no assignment listed yet,
    // this shows the covers and disables the controls.
    UpdateDetailControls();
    // Runs after both tabs were added to topRow, so the row is complete when its layout is
    // captured.
    CaptureRowLayout();
    // The rectangles are recorded before PlaceForHeight moves anything; they are the fixed base of
    // each later placement.
    for (const int32_t id : kBottomIds)
        if (OV::VUX::Control* control = findControl(id)) designRects_.emplace_back(control, control->getRect());
    for (const int32_t id : {kSourceFrameId, kSourceListId})
        if (OV::VUX::Control* control = findControl(id)) designRects_.emplace_back(control, control->getRect());
    PlaceForHeight(getSize().height);
    Subscribe(4);
}

// Stores the column widths first, while the view is not yet released by the base class.
void BrowserViewAutomation::release()
{
    Relayout();
    dragData_.reset();
    BrowserView::release();
}

void BrowserViewAutomation::setSize(OV::UIA::Size size)
{
    BrowserView::setSize(size);
    PlaceForHeight(size.height);
    Relayout();
}

// Computes each rectangle from its design rectangle and not from the current one, so repeated
// resizing adds up no error. At 40 above the design height, the bottom controls sit 40 lower and
// the source list with its frame grows by 40. Left and right edges come from the design as well.
// Before initialize has recorded the rectangles, or at a height of zero, nothing moves.
void BrowserViewAutomation::PlaceForHeight(int32_t height)
{
    if (designRects_.empty() || height <= 0) return;
    const int32_t shift = height - kDesignHeight;
    for (auto& [control, design] : designRects_) {
        OV::GP::Rect rect = design;
        if (control->getId() == kSourceFrameId || control->getId() == kSourceListId) {
            // The top edge stays put. In a view too low for the list the bottom edge stops at the
            // top one, giving height 0 and not an inverted rectangle.
            rect.bottom = std::max(rect.top, rect.bottom + shift);
        } else {
            rect.top += shift;
            rect.bottom += shift;
        }
        // A resize that changes the width alone mostly leaves these rectangles equal, and the
        // controls are then not touched.
        if (rect != control->getRect()) control->setRect(rect);
    }
}

// Moves no controls here: it copies the current column widths into the settings, from which
// initialize reads them for the next view.
void BrowserViewAutomation::Relayout()
{
    BAppSettings& settings = BAppSettings::Get();
    // Both lists' first columns share one setting: the assignment list's is written last.
    if (sourceList_ != nullptr) settings.browserAuto_widthParameter = sourceList_->getColumnWidth(0);
    if (assignmentList_ == nullptr) return;
    settings.browserAuto_widthParameter = assignmentList_->getColumnWidth(0);
    settings.browserAuto_widthInst = assignmentList_->getColumnWidth(1);
    settings.browserAuto_widthGroup = assignmentList_->getColumnWidth(2);
}

// The host tab alone decides: state 0 means MIDI, and so does a form without that tab. SetMode
// keeps the MIDI tab at the opposite state.
bool BrowserViewAutomation::IsMidiMode() const
{
    return hostTab_ == nullptr || hostTab_->getState() == 0;
}

void BrowserViewAutomation::UpdateSourceHeader()
{
    if (sourceList_ == nullptr) return;
    sourceList_->setColumnTitle(0, IsMidiMode() ? " MIDI CC" : " host par.");
    sourceList_->invalidate(OV::VUX::Control::kAllDirty);
}

std::string BrowserViewAutomation::TargetName(const Assignment& assignment) const
{
    const char* label = GetParameterLabel(assignment.parameterId);
    std::string name = label != nullptr ? label : fmt::format("Parameter {}", assignment.parameterId);
    // Slots count from 0 and are shown from 1, so slot 2 of a parameter labelled "Level" reads
    // "Level 3". A negative slot adds no number.
    if (assignment.slot >= 0) name += fmt::format(" {}", assignment.slot + 1);
    return name;
}

// Names the first record found and marks whether more exist. For host automation a second record
// is enough for the mark. For a MIDI controller the second record must drive another parameter:
// one controller on the same parameter in two groups gets no mark, while one on two different
// parameters does.
std::string BrowserViewAutomation::DescribeSource(int32_t kind, int32_t number) const
{
    const BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return "not assigned";
    bool found = false;
    bool others = false;
    Assignment first;
    forEachAssignment(*engine, kind, number, [&](const BAutomationObject& r) {
        if (!found) {
            first = copyOf(r);
            found = true;
        } else if (kind == BAutomationObject::kKindHostAutomation || r.parameterId != first.parameterId) {
            others = true;
        }
    });
    if (!found) return "not assigned";
    std::string text = TargetName(first);
    // The program is looked up anew from the copied index; if there is none, the text ends with
    // the parameter name.
    if (const BProgram* program = engine->GetProgram(first.programIndex)) text += " - " + program->name;
    if (others) text += " ... (and others)";
    return text;
}

// Rebuilds each row for the current mode. Rows are added in number order from 0, and PollActivity
// relies on row and source number being equal. The row selection is not restored here;
// RefreshFromEngine does that.
void BrowserViewAutomation::FillSourceList()
{
    if (sourceList_ == nullptr) return;
    const bool midi = IsMidiMode();
    // Compared before listShowsMidi_ is overwritten, and the scroll offset is read before the rows
    // are cleared. A refill in the same mode keeps its place, while a change of mode starts at the
    // top.
    const bool sameMode = midi == listShowsMidi_;
    const OV::GP::Point scroll = sourceList_->getScrollOffset();
    listShowsMidi_ = midi;
    sourceList_->clearRows();
    sourceList_->ClearHighlights();
    const int32_t count = midi ? kControllerRows : kHostRows;
    const int32_t kind = midi ? BAutomationObject::kKindMidiController : BAutomationObject::kKindHostAutomation;
    for (int32_t n = 0; n < count; ++n) {
        const int32_t row = sourceList_->addRow();
        sourceList_->setCellText(row, 0, midi ? fmt::format("CC {}", n) : fmt::format("# {:03d}", n));
        sourceList_->setCellText(row, 1, DescribeSource(kind, n));
        sourceList_->setRowUserData(row, n);
    }
    sourceList_->dataChanged();
    sourceList_->setScrollPosition(sameMode ? scroll : OV::GP::Point{0, 0}, true);
}

// Lists the records of one source and selects the first. A negative number, meaning no source,
// leaves the list and assignments_ empty. The detail controls are not updated here, so callers
// follow up with UpdateDetailControls.
void BrowserViewAutomation::FillAssignmentList(int32_t number)
{
    if (assignmentList_ == nullptr) return;
    assignmentList_->clearRows();
    assignments_.clear();
    const BEngineOperations* engine = GetEngine();
    if (number >= 0 && engine != nullptr) {
        const int32_t kind = IsMidiMode() ? BAutomationObject::kKindMidiController
                                          : BAutomationObject::kKindHostAutomation;
        forEachAssignment(*engine, kind, number, [&](const BAutomationObject& r) {
            const Assignment a = copyOf(r);
            const int32_t row = assignmentList_->addRow();
            assignmentList_->setCellText(row, 0, TargetName(a));
            std::string instrument;
            std::string group = "-";
            if (a.parameterId >= kFirstSlotParameter && a.parameterId <= kLastSlotParameter) {
                const BBank* rack = engine->GetRack();
                // Program indexes run through the rack container by container, so the integer
                // division gives one slot for all programs of a container. The group column keeps
                // its "-" here.
                const BProgramContainer* container =
                    rack != nullptr ? rack->GetSlot(a.programIndex / BProgramContainer::kProgramCount) : nullptr;
                if (container != nullptr) instrument = container->GetName().c_str();
            } else if (const BProgram* program = engine->GetProgram(a.programIndex)) {
                instrument = program->name;
                // A negative group index means the assignment is not tied to a group, and the
                // column keeps its "-".
                if (const BGroup* g = a.groupIndex >= 0 ? program->GetGroup(a.groupIndex) : nullptr) group = g->name;
            }
            assignmentList_->setCellText(row, 1, instrument);
            assignmentList_->setCellText(row, 2, group);
            // Read before the push_back below, the size is the index this assignment is about to
            // get.
            assignmentList_->setRowUserData(row, static_cast<int64_t>(assignments_.size()));
            assignments_.push_back(a);
        });
    }
    assignmentList_->dataChanged();
    if (!assignments_.empty()) assignmentList_->selectRow(0, true, true);
    assignmentList_->invalidate(OV::VUX::Control::kAllDirty);
}

// Returns indexes into assignments_, in row order. Rows whose data lies outside the vector are
// skipped, so callers may index with the results directly as long as the list is not refilled in
// between.
std::vector<int32_t> BrowserViewAutomation::SelectedAssignments() const
{
    std::vector<int32_t> selected;
    if (assignmentList_ == nullptr) return selected;
    for (int32_t row = 0; row < assignmentList_->getRowCount(); ++row) {
        const int64_t index = assignmentList_->getRowUserData(row);
        if (assignmentList_->isRowSelected(row) && index >= 0 && index < static_cast<int64_t>(assignments_.size()))
            selected.push_back(static_cast<int32_t>(index));
    }
    return selected;
}

void BrowserViewAutomation::ShowSoftTakeoverFont()
{
    if (softTakeoverSwitch_ == nullptr) return;
    softTakeoverSwitch_->setFontId(softTakeoverSwitch_->getState() > 0 ? kSoftTakeoverOnFont : kSoftTakeoverOffFont);
    softTakeoverSwitch_->invalidate(OV::VUX::Control::kAllDirty);
}

void BrowserViewAutomation::UpdateDetailControls()
{
    const std::vector<int32_t> selected = SelectedAssignments();
    // Assignments a script declared are the script's: shown, not edited here.
    const bool editable = !selected.empty() && std::none_of(selected.begin(), selected.end(), [&](int32_t i) {
        return assignments_[static_cast<size_t>(i)].transient;
    });
    for (OV::VUX::Control* cover : covers_) {
        cover->setVisible(!editable);
        cover->setEnabled(!editable);
    }
    for (OV::VUX::Control* control : std::initializer_list<OV::VUX::Control*>{softTakeoverSwitch_, removeSwitch_,
                                                                             fromEdit_, toEdit_})
        if (control != nullptr) control->setEnabled(editable);
    if (editable) {
        // With several rows selected the controls show the values of the topmost one. A later edit
        // still writes its value to each selected assignment.
        const Assignment& first = assignments_[static_cast<size_t>(selected.front())];
        setEditValue(fromEdit_, first.rangeStart * kEditMaximum / kEditDivisor);
        setEditValue(toEdit_, first.rangeEnd * kEditMaximum / kEditDivisor);
        if (softTakeoverSwitch_ != nullptr) softTakeoverSwitch_->setState(first.softTakeover ? 1 : 0);
    }
    ShowSoftTakeoverFont();
    invalidateAll();
}

// Carries out a change of one detail control on the selected assignments. Removal rebuilds the
// lists; the other edits change one field in the engine and then in the local copy, so rows and
// selection stay as they are.
void BrowserViewAutomation::ApplyToSelection(int32_t controlId)
{
    BEngineOperations* engine = GetEngine();
    const std::vector<int32_t> selected = SelectedAssignments();
    if (engine == nullptr || selected.empty()) return;
    if (controlId == kRemoveId) {
        // Copies: the listed records go as they are removed. One suspension
        // for the whole click, not one per removal.
        std::vector<Assignment> removed;
        // RefreshFromEngine clears assignments_, and the engine records vanish one by one, so the
        // loop works on its own list.
        for (const int32_t i : selected) removed.push_back(assignments_[static_cast<size_t>(i)]);
        bool any = false;
        engine->SuspendProgram(-1);
        // The removal stands before the "|| any" on purpose: the other way round, the first
        // success would short-circuit the rest and leave those assignments in place.
        for (const Assignment& a : removed)
            any = RemoveAutomationAssignment(*engine, a.programIndex, a.groupIndex, a.slot, a.genericIndex,
                                             a.parameterId, a.kind, a.number) ||
                  any;
        engine->ResumeProgram(-1);
        // Refills only after the programs are resumed, and not at all if no removal succeeded.
        if (any) RefreshFromEngine();
        return;
    }
    BAutomationField field = BAutomationField::kSoftTakeover;
    float value = 0.0f;
    if (controlId == kSoftTakeoverId && softTakeoverSwitch_ != nullptr) {
        value = softTakeoverSwitch_->getState() > 0 ? 1.0f : 0.0f;
        ShowSoftTakeoverFont();
    } else if (controlId == kFromEditId && fromEdit_ != nullptr) {
        field = BAutomationField::kRangeStart;
        // Reverses the conversion in UpdateDetailControls: 50 in the edit becomes 50 * 10 / 1000 =
        // 0.5 for the engine.
        value = static_cast<float>(fromEdit_->GetValue() * kEditDivisor / kEditMaximum);
    } else if (controlId == kToEditId && toEdit_ != nullptr) {
        field = BAutomationField::kRangeEnd;
        value = static_cast<float>(toEdit_->GetValue() * kEditDivisor / kEditMaximum);
    } else {
        return;
    }
    for (const int32_t i : selected) {
        Assignment& a = assignments_[static_cast<size_t>(i)];
        // The record is named by its key fields, not by a pointer. If the engine refuses the edit,
        // the local copy keeps its old value and the loop goes on with the next assignment.
        if (!engine->AutomationEdits().Edit(a.programIndex, a.groupIndex, a.slot, a.genericIndex, a.parameterId, a.kind,
                                    a.number, field, value))
            continue;
        // Keeps the copy equal to the engine, so the detail controls show the new value when the
        // selection changes without a refill.
        switch (field) {
        case BAutomationField::kRangeStart: a.rangeStart = value; break;
        case BAutomationField::kRangeEnd: a.rangeEnd = value; break;
        case BAutomationField::kSoftTakeover: a.softTakeover = value > 0.0f; break;
        }
    }
}

// Starts a drag that carries just the kind and number of the selected source. Without a selected
// row it returns false and no drag begins.
bool BrowserViewAutomation::StartDrag()
{
    if (sourceList_ == nullptr) return false;
    const int32_t row = sourceList_->getSelectedRow();
    if (row < 0) return false;
    dragData_ = std::make_shared<DragDropDataAutomation>();
    dragData_->kind = IsMidiMode() ? BAutomationObject::kKindMidiController : BAutomationObject::kKindHostAutomation;
    // Taken from the row's data, where FillSourceList stored the source number.
    dragData_->number = static_cast<int32_t>(sourceList_->getRowUserData(row));
    OV::VUX::WindowingFrame* frame = getWindowingFrame();
    OV::UIA::startInternalDrag(dragData_, OV::UIA::Event::kDropCopy,
                               frame != nullptr ? frame->getWindowOf() : nullptr, nullptr, nullptr);
    return true;
}

// Sets the tabs before the header and list, since both ask IsMidiMode, which reads the host tab.
// Choosing the mode already shown refills the list and keeps its scroll position.
void BrowserViewAutomation::SetMode(bool midi)
{
    if (hostTab_ != nullptr) hostTab_->setState(midi ? 0 : 1);
    if (midiTab_ != nullptr) midiTab_->setState(midi ? 1 : 0);
    UpdateSourceHeader();
    FillSourceList();
}

// Routes the events of the lists, tabs and detail controls. Apart from a started drag, list events
// return false; tab and detail events return true.
bool BrowserViewAutomation::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code == 100004 || code == 100005) return false;
    using namespace OV::VUX::ListNotice;
    switch (controlId) {
    case kSourceListId: {
        if (code == kDragStart) return StartDrag();
        const auto* info = static_cast<const OV::VUX::ListEventInfo*>(data);
        if (code == kRowSelected) {
            // Reset first, so an event without a usable row ends with no source and an empty
            // assignment list.
            selectedSource_ = -1;
            if (sourceList_ != nullptr && info != nullptr && info->row >= 0 && info->row < sourceList_->getRowCount())
                selectedSource_ = static_cast<int32_t>(sourceList_->getRowUserData(info->row));
            FillAssignmentList(selectedSource_);
            UpdateDetailControls();
        } else if (code == kRowDeselected && sourceList_ != nullptr && info != nullptr &&
                   sourceList_->getRowUserData(info->row) == selectedSource_) {
            // Only the shown source's own row: a newly chosen row is told after the old one.
            selectedSource_ = -1;
            FillAssignmentList(-1);
            UpdateDetailControls();
        }
        return false;
    }
    case kAssignmentListId:
        if (code == kRowSelected || code == kRowDeselected) UpdateDetailControls();
        return false;
    case kHostTabId: SetMode(false); return true;
    case kMidiTabId: SetMode(true); return true;
    case kRemoveId:
    case kSoftTakeoverId:
    case kFromEditId:
    case kToEditId: ApplyToSelection(controlId); return true;
    default: return false;
    }
}

// Rebuilds both lists from the engine, unless the view is hidden. The chosen source survives
// through selectedSource_, whereas the assignment list starts again with its first row selected.
void BrowserViewAutomation::RefreshFromEngine()
{
    if (sourceList_ == nullptr || !isVisible()) return;
    FillSourceList();
    if (selectedSource_ >= 0)
        for (int32_t row = 0; row < sourceList_->getRowCount(); ++row)
            if (sourceList_->getRowUserData(row) == selectedSource_) sourceList_->selectRow(row, true, false);
    FillAssignmentList(selectedSource_);
    UpdateDetailControls();
}

// The content of the notification is not looked at: each one leads to a full refresh.
void BrowserViewAutomation::OnNotification(const ModuleNotification&, int32_t)
{
    RefreshFromEngine();
}

// Asks the engine about each source on every tick, highlights the active ones and scrolls to the
// first of them. Idle rows are asked as well, because that is what turns their highlight off
// again.
void BrowserViewAutomation::PollActivity()
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || sourceList_ == nullptr) return;
    const int32_t kind = IsMidiMode() ? BAutomationObject::kKindMidiController : BAutomationObject::kKindHostAutomation;
    int32_t firstActive = -1;
    bool changed = false;
    for (int32_t row = 0; row < sourceList_->getRowCount(); ++row) {
        const bool active = engine->TakeAutomationActivity(kind, row);
        // The highlight call comes before "|| changed", so it runs for each row even after a
        // change was seen.
        changed = sourceList_->SetRowHighlighted(row, active) || changed;
        if (active && firstActive < 0) firstActive = row;
    }
    // Changed assignments need a full refill; if just the highlights differ, a redraw is enough.
    if (engine->AutomationEdits().TakeChanged()) RefreshFromEngine();
    else if (changed) sourceList_->invalidate(OV::VUX::Control::kAllDirty);
    // Comes after a possible refill, which sets the scroll position itself. With rows 7 and 74
    // both active, row 7 is the one revealed.
    if (firstActive >= 0) RevealRow(*sourceList_, firstActive);
}

bool BrowserViewAutomation::onEvent(int32_t event, void* record, intptr_t extra)
{
    // Polls only while the host control is visible, so a hidden tab does not walk its rows on each
    // tick. The event goes on to the base class either way.
    if (event == OV::VUX::ToolkitEvent::kTick && hostControl != nullptr && hostControl->isVisible()) PollActivity();
    return BrowserView::onEvent(event, record, extra);
}

/*
 * Runs a header that folds to a fixed height or opens to show a table below its controls.
 * initialize records the full height, and SetCollapsed switches between the two heights, resizing
 * the host, the form and the table. Whether the table is open is kept in the program container:
 * the edit switch writes it and asks the form manager for a rebuild, and a refresh copies it back
 * to the switch.
 */
#include "tessaroui/frontend/InstContainer.h"

#include "engine/patch/BProgramContainer.h"
#include "tessaroui/frontend/InstTableSubForm.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"

void InstContainer::initialize()
{
    if (isInitialised()) return;
    InstHeaderBigBase::initialize();
    ShowControl(findControl(4), true);
    if (auto* name = dynamic_cast<OV::VUX::TextEditControl*>(findControl(6))) name->setEditMode(1); // read-only: the entry names its instrument
    for (const int32_t id : {40, 41})
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    // Must be read before the first collapse, which shrinks the form; this is the height that
    // opening returns to.
    fullHeight_ = getSize().height;
    if (InstTableSubForm* table = GetTable()) {
        table->SetOwner(this);
        table->LayOutCells();
    }
    UpdateState();
}

InstTableSubForm* InstContainer::GetTable() const
{
    const auto* host = dynamic_cast<const InstTableSubFormControl*>(findControl(kTableId));
    return host != nullptr ? host->GetTable() : nullptr;
}

void InstContainer::SetCollapsed(bool collapsed)
{
    collapsed_ = collapsed;
    ShowControl(findControl(kTableId), !collapsed);
    // A full height no greater than the collapsed one gives the collapsed height even when open,
    // and the table is then left with no height.
    const int32_t height = collapsed || fullHeight_ <= kCollapsedHeight ? kCollapsedHeight : fullHeight_;
    if (auto* host = dynamic_cast<OV::VUX::Control*>(getOwner())) {
        // Taken as a copy, and compared before setting so that an unchanged height causes no new
        // layout.
        const OV::GP::Rect r = host->getRect();
        if (r.height() != height) host->setRect({r.left, r.top, r.right, r.top + height});
    }
    if (getSize().height != height) setSize({getSize().width, height});
    // The table spans the header below its controls.
    if (OV::VUX::Control* host = findControl(kTableId); host != nullptr && !collapsed) {
        const OV::GP::Rect wanted{0, kCollapsedHeight, getSize().width, height};
        if (host->getRect() != wanted) host->setRect(wanted);
    }
    if (!collapsed)
        if (InstTableSubForm* table = GetTable()) {
            // Follows the resizing, since the cells are laid out in a table that has just been
            // given its rectangle.
            table->LayOutCells();
            table->FillCaptions();
        }
}

void InstContainer::RefreshFromEngine()
{
    InstHeaderBigBase::RefreshFromEngine();
    if (!IsRefreshable()) return;
    ShowBankEntry(kEntryLabelId);
    // A folded table is skipped; SetCollapsed fills the captions when it opens.
    if (InstTableSubForm* table = GetTable(); table != nullptr && !collapsed_) table->FillCaptions();
    const BProgramContainer* container = GetContainer();
    if (OV::VUX::SwitchControl* table = FindSwitch(kEditSwitchId); table != nullptr && container != nullptr)
        table->setState(container->tableOpen != 0 ? 1 : 0);
}

bool InstContainer::onEvent(int32_t event, void* record, intptr_t extra)
{
    // Ticks for a hidden host count as handled and do not reach the base class.
    if (event == OV::VUX::ToolkitEvent::kTick && !IsHostShown()) return true;
    return InstHeaderBigBase::onEvent(event, record, extra);
}

bool InstContainer::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    // The base class goes first, so an id it handles never reaches the switch below.
    if (InstHeaderBigBase::onControlEvent(controlId, code, data)) return true;
    if (code != OV::VUX::ControlNotice::kValueChanged || !IsRefreshable()) return false;
    switch (controlId) {
    case kEditSwitchId: {
        const OV::VUX::SwitchControl* table = FindSwitch(kEditSwitchId);
        if (BProgramContainer* container = GetContainer(); container != nullptr && table != nullptr)
            container->tableOpen = table->getState() != 0 ? 1 : 0;
        // Sent after the flag is stored, so that a rebuild reads the new state.
        const ModuleNotification rebuild{-1, 0};
        NotifyFormManager(&rebuild, true);
        return true;
    }
    case 40:
    // Control 40 steps one entry back, 41 one forward.
    case 41: StepBankEntry(controlId == 40 ? -1 : 1); return true;
    default: return false;
    }
}

void InstContainer::UpdateState()
{
    for (const int32_t id : {10, kMinimiseId, 1000, 41, 40}) ShowControl(findControl(id), true);
}

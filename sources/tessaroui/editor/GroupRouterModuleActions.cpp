// What a modulation row does besides showing and writing its assignment: the
// rescaler's live input marker, the way to the source's panel, learning an
// external source's controller from the MIDI input, and the context menu.

#include "tessaroui/editor/GroupRouterModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "tessaroui/editor/GroupIntModBaseModule.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/HValueGauge.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kLastController = 127;

// Where the gauge marks a source value on the rescaler's input axis (0..1),
// as the rescaler reads its table: a bipolar source's -1..1 halved, the key
// position by its key, in semitones around the middle C.
float inputPosition(float value, bool bipolar, bool keyPosition)
{
    if (!std::isfinite(value)) return -1.0f;
    const float position = keyPosition ? (value * 12.0f + 60.0f) / 127.0f : bipolar ? (value + 1.0f) * 0.5f : value;
    return std::clamp(position, 0.0f, 1.0f);
}

} // namespace

GroupRouterModule::GroupRouterModule()
{
    // The rescaler's shapes are saved to and offered from "presets/Tables".
    presetSubfolder_.SetFromString("Tables/");
    contextMenu_.setId(GroupIntModBaseModule::kContextMenuId);
    contextMenu_.addListener(this);
}

GroupRouterModule::~GroupRouterModule()
{
    contextMenu_.close();
    contextMenu_.removeListener(this);
}

bool GroupRouterModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick) {
        if (learningController_) takeLearnedController();
        refreshInputGauge();
    }
    return InstEditModule::onEvent(event, record, extra);
}

void GroupRouterModule::refreshInputGauge()
{
    auto* gauge = dynamic_cast<HValueGauge*>(findControl(kInputGaugeId));
    BEngineOperations* engine = GetEngine();
    if (gauge == nullptr || engine == nullptr) return;
    const BModAssignment* assignment = GetAssignment();
    const bool shown = assignment != nullptr && assignment->storedFlag && assignment->IsSourceActive();
    if (gauge->isVisible() != shown) showControl(kInputGaugeId, shown);
    float value = 0.0f;
    float position = -1.0f;  // hides the marker
    if (shown && engine->PanelQueries().GetModulationInputValue(GetProgramIndex(), GetGroupIndex(), GetSlotIndex(), value)) {
        const BParModBase* block = routedBlock();
        bool bipolar = false, keyPosition = false;
        if (!isExternal()) {
            bipolar = static_cast<const BParInternalMod*>(block)->IsBipolar();
        } else {
            const int32_t kind = static_cast<const BParExternalMod*>(block)->sourceKind;
            bipolar = BParExternalMod::IsExternalSourceBipolar(kind);
            keyPosition = kind == BParExternalMod::kKeyPosition;
        }
        position = inputPosition(value, bipolar, keyPosition);
    }
    if (gauge->value == position) return;
    gauge->value = position;
    gauge->invalidate(0);
}

void GroupRouterModule::GoToSource()
{
    auto* view = GetHostControl() != nullptr ? dynamic_cast<InstEdit*>(GetHostControl()->getParent()) : nullptr;
    const BModAssignment* assignment = GetAssignment();
    if (view == nullptr || assignment == nullptr) return;
    if (!isExternal()) {
        view->NavigateTo(InstEdit::kNavigateModulator, assignment->targetKind, -1, GetSlotIndex(), false);
        return;
    }
    if (externalClass() != BParExternalMod::kOtherClass) return;
    // A zone envelope: the envelope of the group's zones that drives this slot.
    const BProgram* program = GetEngine()->GetProgram(GetProgramIndex());
    const int32_t entry = GetSlotIndex() - kFirstExternalSlot;
    for (int32_t z = 0; program != nullptr && z < program->GetZoneCount(); ++z) {
        const BZone* zone = program->GetZone(z);
        if (zone == nullptr || zone->groupIndex != GetGroupIndex()) continue;
        for (int32_t e = 0; e < BZone::kLevelEnvelopes; ++e) {
            if (zone->levelEnvelopes[e].target != entry) continue;
            view->NavigateTo(InstEdit::kNavigateModulator, assignment->targetKind, -1, e, true);
            return;
        }
    }
}

void GroupRouterModule::onSourceChosen()
{
    if (sourceMenu_ == nullptr) return;
    const OV::VUX::PopupMenu::Item* item = sourceMenu_->ChosenItem();
    const bool learn = item != nullptr && static_cast<int32_t>(item->id) == kLearnMidiModulationId;
    learningController_ = false;
    if (learn) {
        BEngineOperations* engine = GetEngine();
        if (engine == nullptr || GetAssignment() == nullptr) return;
        // Only what arrives from now on counts.
        engine->ClearControllerFlags();
        learningController_ = true;
        return;
    }
    OnMenuControlEvent(*sourceMenu_);
    arrangeSourceControls();
    refreshSourceControls();
}

void GroupRouterModule::takeLearnedController()
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || GetAssignment() == nullptr) {
        learningController_ = false;
        return;
    }
    for (int32_t controller = 0; controller <= kLastController; ++controller) {
        if (!engine->WasControllerReceived(controller)) continue;
        learningController_ = false;
        if (readSourceParameter(kSourceParameter) != BParExternalMod::kController)
            SetParameter(kSourceParameter, static_cast<int32_t>(BParExternalMod::kController), -1, true);
        SetParameter(kControllerParameter, controller, -1, true);
        arrangeSourceControls();
        refreshSourceControls();
        notifyProgram();
        return;
    }
}

bool GroupRouterModule::OnRightButtonUp(OV::UIA::Point point)
{
    return OpenContextMenu(point);
}

bool GroupRouterModule::OpenContextMenu(OV::UIA::Point point)
{
    // An external source has no name of its own to change.
    return GetAssignment() != nullptr &&
           GroupIntModBaseModule::ShowContextMenu(*this, contextMenu_, point, !isExternal());
}

void GroupRouterModule::renameSource()
{
    if (!isExternal() && GetAssignment() != nullptr) GroupIntModBaseModule::RenameModulatorOf(*this, GetSlotIndex());
}

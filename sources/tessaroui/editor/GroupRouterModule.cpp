#include "tessaroui/editor/GroupRouterModule.h"

#include "engine/editing/ModulationSourceEdits.h"
#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ModuleTypeNames.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/ListedParameterIds.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "tessaroui/widgets/ValueEditEventInfo.h"
#include "tessaroui/widgets/ValueEditEx.h"
#include "tessaroui/widgets/ValueEditSubFormBase.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <cstdio>
#include <initializer_list>

namespace {

constexpr int32_t kSourceParameter = 691;
constexpr int32_t kControllerParameter = 692;
constexpr int32_t kSecondControllerParameter = 693;
constexpr int32_t kStartValueParameter = 694;
constexpr int32_t kTargetParameter = 697;

struct RouterEditRange {
    int32_t id;
    const char* caption;
    int32_t minimum, maximum;
};
constexpr RouterEditRange kRouterEditRanges[] = {
    {GroupRouterModule::kSmoothingEditId, "smooth", -4999, 4999},
    {GroupRouterModule::kControllerEditId, "CC#", 0, 127},
    {GroupRouterModule::kStartValueEditId, "start", -1, 127},
    {GroupRouterModule::kSecondControllerEditId, "value", 0, 1000},
};

const BParModBase* routedBlockOf(const BGroup& group, int32_t slot)
{
    if (slot < 0 || slot >= BGroup::kModulatorSlots) return nullptr;
    if (slot < GroupRouterModule::kFirstExternalSlot) return group.internalModulators.Get(slot);
    return group.externalModulators.Get(slot - GroupRouterModule::kFirstExternalSlot);
}

bool isRoutedBlockActive(const BParModBase& block, bool external)
{
    if (!block.HasAssignedTarget()) return false;
    if (!external) return static_cast<const BParInternalMod&>(block).modulatorKind != BParInternalMod::kNone;
    const auto& source = static_cast<const BParExternalMod&>(block);
    return (source.sourceClass == BParExternalMod::kSource && source.sourceKind != BParExternalMod::kNoSource) ||
           source.sourceClass == BParExternalMod::kOtherClass;
}

void showRouterControl(OV::VUX::Form& form, int32_t id, bool shown)
{
    if (OV::VUX::Control* control = form.findControl(id)) {
        control->setVisible(shown);
        control->setEnabled(shown);
    }
}

} // namespace

bool GroupRouterModule::IsModulatorTarget(int32_t id)
{
    return IsListedParameterId(id);
}

int32_t GroupRouterModule::RoutingKey(const BParModBase* block, bool external)
{
    if (block == nullptr) return 0;
    if (!external) {
        const int32_t code = static_cast<const BParInternalMod*>(block)->GetTypeCode();
        const int32_t kind = (code >> 8) & 0xFF;
        return ((kind | 0x100) << 8) | (kind == BParInternalMod::kEnvelopeFollower ? 0 : code & 0xFF);
    }
    const auto* source = static_cast<const BParExternalMod*>(block);
    int32_t extra = 0;
    if (source->sourceKind == BParExternalMod::kController) extra = source->controllerNumber & 0xFF;
    else if (source->sourceKind == BParExternalMod::kScriptValue) extra = source->scriptValueIndex & 0xFF;
    return (((extra << 16) | source->sourceClass | 0x200) << 8) | (source->sourceKind & 0xFF);
}

const BModAssignment* GroupRouterModule::GetAssignment() const
{
    BEngineOperations* engine = GetEngine();
    const BProgram* program = engine != nullptr && GetProgramIndex() >= 0 ? engine->GetProgram(GetProgramIndex()) : nullptr;
    const BGroup* group = program != nullptr ? program->GetGroup(GetGroupIndex()) : nullptr;
    const BParModBase* block = group != nullptr ? routedBlockOf(*group, GetSlotIndex()) : nullptr;
    const int32_t index = GetLocationKind();
    if (block == nullptr || !isRoutedBlockActive(*block, isExternal()) || index < 0 || index >= block->assignmentCount ||
        index >= BParModBase::kMaxAssignments)
        return nullptr;
    return &block->assignments[index];
}

int32_t GroupRouterModule::ShownTarget(const BModAssignment& assignment)
{
    return assignment.targetKind == 21 && (assignment.flags & BModAssignment::kFlagPresentedAs224) != 0
               ? 224
               : assignment.targetKind;
}

int32_t GroupRouterModule::externalClass() const
{
    if (!isExternal()) return 0;
    BEngineOperations* engine = GetEngine();
    const BProgram* program = engine != nullptr ? engine->GetProgram(GetProgramIndex()) : nullptr;
    const BGroup* group = program != nullptr ? program->GetGroup(GetGroupIndex()) : nullptr;
    const auto* source = group != nullptr ? group->externalModulators.Get(GetSlotIndex() - kFirstExternalSlot) : nullptr;
    return source != nullptr ? source->sourceClass : 0;
}

int32_t GroupRouterModule::readSourceParameter(int32_t parameterId) const
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return 0;
    BParameterCell cell;
    engine->GetEngineParameter(&cell, GetProgramIndex(), parameterId, kValueNormalized,
                               GetSlotIndex() - kFirstExternalSlot, GetGroupIndex(), GetLocationKind());
    return cell.GetInt();
}

void GroupRouterModule::initialize()
{
    if (isInitialised()) return;
    InstEditModule::initialize();
    ComboFader* fader = nullptr;
    AttachControl(fader, kIntensityFaderId);
    OV::VUX::SwitchControl* invert = nullptr;
    AttachControl(invert, kInvertSwitchId);
    if (AttachControl(targetMenu_, kTargetMenuId)) targetMenu_->SetCaptionFollowsSelection(true);
    AttachControl(sourceMenu_, kSourceMenuId);
    if (sourceMenu_ != nullptr) sourceMenu_->SetCaptionFollowsSelection(true);
    for (const RouterEditRange& range : kRouterEditRanges) {
        ValueEditEx* edit = nullptr;
        if (AttachControl(edit, range.id)) edit->SetRange(range.caption, range.minimum, range.maximum, 1);
    }
    EnableSelectionFrame(true);
    ApplyDefaultLocationStyle();
    Subscribe(kNotificationPass);
    arrangeSourceControls();
    RefreshFromEngine();
}

// A source of a kind shows its menu and, by kind, the controller edits; an
// internal modulator or another source shows its name.
void GroupRouterModule::arrangeSourceControls()
{
    const bool sourceMenu = externalClass() == BParExternalMod::kSource;
    showRouterControl(*this, kSourceMenuId, sourceMenu);
    showRouterControl(*this, kSourceCaptionId, !sourceMenu);
    const int32_t kind = sourceMenu ? readSourceParameter(kSourceParameter) : 0;
    showRouterControl(*this, kControllerEditId, kind == BParExternalMod::kController);
    showRouterControl(*this, kStartValueEditId, kind == BParExternalMod::kController);
    showRouterControl(*this, kSecondControllerEditId, kind == BParExternalMod::kScriptValue);
    if (sourceMenu && sourceMenu_ != nullptr) FillMidiLearnMenu(sourceMenu_->GetPopupMenu(), false);
}

void GroupRouterModule::refreshSourceControls()
{
    if (externalClass() != BParExternalMod::kSource) return;
    if (sourceMenu_ != nullptr) {
        sourceMenu_->GetPopupMenu().selectItemById(readSourceParameter(kSourceParameter));
        sourceMenu_->SyncFromMenu();
    }
    const std::initializer_list<std::pair<int32_t, int32_t>> edits = {
        {kControllerEditId, kControllerParameter},
        {kStartValueEditId, kStartValueParameter},
        {kSecondControllerEditId, kSecondControllerParameter}};
    for (const auto& [id, parameter] : edits) {
        auto* edit = dynamic_cast<ValueEditEx*>(findControl(id));
        if (edit == nullptr || !edit->isVisible() || edit->subForm == nullptr || edit->subForm->valueEdit == nullptr ||
            edit->subForm->isLocked())
            continue;
        edit->subForm->valueEdit->setValue(OV::VUX::AlphaNumericalValue::fromDouble(readSourceParameter(parameter)),
                                           false, 0, nullptr, false);
    }
}

void GroupRouterModule::refreshCaption()
{
    auto* caption = dynamic_cast<OV::VUX::LabelControl*>(findControl(kSourceCaptionId));
    BEngineOperations* engine = GetEngine();
    const BProgram* program = engine != nullptr ? engine->GetProgram(GetProgramIndex()) : nullptr;
    const BGroup* group = program != nullptr ? program->GetGroup(GetGroupIndex()) : nullptr;
    const BParModBase* block = group != nullptr ? routedBlockOf(*group, GetSlotIndex()) : nullptr;
    if (caption == nullptr || block == nullptr) return;
    int32_t code = 0;
    if (!isExternal()) {
        code = static_cast<const BParInternalMod*>(block)->GetTypeCode();
    } else {
        const auto* source = static_cast<const BParExternalMod*>(block);
        code = ((2 << 16) | (source->sourceClass << 8)) | (source->sourceKind & 0xFF);
    }
    const char* type = GetModuleTypeName(code, false);
    const char* subtype = GetModuleSubtypeName(code, false);
    char text[160];
    if (subtype != nullptr && subtype[0] != '\0')
        std::snprintf(text, sizeof text, "%s (%s)", type != nullptr ? type : "", subtype);
    else
        std::snprintf(text, sizeof text, "%s", type != nullptr ? type : "");
    caption->setText(text);
}

void GroupRouterModule::RefreshFromEngine()
{
    if (!CanRefreshNow() || GetEngine() == nullptr) return;
    const BModAssignment* assignment = GetAssignment();
    if (assignment == nullptr) return;
    if (auto* fader = dynamic_cast<ComboFader*>(findControl(kIntensityFaderId))) RefreshKnobValue(*fader);
    if (auto* invert = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kInvertSwitchId))) RefreshSwitch(*invert);
    if (auto* smoothing = dynamic_cast<ValueEditEx*>(findControl(kSmoothingEditId))) RefreshValueEdit(*smoothing);
    refreshSourceControls();
    refreshCaption();
    if (targetMenu_ != nullptr) {
        FillTargetMenu(targetMenu_->GetPopupMenu());
        targetMenu_->GetPopupMenu().selectItemById(ShownTarget(*assignment));
        targetMenu_->SyncFromMenu();
    }
}

void GroupRouterModule::notifyProgram()
{
    const ModuleNotification entry{GetProgramIndex(), 0};
    NotifyFormManager(&entry, true);
}

void GroupRouterModule::onTargetChosen()
{
    const OV::VUX::PopupMenu::Item* item = targetMenu_ != nullptr ? targetMenu_->ChosenItem() : nullptr;
    if (item == nullptr || GetAssignment() == nullptr) return;
    SetParameter(kTargetParameter, static_cast<int32_t>(item->id), -1, true);
    notifyProgram();
}

bool GroupRouterModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code == ButtonMenuControl2::kOpeningNotice && controlId == kTargetMenuId && targetMenu_ != nullptr) {
        RefreshFromEngine();
        return true;
    }
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    switch (controlId) {
    case kSmoothingEditId:
    case kControllerEditId:
    case kStartValueEditId:
    case kSecondControllerEditId:
        if (data != nullptr) OnValueEditEvent(*static_cast<const ValueEditEventInfo*>(data));
        return true;
    case kIntensityFaderId:
        if (data != nullptr) OnFaderEvent(*static_cast<const FaderEventInfo*>(data));
        return true;
    case kInvertSwitchId:
        if (auto* invert = dynamic_cast<OV::VUX::SwitchControl*>(findControl(controlId))) OnSwitchControlEvent(*invert);
        return true;
    case kTargetMenuId: onTargetChosen(); return true;
    case kSourceMenuId:
        if (sourceMenu_ != nullptr) OnMenuControlEvent(*sourceMenu_);
        arrangeSourceControls();
        refreshSourceControls();
        return true;
    default: return false;
    }
}

void GroupRouterModule::DeleteModule()
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || GetAssignment() == nullptr) return;
    RemoveModulationSource(*engine, GetProgramIndex(), GetGroupIndex(), GetSlotIndex(), GetLocationKind());
    notifyProgram();
}

/*
 * Mirrors one section's open flag on a switch and writes it back when the user presses that
 * switch. initialize fixes the kind from the form id, then RefreshFromEngine copies the engine's
 * flag to the switch. A press goes the other way: onControlEvent stores the new state through the
 * engine and then notifies the form manager, in that order, so that whoever is told reads the new
 * flag.
 */
#include "tessaroui/editor/InstSeparatorModule.h"

#include "engine/face/BBusSection.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/SwitchControl.h"

namespace {

// Null when there is no engine, used program or flag; a negative index is caught before the engine
// is asked about it.
const uint8_t* sectionFlagOf(const InstSeparatorModule& bar)
{
    BEngineOperations* engine = bar.GetEngine();
    const int32_t program = bar.GetProgramIndex();
    if (engine == nullptr || program < 0 || !engine->IsProgramSlotUsed(program)) return nullptr;
    BProgram* edited = engine->GetProgram(program);
    return edited != nullptr ? edited->SectionFlag(bar.GetSectionKind()) : nullptr;
}

} // namespace

int32_t InstSeparatorModule::KindOfForm(int32_t formId)
{
    switch (formId) {
    case kBusesForm: return 1;
    case kInsertForm: return 2;
    case kSendForm: return 3;
    case kMainForm: return 4;
    case kModulationForm: return 5;
    default: return 0;
    }
}

void InstSeparatorModule::initialize()
{
    if (isInitialised()) return;
    InstEditModule::initialize();
    // Must come before the refresh below, which does nothing while the kind is 0.
    kind_ = KindOfForm(getResourceId());
    OV::VUX::SwitchControl* toggle = nullptr;
    AttachControl(toggle, kToggleId);
    if (getResourceId() == kModulationForm) {
        OV::VUX::SwitchControl* back = nullptr;
        AttachControl(back, kBackId);
    }
    Subscribe(kNotificationPass);
    RefreshFromEngine();
}

void InstSeparatorModule::RefreshFromEngine()
{
    if (!CanRefreshNow() || kind_ == 0) return;
    const uint8_t* flag = sectionFlagOf(*this);
    auto* toggle = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kToggleId));
    if (flag != nullptr && toggle != nullptr) toggle->setState(*flag != 0 ? 1 : 0);
}

bool InstSeparatorModule::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    // A bar of another kind falls through and declines the id.
    if (controlId == kBackId && kind_ == KindOfForm(kModulationForm)) {
        if (auto* view = GetHostControl() != nullptr ? dynamic_cast<InstEdit*>(GetHostControl()->getParent()) : nullptr)
            view->NavigateTo(InstEdit::kNavigateBack);
        return true;
    }
    if (controlId != kToggleId) return false;
    const auto* toggle = dynamic_cast<const OV::VUX::SwitchControl*>(findControl(kToggleId));
    // A flag that is found also proves the engine and the program index, which the next line uses
    // untested.
    if (sectionFlagOf(*this) == nullptr || toggle == nullptr) return true;
    GetEngine()->BusSection().SetSectionFlag(GetProgramIndex(), kind_, toggle->getState() > 0 ? 1 : 0);
    NotifySectionChanged();
    return true;
}

void InstSeparatorModule::NotifySectionChanged()
{
    const ModuleNotification entry{GetProgramIndex(), 0};
    NotifyFormManager(&entry, true);
}

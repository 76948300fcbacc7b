/*
 * Offers an instrument's buses in a menu and makes the chosen one current in the engine. A refresh
 * rebuilds the entries from the program and then selects its current bus; a choice takes the other
 * way, from the menu through SelectBus to the engine and on to the form manager.
 */
#include "tessaroui/frontend/InstBusSectionModule.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <string>

namespace {

BProgram* programOf(BEngineOperations* engine, int32_t programIndex)
{
    // A negative index means no program and is never passed to the engine.
    return engine != nullptr && programIndex >= 0 ? engine->GetProgram(programIndex) : nullptr;
}

} // namespace

void InstBusSectionModule::initialize()
{
    if (isInitialised()) return;
    InstEditModule::initialize();
    if (AttachControl(busMenu_, kBusMenuId)) busMenu_->SetCaptionFollowsSelection(true);
    Subscribe(kNotificationPass);
    RefreshFromEngine();
}

void InstBusSectionModule::FillBusMenu()
{
    if (busMenu_ == nullptr) return;
    const BProgram* program = programOf(GetEngine(), GetProgramIndex());
    OV::VUX::PopupMenu& popup = busMenu_->GetPopupMenu();
    // Cleared first, since a refresh fills the menu again each time.
    popup.clear();
    for (int32_t bus = 0; bus < BProgram::kBusCount; ++bus) {
        const std::string name = program != nullptr ? program->buses[bus].name : std::string();
        // Labels count from 1 but values from 0: bus 0 named "Main" reads "1 - Main" and has the
        // value 0. Without a program the name part stays empty.
        const std::string label = std::to_string(bus + 1) + " - " + name;
        popup.addItem(label.c_str(), label.c_str(), bus);
    }
}

void InstBusSectionModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    const BProgram* program = programOf(GetEngine(), GetProgramIndex());
    if (program == nullptr || busMenu_ == nullptr) return;
    FillBusMenu();
    // Comes after the filling, so that the entry with this value exists when it is selected.
    busMenu_->SetValue(program->selectedBus);
}

void InstBusSectionModule::SelectBus(int32_t bus)
{
    auto* engine = dynamic_cast<BEngine*>(GetEngine());
    const int32_t program = GetProgramIndex();
    if (engine == nullptr || program < 0) return;
    // Done before the notification, so that panels refreshing in response find the new bus in the
    // engine.
    engine->SelectBus(program, bus);
    const ModuleNotification entry{program, 1};
    NotifyFormManager(&entry, true);
}

bool InstBusSectionModule::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (code != OV::VUX::ControlNotice::kValueChanged || controlId != kBusMenuId || busMenu_ == nullptr)
        return false;
    SelectBus(busMenu_->GetValue());
    return true;
}

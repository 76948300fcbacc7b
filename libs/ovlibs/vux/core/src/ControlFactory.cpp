#include "vux/core/src/ControlFactory.h"

#include "gp/FatalError.h"
#include "vux/core/src/containers/StackedSubFormControl.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/GenericControl.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"

#include <cstring>

namespace OV::VUX {

std::vector<FactoryEntry<ControlCreator>> controlFactories;
std::vector<FactoryEntry<FormCreator>> formFactories;

namespace {

bool toolkitInitialised = false;

template <typename Creator>
const FactoryEntry<Creator>* factoryFind(const std::vector<FactoryEntry<Creator>>& factory, const char* name)
{
    if (name == nullptr) return nullptr;
    const size_t length = std::strlen(name);
    for (const auto& entry : factory)
        if (entry.name.size() == length && std::memcmp(entry.name.data(), name, length) == 0) return &entry;
    return nullptr;
}

template <typename ControlClass> Control* factoryMake()
{
    return new ControlClass();
}

Control* makeLabel()
{
    auto* label = new LabelControl();
    label->setLayer(0);
    label->item().setFillMode(DETAIL::PanelItem::kColourFill);
    label->item().setColour(0xFFB0B0B0);
    return label;
}

Control* makeSelector()
{
    auto* selector = new SelectorControl();
    selector->setCanFocus(true);
    return selector;
}

// The toolkit's own kinds, in the order they are registered; a kind's older
// second name right after its first.
void registerToolkitControls()
{
    registerControlType("Generic", factoryMake<GenericControl>);
    registerControlType(LabelControl::kTypeName, makeLabel);
    registerControlType(SelectorControl::kTypeName, makeSelector);
    registerControlType("selector.dll", makeSelector);
    registerControlClass(StackedSubFormControl::getTypeName, factoryMake<StackedSubFormControl>);
    registerControlClass(SubFormControl::getTypeName, factoryMake<SubFormControl>);
}

} // namespace

bool initToolkit()
{
    if (toolkitInitialised) GP::reportFatalError("libs/ovlibs/vux/core/src/init_vux", 55, nullptr);
    try {
        registerToolkitControls();
    } catch (...) {
        exitToolkit();
        return false;
    }
    toolkitInitialised = true;
    return true;
}

void exitToolkit()
{
    std::vector<FactoryEntry<FormCreator>>().swap(formFactories);
    std::vector<FactoryEntry<ControlCreator>>().swap(controlFactories);
    toolkitInitialised = false;
}

bool isToolkitInitialised()
{
    return toolkitInitialised;
}

void registerControlType(const char* name, ControlCreator create)
{
    if (name == nullptr || create == nullptr) return;
    controlFactories.push_back({name, create});
}

void registerControlClass(TypeNameGetter typeName, ControlCreator create)
{
    if (typeName == nullptr) return;
    registerControlType(typeName(), create);
}

void registerFormType(const char* name, FormCreator create)
{
    if (name == nullptr || create == nullptr) return;
    formFactories.push_back({name, create});
}

Control* createControl(const char* name)
{
    const auto* entry = factoryFind(controlFactories, name);
    if (entry == nullptr) return nullptr;
    Control* control = entry->create();
    if (control != nullptr) control->setTypeName(entry->name);
    return control;
}

Form* createRegisteredForm(const std::string& name)
{
    const auto* entry = factoryFind(formFactories, name.c_str());
    return entry != nullptr ? entry->create() : nullptr;
}

} // namespace OV::VUX

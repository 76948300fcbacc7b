/*
 * Keeps two lists of name and function pairs, one for controls and one for forms, and makes
 * objects by looking a name up in them. initToolkit fills the control list and exitToolkit empties
 * both, including whatever the application added. Lookups go from the front, so the order of
 * registration decides between equal names. The lists have no lock.
 */
#include "vux/core/src/ControlFactory.h"

#include "gp/FatalError.h"
#include "vux/core/src/containers/StackedSubFormControl.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/GenericControl.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/LevelMonitorControl.h"
#include "vux/core/src/controls/ObjectBoxControl.h"
#include "vux/core/src/controls/ScopeControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/ShadeAreaControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/lists/ListControl.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/core/src/lists/TreeControl.h"
#include "vux/core/src/menus/ButtonMenuControl.h"

#include <cstring>

namespace OV::VUX {

// Adding an entry may move the others in memory, so a pointer from factoryFind holds only until
// the next registration or exitToolkit.
std::vector<FactoryEntry<ControlCreator>> controlFactories;
std::vector<FactoryEntry<FormCreator>> formFactories;

namespace {

bool toolkitInitialised = false;

// Lengths are compared before bytes, so "List" does not match a longer name that begins with it.
// Case counts.
template <typename Creator>
const FactoryEntry<Creator>* factoryFind(const std::vector<FactoryEntry<Creator>>& factory, const char* name)
{
    if (name == nullptr) return nullptr;
    const size_t length = std::strlen(name);
    for (const auto& entry : factory)
        if (entry.name.size() == length && std::memcmp(entry.name.data(), name, length) == 0) return &entry;
    return nullptr;
}

// One plain function per class, so that its address fits ControlCreator. The object comes from new
// and no list keeps it; it belongs to the caller.
template <typename ControlClass> Control* factoryMake()
{
    return new ControlClass();
}

// Shade areas lie above the ordinary controls.
Control* makeShadeArea()
{
    auto* shade = new ShadeAreaControl();
    shade->setLayer(4);
    return shade;
}

// The toolkit's own kinds, in the order they are registered; a kind's older
// second name right after its first.
void registerToolkitControls()
{
    registerControlType(ButtonMenuControl::kTypeName, factoryMake<ButtonMenuControl>);
    registerControlType(ButtonMenuControl2::kTypeName, factoryMake<ButtonMenuControl2>);
    registerControlType("Generic", factoryMake<GenericControl>);
    registerControlType(LabelControl::kTypeName, factoryMake<LabelControl>);
    registerControlType(LevelMonitorControl::kTypeName, factoryMake<LevelMonitorControl>);
    // Both names share a creator, but createControl stamps the name that was asked for: a control
    // made as "levelMonitor.dll" carries that as its type name.
    registerControlType("levelMonitor.dll", factoryMake<LevelMonitorControl>);
    registerControlType(ObjectBoxControl::kTypeName, factoryMake<ObjectBoxControl>);
    registerControlClass(ListControl2::getTypeName, factoryMake<ListControl2>);
    registerControlClass(TreeControl::getTypeName, factoryMake<TreeControl>);
    registerControlType(ScopeControl::kTypeName, factoryMake<ScopeControl>);
    registerControlType("scope.dll", factoryMake<ScopeControl>);
    registerControlType(SelectorControl::kTypeName, factoryMake<SelectorControl>);
    registerControlType("selector.dll", factoryMake<SelectorControl>);
    registerControlType(ShadeAreaControl::kTypeName, makeShadeArea);
    registerControlType("Shade Area", makeShadeArea);
    registerControlClass(StackedSubFormControl::getTypeName, factoryMake<StackedSubFormControl>);
    registerControlClass(SubFormControl::getTypeName, factoryMake<SubFormControl>);
    registerControlType(SwitchControl::kTypeName, factoryMake<SwitchControl>);
    registerControlType("switch.dll", factoryMake<SwitchControl>);
    registerControlType(TextEditControl::kTypeName, factoryMake<TextEditControl>);
    registerControlType(ValueEditControl::kTypeName, factoryMake<ValueEditControl>);
}

} // namespace

// exitToolkit drops this entry with the rest, so it has to be registered again after each new
// start.
void registerListControl()
{
    registerControlClass(ListControl::getTypeName, factoryMake<ListControl>);
}

// The lists are not emptied first: a type registered before the start stays in front and wins over
// a toolkit kind of the same name.
bool initToolkit()
{
    if (toolkitInitialised) GP::reportFatalError("libs/ovlibs/vux/core/src/init_vux", 55, nullptr);
    try {
        registerToolkitControls();
    } catch (...) {
        // An exception midway would leave half the kinds registered, so everything is dropped,
        // earlier entries of the application included. The flag is still false here, so a new
        // start is allowed.
        exitToolkit();
        return false;
    }
    toolkitInitialised = true;
    return true;
}

void exitToolkit()
{
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<FactoryEntry<FormCreator>>().swap(formFactories);
    std::vector<FactoryEntry<ControlCreator>>().swap(controlFactories);
    toolkitInitialised = false;
}

bool isToolkitInitialised()
{
    return toolkitInitialised;
}

// A null name or function is ignored without a report. A repeated name is appended all the same
// but is never found, since the first entry wins.
void registerControlType(const char* name, ControlCreator create)
{
    if (name == nullptr || create == nullptr) return;
    controlFactories.push_back({name, create});
}

// The getter is called once, now, and its text is copied into the entry. A null name from it is
// dropped by registerControlType.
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
    // Reads the entry after the creator ran, so a creator must not register types itself.
    if (control != nullptr) control->setTypeName(entry->name);
    return control;
}

// Unlike createControl, this puts no name on the new object.
Form* createRegisteredForm(const std::string& name)
{
    const auto* entry = factoryFind(formFactories, name.c_str());
    return entry != nullptr ? entry->create() : nullptr;
}

bool isFormTypeRegistered(const std::string& name)
{
    return factoryFind(formFactories, name.c_str()) != nullptr;
}

} // namespace OV::VUX

#pragma once
// The process-wide factories that turn the type names read from form
// resources into new controls and forms, and the toolkit's start and end,
// which fill the control factory with the toolkit's own kinds.

#include <string>
#include <vector>

namespace OV::VUX {

class Control;
class Form;

using ControlCreator = Control* (*)();
using FormCreator = Form* (*)();
using TypeNameGetter = const char* (*)();

// Names are compared exactly; the first entry with a name wins.
template <typename Creator> struct FactoryEntry {
    std::string name;
    Creator create;
};

extern std::vector<FactoryEntry<ControlCreator>> controlFactories;
extern std::vector<FactoryEntry<FormCreator>> formFactories;

// A second start without an end is fatal. False (and the factories emptied)
// when registering the toolkit's kinds failed.
bool initToolkit();
void exitToolkit();
bool isToolkitInitialised();

void registerControlType(const char* name, ControlCreator create);
// "List", the simple list: the application registers it right after the toolkit starts.
void registerListControl();
void registerControlClass(TypeNameGetter typeName, ControlCreator create);
void registerFormType(const char* name, FormCreator create);

// Null for a name no entry carries; the control's type name is the entry's.
Control* createControl(const char* name);
// Null for a name no entry carries or whose function gives none.
Form* createRegisteredForm(const std::string& name);
// Whether an entry carries the name, without making its form.
bool isFormTypeRegistered(const std::string& name);

} // namespace OV::VUX

/*
 * Registers a fixed table of control names with the control factory, pairing each with a function
 * that builds a new SubFormControl or LabelControl.
 */
#include "FrontEndControlNames.h"

#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/LabelControl.h"

namespace OV::RESC {

namespace {

// Serves as a plain function pointer for the table, one per toolkit class. Base needs a default
// constructor, and the new object is handed over as a bare pointer.
template <typename Base> VUX::Control* rescMakeRecordBase()
{
    return new Base();
}

struct FrontEndControlName {
    const char* name;
    VUX::ControlCreator create;
};

// Each name with the toolkit class whose record the program's class reads.
const FrontEndControlName kFrontEndControlNames[] = {
    {"HeaderControlsSubFormCtrl", rescMakeRecordBase<VUX::SubFormControl>},
    {"HeaderControlsMiniSubFormCtrl", rescMakeRecordBase<VUX::SubFormControl>},
    {"ResizeHelper", rescMakeRecordBase<VUX::LabelControl>},
};

} // namespace

void registerFrontEndControlNames()
{
    for (const FrontEndControlName& entry : kFrontEndControlNames) VUX::registerControlType(entry.name, entry.create);
}

} // namespace OV::RESC

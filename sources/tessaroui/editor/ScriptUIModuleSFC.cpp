/*
 * Each host creates its own panel module and keeps the pointer that GetModule returns.
 */
#include "tessaroui/editor/ScriptUIModuleSFC.h"

#include "tessaroui/editor/MultiScriptUIModule.h"

OV::VUX::Form* ScriptUIModuleSFC::createForm()
{
    module_ = new ScriptUIModule();
    return module_;
}

OV::VUX::Form* MultiScriptUISubFormCtrl::createForm()
{
    module_ = new MultiScriptUIModule();
    return module_;
}

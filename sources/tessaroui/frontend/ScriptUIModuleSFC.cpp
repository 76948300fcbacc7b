/*
 * Builds the ScriptUIModule form and keeps a typed pointer to it.
 */
#include "tessaroui/frontend/ScriptUIModuleSFC.h"

#include "tessaroui/frontend/ScriptUIModule.h"

OV::VUX::Form* ScriptUIModuleSFC::createForm()
{
    module_ = new ScriptUIModule();
    return module_;
}

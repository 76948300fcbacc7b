#include "tessaroui/editor/ScriptUIModuleSFC.h"

#include "tessaroui/editor/ScriptUIModule.h"

OV::VUX::Form* ScriptUIModuleSFC::createForm()
{
    module_ = new ScriptUIModule();
    return module_;
}

/*
 * Each createForm makes its module and keeps the typed pointer, so GetModule is null until then.
 */
#include "tessaroui/editor/ScriptSubFormCtrls.h"

#include "tessaroui/editor/ScriptEditModule.h"
#include "tessaroui/editor/ScriptModule.h"

OV::VUX::Form* ScriptSubFormCtrl::createForm()
{
    module_ = new ScriptModule();
    return module_;
}

OV::VUX::Form* ScriptEditSubFormCtrl::createForm()
{
    module_ = new ScriptEditModule();
    return module_;
}

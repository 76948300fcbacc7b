/*
 * Creates the view module on request and gives it the program index and script slot last stored by
 * SetView, whichever came first.
 */
#include "tessaroui/frontend/PerfViewSubFormCtrl.h"

#include "tessaroui/editor/PerfViewModule.h"

OV::VUX::Form* PerfViewSubFormCtrl::createForm()
{
    module_ = new PerfViewModule();
    module_->SetProgram(programIndex_, scriptSlot_);
    return module_;
}

void PerfViewSubFormCtrl::SetView(int32_t programIndex, int32_t scriptSlot)
{
    programIndex_ = programIndex;
    scriptSlot_ = scriptSlot;
    if (module_ != nullptr)
        module_->SetProgram(programIndex, scriptSlot);
}

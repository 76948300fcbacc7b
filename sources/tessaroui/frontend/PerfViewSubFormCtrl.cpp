#include "tessaroui/frontend/PerfViewSubFormCtrl.h"

#include "tessaroui/editor/PerfViewModule.h"

OV::VUX::Form* PerfViewSubFormCtrl::createForm()
{
    module_ = new PerfViewModule();
    module_->SetProgram(programIndex_);
    return module_;
}

void PerfViewSubFormCtrl::SetProgramIndex(int32_t programIndex)
{
    programIndex_ = programIndex;
    if (module_ != nullptr)
        module_->SetProgram(programIndex);
}

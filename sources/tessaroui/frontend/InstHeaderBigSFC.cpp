#include "tessaroui/frontend/InstHeaderBigSFC.h"

#include "tessaroui/frontend/InstHeaderBaseSFC.h"
#include "tessaroui/frontend/InstHeaderBig.h"
#include "tessaroui/frontend/InstHeaderForm.h"

OV::VUX::Form* InstHeaderBigSFC::createForm()
{
    module_ = nullptr;
    auto* header = new InstHeaderBig();
    auto* frame = dynamic_cast<InstHeaderForm*>(parentForm());
    if (frame != nullptr && frame->GetHostControl() != nullptr)
        frame->GetHostControl()->SetModule(header);
    else
        module_ = header;
    return header;
}

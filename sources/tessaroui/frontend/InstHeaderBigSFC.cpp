/*
 * Creates the full instrument header and leaves its pointer with one keeper: the host of the
 * surrounding rack frame if there is one, otherwise this control.
 */
#include "tessaroui/frontend/InstHeaderBigSFC.h"

#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/frontend/InstHeaderBaseSFC.h"
#include "tessaroui/frontend/InstHeaderBig.h"
#include "tessaroui/frontend/InstHeaderForm.h"

#include <string_view>

// The edit view finds its header by this type's name.
static_assert(std::string_view(InstEdit::kHeaderTypeName) == InstHeaderBigSFC::kTypeName);

OV::VUX::Form* InstHeaderBigSFC::createForm()
{
    // Cleared first, so that no pointer to an earlier header remains when the frame's host becomes
    // the keeper.
    module_ = nullptr;
    auto* header = new InstHeaderBig();
    auto* frame = dynamic_cast<InstHeaderForm*>(parentForm());
    if (frame != nullptr && frame->GetHostControl() != nullptr)
        frame->GetHostControl()->SetModule(header);
    else
        module_ = header;
    return header;
}

#include "vux/core/src/menus/MenuHost.h"

#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/Control.h"
#include "vux/core/src/forms/Form.h"

namespace OV::VUX::DETAIL {

FormManager* formManagerOf(Form* form)
{
    while (form != nullptr) {
        FormContainer* owner = form->getOwner();
        if (auto* manager = dynamic_cast<FormManager*>(owner)) return manager;
        // A stacked form holds its pages itself: it is a form, not a control.
        if (auto* holder = dynamic_cast<Form*>(owner)) {
            form = holder;
            continue;
        }
        auto* control = dynamic_cast<Control*>(owner);
        form = control != nullptr ? dynamic_cast<Form*>(control->getParent()) : nullptr;
    }
    return nullptr;
}

} // namespace OV::VUX::DETAIL

/*
 * Sends a stop-editing event to the text and value edits of a form, going down into forms that
 * controls host. The container walk runs the form walk on each of its forms, and the form walk
 * calls itself for hosted ones. A list shared by all calls keeps a container from being walked
 * again while its own walk is under way.
 */
#include "tessaroui/panels/EndTextEditing.h"

#include "vux/core/src/controls/Control.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/forms/FormContainer.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// The containers being walked: ending an edit may end editing again.
std::vector<const OV::VUX::FormContainer*>& containersEndingTextEditing()
{
    static std::vector<const OV::VUX::FormContainer*> walking;
    return walking;
}

} // namespace

void EndTextEditingInForm(OV::VUX::Form& form, const OV::VUX::Control* except)
{
    // Stopping an edit may change the form's controls: walk a copy.
    const std::vector<OV::VUX::Control*> controls = form.controls();
    for (OV::VUX::Control* control : controls) {
        // Passes over the forms this control hosts as well, not just its own edit.
        if (control == except) continue;
        const std::string_view type = control->getTypeName();
        if (type == "TextEdit" || type == "ValueEdit") {
            OV::VUX::FocusNoticeRecord lost;
            control->handleEvent(OV::VUX::ToolkitEvent::kStopEditing, &lost, 0);
        }
        if (OV::VUX::FormContainer* hosted = control->getFormContainer()) {
            for (uint32_t i = 0; i < hosted->getFormCount(); ++i)
                if (OV::VUX::Form* inner = hosted->getForm(i)) EndTextEditingInForm(*inner, except);
        }
    }
}

void EndTextEditingInContainer(OV::VUX::FormContainer& container, const OV::VUX::Control* except)
{
    std::vector<const OV::VUX::FormContainer*>& walking = containersEndingTextEditing();
    if (std::find(walking.begin(), walking.end(), &container) != walking.end()) return;
    walking.push_back(&container);
    for (uint32_t i = 0; i < container.getFormCount(); ++i)
        if (OV::VUX::Form* form = container.getForm(i)) EndTextEditingInForm(*form, except);
    // Searched for again because nested walks of other containers may have grown the list and
    // moved its storage.
    walking.erase(std::find(walking.begin(), walking.end(), &container));
}

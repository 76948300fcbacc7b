#include "tessaroui/dialogs/OptSubForm.h"

OV::VUX::Form* OptSubFormControl::createForm()
{
    OV::VUX::Form* form = OV::VUX::SubFormControl::createForm();
    // Before the page's form is read in, so that its initialisation has the context.
    if (auto* page = dynamic_cast<OptSubForm*>(form)) page->SetContext(context_);
    return form;
}

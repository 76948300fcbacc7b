#pragma once
// A form that shows one of the forms it holds at a time, all at its own size;
// the application switches between them by resource id.

#include "vux/core/src/forms/FormContainer.h"
#include "vux/core/src/forms/Form.h"

namespace OV::VUX {

class StackedForm : public Form, public FormContainer {
public:
    StackedForm() = default;
    ~StackedForm() override;

    // The held form with that resource id becomes the one shown.
    virtual void showForm(int32_t resourceId);

    Form* getCurrentForm() const { return currentForm_; }
    int32_t getPreviousFormId() const { return previousFormId_; }

protected:
    Form* currentForm_ = nullptr;
    int32_t previousFormId_ = -1;
};

} // namespace OV::VUX

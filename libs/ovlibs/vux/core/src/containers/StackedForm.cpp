#include "vux/core/src/containers/StackedForm.h"

#include "uia/Picture.h"
#include "vux/core/src/controls/Control.h"
#include "vux/core/src/frames/WindowingFrame.h"

namespace OV::VUX {

StackedForm::~StackedForm()
{
    // Released while this form can still answer them.
    StackedForm::removeAllForms();
}

void StackedForm::showForm(int32_t resourceId)
{
    if (currentForm_ != nullptr && currentForm_->getResourceId() == resourceId) return;
    Form* found = nullptr;
    for (uint32_t i = 0; i < formCount_ && found == nullptr; ++i)
        if (entries_[i].form->getResourceId() == resourceId) found = entries_[i].form;
    if (found == nullptr) return;
    previousFormId_ = currentForm_ != nullptr ? currentForm_->getResourceId() : -1;
    if (isActive())
        setFormActive(found, true);
    else
        currentForm_ = found;
}

bool StackedForm::onEvent(int32_t event, void* record, intptr_t /*extra*/)
{
    return currentForm_ != nullptr && sendToForm(currentForm_, event, record);
}

void StackedForm::setSize(UIA::Size size)
{
    Form::setSize(size);
    const UIA::Size own = getSize();
    for (uint32_t i = 0; i < formCount_; ++i)
        resizeForm(entries_[i].form, own.width, own.height);
}

void StackedForm::setActive(bool active)
{
    Form::setActive(active);
    if (currentForm_ != nullptr) currentForm_->setActive(active);
}

void StackedForm::setOwner(FormContainer* owner)
{
    Form::setOwner(owner);
    setParentContainer(owner);
}

bool StackedForm::isTransparent() const
{
    return currentForm_ != nullptr ? currentForm_->isTransparent() : Form::isTransparent();
}

void StackedForm::release()
{
    removeAllForms();
    Form::release();
}

bool StackedForm::collectDirtyRegion(GP::Region& region)
{
    GP::Region own;
    const bool ownDirty = Form::collectDirtyRegion(own);
    GP::Region held;
    const bool heldDirty = currentForm_ != nullptr && currentForm_->collectDirtyRegion(held);
    if (heldDirty) {
        UIA::Point origin;
        FormContainer::formPointToContainer(currentForm_, origin);
        held.offset(origin.x, origin.y);
    }
    region.unite(own, held);
    return ownDirty || heldDirty;
}

void StackedForm::addControl(Control* control)
{
    delete control;
}

bool StackedForm::paint(UIA::Picture& picture, const GP::Region& region)
{
    const UIA::Size size = getSize();
    GP::Region clipped;
    clipped.intersect(region, GP::Region(UIA::Rect{0, 0, size.width, size.height}));
    if (clipped.isEmpty()) return false;
    const UIA::Rect* place = currentForm_ != nullptr ? getFormRect(currentForm_) : nullptr;
    if (place == nullptr) return Form::paint(picture, clipped);
    clipped.offset(-place->left, -place->top);
    UIA::PictureStateGuard guard(picture, {0, 0, size.width, size.height});
    const UIA::Point origin = picture.origin();
    picture.setOrigin({origin.x + place->left, origin.y + place->top});
    return currentForm_->paint(picture, clipped);
}

void StackedForm::controlEnabledChanged(Control* control)
{
    Form::controlEnabledChanged(control);
}

void StackedForm::controlVisibilityChanged(Control* control)
{
    Form::controlVisibilityChanged(control);
}

void StackedForm::setKeyboardControl(Control* control, bool on)
{
    Form::setKeyboardControl(control, on);
}

void StackedForm::endKeyboardInput(Control* control, bool on)
{
    Form::endKeyboardInput(control, on);
}

Control* StackedForm::findMarkedControlAt(GP::Point point, int32_t* marker)
{
    return currentForm_ != nullptr ? currentForm_->findMarkedControlAt(point, marker) : nullptr;
}

Control* StackedForm::findControlByMarker(int32_t marker)
{
    return currentForm_ != nullptr ? currentForm_->findControlByMarker(marker) : nullptr;
}

bool StackedForm::routeMouseEvent(int32_t code, void* record)
{
    return onEvent(code, record, 0);
}

WindowingFrame* StackedForm::getWindowingFrame()
{
    return FormContainer::getWindowingFrame();
}

bool StackedForm::handleEvent(int32_t code, void* record)
{
    return onEvent(code, record, 0);
}

bool StackedForm::dispatchEvent(int32_t code, void* record)
{
    return onEvent(code, record, 0);
}

void StackedForm::hideCurrentForm()
{
    Form* shown = currentForm_;
    {
        Batch batch(*this);
        shown->setActive(false);
        formSizeChanged(shown);
    }
    layoutChanged(shown);
}

void StackedForm::appendForm(Form* form, bool show)
{
    if (form == nullptr || formCount_ >= kMaxForms || getFormRect(form) != nullptr) return;
    if (show && currentForm_ != nullptr) hideCurrentForm();
    WindowingFrame* frame = getWindowingFrame();
    if (frame != nullptr && form->getResourceManager() == nullptr) form->setResourceManager(frame->getResourceManager());
    UIA::Size size = form->getSize();
    if (form->isSizeLimited()) {
        size = getSize();
    } else if (formCount_ == 0) {
        Form::setSize(size);
        if (owner_ != nullptr) owner_->formSizeChanged(this);
    }
    // Every held form lies at the stacked form's origin, whichever is shown.
    addForm(form, {0, 0, size.width, size.height}, show);
    if (!show) return;
    currentForm_ = form;
    if (formCount_ == 1 && isActive()) invalidateAll();
}

void StackedForm::setFormActive(Form* form, bool active)
{
    if (getFormRect(form) == nullptr) return;
    if (active && currentForm_ != nullptr && currentForm_ != form) hideCurrentForm();
    FormContainer::setFormActive(form, active);
    if (active) currentForm_ = form;
}

Form* StackedForm::firstOtherForm(const Form* form) const
{
    for (uint32_t i = 0; i < formCount_; ++i)
        if (entries_[i].form != form) return entries_[i].form;
    return nullptr;
}

void StackedForm::removeForm(Form* form)
{
    if (getFormRect(form) == nullptr) return;
    if (form == currentForm_) {
        if (previousFormId_ != -1 && previousFormId_ != form->getResourceId()) showForm(previousFormId_);
        // No held form carries the previous id: the first other one instead.
        if (currentForm_ == form) {
            Form* other = firstOtherForm(form);
            if (other == nullptr) {
                currentForm_ = nullptr;
                invalidateAll();
            } else if (isActive()) {
                setFormActive(other, true);
            } else {
                currentForm_ = other;
            }
        }
    }
    previousFormId_ = -1;
    FormContainer::removeForm(form);
}

void StackedForm::removeAllForms()
{
    currentForm_ = nullptr;
    previousFormId_ = -1;
    FormContainer::removeAllForms();
}

void StackedForm::setFocus(Control* control, Form* /*form*/, bool canFocus)
{
    setControlFocus(control, canFocus);
}

void StackedForm::formContentChanged()
{
    if (owner_ != nullptr && isTransparent()) owner_->formContentChanged();
}

bool StackedForm::setCaptureForm(Form* form)
{
    const bool changed = FormContainer::setCaptureForm(form);
    if (owner_ != nullptr) owner_->setCaptureForm(this);
    return changed;
}

bool StackedForm::releaseCaptureForm()
{
    const bool released = FormContainer::releaseCaptureForm();
    if (owner_ != nullptr && owner_->getCaptureForm() == this) owner_->releaseCaptureForm();
    return released;
}

void StackedForm::setCursorForm(Form* form, int32_t cursor)
{
    FormContainer::setCursorForm(form, cursor);
    if (owner_ != nullptr) owner_->setCursorForm(this, cursor);
}

void StackedForm::clearCursorForm()
{
    FormContainer::clearCursorForm();
    if (owner_ != nullptr) owner_->clearCursorForm();
}

void StackedForm::showHint(Form* form, int32_t value)
{
    FormContainer::showHint(form, value);
    if (owner_ != nullptr) owner_->showHint(this, value);
}

void StackedForm::hideHint()
{
    FormContainer::hideHint();
    if (owner_ != nullptr) owner_->hideHint();
}

// The held form's coordinates become the stacked form's, then its owner's.
bool StackedForm::formRectToScreen(Form* form, UIA::Rect& rect)
{
    return FormContainer::formRectToContainer(form, rect) && owner_ != nullptr && owner_->formRectToScreen(this, rect);
}

bool StackedForm::formRectToWindow(Form* form, UIA::Rect& rect)
{
    return FormContainer::formRectToContainer(form, rect) && owner_ != nullptr && owner_->formRectToWindow(this, rect);
}

bool StackedForm::formPointToScreen(Form* form, UIA::Point& point)
{
    return FormContainer::formPointToContainer(form, point) && owner_ != nullptr &&
           owner_->formPointToScreen(this, point);
}

bool StackedForm::formPointToWindow(Form* form, UIA::Point& point)
{
    return FormContainer::formPointToContainer(form, point) && owner_ != nullptr &&
           owner_->formPointToWindow(this, point);
}

bool StackedForm::formPointToPopup(Form* form, UIA::Point& point)
{
    return FormContainer::formPointToContainer(form, point) && owner_ != nullptr &&
           owner_->formPointToPopup(this, point);
}

bool StackedForm::formRectToPopup(Form* form, UIA::Rect& rect)
{
    return FormContainer::formRectToContainer(form, rect) && owner_ != nullptr && owner_->formRectToPopup(this, rect);
}

} // namespace OV::VUX

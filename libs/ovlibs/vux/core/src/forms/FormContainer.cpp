#include "vux/core/src/forms/FormContainer.h"

#include "uia/WindowEvents.h"
#include "vux/core/src/containers/EventPoint.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/WindowingFrame.h"

namespace OV::VUX {

namespace {

bool containerRectContains(const UIA::Rect& rect, UIA::Point point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

UIA::Point containerRectOrigin(const UIA::Rect& rect)
{
    return {rect.left, rect.top};
}

} // namespace

FormContainer::~FormContainer()
{
    FormContainer::removeAllForms();
}

bool FormContainer::handleEvent(int32_t code, void* record)
{
    return dispatchEvent(code, record);
}

uint32_t FormContainer::addForm(Form* form, const UIA::Rect& rect, bool active)
{
    // Past the table nothing may be written; a form placed twice would be
    // released twice.
    if (form == nullptr || formCount_ >= kMaxForms || findEntry(form) != nullptr) return formCount_;
    WindowingFrame* frame = getWindowingFrame();
    if (frame != nullptr && form->getResourceManager() == nullptr)
        form->setResourceManager(frame->getResourceManager());
    entries_[formCount_] = {form, rect};
    ++formCount_;
    form->setOwner(this);
    form->setViewSize({rect.width(), rect.height()});
    form->setActive(active);
    formSizeChanged(form);
    layoutChanged(form);
    return formCount_;
}

void FormContainer::appendForm(Form* form, bool active)
{
    if (form == nullptr) return;
    const int32_t top = activeFormsBottom();
    const UIA::Size size = form->getSize();
    addForm(form, {0, top, size.width, top + size.height}, active);
}

bool FormContainer::addFormFromResource(Form* form, int32_t id, const UIA::Rect& rect, bool active)
{
    if (form == nullptr) return false;
    WindowingFrame* frame = getWindowingFrame();
    if (frame != nullptr && form->getResourceManager() == nullptr)
        form->setResourceManager(frame->getResourceManager());
    const bool loaded = form->loadFromResource(id);
    addForm(form, rect, active);
    return loaded;
}

bool FormContainer::appendFormFromResource(Form* form, int32_t id, bool active)
{
    if (form == nullptr) return false;
    WindowingFrame* frame = getWindowingFrame();
    if (frame != nullptr && form->getResourceManager() == nullptr)
        form->setResourceManager(frame->getResourceManager());
    const bool loaded = form->loadFromResource(id);
    appendForm(form, active);
    return loaded;
}

void FormContainer::removeForm(Form* form)
{
    if (findEntry(form) == nullptr) return;
    if (form->isActive()) setFormActive(form, false);
    if (hoverForm_ == form) hoverForm_ = nullptr;
    dropEntry(form);
}

void FormContainer::formDestroyed(Form* form)
{
    if (findEntry(form) == nullptr) return;
    if (form->isActive()) setFormActive(form, false);
    if (hoverForm_ == form) hoverForm_ = nullptr;
    forgetEntry(form);
}

bool FormContainer::forgetEntry(Form* form)
{
    Entry* entry = findEntry(form);
    if (entry == nullptr) return false;
    // Pointers to a form that is going must not outlive it.
    if (captureForm_ == form) captureForm_ = nullptr;
    if (cursorForm_ == form) cursorForm_ = nullptr;
    if (hintForm_ == form) hintForm_ = nullptr;
    const auto index = static_cast<uint32_t>(entry - entries_.data());
    for (uint32_t i = index; i + 1 < formCount_; ++i)
        entries_[i] = entries_[i + 1];
    --formCount_;
    entries_[formCount_] = {};
    return true;
}

void FormContainer::dropEntry(Form* form)
{
    if (!forgetEntry(form)) return;
    form->release();
    form->setOwner(nullptr);
    if (ownsForms_) delete form;
}

void FormContainer::removeAllForms()
{
    hoverForm_ = nullptr;
    captureForm_ = nullptr;
    cursorForm_ = nullptr;
    hintForm_ = nullptr;
    // While the forms still have their owner, the text input of a control
    // among them reaches the window and ends.
    for (uint32_t i = 0; i < formCount_; ++i)
        entries_[i].form->endKeyboardInputWithin();
    while (formCount_ > 0)
        dropEntry(entries_[formCount_ - 1].form);
}

void FormContainer::layoutChanged(Form* form)
{
    if (batchDepth_ > 0) return;
    arrangeForms(form);
}

void FormContainer::setFormActive(Form* form, bool active)
{
    if (findEntry(form) == nullptr) return;
    {
        Batch batch(*this);
        form->setActive(active);
        formSizeChanged(form);
    }
    layoutChanged(form);
}

void FormContainer::switchActiveForm(Form* from, Form* to)
{
    if (findEntry(from) == nullptr || findEntry(to) == nullptr) return;
    {
        Batch batch(*this);
        from->setActive(false);
        to->setActive(true);
        formSizeChanged(from);
        formSizeChanged(to);
    }
    layoutChanged(nullptr);
}

void FormContainer::resizeForm(Form* form, int32_t width, int32_t height)
{
    Entry* entry = findEntry(form);
    if (entry == nullptr) return;
    entry->rect.right = entry->rect.left + width;
    entry->rect.bottom = entry->rect.top + height;
    {
        Batch batch(*this);
        form->setViewSize({width, height});
        formSizeChanged(form);
    }
    layoutChanged(form);
}

bool FormContainer::setCaptureForm(Form* form)
{
    if (form == captureForm_) return false;
    releaseCaptureForm();
    captureForm_ = form;
    return true;
}

bool FormContainer::releaseCaptureForm()
{
    Form* form = captureForm_;
    if (form == nullptr) return false;
    // Cleared first: the form's release of its control comes back here.
    captureForm_ = nullptr;
    if (form->getCaptureControl() != nullptr) form->setCaptureControl(nullptr);
    return true;
}

void FormContainer::setCursorForm(Form* form, int32_t /*cursor*/)
{
    cursorForm_ = form;
}

void FormContainer::clearCursorForm()
{
    cursorForm_ = nullptr;
}

void FormContainer::keyboardInputEnded()
{
    if (parentContainer_ != nullptr) parentContainer_->keyboardInputEnded();
}

Control* FormContainer::getKeyboardControl()
{
    return parentContainer_ != nullptr ? parentContainer_->getKeyboardControl() : nullptr;
}

void FormContainer::showHint(Form* form, int32_t /*value*/)
{
    hintForm_ = form;
}

void FormContainer::hideHint()
{
    hintForm_ = nullptr;
}

void FormContainer::formSizeChanged(Form* form)
{
    Entry* entry = findEntry(form);
    if (entry == nullptr) return;
    const UIA::Size size = form->getSize();
    if (size.width != entry->rect.width() || size.height != entry->rect.height()) {
        entry->rect.right = entry->rect.left + size.width;
        entry->rect.bottom = entry->rect.top + size.height;
        layoutChanged(form);
    }
    form->notifyFormPlaced();
}

void FormContainer::arrangeForms(Form* /*from*/)
{
    for (uint32_t i = 0; i < formCount_; ++i)
        entries_[i].form->invalidateAll();
}

void FormContainer::broadcastTick(void* record)
{
    if (tickDepth_ > 0) return;
    ++tickDepth_;
    tickForms(record);
    --tickDepth_;
}

void FormContainer::tickForms(void* record)
{
    // A form removed by its own tick shifts the table: the next one is then
    // at the same index.
    uint32_t i = 0;
    while (i < formCount_) {
        Form* form = entries_[i].form;
        if (form->isActive()) form->handleEvent(ToolkitEvent::kTick, record, 0);
        if (i < formCount_ && entries_[i].form == form) ++i;
    }
}

bool FormContainer::formRectToContainer(Form* form, UIA::Rect& rect)
{
    const Entry* entry = findEntry(form);
    if (entry == nullptr) return false;
    rect.left += entry->rect.left;
    rect.right += entry->rect.left;
    rect.top += entry->rect.top;
    rect.bottom += entry->rect.top;
    return true;
}

bool FormContainer::formPointToContainer(Form* form, UIA::Point& point)
{
    const Entry* entry = findEntry(form);
    if (entry == nullptr) return false;
    point.x += entry->rect.left;
    point.y += entry->rect.top;
    return true;
}

void FormContainer::containerPointToForm(Form* form, UIA::Point& point)
{
    const Entry* entry = findEntry(form);
    if (entry == nullptr) return;
    point.x -= entry->rect.left;
    point.y -= entry->rect.top;
}

WindowingFrame* FormContainer::getWindowingFrame()
{
    return parentContainer_ != nullptr ? parentContainer_->getWindowingFrame() : nullptr;
}

Control* FormContainer::findMarkedControlAt(UIA::Point point, int32_t* marker)
{
    for (uint32_t n = 0; n < formCount_; ++n) {
        const uint32_t i = overlapping_ ? formCount_ - 1 - n : n;
        const Entry& entry = entries_[i];
        if (!entry.form->isActive() || !containerRectContains(entry.rect, point)) continue;
        const UIA::Point inForm{point.x - entry.rect.left, point.y - entry.rect.top};
        if (Control* control = entry.form->findMarkedControlAt(inForm, marker)) return control;
    }
    return nullptr;
}

Control* FormContainer::findControlByMarker(int32_t marker)
{
    for (uint32_t i = 0; i < formCount_; ++i) {
        if (!entries_[i].form->isActive()) continue;
        if (Control* control = entries_[i].form->findControlByMarker(marker)) return control;
    }
    return nullptr;
}

bool FormContainer::dispatchEvent(int32_t code, void* record)
{
    if (code == ToolkitEvent::kTick) {
        broadcastTick(record);
        return true;
    }
    if (code >= 1000 && code <= 1099) return routeMouseEvent(code, record);
    if (code >= 1100 && code <= 1299) {
        uint32_t i = 0;
        while (i < formCount_) {
            Form* form = entries_[i].form;
            if (form->isActive() && form->handleEvent(code, record, 0)) return true;
            if (i < formCount_ && entries_[i].form == form) ++i;
        }
        return false;
    }
    if (code == UIA::WindowEvent::kDragFirst || code == UIA::WindowEvent::kDragFirst + 1 ||
        (code == ToolkitEvent::kHintQuery && overlapping_)) {
        if (overlapping_) return sendToFormsUnderPoint(code, record);
        Form* form = findFormAt(EventPoint::of(code, record).get());
        return form != nullptr && sendToForm(form, code, record);
    }
    if (code == ToolkitEvent::kHintQuery) return hoverForm_ != nullptr && sendToForm(hoverForm_, code, record);
    bool handled = false;
    uint32_t i = 0;
    while (i < formCount_) {
        Form* form = entries_[i].form;
        if (form->isActive()) handled = sendToForm(form, code, record) || handled;
        if (i < formCount_ && entries_[i].form == form) ++i;
    }
    if (code == ToolkitEvent::kCaptureLost) {
        releaseCaptureForm();
        return true;
    }
    return handled;
}

bool FormContainer::routeMouseEvent(int32_t code, void* record)
{
    if (captureForm_ != nullptr) return sendToForm(captureForm_, code, record);
    const UIA::Point point = EventPoint::of(code, record).get();
    if (overlapping_) {
        // Enter and leave carry a record of their own at the pointer.
        UIA::MouseMoveRecord crossing{point.x, point.y, 0};
        for (uint32_t n = formCount_; n-- > 0;) {
            if (n >= formCount_) continue;
            Form* form = entries_[n].form;
            if (!form->isActive()) continue;
            const bool under = code != UIA::WindowEvent::kMouseLeave && containerRectContains(entries_[n].rect, point);
            if (under && !form->isPointerInside())
                sendToForm(form, UIA::WindowEvent::kMouseEnter, &crossing);
            else if (!under && form->isPointerInside())
                sendToForm(form, UIA::WindowEvent::kMouseLeave, &crossing);
        }
        if (code == UIA::WindowEvent::kMouseEnter || code == UIA::WindowEvent::kMouseLeave) return false;
        return sendToFormsUnderPoint(code, record);
    }
    if (code == UIA::WindowEvent::kMouseLeave) {
        // Forgotten, so that coming back sends the enter again.
        Form* hover = hoverForm_;
        hoverForm_ = nullptr;
        return hover != nullptr && sendToForm(hover, code, record);
    }
    Form* form = findFormAt(point);
    if (code == UIA::WindowEvent::kMouseEnter) {
        // The form entered with the window is the hover form: the next move
        // must not enter it again.
        hoverForm_ = form;
        return form != nullptr && sendToForm(form, code, record);
    }
    if (code == UIA::WindowEvent::kMouseMove && form != hoverForm_) {
        UIA::MouseMoveRecord crossing{point.x, point.y, 0};
        if (hoverForm_ != nullptr) {
            Form* old = hoverForm_;
            hoverForm_ = nullptr;
            sendToForm(old, UIA::WindowEvent::kMouseLeave, &crossing);
            clearCursorForm();
        }
        // A leave handler may have removed the form under the point.
        if (form != nullptr && findEntry(form) == nullptr) form = findFormAt(point);
        hoverForm_ = form;
        if (form != nullptr) sendToForm(form, UIA::WindowEvent::kMouseEnter, &crossing);
        if (form != nullptr && findEntry(form) == nullptr) return false;
    }
    return form != nullptr && sendToForm(form, code, record);
}

void FormContainer::repaintBelow(Form* /*form*/) {}

const UIA::Rect* FormContainer::getFormRect(const Form* form) const
{
    const Entry* entry = findEntry(form);
    return entry != nullptr ? &entry->rect : nullptr;
}

Form* FormContainer::findFormAt(UIA::Point point) const
{
    for (uint32_t n = 0; n < formCount_; ++n) {
        const uint32_t i = overlapping_ ? formCount_ - 1 - n : n;
        if (entries_[i].form->isActive() && containerRectContains(entries_[i].rect, point)) return entries_[i].form;
    }
    return nullptr;
}

UIA::Size FormContainer::getFormsBoundingSize() const
{
    UIA::Size size;
    for (uint32_t i = 0; i < formCount_; ++i) {
        if (!entries_[i].form->isActive()) continue;
        size.width = std::max(size.width, entries_[i].rect.right);
        size.height = std::max(size.height, entries_[i].rect.bottom);
    }
    return size;
}

std::optional<UIA::Size> FormContainer::getSingleFormMinimumSize() const
{
    if (formCount_ != 1 || !entries_[0].form->isSizeLimited()) return std::nullopt;
    return entries_[0].form->getMinimumSize();
}

std::optional<UIA::Size> FormContainer::getSingleFormPreferredSize() const
{
    if (formCount_ != 1 || !entries_[0].form->isSizeLimited()) return std::nullopt;
    return entries_[0].form->getPreferredSize();
}

FormContainer::Entry* FormContainer::findEntry(const Form* form)
{
    if (form == nullptr) return nullptr;
    for (uint32_t i = 0; i < formCount_; ++i)
        if (entries_[i].form == form) return &entries_[i];
    return nullptr;
}

const FormContainer::Entry* FormContainer::findEntry(const Form* form) const
{
    return const_cast<FormContainer*>(this)->findEntry(form);
}

int32_t FormContainer::activeFormsBottom() const
{
    int32_t bottom = 0;
    for (uint32_t i = 0; i < formCount_; ++i)
        if (entries_[i].form->isActive()) bottom = std::max(bottom, entries_[i].rect.bottom);
    return bottom;
}

bool FormContainer::sendToForm(Form* form, int32_t code, void* record)
{
    const Entry* entry = findEntry(form);
    const UIA::Point origin = entry != nullptr ? containerRectOrigin(entry->rect) : UIA::Point{};
    ShiftedEventPoint shifted(code, record, origin);
    return form->handleEvent(code, record, 0);
}

bool FormContainer::sendToFormsUnderPoint(int32_t code, void* record)
{
    const UIA::Point point = EventPoint::of(code, record).get();
    for (uint32_t n = formCount_; n-- > 0;) {
        if (n >= formCount_) continue;
        const Entry& entry = entries_[n];
        if (!entry.form->isActive() || !containerRectContains(entry.rect, point)) continue;
        if (sendToForm(entry.form, code, record)) return true;
    }
    return false;
}

} // namespace OV::VUX

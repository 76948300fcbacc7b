/*
 * Seats one form inside a control of another form and carries traffic both ways. Events reaching
 * the control go down to the sub-form, with points shifted by the control's corner; what the
 * sub-form asks of its container goes up to the parent form. Attaching makes the sub-form or puts
 * a kept one back, detaching takes it out but keeps the object, and the destructor or a new form
 * id deletes it. The control's rectangle ties the two together: its corner is the coordinate
 * shift, its size goes with the sub-form's.
 */
#include "vux/core/src/containers/SubFormControl.h"

#include "gp/FatalError.h"
#include "gp/Stream.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/EventPoint.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/detail/RecordIO.h"
#include "vux/core/src/forms/Form.h"

namespace OV::VUX {

SubFormControl::SubFormControl()
{
    transparent_ = false;
}

// Detaching comes first, while the parent form can still be reached to drop the timer. The
// sub-form leaves the container before it is deleted, so the container holds no dead pointer.
SubFormControl::~SubFormControl()
{
    if (parent_ != nullptr) SubFormControl::detach();
    SubFormControl::removeAllForms();
    delete subForm_;
}

// Null also when the parent is not a form, so callers test the result and not just parent_.
Form* SubFormControl::parentForm() const
{
    return dynamic_cast<Form*>(parent_);
}

// Runs again with the same parent from recreateSubForm. Without a parent form or its resource
// manager it stops early and makes no sub-form; a later attach can still do so.
void SubFormControl::attach(ControlParent* parent)
{
    Control::attach(parent);
    Form* form = parentForm();
    setParentContainer(form != nullptr ? form->getOwner() : nullptr);
    if (form == nullptr || form->getResourceManager() == nullptr) return;
    if (subForm_ == nullptr) {
        subForm_ = createForm();
        if (subForm_ == nullptr) subForm_ = new Form();
        subForm_->setResourceManager(form->getResourceManager());
        if (formId_ != 0) {
            appendFormFromResource(subForm_, formId_, true);
            // Either the form takes the control's size or the control takes the form's. A control
            // at (10, 20) whose form stays 150 by 80 ends as 10, 20, 160, 100.
            if (subForm_->isSizeLimited() && subForm_->isInitialised()) {
                resizeForm(subForm_, rect_.width(), rect_.height());
            } else {
                const UIA::Size size = subForm_->getSize();
                // The base setRect is called because this class's own would resize the sub-form
                // again.
                Control::setRect({rect_.left, rect_.top, rect_.left + size.width, rect_.top + size.height});
            }
        } else {
            // With no resource to give a size, the control's own size is set before the form is
            // added and initialised.
            subForm_->setViewSize({rect_.width(), rect_.height()});
            appendForm(subForm_, true);
            subForm_->initialize();
        }
    } else if (getFormRect(subForm_) == nullptr) {
        // Detached before: the sub-form comes back as it was.
        subForm_->setResourceManager(form->getResourceManager());
        addForm(subForm_, {0, 0, rect_.width(), rect_.height()}, true);
        if (!subForm_->isInitialised()) subForm_->initialize();
    }
    form->controlMoved(this);
    // The flag keeps a second attach without a detach, as in recreateSubForm, from adding the
    // timer twice.
    if (!tickRegistered_) {
        form->addTimer(this, 0, 0);
        tickRegistered_ = true;
    }
}

// The parent form is fetched and the timer removed before Control::detach, since parentForm
// depends on parent_. subForm_ stays set: the next attach finds it without a rectangle here and
// adds it again.
void SubFormControl::detach()
{
    Form* form = parentForm();
    if (tickRegistered_ && form != nullptr) form->removeTimer(this, 0);
    tickRegistered_ = false;
    if (subForm_ != nullptr) subForm_->release();
    removeAllForms();
    Control::detach();
    setParentContainer(nullptr);
}

// The parent form may have got another owner since attach, so the parent container is read afresh.
void SubFormControl::formPlaced()
{
    Form* form = parentForm();
    setParentContainer(form != nullptr ? form->getOwner() : nullptr);
    if (subForm_ != nullptr) formSizeChanged(subForm_);
}

bool SubFormControl::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (subForm_ == nullptr) return Control::onEvent(event, record, extra);
    const bool mouse = event >= 1000 && event <= 1099;
    // These events carry a point in the parent form's coordinates. With the control at (30, 40), a
    // press at (35, 45) reaches the sub-form as (5, 5).
    if (mouse || event == UIA::WindowEvent::kDragFirst || event == ToolkitEvent::kHintQuery) {
        bool handled = false;
        {
            // The inner block limits the shift to the sub-form's call; a hint query it leaves
            // unanswered then goes to the control itself.
            ShiftedEventPoint shifted(event, record, subFormOrigin());
            handled = subForm_->handleEvent(event, record, extra);
        }
        if (!handled && event == ToolkitEvent::kHintQuery) return Control::onEvent(event, record, extra);
        return handled;
    }
    switch (event) {
    case UIA::WindowEvent::kDragFirst + 1:
    case UIA::WindowEvent::kDragFirst + 3: return false;
    case ToolkitEvent::kCaptureLost:
        // The sub-form hears of the loss before this control lets go of the mouse, and its answer
        // is not used.
        subForm_->handleEvent(event, record, extra);
        releaseMouse();
        return true;
    case ToolkitEvent::kFocusChanged:
        // The control takes in its own focus change first, then the sub-form gets the same event.
        Control::onEvent(event, record, extra);
        subForm_->handleEvent(event, record, extra);
        return true;
    default: return subForm_->handleEvent(event, record, extra);
    }
}

void SubFormControl::setRect(const GP::Rect& rect)
{
    if (rect == rect_ || subForm_ == nullptr || getFormRect(subForm_) == nullptr) {
        Control::setRect(rect);
        return;
    }
    // Invalidated before resizing, while the sub-form still has its old size.
    subForm_->invalidateAll();
    resizeForm(subForm_, rect.width(), rect.height());
    // The sub-form may refuse to shrink below its minimum.
    const UIA::Size size = subForm_->getSize();
    // The control follows the size the sub-form really took. Asked for 100 by 50 at (10, 10), a
    // sub-form that stays at 120 by 60 gives 10, 10, 130, 70.
    Control::setRect({rect.left, rect.top, rect.left + size.width, rect.top + size.height});
}

bool SubFormControl::isTransparent() const
{
    return subForm_ == nullptr || subForm_->isTransparent();
}

// The result is in the parent form's coordinates. A transparent sub-form can still have opaque
// parts; they are shifted by the control's corner, and an empty region counts as none.
bool SubFormControl::getOpaqueRegion(GP::Region& region) const
{
    if (!isTransparent()) {
        region.setRect(rect_);
        return true;
    }
    if (subForm_ == nullptr || !subForm_->getOpaqueRegion(region)) return false;
    region.offset(rect_.left, rect_.top);
    return !region.isEmpty();
}

bool SubFormControl::getDirtyRegion(GP::Region& region, uint32_t bits) const
{
    GP::Region subDirty;
    const bool subFormDirty = subForm_ != nullptr && subForm_->collectDirtyRegion(subDirty);
    if (subFormDirty) subDirty.offset(rect_.left, rect_.top);
    // Zero bits means the control itself has nothing to repaint, so just the sub-form's dirty part
    // is reported. Otherwise the whole rectangle is joined with that part, which may reach beyond
    // it.
    if (bits == 0) {
        if (!subFormDirty) return false;
        region = std::move(subDirty);
        return true;
    }
    GP::Region whole(rect_);
    region.unite(whole, subDirty);
    return true;
}

void SubFormControl::validate()
{
    Control::validate();
    if (subForm_ != nullptr) subForm_->validate();
}

bool SubFormControl::paint(UIA::Picture& picture, const GP::Region& region)
{
    // The sub-form goes first, so what the control paints itself lies over it.
    paintSubForm(picture, region);
    return Control::paint(picture, region);
}

void SubFormControl::paintSubForm(UIA::Picture& picture, const GP::Region& region)
{
    if (subForm_ == nullptr) return;
    GP::Region inSubForm(region);
    inSubForm.offset(-rect_.left, -rect_.top);
    // The guard takes rect_ in the parent form's coordinates, so it must be made before the origin
    // moves.
    UIA::PictureStateGuard guard(picture, rect_);
    const UIA::Point origin = picture.origin();
    // The shift is added to the origin already set, so nested sub-forms add up: a corner at 10
    // inside one at 30 draws at 40.
    picture.setOrigin({origin.x + rect_.left, origin.y + rect_.top});
    subForm_->paint(picture, inSubForm);
}

namespace {
// save writes this number and load accepts 1 up to it, so a change of the record's layout must
// change both methods along with it.
constexpr uint32_t kSubFormRecordVersion = 1;
} // namespace

bool SubFormControl::load(GP::Stream& stream)
{
    if (!Control::load(stream)) return false;
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood() || version == 0) return false;
    if (version > kSubFormRecordVersion)
        GP::reportFatalError("libs/ovlibs/vux/core/src/containers/SubFormControl", __LINE__,
                             "Invalid SubForm control resource version!");
    std::string typeName = DETAIL::readRecordText(stream);
    const uint32_t id = stream.readUInt32();
    if (!stream.isGood()) return false;
    // Both values are read into locals and stored after the stream check, so a failed read leaves
    // the type name and id as they were.
    formTypeName_ = std::move(typeName);
    formId_ = static_cast<int32_t>(id);
    return true;
}

bool SubFormControl::save(GP::Stream& stream)
{
    if (!Control::save(stream)) return false;
    stream.writeUInt32(kSubFormRecordVersion);
    stream.writeString(formTypeName_);
    // A negative id survives the unsigned form: -1 is written as 4294967295 and load casts it back
    // to -1.
    stream.writeUInt32(static_cast<uint32_t>(formId_));
    return stream.isGood();
}

void SubFormControl::showOwnHint(int32_t value)
{
    // The parent form is given this control, not the one inside the sub-form; a hint query
    // arriving here is passed down by onEvent.
    if (Form* form = parentForm()) form->setHintControl(this, value);
}

void SubFormControl::setCursor(int32_t cursor)
{
    if (parent_ != nullptr) parent_->setCursorOwner(this, cursor);
}

Form* SubFormControl::createForm()
{
    if (formTypeName_.empty()) return nullptr;
    Form* form = createRegisteredForm(formTypeName_);
    return form != nullptr ? form : new Form();
}

void SubFormControl::setFormId(int32_t id)
{
    if (id == formId_) return;
    formId_ = id;
    // Before the first attach there is no sub-form, so the id is just kept for attach to use.
    if (subForm_ != nullptr) recreateSubForm();
}

// The form leaves the container before it is deleted. The null pointer then sends attach down its
// creation path, which reads the current id and type name.
void SubFormControl::recreateSubForm()
{
    removeAllForms();
    subForm_->release();
    delete subForm_;
    subForm_ = nullptr;
    if (parent_ != nullptr) attach(parent_);
}

bool SubFormControl::handleEvent(int32_t code, void* record)
{
    // Events handed to the container part take the same route as the control's, point shift
    // included.
    return onEvent(code, record, 0);
}

bool SubFormControl::dispatchEvent(int32_t code, void* record)
{
    return onEvent(code, record, 0);
}

void SubFormControl::controlEnabledChanged(Control* control)
{
    if (Form* form = parentForm()) form->controlEnabledChanged(control);
}

void SubFormControl::controlVisibilityChanged(Control* control)
{
    if (Form* form = parentForm()) form->controlVisibilityChanged(control);
}

void SubFormControl::setFocus(Control* control, Form* /*form*/, bool canFocus)
{
    // The parent form gets the inner control itself, so focus rests on the real control and not on
    // this one.
    if (Form* form = parentForm()) form->setControlFocus(control, canFocus);
}

void SubFormControl::setKeyboardControl(Control* control, bool on)
{
    if (Form* form = parentForm()) form->setKeyboardControl(control, on);
}

void SubFormControl::endKeyboardInput(Control* control, bool on)
{
    if (Form* form = parentForm()) form->endKeyboardInput(control, on);
}

void SubFormControl::formContentChanged()
{
    // To the parent form, a change inside the sub-form counts as this control having moved.
    if (Form* form = parentForm()) form->controlMoved(this);
}

void SubFormControl::keyboardInputEnded()
{
    Form* form = parentForm();
    if (form != nullptr && form->getOwner() != nullptr) form->getOwner()->keyboardInputEnded();
}

Control* SubFormControl::getKeyboardControl()
{
    Form* form = parentForm();
    return form != nullptr && form->getOwner() != nullptr ? form->getOwner()->getKeyboardControl() : nullptr;
}

WindowingFrame* SubFormControl::getWindowingFrame()
{
    Form* form = parentForm();
    return form != nullptr && form->getOwner() != nullptr ? form->getOwner()->getWindowingFrame() : nullptr;
}

// True when the capturing form changed. The old form is released before the new one is stored,
// because releaseCaptureForm clears captureForm_; the mouse is captured even when the form is the
// same.
bool SubFormControl::setCaptureForm(Form* form)
{
    bool changed = false;
    if (form != captureForm_) {
        releaseCaptureForm();
        captureForm_ = form;
        changed = true;
    }
    // The capture climbs: this control takes it on its own form.
    captureMouse();
    return changed;
}

bool SubFormControl::releaseCaptureForm()
{
    Form* form = captureForm_;
    // Cleared before the form gives up its capture, so a call that comes back here meanwhile finds
    // nothing left to release.
    captureForm_ = nullptr;
    if (form != nullptr && form->getCaptureControl() != nullptr) form->setCaptureControl(nullptr);
    // Only this control's capture: another control of the parent form keeps its own.
    Form* parent = parentForm();
    if (parent != nullptr && parent->getCaptureControl() == this) parent->setCaptureControl(nullptr);
    return form != nullptr;
}

void SubFormControl::setCursorForm(Form* form, int32_t cursor)
{
    cursorForm_ = form;
    if (parent_ != nullptr) parent_->setCursorOwner(this, cursor);
}

void SubFormControl::clearCursorForm()
{
    if (Form* form = parentForm()) form->clearCursorOwner();
    cursorForm_ = nullptr;
}

void SubFormControl::showHint(Form* form, int32_t value)
{
    hintForm_ = form;
    showOwnHint(value);
}

void SubFormControl::hideHint()
{
    hintForm_ = nullptr;
    if (parent_ != nullptr) parent_->clearHintControl();
}

// Both corners move by the same amount, so the size stays. The form argument is not needed, as the
// shift depends on the control's corner alone.
bool SubFormControl::formRectToContainer(Form* /*form*/, UIA::Rect& rect)
{
    rect.left += rect_.left;
    rect.right += rect_.left;
    rect.top += rect_.top;
    rect.bottom += rect_.top;
    return true;
}

bool SubFormControl::formPointToContainer(Form* /*form*/, UIA::Point& point)
{
    point.x += rect_.left;
    point.y += rect_.top;
    return true;
}

// The reverse of formPointToContainer: with the corner at (30, 40), (35, 45) becomes (5, 5).
void SubFormControl::containerPointToForm(Form* /*form*/, UIA::Point& point)
{
    point.x -= rect_.left;
    point.y -= rect_.top;
}

// The rest of the way goes through the parent form, level by level.
bool SubFormControl::formRectToScreen(Form* form, UIA::Rect& rect)
{
    Form* parent = parentForm();
    // Tested before the shift, so a false answer leaves the caller's rectangle unchanged; the five
    // conversions below keep the same order.
    if (parent == nullptr) return false;
    formRectToContainer(form, rect);
    parent->formRectToScreen(rect);
    return true;
}

bool SubFormControl::formRectToWindow(Form* form, UIA::Rect& rect)
{
    Form* parent = parentForm();
    if (parent == nullptr) return false;
    formRectToContainer(form, rect);
    parent->formRectToWindow(rect);
    return true;
}

bool SubFormControl::formPointToScreen(Form* form, UIA::Point& point)
{
    Form* parent = parentForm();
    if (parent == nullptr) return false;
    formPointToContainer(form, point);
    parent->formPointToScreen(point);
    return true;
}

bool SubFormControl::formPointToWindow(Form* form, UIA::Point& point)
{
    Form* parent = parentForm();
    if (parent == nullptr) return false;
    formPointToContainer(form, point);
    parent->formPointToWindow(point);
    return true;
}

bool SubFormControl::formPointToPopup(Form* form, UIA::Point& point)
{
    Form* parent = parentForm();
    if (parent == nullptr) return false;
    formPointToContainer(form, point);
    parent->formPointToPopup(point);
    return true;
}

bool SubFormControl::formRectToPopup(Form* form, UIA::Rect& rect)
{
    Form* parent = parentForm();
    if (parent == nullptr) return false;
    formRectToContainer(form, rect);
    parent->formRectToPopup(rect);
    return true;
}

Control* SubFormControl::findMarkedControlAt(UIA::Point point, int32_t* marker)
{
    if (subForm_ == nullptr) return nullptr;
    // The sub-form searches in its own coordinates, so the corner is taken off first.
    return subForm_->findMarkedControlAt({point.x - rect_.left, point.y - rect_.top}, marker);
}

Control* SubFormControl::findControlByMarker(int32_t marker)
{
    return subForm_ != nullptr ? subForm_->findControlByMarker(marker) : nullptr;
}

} // namespace OV::VUX

/*
 * Runs a set of controls kept in one list ordered from back to front by layer: events walk it from
 * the front, painting walks it from the back. Handlers may add, remove or delete controls while a
 * walk is running, so event walks record their place in dispatchStack_, and other loops that call
 * out work on a copy checked with holdsControl. Hover, capture, cursor and hint holders are plain
 * pointers into that list and must be dropped before a control goes. Changes to what the controls
 * cover mark the cached layer regions stale and, for a transparent form, reach the owner through
 * contentChanged. The owner may be null, in which case requests meant for it do nothing. The first
 * initialize attaches the controls present; ones added to an initialised form are attached at
 * once.
 */
#include "vux/core/src/forms/Form.h"

#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/Control.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/resource/DefaultAlphaMode.h"
#include "vux/core/src/forms/FormContainer.h"
#include "vux/resource/ResourceManager.h"

#include <algorithm>

namespace OV::VUX {

namespace form_detail {

// A region without nodes but with bounds holds that one rectangle.
template <typename Visit> void forEachRect(const GP::Region& region, Visit visit)
{
    if (region.first() == nullptr) {
        // An empty region has neither nodes nor bounds and gets no visit at all.
        if (!region.bounds().isEmpty()) visit(region.bounds());
        return;
    }
    for (const GP::RegionNode* node = region.first(); node != nullptr; node = node->next)
        visit(node->rect);
}

// Right and bottom edges are outside: a rectangle from 0 to 10 holds x = 9 but not x = 10, so two
// rectangles sharing an edge do not both claim a point on it.
bool rectHolds(const GP::Rect& rect, GP::Point point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// Every record with a position starts with it.
GP::Point recordPoint(const void* record)
{
    // Events may come without a record; they are then tested against a default point.
    if (record == nullptr) return {};
    const auto* coordinates = static_cast<const int32_t*>(record);
    return {coordinates[0], coordinates[1]};
}

bool isMouseCode(int32_t code)
{
    return code >= 1000 && code <= 1099;
}

} // namespace form_detail

Form::Form()
{
    background_.setFillMode(DETAIL::PanelItem::kColourFill);
}

// Input state is released first, while the owner and the controls can still be reached; the owner
// hears of the destruction before the controls are deleted.
Form::~Form()
{
    release();
    if (owner_ != nullptr) owner_->formDestroyed(this);
    while (!controls_.empty()) {
        Control* control = controls_.back();
        // Taken off the list before detach, so that anything detach calls back into finds the
        // control no longer held. The loop tests the list afresh on each pass.
        controls_.pop_back();
        idIndexStale_ = true;
        control->detach();
        delete control;
    }
}

// Sorts events by how they travel: ticks go to the timers, mouse codes to routeMouseEvent, codes
// 1100 to 1199 and positional queries stop at the first control that answers, and the default case
// offers the event to all visible controls.
bool Form::onEvent(int32_t event, void* record, intptr_t extra)
{
    using form_detail::rectHolds;
    if (event == ToolkitEvent::kTick) {
        timers_.tick(record);
        return true;
    }
    if (form_detail::isMouseCode(event)) return routeMouseEvent(event, record);
    if (event >= 1100 && event <= 1199)
        return offerTopDown(event, record, extra, true,
                            [](Control* control) { return control->isVisible() && control->isEnabled(); });
    if (event == UIA::WindowEvent::kDragFirst || event == ToolkitEvent::kHintQuery) {
        const GP::Point point = form_detail::recordPoint(record);
        // A drag needs an enabled control under the point, while a disabled one can still answer a
        // hint query.
        const bool needsEnabled = event == UIA::WindowEvent::kDragFirst;
        const bool handled = offerTopDown(event, record, extra, true, [&](Control* control) {
            return control->isVisible() && (!needsEnabled || control->isEnabled()) &&
                   rectHolds(control->getRect(), point);
        });
        // The form's own hint is a fallback: it is filled in only for a hint query that no control
        // answered and that brought a record to write to.
        if (handled || event != ToolkitEvent::kHintQuery || hint_.empty() || record == nullptr) return handled;
        auto* query = static_cast<HintQueryRecord*>(record);
        query->text = hint_;
        query->hasText = 1;
        query->translate = 1;
        return true;
    }
    switch (event) {
    // These two codes are refused here and do not reach the controls.
    case 1301:
    case 1303: return false;
    case ToolkitEvent::kCaptureLost: {
        Control* holder = captureControl_;
        if (holder != nullptr) {
            holder->handleEvent(event, record, extra);
            // The holder's own handler may have released the capture or passed it on. Only a
            // capture that still belongs to it is cleared, and the comparison does not touch the
            // control, which may be gone by now.
            if (captureControl_ == holder) setCaptureControl(nullptr);
        }
        return true;
    }
    case ToolkitEvent::kStopEditing:
        if (owner_ != nullptr) {
            Control* keyboard = owner_->getKeyboardControl();
            // The owner's keyboard control may sit in another form; then null is passed instead of
            // a control this form does not hold.
            owner_->endKeyboardInput(holdsControl(keyboard) ? keyboard : nullptr, false);
        }
        return true;
    default:
        // An answer does not end this walk; the result tells whether at least one control
        // answered.
        return offerTopDown(event, record, extra, false, [](Control* control) { return control->isVisible(); });
    }
}

// Offers an event from the frontmost control down, to those the filter accepts. Handlers may
// change the list, so the walk remembers the next control by pointer and looks up its position
// again after a change. With A, B, C in the list, C is called with B as next; if C deletes B,
// unlinkControl moves next to A, A is found at position 0, index becomes 1 and A is visited.
template <typename Filter>
bool Form::offerTopDown(int32_t code, void* record, intptr_t extra, bool stopAtFirst, Filter filter)
{
    bool handled = false;
    size_t index = controls_.size();
    while (index > 0) {
        Control* control = controls_[index - 1];
        if (!filter(control)) {
            --index;
            continue;
        }
        // At index 1 nothing lies below, so next is null and the walk ends after this call.
        dispatchStack_.push_back({index >= 2 ? controls_[index - 2] : nullptr, false});
        const bool answer = control->handleEvent(code, record, extra);
        // The frame is copied out before the pop, since the handler may have altered it through
        // unlinkControl or listChanged.
        const DispatchFrame frame = dispatchStack_.back();
        dispatchStack_.pop_back();
        // listChanged marks only the innermost walk. A nested walk hands the mark outwards when it
        // ends, or the outer one would go on with an outdated index.
        if (frame.listChanged && !dispatchStack_.empty()) dispatchStack_.back().listChanged = true;
        handled |= answer;
        if ((answer && stopAtFirst) || frame.next == nullptr) break;
        if (!frame.listChanged) {
            --index;
            continue;
        }
        // Removals move the frame's next control on, so it is still in the list.
        auto next = std::find(controls_.begin(), controls_.end(), frame.next);
        if (next == controls_.end()) break;
        // The loop reads controls_[index - 1], so the index is one past the position found.
        // Controls inserted in front of next during the call are not visited by this walk.
        index = static_cast<size_t>(next - controls_.begin()) + 1;
    }
    return handled;
}

// Delivers a mouse event to the controls under the pointer and afterwards brings the hover state
// in line with what was hit. Leave and enter are therefore sent after the event that caused them,
// and leaves go out before enters.
bool Form::routeMouseEvent(int32_t code, void* record)
{
    using UIA::WindowEvent::kMouseEnter;
    using UIA::WindowEvent::kMouseLeave;
    if (code == kMouseEnter) {
        pointerInside_ = true;
        return false;
    }
    if (code == kMouseLeave) {
        pointerInside_ = false;
        leaveHovered(record);
        clearCursorOwner();
        clearHintControl();
        return false;
    }
    // While a control holds the capture, buttons, moves and the wheel go to it alone, wherever the
    // pointer is, and the hover state stays as it was.
    if (captureControl_ != nullptr &&
        (code == UIA::WindowEvent::kMouseButton || code == UIA::WindowEvent::kMouseMove ||
         code == UIA::WindowEvent::kMouseWheel))
        return captureControl_->handleEvent(code, record, 0);

    const GP::Point point = form_detail::recordPoint(record);
    std::vector<Control*> collected;
    lastHitControl_ = nullptr;
    // A hidden control takes no clicks: hiding it already took its hover away.
    const bool handled = offerTopDown(code, record, 0, true, [&](Control* control) {
        // The filter also records hits. With single hover the frontmost hit wins even if it does
        // not answer: when it refuses a move, the event goes on to the control below but the hover
        // stays with the front one. With multi-hover, each control reached until one answers is
        // collected.
        if (!control->isEnabled() || !control->isVisible() || !form_detail::rectHolds(control->getRect(), point))
            return false;
        if (multiHover_)
            collected.push_back(control);
        else if (lastHitControl_ == nullptr)
            lastHitControl_ = control;
        return true;
    });

    if (multiHover_) {
        // Handlers run during the walk may have removed collected controls, so those pointers are
        // dropped before they are used.
        std::erase_if(collected, [this](Control* control) { return !holdsControl(control); });
        // A copy, because a leave handler may remove controls and so change the member list during
        // the loop.
        const std::vector<Control*> before = hoveredControls_;
        for (Control* control : before) {
            if (std::find(collected.begin(), collected.end(), control) != collected.end()) continue;
            // Erased before the event is sent, so that a nested mouse event does not send the same
            // control a second leave.
            std::erase(hoveredControls_, control);
            sendToControl(control, kMouseLeave, record);
        }
        for (Control* control : collected) {
            if (!holdsControl(control) ||
                std::find(hoveredControls_.begin(), hoveredControls_.end(), control) != hoveredControls_.end())
                continue;
            // Entered in the list before the event is sent: if the enter handler removes the
            // control, dropPointerStateOf finds the entry and erases it.
            hoveredControls_.push_back(control);
            sendToControl(control, kMouseEnter, record);
        }
        return handled;
    }
    // The hit is kept in a member rather than a local so that dropPointerStateOf can clear it when
    // a handler removes, hides or disables that control during the walk.
    Control* candidate = lastHitControl_;
    if (candidate != hoverControl_) {
        Control* previous = hoverControl_;
        // Cleared before the leave is sent, so that a nested call does not find the old control
        // still hovered.
        hoverControl_ = nullptr;
        if (previous != nullptr) {
            sendToControl(previous, kMouseLeave, record);
            clearHintControl();
            clearCursorOwner();
        }
        // The leave handler may have removed the candidate, so it is looked up once more before it
        // becomes the hovered control.
        if (candidate != nullptr && holdsControl(candidate)) {
            hoverControl_ = candidate;
            sendToControl(candidate, kMouseEnter, record);
        }
    }
    return handled;
}

// Compares the pointer with the list before using it, so a control removed by an earlier handler
// is not called.
bool Form::sendToControl(Control* control, int32_t code, void* record)
{
    return holdsControl(control) && control->handleEvent(code, record, 0);
}

// Ends the hover in either mode. The state is emptied before the events go out, so handlers that
// call back in see nothing hovered.
void Form::leaveHovered(void* record)
{
    if (multiHover_) {
        const std::vector<Control*> hovered = std::move(hoveredControls_);
        hoveredControls_.clear();
        for (Control* control : hovered) sendToControl(control, UIA::WindowEvent::kMouseLeave, record);
    } else if (Control* previous = hoverControl_; previous != nullptr) {
        hoverControl_ = nullptr;
        sendToControl(previous, UIA::WindowEvent::kMouseLeave, record);
    }
    // Cleared again, since a leave handler may have set a new hover.
    hoverControl_ = nullptr;
    lastHitControl_ = nullptr;
}

// Anchors are applied only when the form has a size limit; without one the size is stored and the
// controls stay where they are.
void Form::setSize(UIA::Size size)
{
    if (size == size_) return;
    if (sizeLimited_) {
        size.width = std::max(size.width, minimumSize_.width);
        size.height = std::max(size.height, minimumSize_.height);
        // Clamping can lead back to the present size: at 100 by 50 with that same minimum, a
        // request for 80 by 40 becomes 100 by 50 and there is nothing to do.
        if (size == size_) return;
        const UIA::Size oldSize = size_;
        // Stored before the layout, because layoutControls passes size_ on as the new size.
        size_ = size;
        layoutControls(oldSize);
    } else {
        size_ = size;
    }
    invalidateAll();
    markLayerRegionsStale();
    contentChanged();
}

void Form::layoutControls(UIA::Size oldSize)
{
    // A control moved by its anchors may change the list through its parent.
    const std::vector<Control*> controls = controls_;
    for (Control* control : controls)
        if (holdsControl(control)) control->applyAnchors(oldSize, size_);
}

// Activation only sets the flag. Deactivation gives up keyboard input, capture, cursor, hint and
// hover, and the hovered controls are sent a leave.
void Form::setActive(bool active)
{
    active_ = active;
    if (active) return;
    endKeyboardInputWithin();
    releaseCapture();
    clearCursorOwner();
    clearHintControl();
    UIA::MouseMoveRecord nowhere;
    leaveHovered(&nowhere);
}

void Form::endKeyboardInputWithin()
{
    if (owner_ == nullptr) return;
    Control* keyboard = owner_->getKeyboardControl();
    if (keyboard != nullptr && holdsControlWithin(keyboard)) owner_->endKeyboardInput(keyboard, false);
}

// Tells whether a control lies in this form directly or through nested forms. For a control K in
// form S, owned by a control C of this form, the first pass finds S and goes on with C, the second
// finds this form and confirms that it holds C. The climb ends with false at a parent that is not
// a form or an owner that is not a control.
bool Form::holdsControlWithin(const Control* control) const
{
    // Up from the control: its form, the control that hosts that form, ...
    while (control != nullptr) {
        const auto* form = dynamic_cast<const Form*>(control->getParent());
        if (form == nullptr) return false;
        if (form == this) return holdsControl(control);
        control = dynamic_cast<const Control*>(form->getOwner());
    }
    return false;
}

// A form with a solid background covers its whole content rectangle whatever its controls do. A
// transparent one covers only what its controls cover, and only in the two modes that gather it;
// otherwise the region stays empty.
bool Form::getOpaqueRegion(GP::Region& region)
{
    region.setRect({});
    if (!isTransparent()) {
        region.setRect(contentRect());
        return !region.isEmpty();
    }
    if (opaqueMode_ == kOpaqueUnion) {
        for (const Control* control : controls_) {
            GP::Region opaque;
            if (control->isVisible() && control->getOpaqueRegion(opaque)) region.unite(region, opaque);
        }
    } else if (opaqueMode_ == kOpaquePerLayer) {
        if (layerRegionsStale_) rebuildLayerRegions();
        region = layerRegions_[0];
    }
    return !region.isEmpty();
}

// Fills layerRegions_[n] with the opaque areas of the visible controls on layer n and above. It
// relies on the list being ordered by layer, as it walks from the front and copies the running
// union down when the layer drops. With four layers and controls on 2 and 0, entries 2 and 1 hold
// the first control's area and entry 0 holds both; entry 3 stays empty.
void Form::rebuildLayerRegions()
{
    for (GP::Region& region : layerRegions_) region.setRect({});
    int32_t reached = kLayerCount - 1;
    for (size_t index = controls_.size(); index > 0; --index) {
        const Control* control = controls_[index - 1];
        const int32_t layer = control->getLayer();
        // Controls outside the layer range have no entry and add nothing to the regions.
        if (layer < 0 || layer >= kLayerCount) continue;
        for (; reached > layer; --reached) layerRegions_[reached - 1] = layerRegions_[reached];
        GP::Region opaque;
        if (control->isVisible() && control->getOpaqueRegion(opaque))
            layerRegions_[layer].unite(layerRegions_[layer], opaque);
    }
    // Carries the union down past the lowest layer in use, so that entry 0 covers all the layers
    // counted.
    for (; reached > 0; --reached) layerRegions_[reached - 1] = layerRegions_[reached];
    layerRegionsStale_ = false;
}

GP::Rect Form::contentRect() const
{
    const UIA::Size shown = getSize();
    return {0, 0, std::max(size_.width, shown.width), std::max(size_.height, shown.height)};
}

void Form::markLayerRegionsStale()
{
    layerRegionsStale_ = true;
}

// With a solid background the form's opaque region does not depend on its controls, so the owner
// needs to hear only from a transparent form.
void Form::contentChanged()
{
    if (owner_ != nullptr && isTransparent()) owner_->formContentChanged();
}

// Can run repeatedly, as the background setters call it, but the controls are attached on the
// first run only.
void Form::initialize()
{
    PictureManager* pictures = getPictureManager();
    // The picture is loaded here when its id was set before a picture manager was available, or
    // after release let the picture go.
    if (background_.pictureId() != 0 && background_.picture() == nullptr && pictures != nullptr)
        background_.setPictureId(background_.pictureId(), pictures, getDefaultAlphaMode());
    backgroundTransparent_ = background_.isTransparent();
    background_.fitSize(size_.width, size_.height);
    // Without a size limit the minimum, preferred and base sizes follow the present size; with one
    // they keep the values set for them.
    if (!sizeLimited_) {
        minimumSize_ = size_;
        preferredSize_ = size_;
        baseSize_ = size_;
    }
    if (owner_ != nullptr) owner_->formSizeChanged(this);
    // Set before the controls are attached: one added by an attach handler is then attached in
    // addControl, and as it is not in the copy below it is not attached twice.
    initialised_ = true;
    if (!attachedOnce_) {
        attachedOnce_ = true;
        const std::vector<Control*> controls = controls_;
        for (Control* control : controls)
            if (holdsControl(control)) control->attach(this);
    }
    markLayerRegionsStale();
    contentChanged();
}

void Form::release()
{
    dropInputState();
    background_.releasePicture();
    initialised_ = false;
}

// Shared by release and by hiding the form. Leaves are sent only with multi-hover; a single
// hovered control is simply forgotten. Focus is given up last, control by control, as each change
// may alter the list.
void Form::dropInputState()
{
    endKeyboardInputWithin();
    if (multiHover_) {
        UIA::MouseMoveRecord nowhere;
        leaveHovered(&nowhere);
    }
    forgetPointerState();
    const std::vector<Control*> controls = controls_;
    for (Control* control : controls)
        if (holdsControl(control) && control->isFocused()) setControlFocus(control, false);
}

void Form::setVisible(bool visible)
{
    visible_ = visible;
    if (!visible) dropInputState();
}

void Form::forgetPointerState()
{
    // The window's capture goes with the control's; the cursor stays as it is.
    releaseCapture();
    hoverControl_ = nullptr;
    lastHitControl_ = nullptr;
    cursorOwner_ = nullptr;
    clearHintControl();
}

void Form::invalidateRegion(const GP::Region& region)
{
    // Once the whole form is marked, single areas add nothing and are not gathered.
    if (!wholeFormDirty_) dirtyRegion_.unite(dirtyRegion_, region);
}

void Form::invalidateRect(const GP::Rect& rect)
{
    if (!wholeFormDirty_ && !rect.isEmpty()) dirtyRegion_.unite(dirtyRegion_, GP::Region(rect));
}

// Hands over the areas to repaint and clears the marks in the same step, so the caller must paint
// what it receives. The result tells whether there is anything to paint.
bool Form::collectDirtyRegion(GP::Region& region)
{
    if (wholeFormDirty_) {
        // Clears the controls' marks as well, since the whole content rectangle is about to be
        // painted over them.
        validate();
        region.setRect(contentRect());
        return !region.isEmpty();
    }
    // Taken, not copied: the marks are painted once, or every later tick repaints them.
    region = std::move(dirtyRegion_);
    dirtyRegion_.setRect({});
    for (Control* control : controls_) {
        // A hidden control is passed over without being validated, so it keeps its marks.
        if (!control->isVisible()) continue;
        // Asked even when clean itself: a sub-form control holds its form's marks.
        GP::Region dirty;
        if (control->getDirtyRegion(dirty, control->dirtyFlags())) region.unite(region, dirty);
        control->validate();
    }
    return !region.isEmpty();
}

void Form::validate()
{
    wholeFormDirty_ = false;
    dirtyRegion_.setRect({});
    for (Control* control : controls_) control->validate();
}

// Gives the place just before the first control on a higher layer, hence in front of those on the
// same layer. With layers 0, 1, 1, 3 a control of layer 1 goes to index 3, and one of layer 5 to
// the end.
size_t Form::insertionIndex(int32_t layer) const
{
    auto above = std::find_if(controls_.begin(), controls_.end(),
                              [layer](const Control* control) { return control->getLayer() > layer; });
    return static_cast<size_t>(above - controls_.begin());
}

bool Form::holdsControl(const Control* control) const
{
    return control != nullptr && std::find(controls_.begin(), controls_.end(), control) != controls_.end();
}

// To be called after each change to the list's content or order: findControl then rebuilds its
// index and a running event walk looks up its place again.
void Form::listChanged()
{
    idIndexStale_ = true;
    if (!dispatchStack_.empty()) dispatchStack_.back().listChanged = true;
}

// The form owns the control from here on and deletes it unless removeControl hands it back. Null
// and controls already held are ignored. The control is made enabled and visible whatever its
// state was.
void Form::addControl(Control* control)
{
    if (control == nullptr || holdsControl(control)) return;
    control->setEnabled(true);
    control->setVisible(true);
    controls_.insert(controls_.begin() + static_cast<std::ptrdiff_t>(insertionIndex(control->getLayer())), control);
    // Before initialisation the control only joins the list; the first initialize attaches it.
    if (initialised_) control->attach(this);
    control->invalidate(0);
    listChanged();
    markLayerRegionsStale();
    contentChanged();
}

// Moves the control to the front of its own layer only. The layer regions stay valid, since the
// union of a layer does not depend on the order within it.
void Form::bringControlToFront(Control* control)
{
    if (!holdsControl(control)) return;
    // Erased directly and not through unlinkControl: the control stays with the form, so a walk
    // that was to visit it next must find it at its new place, not skip it.
    std::erase(controls_, control);
    controls_.insert(controls_.begin() + static_cast<std::ptrdiff_t>(insertionIndex(control->getLayer())), control);
    listChanged();
    control->invalidate(0);
}

// Expects getLayer to give the new layer already. The control is taken out before its place is
// sought, so the search runs over a list that is in order.
void Form::controlLayerChanged(Control* control)
{
    if (!holdsControl(control)) return;
    std::erase(controls_, control);
    controls_.insert(controls_.begin() + static_cast<std::ptrdiff_t>(insertionIndex(control->getLayer())), control);
    listChanged();
    // What it covers and what covers it changed.
    invalidateRect(control->getRect());
    markLayerRegionsStale();
    contentChanged();
}

// Takes the control off the list while event walks may be running; detaching and deleting are left
// to the caller.
void Form::unlinkControl(Control* control)
{
    auto entry = std::find(controls_.begin(), controls_.end(), control);
    if (entry == controls_.end()) return;
    // A walk that was to visit this control next visits the one below instead.
    Control* below = entry == controls_.begin() ? nullptr : *(entry - 1);
    // Nested walks can be waiting for the same control, so all frames are corrected, not just the
    // innermost.
    for (DispatchFrame& frame : dispatchStack_)
        if (frame.next == control) frame.next = below;
    controls_.erase(entry);
    listChanged();
}

// Forgets the control in each pointer role without sending it a leave. It runs before a removal
// and when a control is disabled or hidden, so that none of these pointers outlives the control.
void Form::dropPointerStateOf(Control* control)
{
    if (captureControl_ == control) setCaptureControl(nullptr);
    std::erase(hoveredControls_, control);
    if (hoverControl_ == control) hoverControl_ = nullptr;
    if (lastHitControl_ == control) lastHitControl_ = nullptr;
    if (cursorOwner_ == control) clearCursorOwner();
    if (hintControl_ == control) clearHintControl();
}

// Of several controls sharing an id this gives the rearmost, while findControl gives the
// frontmost.
Control* Form::firstControlWithId(int32_t id) const
{
    auto entry = std::find_if(controls_.begin(), controls_.end(),
                              [id](const Control* control) { return control->getId() == id; });
    return entry == controls_.end() ? nullptr : *entry;
}

// Hands the control back to the caller, who then owns it; null if no control has the id. Pointer,
// keyboard and focus state are given up while the control is still attached and in the list.
Control* Form::removeControl(int32_t id)
{
    Control* control = firstControlWithId(id);
    if (control == nullptr) return nullptr;
    dropPointerStateOf(control);
    if (owner_ != nullptr && owner_->getKeyboardControl() == control) owner_->endKeyboardInput(control, false);
    if (control->isFocused()) setControlFocus(control, false);
    // Read before the control is detached; the area it leaves is repainted below.
    const GP::Rect rect = control->getRect();
    // Its ticks would reach a control the form no longer answers for.
    timers_.removeTarget(control);
    control->detach();
    unlinkControl(control);
    invalidateRect(rect);
    markLayerRegionsStale();
    contentChanged();
    return control;
}

void Form::deleteControl(int32_t id)
{
    Control* control = firstControlWithId(id);
    if (multiHover_ && control != nullptr &&
        std::find(hoveredControls_.begin(), hoveredControls_.end(), control) != hoveredControls_.end()) {
        // With multi-hover the control is told of the leave here, because removeControl would drop
        // its hover silently. It is off the hover list first, so no second leave follows.
        std::erase(hoveredControls_, control);
        UIA::MouseMoveRecord nowhere;
        sendToControl(control, UIA::WindowEvent::kMouseLeave, &nowhere);
    }
    // Looked up again by id, as the leave handler may have removed the control; removeControl then
    // gives null and the delete does nothing.
    delete removeControl(id);
}

void Form::deleteAllControls()
{
    // Marks the whole form at once, so the loop need not invalidate each control's rectangle.
    invalidateAll();
    if (multiHover_) {
        UIA::MouseMoveRecord nowhere;
        leaveHovered(&nowhere);
    }
    forgetPointerState();
    while (!controls_.empty()) {
        // Read afresh on each pass, because the owner calls in this loop may change the list.
        Control* control = controls_.back();
        if (owner_ != nullptr && owner_->getKeyboardControl() == control) owner_->endKeyboardInput(control, false);
        if (control->isFocused()) setControlFocus(control, false);
        // The focus change may have taken it already.
        if (!holdsControl(control)) continue;
        timers_.removeTarget(control);
        control->detach();
        // When this runs inside an event handler, unlinking also moves the waiting walks on, so
        // they end instead of reaching a deleted control.
        unlinkControl(control);
        delete control;
    }
    markLayerRegionsStale();
    contentChanged();
}

// The layer regions are left alone: the form counts controls in them by visibility, not by whether
// they are enabled.
void Form::controlEnabledChanged(Control* control)
{
    if (!control->isEnabled() || !control->isVisible()) dropPointerStateOf(control);
    if (owner_ != nullptr) owner_->controlEnabledChanged(control);
}

void Form::controlVisibilityChanged(Control* control)
{
    if (!control->isEnabled() || !control->isVisible()) dropPointerStateOf(control);
    markLayerRegionsStale();
    contentChanged();
    if (owner_ != nullptr) owner_->controlVisibilityChanged(control);
}

// Which control moved makes no difference, since the layer regions are rebuilt as a whole.
void Form::controlMoved(Control* /*control*/)
{
    markLayerRegionsStale();
    contentChanged();
}

void Form::setControlFocus(Control* control, bool canFocus)
{
    if (owner_ != nullptr) owner_->setFocus(control, this, canFocus);
}

void Form::setKeyboardControl(Control* control, bool takes)
{
    if (owner_ != nullptr) owner_->setKeyboardControl(control, takes);
}

void Form::endKeyboardInput(Control* control, bool takes)
{
    if (owner_ != nullptr) owner_->endKeyboardInput(control, takes);
}

void Form::setCursorOwner(Control* control, int32_t cursor)
{
    cursorOwner_ = control;
    if (owner_ != nullptr) owner_->setCursorForm(this, cursor);
}

void Form::clearCursorOwner()
{
    // A form whose controls did not set the cursor leaves the owner's cursor alone.
    if (cursorOwner_ == nullptr) return;
    cursorOwner_ = nullptr;
    if (owner_ != nullptr) owner_->clearCursorForm();
}

void Form::setHintControl(Control* control, int32_t value)
{
    hintControl_ = control;
    if (owner_ != nullptr) owner_->showHint(this, value);
}

void Form::clearHintControl()
{
    if (hintControl_ == nullptr) return;
    hintControl_ = nullptr;
    if (owner_ != nullptr) owner_->hideHint();
}

void Form::notifyFormPlaced()
{
    const std::vector<Control*> controls = controls_;
    for (Control* control : controls)
        if (holdsControl(control)) control->formPlaced();
}

// At most one control holds the capture. Passing it from one control to another first releases it
// at the owner and then takes it anew.
void Form::setCaptureControl(Control* control)
{
    if (control == captureControl_) return;
    if (captureControl_ != nullptr) {
        // Cleared before the owner is called, so that a capture-lost event arriving during the
        // release finds no holder to notify.
        captureControl_ = nullptr;
        if (owner_ != nullptr) owner_->releaseCaptureForm();
    }
    if (control == nullptr) return;
    captureControl_ = control;
    if (owner_ != nullptr) owner_->setCaptureForm(this);
}

void Form::addTimer(UIA::EventTarget* target, int32_t timerId, int32_t skip)
{
    timers_.add(target, timerId, skip);
}

void Form::removeTimer(UIA::EventTarget* target, int32_t timerId)
{
    timers_.remove(target, timerId);
}

// Paints the background and then the controls from back to front, each clipped to the part of the
// region it can show in.
bool Form::paint(UIA::Picture& picture, const GP::Region& region)
{
    if (opaqueMode_ == kOpaquePerLayer && layerRegionsStale_) rebuildLayerRegions();
    paintBackground(picture, region);
    for (size_t index = 0; index < controls_.size(); ++index) {
        Control* control = controls_[index];
        const GP::Rect& rect = control->getRect();
        // The overlap with the region's bounds is a quick test that spares the region arithmetic
        // below for controls well outside.
        if (!control->isVisible() || !GP::Rect::overlap(rect, region.bounds())) continue;
        // A control lent to the popup layer (an open menu) is painted there;
        // its rectangle is the layer's then, and here it would show a copy.
        if (control->getParent() != nullptr && control->getParent() != this) continue;
        GP::Region clip;
        clip.intersect(region, GP::Region(rect));
        const int32_t layer = control->getLayer();
        // Leaves out what higher layers hide: a control on layer 1 loses layerRegions_[2], the
        // opaque areas on layers 2 and up. The top layer has nothing above it, and controls of one
        // layer simply paint over each other.
        if (opaqueMode_ == kOpaquePerLayer && layer >= 0 && layer < kLayerCount - 1)
            clip.subtract(clip, layerRegions_[static_cast<size_t>(layer) + 1]);
        if (clip.isEmpty()) continue;
        control->paint(picture, clip);
    }
    return true;
}

void Form::paintBackground(UIA::Picture& picture, const GP::Region& region)
{
    const GP::Rect full = contentRect();
    GP::Region opaque;
    if (opaqueMode_ == kOpaqueUnion) {
        for (const Control* control : controls_) {
            GP::Region area;
            if (control->isVisible() && control->getOpaqueRegion(area)) opaque.unite(opaque, area);
        }
    } else if (opaqueMode_ == kOpaquePerLayer) {
        if (layerRegionsStale_) rebuildLayerRegions();
        opaque = layerRegions_[0];
    }
    form_detail::forEachRect(region, [&](const GP::Rect& rect) {
        // A rectangle is skipped only if opaque controls cover it entirely; one covered in part is
        // drawn in full and the controls paint over it.
        if (!opaque.isEmpty() && opaque.containsRect(rect) == GP::Region::Inside) return;
        drawBackground(picture, full, rect);
    });
}

void Form::drawBackground(UIA::Picture& picture, const GP::Rect& full, const GP::Rect& clip)
{
    background_.draw(picture, full, 0, clip);
}

// This and the conversions that follow change their argument in place through the owner; without
// an owner the coordinates stay as they were.
void Form::formPointToScreen(GP::Point& point)
{
    if (owner_ != nullptr) owner_->formPointToScreen(this, point);
}

void Form::formPointToWindow(GP::Point& point)
{
    if (owner_ != nullptr) owner_->formPointToWindow(this, point);
}

void Form::formRectToScreen(GP::Rect& rect)
{
    if (owner_ != nullptr) owner_->formRectToScreen(this, rect);
}

void Form::formRectToWindow(GP::Rect& rect)
{
    if (owner_ != nullptr) owner_->formRectToWindow(this, rect);
}

void Form::formPointToPopup(GP::Point& point)
{
    if (owner_ != nullptr) owner_->formPointToPopup(this, point);
}

void Form::formRectToPopup(GP::Rect& rect)
{
    if (owner_ != nullptr) owner_->formRectToPopup(this, rect);
}

void Form::formRectToContainer(GP::Rect& rect)
{
    if (owner_ != nullptr) owner_->formRectToContainer(this, rect);
}

void Form::formPointToContainer(GP::Point& point)
{
    if (owner_ != nullptr) owner_->formPointToContainer(this, point);
}

// Searches from the front among enabled controls under the point. The marker is written only when
// a control with markers is found, and the caller may pass null for it.
Control* Form::findMarkedControlAt(GP::Point point, int32_t* marker)
{
    for (size_t index = controls_.size(); index > 0; --index) {
        Control* control = controls_[index - 1];
        if (!control->isEnabled() || !form_detail::rectHolds(control->getRect(), point)) continue;
        if (control->hasMarkers()) {
            const int32_t found = control->getMarkerAt(point);
            // No marker at this point: the control does not block the search, which goes on with
            // those below.
            if (found < 0) continue;
            if (marker != nullptr) *marker = found;
            return control;
        }
        // A sub-form control answers for the controls of its forms.
        if (FormContainer* container = control->getFormContainer(); container != nullptr)
            if (Control* found = container->findMarkedControlAt(point, marker); found != nullptr) return found;
    }
    return nullptr;
}

Control* Form::findControlByMarker(int32_t marker)
{
    // -1 stands for no marker, so it matches no control.
    if (marker == -1) return nullptr;
    for (size_t index = controls_.size(); index > 0; --index) {
        Control* control = controls_[index - 1];
        if (control->hasMarkers()) {
            if (control->ownsMarker(marker)) return control;
        } else if (FormContainer* container = control->getFormContainer(); container != nullptr) {
            if (Control* found = container->findControlByMarker(marker); found != nullptr) return found;
        }
    }
    return nullptr;
}

// Looks the id up in an index built on demand. It is rebuilt when this form's list changed or when
// the count of id changes shared by the controls moved on, so a control given a new id is found
// under it.
Control* Form::findControl(int32_t id) const
{
    const uint32_t idChanges = Control::idChangeCount();
    if (idIndexStale_ || idIndexChangeCount_ != idChanges) {
        idIndex_.clear();
        // Back to front, so that the frontmost of controls sharing an id stays.
        for (Control* control : controls_) idIndex_[control->getId()] = control;
        idIndexStale_ = false;
        idIndexChangeCount_ = idChanges;
    }
    const auto entry = idIndex_.find(id);
    return entry != idIndex_.end() ? entry->second : nullptr;
}

Control* Form::findControlByTypeName(std::string_view typeName) const
{
    for (size_t index = controls_.size(); index > 0; --index)
        if (controls_[index - 1]->getTypeName() == typeName) return controls_[index - 1];
    return nullptr;
}

// Tests only the control findControl gives: if the frontmost one with this id has another type the
// result is null, even if one behind it would match.
Control* Form::findControlOfType(int32_t id, std::string_view typeName) const
{
    Control* control = findControl(id);
    return control != nullptr && control->getTypeName() == typeName ? control : nullptr;
}

PictureManager* Form::getPictureManager() const
{
    return resourceManager_ != nullptr ? resourceManager_->getPictureManager() : nullptr;
}

FontManager* Form::getFontManager() const
{
    return resourceManager_ != nullptr ? resourceManager_->getFontManager() : nullptr;
}

WindowingFrame* Form::getWindowingFrame() const
{
    return owner_ != nullptr ? owner_->getWindowingFrame() : nullptr;
}

// Hidden controls count too. The bounds start from the first control and not from an empty
// rectangle, which would draw in the origin: (10, 10, 20, 20) and (30, 5, 40, 15) give (10, 5, 40,
// 20).
GP::Rect Form::getControlsBounds() const
{
    if (controls_.empty()) return {};
    GP::Rect bounds = controls_.front()->getRect();
    for (const Control* control : controls_) {
        const GP::Rect& rect = control->getRect();
        bounds.left = std::min(bounds.left, rect.left);
        bounds.top = std::min(bounds.top, rect.top);
        bounds.right = std::max(bounds.right, rect.right);
        bounds.bottom = std::max(bounds.bottom, rect.bottom);
    }
    return bounds;
}

// Leaves out unchanged when no control has the id, so the caller should set it beforehand.
void Form::getControlRect(int32_t id, GP::Rect& out) const
{
    if (const Control* control = firstControlWithId(id); control != nullptr) out = control->getRect();
}

void Form::setBackgroundMode(int32_t mode)
{
    // Read before the mode changes, to tell afterwards whether the form turned transparent or
    // solid.
    const bool wasTransparent = isTransparent();
    if (!background_.setFillMode(mode)) return;
    initialize();
    // A form made already does not run its initialisation again.
    backgroundTransparent_ = background_.isTransparent();
    invalidateAll();
    // The owner's opaque areas change with this form's: what lies under it
    // starts or stops showing.
    if (owner_ != nullptr && isTransparent() != wasTransparent) owner_->formContentChanged();
}

void Form::setBackgroundColor(uint32_t colour)
{
    if (!background_.setColour(colour)) return;
    initialize();
    invalidateAll();
}

void Form::setBackgroundPictureId(uint32_t id)
{
    if (!background_.setPictureId(id, getPictureManager(), getDefaultAlphaMode())) return;
    initialize();
    invalidateAll();
}

void Form::setAllControlsEnabled(bool enabled)
{
    const std::vector<Control*> controls = controls_;
    // Controls already in the wanted state are passed over, so they are not set again.
    for (Control* control : controls)
        if (holdsControl(control) && control->isEnabled() != enabled) control->setEnabled(enabled);
}

// Does not resize the form: a new minimum takes effect at the next setSize that changes the size.
void Form::setMinimumSize(bool limited, UIA::Size minimum)
{
    sizeLimited_ = limited;
    minimumSize_ = limited ? minimum : size_;
}

// The two modes keep their hover in different members, so both are emptied on a switch. No leave
// is sent to controls hovered until then.
void Form::setMultiHover(bool multiHover)
{
    multiHover_ = multiHover;
    releaseCapture();
    hoverControl_ = nullptr;
    lastHitControl_ = nullptr;
    hoveredControls_.clear();
}

void Form::moveControls(GP::Point offset)
{
    if (offset.x == 0 && offset.y == 0) return;
    const std::vector<Control*> controls = controls_;
    for (Control* control : controls) {
        if (!holdsControl(control)) continue;
        GP::Rect rect = control->getRect();
        // Both edges of each axis move by the same amount, so the controls keep their sizes.
        rect.left += offset.x;
        rect.right += offset.x;
        rect.top += offset.y;
        rect.bottom += offset.y;
        control->setRect(rect);
    }
    markLayerRegionsStale();
    contentChanged();
}

void Form::setOpaqueMode(int32_t mode)
{
    // Asking for the per-layer mode again rebuilds its regions.
    const bool refresh = mode == kOpaquePerLayer && opaqueMode_ == kOpaquePerLayer;
    const bool changed = mode != opaqueMode_;
    opaqueMode_ = mode;
    if (!refresh && !changed) return;
    markLayerRegionsStale();
    contentChanged();
}

} // namespace OV::VUX

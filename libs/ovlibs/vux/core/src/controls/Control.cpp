#include "vux/core/src/controls/Control.h"

#include "gp/LogChannel.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/detail/RecordIO.h"
#include "vux/resource/DefaultAlphaMode.h"
#include "vux/resource/PictureManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace OV::VUX {

namespace control_detail {

Control::MarkerOverlayPainter markerOverlayPainter = nullptr;

// A region without nodes but with bounds holds that one rectangle.
template <typename Visit> void forEachRect(const GP::Region& region, Visit visit)
{
    if (region.first() == nullptr) {
        if (!region.bounds().isEmpty()) visit(region.bounds());
        return;
    }
    for (const GP::RegionNode* node = region.first(); node != nullptr; node = node->next)
        visit(node->rect);
}

// One axis of the anchor rules: the new near and far edges.
void anchorAxis(int32_t mode, int32_t oldExtent, int32_t newExtent, int32_t& nearEdge, int32_t& farEdge)
{
    switch (mode) {
    case 1: farEdge += newExtent - oldExtent; break;
    case 2:
        nearEdge += newExtent - oldExtent;
        farEdge += newExtent - oldExtent;
        break;
    case 3:
        nearEdge += newExtent / 2 - oldExtent / 2;
        farEdge += newExtent / 2 - oldExtent / 2;
        break;
    default: break;
    }
}

} // namespace control_detail

void Control::setMarkerOverlayPainter(MarkerOverlayPainter painter)
{
    control_detail::markerOverlayPainter = painter;
}

Control::~Control()
{
    if (destroyed_ != nullptr) *destroyed_ = true;
}

class Control::DeletionWatch {
public:
    explicit DeletionWatch(Control& control) : control_(control), outer_(control.destroyed_)
    {
        control.destroyed_ = &deleted_;
    }
    ~DeletionWatch()
    {
        if (!deleted_) control_.destroyed_ = outer_;
        else if (outer_ != nullptr) *outer_ = true;
    }
    DeletionWatch(const DeletionWatch&) = delete;
    DeletionWatch& operator=(const DeletionWatch&) = delete;
    bool deleted() const { return deleted_; }

private:
    Control& control_;
    bool* const outer_;
    bool deleted_ = false;
};

std::atomic<uint32_t> Control::failedEvents_{0};

bool Control::handleEvent(int32_t event, void* record, intptr_t extra)
{
    const DeletionWatch watch(*this);
    const int32_t id = id_;
    try {
        return onEvent(event, record, extra);
    } catch (const std::out_of_range& failure) {
        failedEvents_.fetch_add(1, std::memory_order_relaxed);
        const std::string kind = watch.deleted() ? "deleted meanwhile" : typeName_;
        GP::debugPrint("+Toolkit", fmt::format("event {} to control {}{} failed: {}", event, id,
                                               kind.empty() ? "" : " (" + kind + ")", failure.what()));
        if (!watch.deleted() && hasCapture()) releaseMouse();
        return true;
    }
}

bool Control::onEvent(int32_t event, void* record, intptr_t /*extra*/)
{
    switch (event) {
    case UIA::WindowEvent::kMouseButton: {
        const auto* mouse = static_cast<const UIA::MouseButtonRecord*>(record);
        if (mouse != nullptr && parent_ != nullptr && mouse->button == UIA::kLeftButton &&
            mouse->click != UIA::kButtonUp)
            parent_->setControlFocus(this, canFocus_);
        // Subclasses and the form still see the press.
        return false;
    }
    case ToolkitEvent::kStopEditing: stopEditing(); return true;
    case ToolkitEvent::kHintQuery: {
        auto* query = static_cast<HintQueryRecord*>(record);
        if (hint_.empty() || query == nullptr) return false;
        query->text = hint_;
        query->hasText = 1;
        query->translate = 1;
        return true;
    }
    case ToolkitEvent::kFocusChanged: {
        const bool isNewFocus = record == this;
        if (canFocus_ && focused_ != isNewFocus) setFocused(isNewFocus);
        return true;
    }
    default: return false;
    }
}

std::atomic<uint32_t> Control::idChanges_{0};

void Control::setId(int32_t id)
{
    if (id == id_) return;
    id_ = id;
    idChanges_.fetch_add(1, std::memory_order_relaxed);
}

void Control::setLayer(int32_t layer)
{
    const int32_t clamped = static_cast<uint32_t>(layer) <= static_cast<uint32_t>(kTopLayer) ? layer : kFallbackLayer;
    if (clamped == layer_) return;
    layer_ = clamped;
    if (parent_ != nullptr) parent_->controlLayerChanged(this);
}

void Control::bringToFront()
{
    if (parent_ != nullptr) parent_->bringControlToFront(this);
}

void Control::setRect(const GP::Rect& rect)
{
    if (rect == rect_) return;
    if (parent_ != nullptr && visible_) {
        GP::Region uncovered;
        if (!rect_.isEmpty()) {
            GP::Region oldArea(rect_);
            GP::Region newArea;
            if (!rect.isEmpty()) newArea.setRect(rect);
            uncovered.subtract(oldArea, newArea);
        }
        if (!uncovered.isEmpty()) parent_->invalidateRegion(uncovered);
        rect_ = rect;
        parent_->controlMoved(this);
    } else {
        rect_ = rect;
    }
    invalidate(0);
}

bool Control::getOpaqueRegion(GP::Region& region) const
{
    if (isTransparent()) return false;
    region.setRect(rect_);
    return true;
}

void Control::setEnabled(bool enabled)
{
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (parent_ != nullptr) parent_->controlEnabledChanged(this);
}

void Control::setVisible(bool visible)
{
    if (visible == visible_) return;
    visible_ = visible;
    if (parent_ != nullptr) parent_->controlVisibilityChanged(this);
    if (visible_)
        invalidate(0);
    else if (parent_ != nullptr)
        parent_->invalidateRect(rect_);
}

int32_t Control::getMarkerAt(GP::Point /*point*/) const
{
    return getMarker(0);
}

bool Control::ownsMarker(int32_t marker) const
{
    return marker >= 0 && getMarker(0) == marker;
}

void Control::setMarker(int32_t marker)
{
    marker_ = marker;
    if (marker == -1 && markerHighlight_ != 0) {
        markerHighlight_ = 0;
        invalidate(0);
    }
}

void Control::setMarkerHighlight(int32_t highlight)
{
    if (highlight == markerHighlight_) return;
    markerHighlight_ = highlight;
    invalidate(0);
}

void Control::invalidate(uint32_t bits)
{
    dirtyFlags_ |= bits == 0 ? kAllDirty : bits;
}

bool Control::getDirtyRegion(GP::Region& region, uint32_t bits) const
{
    if (bits == 0) return false;
    region.setRect(rect_);
    return true;
}

void Control::draw(UIA::Picture& /*picture*/) {}

bool Control::paint(UIA::Picture& picture, const GP::Region& region)
{
    control_detail::forEachRect(region, [&](const GP::Rect& rect) {
        UIA::PictureStateGuard guard(picture, rect);
        draw(picture);
    });
    if (hasMarkers() && control_detail::markerOverlayPainter != nullptr) paintMarkerOverlay(picture, region);
    return true;
}

void Control::paintMarkerOverlay(UIA::Picture& picture, const GP::Region& region)
{
    if (control_detail::markerOverlayPainter == nullptr) return;
    control_detail::forEachRect(region, [&](const GP::Rect& rect) {
        UIA::PictureStateGuard guard(picture, rect);
        control_detail::markerOverlayPainter(picture, *this);
    });
}

void Control::addListener(ControlListener* listener)
{
    if (listener != nullptr) listeners_.push_back(listener);
}

void Control::removeListener(ControlListener* listener)
{
    auto entry = std::find(listeners_.begin(), listeners_.end(), listener);
    if (entry == listeners_.end() || listener == nullptr) return;
    if (notifyDepth_ > 0)
        *entry = nullptr;
    else
        listeners_.erase(entry);
}

bool Control::notifyListeners(int32_t code, void* data, bool stopAtFirst)
{
    const DeletionWatch watch(*this);
    // Also when a listener throws, the walk ends as it does after the last one.
    struct Walk {
        Control& control;
        const DeletionWatch& watch;
        ~Walk()
        {
            if (watch.deleted()) return;
            if (--control.notifyDepth_ == 0) std::erase(control.listeners_, nullptr);
        }
    } walk{*this, watch};
    ++notifyDepth_;
    bool handled = false;
    // Listeners added while hearing this notification hear the next one.
    const size_t end = listeners_.size();
    for (size_t i = 0; i < end; ++i) {
        ControlListener* listener = listeners_[i];
        if (listener == nullptr) continue;
        handled |= listener->onControlEvent(id_, code, data);
        if (watch.deleted()) return handled;
        if (handled && stopAtFirst) break;
    }
    return handled;
}

void Control::notifyChange(int32_t kind, int64_t value)
{
    ChangeNoticeRecord record{kind, value};
    notifyListeners(ControlNotice::kChange, &record, false);
}

void Control::setFocused(bool focused)
{
    if (!canFocus_) return;
    focused_ = focused;
    invalidate(0);
    FocusNoticeRecord record{{}, static_cast<uint8_t>(focused ? 1 : 0)};
    notifyListeners(ControlNotice::kFocus, &record, false);
}

bool Control::hasCapture() const
{
    return parent_ != nullptr && parent_->getCaptureControl() == this;
}

void Control::captureMouse()
{
    if (parent_ == nullptr || hasCapture()) return;
    if (parent_->getCaptureControl() != nullptr) parent_->setCaptureControl(nullptr);
    parent_->setCaptureControl(this);
}

void Control::releaseMouse()
{
    if (parent_ != nullptr && parent_->getCaptureControl() != nullptr) parent_->setCaptureControl(nullptr);
}

void Control::beginGesture(int32_t code, void* record)
{
    if (gestureDepth_++ != 0) return;
    NoticeTrigger trigger{code, record};
    notifyListeners(ControlNotice::kGestureBegan, &trigger, false);
}

void Control::endGesture(int32_t code, void* record)
{
    if (gestureDepth_ == 0 || --gestureDepth_ != 0) return;
    NoticeTrigger trigger{code, record};
    notifyListeners(ControlNotice::kGestureEnded, &trigger, false);
}

void Control::cancelGesture(int32_t code, void* record)
{
    if (gestureDepth_ == 0) return;
    gestureDepth_ = 0;
    NoticeTrigger trigger{code, record};
    notifyListeners(ControlNotice::kGestureEnded, &trigger, false);
}

void Control::startTimer(int32_t timerId, int32_t period)
{
    if (parent_ != nullptr) parent_->addTimer(this, timerId, period);
}

void Control::cancelTimer(int32_t timerId)
{
    if (parent_ != nullptr) parent_->removeTimer(this, timerId);
}

void Control::pointToWindow(GP::Point& point) const
{
    if (parent_ != nullptr) parent_->formPointToWindow(point);
}

void Control::hideHint()
{
    if (parent_ != nullptr) parent_->clearHintControl();
}

UIA::Picture* Control::getPicture(uint32_t id) const
{
    PictureManager* pictures = parent_ != nullptr ? parent_->getPictureManager() : nullptr;
    UIA::Picture* picture = pictures != nullptr ? pictures->acquire(id, 0) : nullptr;
    if (picture != nullptr) picture->setAlphaMode(getDefaultAlphaMode());
    return picture;
}

void Control::releasePicture(uint32_t id) const
{
    PictureManager* pictures = parent_ != nullptr ? parent_->getPictureManager() : nullptr;
    if (pictures != nullptr) pictures->release(id);
}

void Control::applyAnchors(const UIA::Size& oldSize, const UIA::Size& newSize)
{
    const int32_t horizontal = anchors_ & 0xF;
    const int32_t vertical = (anchors_ >> 4) & 0xF;
    if (horizontal == 0 && vertical == 0) return;
    GP::Rect moved = rect_;
    control_detail::anchorAxis(horizontal, oldSize.width, newSize.width, moved.left, moved.right);
    control_detail::anchorAxis(vertical, oldSize.height, newSize.height, moved.top, moved.bottom);
    setRect(moved);
}

namespace {
constexpr uint32_t kControlRecordVersion = 7;
} // namespace

bool Control::load(GP::Stream& stream)
{
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    DETAIL::checkRecordVersion(version, kControlRecordVersion, "libs/ovlibs/vux/core/src/controls/Control",
                               __LINE__, "Invalid Control resource version!");
    if (version < 6) {
        // Older layouts carry no rectangle; their name and two numbers mean nothing now.
        stream.readShortString();
        if (version >= 2) stream.readUInt32();
        if (version >= 3) transparent_ = stream.readUInt32() != 0;
        if (version <= 3) stream.readUInt32();
        anchors_ = version == 5 ? static_cast<int32_t>(stream.readUInt32()) : 0;
        return stream.isGood();
    }
    GP::Rect rect;
    rect.left = DETAIL::readRecordCoordinate(stream);
    rect.top = DETAIL::readRecordCoordinate(stream);
    rect.right = DETAIL::readRecordCoordinate(stream);
    rect.bottom = DETAIL::readRecordCoordinate(stream);
    const uint8_t transparent = stream.readUInt8();
    const uint32_t anchors = stream.readUInt32();
    const uint32_t layer = stream.readUInt32();
    std::string hint = version >= 7 ? DETAIL::readRecordText(stream) : hint_;
    if (!stream.isGood()) return false;
    setRect(rect);
    transparent_ = transparent != 0;
    anchors_ = static_cast<int32_t>(anchors);
    // No re-sorting here: the form inserts the control by layer when it is added.
    layer_ = layer <= static_cast<uint32_t>(kTopLayer) ? static_cast<int32_t>(layer) : kFallbackLayer;
    hint_ = std::move(hint);
    return true;
}

bool Control::save(GP::Stream& stream)
{
    stream.writeUInt32(kControlRecordVersion);
    stream.writeUInt32(static_cast<uint32_t>(rect_.left));
    stream.writeUInt32(static_cast<uint32_t>(rect_.top));
    stream.writeUInt32(static_cast<uint32_t>(rect_.right));
    stream.writeUInt32(static_cast<uint32_t>(rect_.bottom));
    stream.writeUInt8(transparent_ ? 1 : 0);
    stream.writeUInt32(static_cast<uint32_t>(anchors_));
    stream.writeUInt32(static_cast<uint32_t>(layer_));
    stream.writeString(hint_);
    return stream.isGood();
}

} // namespace OV::VUX

#include "uia/WindowImpl.h"

#include "uia/Picture.h"
#include "uia/Window.h"
#include "uia/Application.h"
#include "uia/Monitors.h"
#include "uia/WindowEvents.h"

#include "gp/Region.h"
#include "platform/NativeCursors.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace OV::UIA::DETAIL {

namespace window_impl_detail {

WindowImplBase*& pending()
{
    static WindowImplBase* window = nullptr;
    return window;
}

constexpr const char* kModifiedMark = "*";

// The top-level windows that have a native window, oldest first.
std::vector<WindowImplBase*>& topLevelWindows()
{
    static std::vector<WindowImplBase*> windows;
    return windows;
}

// The work area of the monitor a point is on (or nearest to); the window's
// display when the monitors cannot be had.
Rect workAreaFor(Point point, const platform::NativeWindow& window)
{
    const MonitorInfo monitor = monitorForPoint(point);
    return monitor.valid ? monitor.workArea : window.workArea();
}

void forget(WindowImplBase* window)
{
    auto& windows = topLevelWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

} // namespace window_impl_detail

WindowImplBase* pendingWindow() { return window_impl_detail::pending(); }

platform::NativeWindow* defaultDialogOwner()
{
    platform::NativeWindow* lastPopup = nullptr;
    for (WindowImplBase* window : window_impl_detail::topLevelWindows()) {
        if (window->native() == nullptr) continue;
        if (window->native()->kind() == platform::NativeWindowKind::kNormal) return window->native();
        lastPopup = window->native();
    }
    return lastPopup;
}

WindowImplBase::WindowImplBase(WindowBase* owner) : owner_(owner), modalLevel_(DialogImpl::runningDialogs()) { }

WindowImplBase::~WindowImplBase()
{
    if (window_impl_detail::pending() == this) window_impl_detail::pending() = nullptr;
    window_impl_detail::forget(this);
    dropTarget_.reset();
    if (native_) native_->setListener(nullptr);
}

bool WindowImplBase::createNative(const WindowProperties& properties, platform::NativeWindowOptions options)
{
    if (window_impl_detail::pending() != nullptr) return false;
    deferErase_ = (properties.options & WindowOption::kDeferErase) != 0;
    if ((properties.flags & WindowProperties::kParentGiven) != 0 && properties.parent != nullptr) {
        options.owner = static_cast<platform::NativeWindow*>(properties.parent->getNativeHandle());
        // A parent whose native window is gone is no owner.
        if (options.owner == nullptr) return false;
    }
    if ((properties.flags & WindowProperties::kSizeGiven) != 0) {
        options.width = std::max(1, properties.width());
        options.height = std::max(1, properties.height());
    }
    if ((properties.flags & WindowProperties::kPositionGiven) != 0) {
        options.positionGiven = true;
        options.x = properties.left;
        options.y = properties.top;
    }
    if ((properties.flags & WindowProperties::kTitleGiven) != 0) title_ = properties.title;
    window_impl_detail::pending() = this;
    std::string error;
    native_ = platform::NativeWindow::create(options, error);
    // Attached: a window made from inside this one's events is no nested creation.
    window_impl_detail::pending() = nullptr;
    if (!native_) return false;
    native_->setListener(this);
    if (!native_->isChild()) window_impl_detail::topLevelWindows().push_back(this);
    if ((properties.options & WindowOption::kDropTarget) != 0) dropTarget_ = DropTargetImpl::create(*this);
    if ((properties.flags & WindowProperties::kSizeGiven) != 0 &&
        (properties.flags & WindowProperties::kClientSize) == 0) {
        // The size named the frame: the client is what the frame leaves.
        const Rect frame = frameBorders();
        native_->setSize(std::max(1, options.width - frame.left - frame.right),
            std::max(1, options.height - frame.top - frame.bottom), true);
    }
    if (options.positionGiven && !native_->isChild()) {
        Point position{options.x, options.y};
        if ((properties.flags & WindowProperties::kClientPosition) != 0) {
            position.x -= frameBorders().left;
            position.y -= frameBorders().top;
        }
        Rect work = getPrimaryWorkArea();
        if (work.isEmpty()) work = native_->workArea();
        position.x = std::clamp(position.x, work.left, std::max(work.left, work.right));
        position.y = std::clamp(position.y, work.top, std::max(work.top, work.bottom));
        native_->setPosition(position, false);
    }
    restoredClient_ = native_->getRect(true);
    onNativeAttached();
    bool alive = false;
    {
        Nesting nesting(*this);
        sendEvent(WindowEvent::kCreated, nullptr, false);
        if (native_) applySizeLimits();
        alive = native_ != nullptr;
    } // a window destroyed by its creation handler is gone here
    return alive;
}

void WindowImplBase::ownerDeleted()
{
    owner_ = nullptr;
    deleteOwner_ = false;
    dropTarget_.reset();
    if (native_) {
        native_->setListener(nullptr);
        native_->destroy(); // its children are told
        native_.reset();
        onNativeDetached();
    }
    if (nesting_ > 0)
        pendingDelete_ = true;
    else
        delete this;
}

bool WindowImplBase::blockedByModalDialog() const { return modalLevel_ < DialogImpl::runningDialogs(); }

void WindowImplBase::onNativeEvent(platform::NativeWindow&, const platform::NativeEvent& event)
{
    Nesting nesting(*this);
    if (event.type == platform::NativeEventType::kDestroyed) {
        if (native_ && !destroying_) {
            destroying_ = true;
            sendEvent(WindowEvent::kDestroyed, nullptr, false);
            nativeGone();
        }
        return;
    }
    if (native_) handleNativeEvent(event);
}

void WindowImplBase::leaveNesting()
{
    if (--nesting_ > 0 || !pendingDelete_ || native_) return;
    pendingDelete_ = false;
    if (deleteOwner_ && owner_ != nullptr) {
        WindowBase* owner = owner_;
        owner_ = nullptr;
        delete owner;
    }
    delete this;
}

void WindowImplBase::nativeGone()
{
    dropTarget_.reset();
    if (native_) {
        native_->setListener(nullptr);
        native_.reset();
    }
    onNativeDetached();
    window_impl_detail::forget(this);
    if (owner_ != nullptr && owner_->impl() == this) owner_->detachImpl();
    pendingDelete_ = true;
}

void WindowImplBase::destroyNative()
{
    if (!native_ || destroying_) return;
    Nesting nesting(*this); // the implementation goes once the native window's last event is handled
    native_->destroy(); // children first; each reports kDestroyed
}

bool WindowImplBase::sendEvent(int32_t code, void* data, bool toApplication)
{
    if (owner_ != nullptr && owner_->handleEvent(code, data, 0)) return true;
    if (!toApplication) return false;
    Application* application = Application::instance();
    return application != nullptr && application->handleEvent(code, data, 0);
}

void WindowImplBase::applySizeLimits()
{
    SizeLimitsRecord limits;
    if (!sendEvent(WindowEvent::kSizeLimits, &limits, false) || !native_) return;
    const int32_t scale = getPixelScale();
    const bool minimum = (limits.flags & SizeLimitsRecord::kMinimumGiven) != 0;
    const bool maximum = (limits.flags & SizeLimitsRecord::kMaximumGiven) != 0;
    native_->setSizeLimits(minimum ? limits.minWidth * scale : 0, minimum ? limits.minHeight * scale : 0,
        maximum ? limits.maxWidth * scale : 0, maximum ? limits.maxHeight * scale : 0);
}

bool WindowImplBase::updateLayered(const Picture& picture)
{
    if (native_ && picture.pixels() != nullptr)
        native_->presentLayered({picture.pixels(), picture.width(), picture.height(), picture.width()});
    return true;
}

bool WindowImplBase::isVisible() const { return native_ && native_->isVisible(); }

std::string WindowImplBase::nativeTitle() const { return native_ ? native_->title() : std::string(); }

void WindowImplBase::setTitle(const char* utf8)
{
    title_ = utf8 != nullptr ? utf8 : "";
    if (native_) native_->setTitle(modified_ ? title_ + window_impl_detail::kModifiedMark : title_);
}

void WindowImplBase::setIcon(const Picture& picture)
{
    if (native_) native_->setIcon({picture.pixels(), picture.width(), picture.height(), picture.width()});
}

void WindowImplBase::setModified(bool modified)
{
    if (modified == modified_) return;
    modified_ = modified;
    // A title the window shows without it having been set here is kept.
    if (modified && title_.empty()) title_ = nativeTitle();
    if (native_) native_->setTitle(modified ? title_ + window_impl_detail::kModifiedMark : title_);
}

void WindowImplBase::setCursor(int32_t cursor)
{
    if (!platform::native_cursors::isCursor(cursor)) return;
    cursor_ = cursor;
    if (native_) native_->setCursor(cursor);
}

void WindowImplBase::resetCursor()
{
    if (cursor_ < 0) return;
    cursor_ = -1;
    if (native_) native_->setCursor(0);
}

void WindowImplBase::show(bool visible)
{
    if (!native_) return;
    if (visible) applySizeLimits();
    if (native_) native_->show(visible);
}

void WindowImplBase::bringToFront()
{
    if (!native_) return;
    native_->raise();
    sendEvent(WindowEvent::kRaised, nullptr, false);
}

void WindowImplBase::maximise()
{
    if (!native_) return;
    if (isNormal()) restoredClient_ = native_->getRect(true);
    native_->maximise();
}

void WindowImplBase::minimise()
{
    if (!native_) return;
    if (isNormal()) restoredClient_ = native_->getRect(true);
    native_->minimise();
}

void WindowImplBase::restore()
{
    if (!native_ || isNormal()) return;
    native_->restore();
    if (native_ && isNormal()) backToNormal();
}

void WindowImplBase::restoredRectChanged()
{
    if (native_ && isNormal())
        native_->setRect(restoredClient_, true);
    else
        restoredChanged_ = true;
}

void WindowImplBase::backToNormal()
{
    if (!restoredChanged_) {
        restoredClient_ = native_->getRect(true);
        return;
    }
    restoredChanged_ = false;
    native_->setRect(restoredClient_, true);
}

void WindowImplBase::zoom()
{
    if (!native_ || !isNormal()) return;
    PreferredSizeRecord preferred;
    if (sendEvent(WindowEvent::kPreferredSize, &preferred, false) && preferred.width > 0 && preferred.height > 0)
        setSize({preferred.width, preferred.height}, true);
}

bool WindowImplBase::isMaximised() const { return native_ && native_->isMaximised(); }
bool WindowImplBase::isMinimised() const { return native_ && native_->isMinimised(); }
bool WindowImplBase::isNormal() const { return native_ && !native_->isMaximised() && !native_->isMinimised(); }

bool WindowImplBase::isZoomed()
{
    if (!isNormal()) return false;
    PreferredSizeRecord preferred;
    if (!sendEvent(WindowEvent::kPreferredSize, &preferred, false)) return true;
    return getSize(true) == Size{preferred.width, preferred.height};
}

void WindowImplBase::invalidate()
{
    if (native_) native_->invalidateAll();
}

void WindowImplBase::invalidateRect(float left, float top, float right, float bottom)
{
    if (!native_) return;
    const float scale = float(getPixelScale());
    native_->invalidate({int32_t(std::floor(left * scale)), int32_t(std::floor(top * scale)),
        int32_t(std::ceil(right * scale)), int32_t(std::ceil(bottom * scale))});
}

void WindowImplBase::invalidateRegion(const GP::Region& region)
{
    for (const GP::RegionNode* node = region.first(); node != nullptr; node = node->next)
        invalidateRect(float(node->rect.left), float(node->rect.top), float(node->rect.right),
            float(node->rect.bottom));
    if (region.first() == nullptr && !region.bounds().isEmpty()) {
        const Rect& bounds = region.bounds();
        invalidateRect(float(bounds.left), float(bounds.top), float(bounds.right), float(bounds.bottom));
    }
}

void WindowImplBase::update()
{
    if (native_) native_->update();
}

Rect WindowImplBase::frameBorders() const { return native_ ? native_->frameBorders() : Rect{}; }

Rect WindowImplBase::getRect(bool client) const
{
    if (!native_) return {};
    // A maximised window reports where it is, so that its forms fill it; a
    // minimised one the rectangle it returns to.
    if (!native_->isMinimised()) return native_->getRect(client);
    return client ? restoredClient_ : getRestoredRect(false);
}

void WindowImplBase::setRect(const Rect& rect, bool client)
{
    if (!native_) return;
    if (isNormal()) {
        native_->setRect(rect, client);
        return;
    }
    setRestoredRect(rect, client);
    SizeChangeRecord change{kSizeRestored};
    sendEvent(WindowEvent::kSizeChanged, &change, false);
}

Point WindowImplBase::getPosition(bool client) const
{
    const Rect rect = getRect(client);
    return {rect.left, rect.top};
}

void WindowImplBase::setPosition(Point point, bool client)
{
    if (!native_) return;
    if (native_->isChild()) {
        const int32_t scale = getPixelScale();
        native_->setPosition({point.x * scale, point.y * scale}, true);
        return;
    }
    // Never beyond reach: at least 4 pixels stay inside the work area's right and bottom edges.
    const Rect work = window_impl_detail::workAreaFor(point, *native_);
    point.x = std::min(point.x, work.right - 4);
    point.y = std::min(point.y, work.bottom - 4);
    if (isNormal()) {
        native_->setPosition(point, client);
        return;
    }
    Rect restored = getRestoredRect(client);
    restored = {point.x, point.y, point.x + restored.width(), point.y + restored.height()};
    setRestoredRect(restored, client);
}

Size WindowImplBase::getSize(bool client) const
{
    const Rect rect = getRect(client);
    const float scale = float(getPixelScale());
    return {int32_t(std::lround(rect.width() / scale)), int32_t(std::lround(rect.height() / scale))};
}

void WindowImplBase::setSize(Size size, bool client)
{
    if (!native_) return;
    const int32_t scale = getPixelScale();
    const int32_t width = size.width * scale, height = size.height * scale;
    if (isNormal()) {
        native_->setSize(width, height, client);
        return;
    }
    const Rect frame = client ? Rect{} : frameBorders();
    restoredClient_.right = restoredClient_.left + std::max(1, width - frame.left - frame.right);
    restoredClient_.bottom = restoredClient_.top + std::max(1, height - frame.top - frame.bottom);
    restoredRectChanged();
    SizeChangeRecord change{kSizeRestored};
    sendEvent(WindowEvent::kSizeChanged, &change, false);
}

// Every scale is 1 on this platform's displays.
int32_t WindowImplBase::getPixelScale() const { return 1; }

Rect WindowImplBase::getRestoredRect(bool client) const
{
    if (client) return restoredClient_;
    const Rect frame = frameBorders();
    return {restoredClient_.left - frame.left, restoredClient_.top - frame.top, restoredClient_.right + frame.right,
        restoredClient_.bottom + frame.bottom};
}

void WindowImplBase::setRestoredRect(const Rect& rect, bool client)
{
    const Rect frame = client ? Rect{} : frameBorders();
    restoredClient_ = {rect.left + frame.left, rect.top + frame.top, rect.right - frame.right,
        rect.bottom - frame.bottom};
    restoredRectChanged();
}

void WindowImplBase::getPlacement(WindowPlacement& placement) const
{
    placement = WindowPlacement{};
    if (!native_) return;
    placement.state = !native_->isVisible()    ? WindowPlacement::kHidden
                      : native_->isMinimised() ? WindowPlacement::kMinimised
                      : native_->isMaximised() ? WindowPlacement::kMaximised
                                               : WindowPlacement::kNormal;
    const Rect restored = getRestoredRect(false);
    placement.position = {restored.left, restored.top};
    const Rect client = getRestoredRect(true);
    placement.clientSize = {client.width(), client.height()};
    if (native_->kind() == platform::NativeWindowKind::kPopupMenu)
        placement.zOrderKind = 10;
    else if (native_->kind() == platform::NativeWindowKind::kUtility)
        placement.zOrderKind = 5;
}

void WindowImplBase::setPlacement(const WindowPlacement& placement)
{
    if (!native_) return;
    Size size = placement.clientSize;
    // Larger than all monitors together, or negative: the size is not taken.
    const Rect all = monitorList().boundingBox();
    if (size.width < 0 || size.height < 0 || size.width > all.width() || size.height > all.height()) size = {};
    Rect client = getRestoredRect(true);
    if (placement.position.x > WindowPlacement::kUnset && placement.position.y > WindowPlacement::kUnset) {
        const Rect frame = frameBorders();
        Point position = placement.position;
        // Kept when its corner, or the corner a client width to the right, is on a monitor.
        const int32_t width = size.width > 0 ? size.width : client.width();
        if (!findMonitor(position).valid && !findMonitor({position.x + width, position.y}).valid) {
            const Rect work = window_impl_detail::workAreaFor(position, *native_);
            position = {work.left, work.top};
        }
        client = {position.x + frame.left, position.y + frame.top, position.x + frame.left + client.width(),
            position.y + frame.top + client.height()};
    }
    if (size.width > 0 || size.height > 0) {
        if (size.width > 0) client.right = client.left + size.width;
        if (size.height > 0) client.bottom = client.top + size.height;
    }
    restoredClient_ = client;
    restoredChanged_ = true;
    switch (placement.state) {
    case WindowPlacement::kHidden:
        native_->show(false);
        native_->setRect(client, true);
        break;
    case WindowPlacement::kNormal:
        native_->restore();
        native_->setRect(client, true);
        native_->show(true);
        break;
    case WindowPlacement::kMinimised:
        native_->show(true);
        native_->minimise();
        break;
    case WindowPlacement::kMaximised:
        native_->show(true);
        native_->maximise();
        break;
    default:
        if (isNormal()) native_->setRect(client, true);
        break;
    }
}

Rect WindowImplBase::clientToScreenRect(const Rect& rect) const
{
    const Point topLeft = clientToScreen({rect.left, rect.top});
    const Point bottomRight = clientToScreen({rect.right, rect.bottom});
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

Point WindowImplBase::clientToScreen(Point point) const { return native_ ? native_->clientToScreen(point) : point; }
Point WindowImplBase::screenToClient(Point point) const { return native_ ? native_->screenToClient(point) : point; }

void WindowImplBase::setFocus()
{
    if (native_) native_->setFocus();
}

bool WindowImplBase::activateRoot()
{
    if (!native_) return false;
    platform::NativeWindow* root = native_.get();
    while (root->owner() != nullptr && root->isChild()) root = root->owner();
    root->setFocus();
    return true;
}

void StandaloneWindowImpl::enterFullScreen()
{
    if (!native_ || fullScreen_) return;
    savedRect_ = getRect(true);
    native_->setFullScreen(true);
    native_->raise();
    fullScreen_ = true;
}

void StandaloneWindowImpl::leaveFullScreen()
{
    if (!native_ || !fullScreen_) return;
    native_->setFullScreen(false);
    native_->restore();
    native_->setRect(savedRect_, true);
    restoredClient_ = savedRect_;
    fullScreen_ = false;
}

} // namespace OV::UIA::DETAIL

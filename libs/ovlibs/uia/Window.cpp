#include "uia/Window.h"

#include "uia/AppModule.h"
#include "uia/Application.h"
#include "uia/Monitors.h"
#include "uia/Picture.h"
#include "gp/ResourceStream.h"
#include "uia/WindowEvents.h"
#include "uia/WindowImpl.h"

#include <bit>
#include <optional>

namespace OV::UIA {

WindowBase::~WindowBase()
{
    if (impl_ != nullptr) static_cast<DETAIL::WindowImplBase*>(impl_)->ownerDeleted();
}

void WindowBase::createWith(DETAIL::WindowImplBase* impl, const WindowProperties& properties,
    const platform::NativeWindowOptions& options)
{
    // A window whose native window still exists keeps it.
    if (impl_ != nullptr) {
        delete impl;
        return;
    }
    impl->setDeleteOwner(autoDelete_);
    impl_ = impl;
    if ((properties.options & WindowOption::kLayered) != 0) setLayered();
    // Destroyed by its own creation handler, the implementation went by itself.
    if (!impl->createNative(properties, options) && impl_ == impl) {
        impl_ = nullptr;
        delete impl;
    }
}

void WindowBase::setCursor(int32_t cursor)
{
    if (impl_ != nullptr) impl_->setCursor(cursor);
}

void WindowBase::requestClose()
{
    if (impl_ != nullptr) impl_->requestClose();
}

bool WindowBase::setIcon(int32_t resourceId)
{
    if (impl_ == nullptr) return false;
    // The resources are stored little-endian whatever the host.
    const std::unique_ptr<GP::ResourceStream> stream =
        openResourceStream(resourceId, "PICTURE", std::endian::native == std::endian::little ? GP::Stream::kNativeOrder : 0);
    Picture icon;
    if (stream == nullptr || !icon.load(*stream, true) || icon.width() == 0) return false;
    impl_->setIcon(icon);
    return true;
}

void WindowBase::resetCursor()
{
    if (impl_ != nullptr) impl_->resetCursor();
}

void* WindowBase::getNativeHandle() const
{
    return impl_ != nullptr ? static_cast<DETAIL::WindowImplBase*>(impl_)->native() : nullptr;
}

bool WindowBase::isVisible() const { return impl_ != nullptr && impl_->isVisible(); }

void WindowBase::invalidate()
{
    if (impl_ != nullptr) impl_->invalidate();
}

void WindowBase::invalidateRect(const Rect& rect)
{
    if (impl_ != nullptr)
        impl_->invalidateRect(float(rect.left), float(rect.top), float(rect.right), float(rect.bottom));
}

void WindowBase::invalidateRegion(const GP::Region& region)
{
    if (impl_ != nullptr) impl_->invalidateRegion(region);
}

Point WindowBase::getPosition(bool client) const
{
    return impl_ != nullptr ? impl_->getPosition(client) : Point{-1, -1};
}

void WindowBase::setPosition(Point point, bool client)
{
    if (impl_ != nullptr) impl_->setPosition(point, client);
}

Size WindowBase::getSize(bool client) const { return impl_ != nullptr ? impl_->getSize(client) : Size{}; }

void WindowBase::setSize(Size size, bool client)
{
    if (impl_ != nullptr && impl_->getSize(client) != size) impl_->setSize(size, client);
}

Rect WindowBase::workArea() const
{
    return impl_ != nullptr ? monitorForPoint(impl_->getPosition(false)).workArea : Rect{};
}

void WindowBase::setFocus()
{
    if (impl_ != nullptr) impl_->setFocus();
}

Point WindowBase::clientToScreen(Point point) const { return impl_ != nullptr ? impl_->clientToScreen(point) : point; }

bool WindowBase::activateRoot() { return impl_ != nullptr && impl_->activateRoot(); }

void WindowBase::setAutoDelete(bool on)
{
    autoDelete_ = on;
    if (impl_ != nullptr) static_cast<DETAIL::WindowImplBase*>(impl_)->setDeleteOwner(on);
}

void WindowBase::updateSizeLimits()
{
    if (impl_ != nullptr) impl_->updateSizeLimits();
}

void WindowBase::show(bool visible)
{
    if (visible && !isVisible()) handleEvent(WindowEvent::kAboutToShow, nullptr, 0);
    // The handler may have ended the native window.
    if (impl_ != nullptr) impl_->show(visible);
}

namespace window_detail {

// Title and layering, which every kind takes the same way.
void commonOptions(const WindowProperties& properties, platform::NativeWindowOptions& options)
{
    options.title = (properties.flags & WindowProperties::kTitleGiven) != 0 ? properties.title : std::string();
    options.layered = (properties.options & WindowOption::kLayered) != 0;
}

template <class Impl>
Impl* withBackground(Impl* impl, const WindowProperties& properties)
{
    if ((properties.flags & WindowProperties::kBackgroundGiven) != 0) impl->setBackground(properties.backgroundColour);
    return impl;
}

} // namespace window_detail

void ChildWindow::create(const WindowProperties& given)
{
    WindowProperties properties = given;
    if ((properties.flags & WindowProperties::kParentGiven) == 0 || properties.parent == nullptr) return;
    const uint32_t both = WindowProperties::kSizeGiven | WindowProperties::kPositionGiven;
    if ((properties.flags & both) != both) {
        const Size size = properties.parent->getSize(true);
        properties.left = properties.top = 0;
        properties.right = size.width;
        properties.bottom = size.height;
        properties.flags =
            (properties.flags | both) & ~(WindowProperties::kClientSize | WindowProperties::kClientPosition);
    }
    platform::NativeWindowOptions options;
    options.kind = platform::NativeWindowKind::kChild;
    window_detail::commonOptions(properties, options);
    createWith(window_detail::withBackground(new DETAIL::WindowImplNative(this), properties), properties, options);
    setParent(properties.parent);
}

void PopupWindow::create(const WindowProperties& properties)
{
    platform::NativeWindowOptions options;
    const uint32_t style = properties.options;
    // Menus and lists that must not take the focus; other pop-ups are panels.
    options.kind = (style & WindowOption::kNoActivate) != 0 ? platform::NativeWindowKind::kPopupMenu
                                                            : platform::NativeWindowKind::kUtility;
    options.noFocus = (style & WindowOption::kNoActivate) != 0;
    options.resizable = (style & WindowOption::kResizable) != 0;
    options.fixedSize = !options.resizable;
    options.frameless = (style & (WindowOption::kPopupStyle | WindowOption::kNoCaption)) != 0;
    options.above = (style & (WindowOption::kTopmost | WindowOption::kTopmostPanel)) != 0;
    window_detail::commonOptions(properties, options);
    createWith(window_detail::withBackground(new DETAIL::WindowImplNative(this), properties), properties, options);
}

void StandaloneWindow::create(const WindowProperties& properties)
{
    platform::NativeWindowOptions options;
    options.kind = platform::NativeWindowKind::kNormal;
    options.frameless = (properties.options & WindowOption::kNoCaption) != 0;
    options.fixedSize = !options.frameless && (properties.options & WindowOption::kFixedSize) != 0;
    options.resizable = !options.fixedSize;
    window_detail::commonOptions(properties, options);
    createWith(window_detail::withBackground(new DETAIL::StandaloneWindowImpl(this), properties), properties, options);
    Application* application = Application::instance();
    if (getNativeHandle() == nullptr || application == nullptr) return;
    application->setMainWindow(this);
    if (application->menuBar().handle() != 0) impl()->setMenuBar(application->menuBar());
}

bool StandaloneWindow::onEvent(int32_t code, void* data, intptr_t)
{
    Application* application = Application::instance();
    const bool forwarded = code == WindowEvent::kDestroyed || code == WindowEvent::kCloseQuery ||
                           (code >= WindowEvent::kDragFirst && code <= WindowEvent::kDragLast);
    if (!forwarded) return false;
    if (code == WindowEvent::kDestroyed && application != nullptr && application->getMainWindow() == this)
        application->setMainWindow(nullptr);
    if (application == nullptr) return false;
    // The application's handler must not see the native window's object go underneath it.
    std::optional<DETAIL::WindowImplBase::Nesting> nesting;
    if (impl() != nullptr) nesting.emplace(*static_cast<DETAIL::WindowImplBase*>(impl()));
    const auto self = reinterpret_cast<intptr_t>(static_cast<WindowBase*>(this));
    if (code == WindowEvent::kDestroyed) {
        if (application->quitRequested()) return false;
        application->quit();
        return true;
    }
    if (code == WindowEvent::kCloseQuery) {
        auto* close = static_cast<QueryRecord*>(data);
        CloseQueryRecord query{close->allow};
        application->handleEvent(kCloseQueryEvent, &query, self);
        close->allow = query.mayClose;
        return true;
    }
    return application->handleEvent(code, data, self);
}

} // namespace OV::UIA

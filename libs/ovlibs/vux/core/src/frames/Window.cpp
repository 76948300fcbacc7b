/*
 * Binds a frame to a native window kind and paints its forms through a back buffer. The window's
 * events enter through onEvent: creation starts the refresh timer, each tick paints what the forms
 * and menu bar have marked dirty, and a paint request just copies the buffer out. Creation and
 * size changes repaint everything. The forms' coordinates start below the menu bar, while the
 * buffer and native calls count from the window's top, so points and rectangles are shifted by the
 * bar's height on the way.
 */
#include "vux/core/src/frames/Window.h"

#include "uia/DeviceContext.h"
#include "uia/EventTimer.h"
#include "uia/WindowEvents.h"
#include "uia/WindowImpl.h"
#include "vux/core/src/containers/EventPoint.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/menus/MenuBarStrip.h"
#include "vux/resource/DefaultAlphaMode.h"

#include <algorithm>
#include <optional>

namespace OV::VUX {

namespace frame_window_detail {

constexpr int32_t kPaintEverything = FormManager::kPaintForms | FormManager::kPaintPopup;

uint32_t refreshPeriod()
{
    // Without a timer manager the default period serves, so a period is always there to start
    // with.
    const UIA::EventTimerManager* timers = UIA::EventTimerManager::instance();
    return timers != nullptr ? timers->getBasePeriod() : UIA::EventTimerManager::kDefaultBasePeriodMs;
}

} // namespace frame_window_detail

template <typename T>
Window<T>::Window(ManagerContainer* parent, FormContainer* formManager, bool owns)
    : WindowingFrame(parent, formManager, owns), backBuffer_(std::make_unique<UIA::Picture>())
{
    backBuffer_->setAlphaMode(getDefaultAlphaMode());
}

// Text input ends here because end needs getWindow, which this class implements and the base
// destructor could no longer reach. Destroying the native window may already have stopped the
// timer through kDestroyed; stopRefreshTimer then finds null and does nothing.
template <typename T> Window<T>::~Window()
{
    end();
    if (this->impl() != nullptr) this->impl()->destroyNative();
    stopRefreshTimer();
    if (FormManager* manager = formManager()) manager->closePopup();
}

template <typename T> void Window<T>::stopRefreshTimer()
{
    if (refreshTimer_ == nullptr) return;
    this->killTimer(refreshTimer_);
    refreshTimer_ = nullptr;
}

// A window 600 high with a bar of 24 leaves 576 for the forms. A window lower than its bar gives
// 0, not a negative height.
template <typename T> UIA::Size Window<T>::getClientSize() const
{
    UIA::Size size = this->getSize(true);
    size.height = std::max(0, size.height - menuBarHeight());
    return size;
}

template <typename T> void Window<T>::setClientSize(UIA::Size size)
{
    size.height += menuBarHeight();
    this->setSize(size, true);
}

template <typename T> void Window<T>::clientToScreen(UIA::Point& point) const
{
    point = T::clientToScreen({point.x, point.y + menuBarHeight()});
}

template <typename T> void Window<T>::invalidateWindowRect(const UIA::Rect& rect)
{
    const int32_t bar = menuBarHeight();
    this->invalidateRect({rect.left, rect.top + bar, rect.right, rect.bottom + bar});
}

// The origin moves down by the bar's height so the forms can paint in their own coordinates. It
// must go back to zero, since the menu bar is drawn into the same buffer from the window's top.
template <typename T> void Window<T>::paintForms(const GP::Region& region)
{
    FormManager* manager = formManager();
    if (manager == nullptr) return;
    backBuffer_->setOrigin({0, menuBarHeight()});
    manager->paintWindow(*backBuffer_, region, frame_window_detail::kPaintEverything);
    backBuffer_->setOrigin({0, 0});
}

template <typename T> void Window<T>::repaintWhole()
{
    FormManager* manager = formManager();
    const UIA::Size window = this->getSize(true);
    backBuffer_->setSize(window.width, window.height, false);
    if (MenuBarStrip* strip = menuBarStrip()) {
        // The mark is taken whatever it says, as the strip is drawn anyway; the next tick then
        // need not draw it again.
        strip->takeDirty();
        strip->draw(*backBuffer_);
    }
    if (manager == nullptr) return;
    // Gathering takes the forms' dirty marks, which the whole repaint covers.
    GP::Region gathered;
    manager->setWholeWindowDirty();
    manager->collectWindowDirtyRegion(gathered);
    const UIA::Size size = getClientSize();
    paintForms(GP::Region(GP::Rect{0, 0, size.width, size.height}));
}

template <typename T> void Window<T>::repaintMenuBarIfDirty()
{
    MenuBarStrip* strip = menuBarStrip();
    if (strip == nullptr || !strip->takeDirty()) return;
    strip->draw(*backBuffer_);
    this->invalidateRect({0, 0, backBuffer_->width(), strip->height()});
}

template <typename T> bool Window<T>::onEvent(int32_t code, void* record, intptr_t extra)
{
    using namespace UIA::WindowEvent;
    FormManager* manager = formManager();
    MenuBarStrip* strip = menuBarStrip();
    // The menu bar sees the event before the shift, in window coordinates, and what it handles
    // never reaches the forms.
    if (strip != nullptr && strip->handleWindowEvent(code, record)) return true;
    // The forms' coordinates start below the menu bar.
    const ShiftedEventPoint belowMenuBar(code, record, {0, menuBarHeight()});
    switch (code) {
    case kCreated:
        if (this->impl() != nullptr) this->impl()->update();
        if (refreshTimer_ == nullptr) refreshTimer_ = this->startTimer(frame_window_detail::refreshPeriod());
        if (manager != nullptr) manager->handleEvent(code, record);
        repaintWhole();
        return true;
    // The manager hears the tick before the dirty region is gathered, so what the tick changes is
    // painted in the same tick.
    case UIA::EventTarget::kTimerEvent: {
        if (manager == nullptr) return false;
        manager->handleEvent(code, record);
        GP::Region dirty;
        manager->collectWindowDirtyRegion(dirty);
        if (!dirty.isEmpty()) {
            paintForms(dirty);
            // Painting used client coordinates, but invalidating needs window ones, so the shift
            // comes after paintForms: with a bar of 24, a top of 10 becomes 34.
            dirty.offset(0, menuBarHeight());
            this->invalidateRegion(dirty);
        }
        repaintMenuBarIfDirty();
        return true;
    }
    case kPaint: {
        if (record == nullptr) return false;
        std::optional<FormContainer::Batch> batch;
        if (manager != nullptr) batch.emplace(*manager);
        static_cast<UIA::DeviceContext*>(record)->presentPicture(*backBuffer_);
        return true;
    }
    // The manager learns of the new size first, so the repaint shows the layout that follows from
    // it.
    case kSizeChanged:
        if (manager != nullptr) manager->handleEvent(code, record);
        repaintWhole();
        if (this->impl() != nullptr) this->impl()->update();
        return true;
    case kMouseDrag: return manager != nullptr && manager->handleEvent(kMouseMove, record);
    // Keyboard input ends and the timer stops before the window kind handles its own end.
    case kDestroyed:
        if (manager != nullptr) manager->keyboardInputEnded();
        stopRefreshTimer();
        T::onEvent(code, record, extra);
        return true;
    // If no control takes text input, the event goes on to the manager and then the window kind
    // like any other.
    case kComposition:
        if (record != nullptr && compositionChanged(*static_cast<UIA::CompositionRecord*>(record))) return true;
        break;
    default: break;
    }
    if (manager != nullptr && manager->handleEvent(code, record)) return true;
    return T::onEvent(code, record, extra);
}

// The template's bodies are in this file and the header declares these instances extern, so a
// further window kind needs a line in both places.
template class Window<UIA::ChildWindow>;
template class Window<UIA::PopupWindow>;
template class Window<UIA::StandaloneWindow>;

} // namespace OV::VUX

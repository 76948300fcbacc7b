#include "vux/core/src/frames/Window.h"

#include "uia/DeviceContext.h"
#include "uia/EventTimer.h"
#include "uia/WindowEvents.h"
#include "uia/WindowImpl.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/resource/DefaultAlphaMode.h"

#include <optional>

namespace OV::VUX {

namespace frame_window_detail {

constexpr int32_t kPaintEverything = FormManager::kPaintForms | FormManager::kPaintPopup;

uint32_t refreshPeriod()
{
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

template <typename T> void Window<T>::repaintWhole()
{
    FormManager* manager = formManager();
    const UIA::Size size = getClientSize();
    backBuffer_->setSize(size.width, size.height, false);
    if (manager == nullptr) return;
    // Gathering takes the forms' dirty marks, which the whole repaint covers.
    GP::Region gathered;
    manager->setWholeWindowDirty();
    manager->collectWindowDirtyRegion(gathered);
    const GP::Region whole(GP::Rect{0, 0, size.width, size.height});
    manager->paintWindow(*backBuffer_, whole, frame_window_detail::kPaintEverything);
}

template <typename T> bool Window<T>::onEvent(int32_t code, void* record, intptr_t extra)
{
    using namespace UIA::WindowEvent;
    FormManager* manager = formManager();
    switch (code) {
    case kCreated:
        if (this->impl() != nullptr) this->impl()->update();
        if (refreshTimer_ == nullptr) refreshTimer_ = this->startTimer(frame_window_detail::refreshPeriod());
        if (manager != nullptr) manager->handleEvent(code, record);
        repaintWhole();
        return true;
    case UIA::EventTarget::kTimerEvent: {
        if (manager == nullptr) return false;
        manager->handleEvent(code, record);
        GP::Region dirty;
        manager->collectWindowDirtyRegion(dirty);
        if (!dirty.isEmpty()) {
            manager->paintWindow(*backBuffer_, dirty, frame_window_detail::kPaintEverything);
            this->invalidateRegion(dirty);
        }
        return true;
    }
    case kPaint: {
        if (record == nullptr) return false;
        std::optional<FormContainer::Batch> batch;
        if (manager != nullptr) batch.emplace(*manager);
        static_cast<UIA::DeviceContext*>(record)->presentPicture(*backBuffer_);
        return true;
    }
    case kSizeChanged:
        if (manager != nullptr) manager->handleEvent(code, record);
        repaintWhole();
        if (this->impl() != nullptr) this->impl()->update();
        return true;
    case kMouseDrag: return manager != nullptr && manager->handleEvent(kMouseMove, record);
    case kDestroyed:
        if (manager != nullptr) manager->keyboardInputEnded();
        stopRefreshTimer();
        T::onEvent(code, record, extra);
        return true;
    case kComposition:
        if (record != nullptr && compositionChanged(*static_cast<UIA::CompositionRecord*>(record))) return true;
        break;
    default: break;
    }
    if (manager != nullptr && manager->handleEvent(code, record)) return true;
    return T::onEvent(code, record, extra);
}

template class Window<UIA::ChildWindow>;
template class Window<UIA::PopupWindow>;
template class Window<UIA::StandaloneWindow>;

} // namespace OV::VUX

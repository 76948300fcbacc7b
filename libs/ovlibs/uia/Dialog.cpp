// Modal dialogs: a native window owned by another of the program's windows,
// whose modal loop runs inside the UI thread's loop while the windows under
// it take no input.

#include "platform/NativeWindow.h"
#include "uia/InvokeInGuiThread.h"
#include "uia/NestedLoop.h"
#include "uia/Window.h"
#include "uia/WindowEvents.h"
#include "uia/WindowImpl.h"

#include <map>

namespace OV::UIA {

namespace dialog_detail {

DETAIL::DialogImpl*& pending()
{
    static DETAIL::DialogImpl* dialog = nullptr;
    return dialog;
}

int32_t& running()
{
    static int32_t count = 0;
    return count;
}

// UI thread only: queued queries find their dialog here, or nothing once it is gone.
std::map<uint64_t, DETAIL::DialogImpl*>& bySerial()
{
    static std::map<uint64_t, DETAIL::DialogImpl*> dialogs;
    return dialogs;
}

uint64_t nextSerial()
{
    static uint64_t serial = 0;
    return ++serial;
}

// SDL's scan code of the Escape key.
constexpr int32_t kEscapeScancode = 41;
// The size of a dialog that names none.
constexpr int32_t kDefaultDialogSize = 200;

} // namespace dialog_detail

namespace DETAIL {

DialogImpl* pendingDialog() { return dialog_detail::pending(); }

int32_t DialogImpl::runningDialogs() { return dialog_detail::running(); }

DialogImpl::DialogImpl(WindowBase* owner) : WindowImplBase(owner), serial_(dialog_detail::nextSerial())
{
    dialog_detail::bySerial()[serial_] = this;
}

DialogImpl::~DialogImpl()
{
    dialog_detail::bySerial().erase(serial_);
    if (dialog_detail::pending() == this) dialog_detail::pending() = nullptr;
}

void DialogImpl::queueQuery(uint64_t serial, int32_t code)
{
    InvokeInGuiThread::Invoke(
        [serial, code] {
            const auto found = dialog_detail::bySerial().find(serial);
            if (found != dialog_detail::bySerial().end()) found->second->query(code);
        },
        false);
}

void DialogImpl::query(int32_t code)
{
    if (!native_ || ended_) return;
    Nesting nesting(*this);
    QueryRecord query;
    if (sendEvent(code, &query, false) && query.allow) {
        ended_ = true;
        if (owner_ != nullptr) static_cast<Dialog*>(owner_)->endDialog();
    }
}

void DialogImpl::runModalLoop()
{
    if (!native_) return;
    // The press that opened the dialog ends here: its release goes to the
    // dialog, and the control under it must not keep the pointer.
    platform::NativeWindow::releaseAllCaptures();
    native_->show(true);
    native_->raise();
    native_->setFocus();
    runLoopUntil([this] { return ended_ || !native_; });
}

void DialogImpl::onNativeAttached()
{
    // Attached: the dialog is no longer being created.
    if (dialog_detail::pending() == this) dialog_detail::pending() = nullptr;
}

void DialogImpl::finish()
{
    if (native_ && !destroying_) native_->destroy();
}

void DialogImpl::handleNativeEvent(const platform::NativeEvent& event)
{
    using T = platform::NativeEventType;
    const bool input = event.type == T::kCloseRequested || event.type == T::kKeyDown;
    if (input && blockedByModalDialog()) return;
    switch (event.type) {
    case T::kCloseRequested: query(WindowEvent::kCloseQuery); break;
    case T::kKeyDown:
        if (event.scancode == dialog_detail::kEscapeScancode && !event.repeat) query(WindowEvent::kCancelQuery);
        break;
    case T::kShown:
        if (!native_->hasFocus()) native_->setFocus();
        break;
    case T::kFocusGained: sendEvent(WindowEvent::kFocusGained, nullptr, false); break;
    case T::kFocusLost: sendEvent(WindowEvent::kFocusLost, nullptr, false); break;
    case T::kCaptureLost: sendEvent(WindowEvent::kCaptureLost, nullptr, false); break;
    case T::kResized: {
        restoredClient_ = native_->getRect(true);
        SizeChangeRecord change{kSizeRestored};
        sendEvent(WindowEvent::kSizeChanged, &change, false);
        break;
    }
    default: break;
    }
}

} // namespace DETAIL

Dialog::~Dialog()
{
    if (impl() != nullptr) impl()->destroyNative();
}

bool Dialog::runModal(const WindowProperties& given)
{
    using DETAIL::DialogImpl;
    if (impl() != nullptr || DETAIL::pendingDialog() != nullptr) return false;
    WindowBase* parent = (given.flags & WindowProperties::kParentGiven) != 0 ? given.parent : nullptr;
    setParent(parent);
    platform::NativeWindowOptions options;
    options.kind = platform::NativeWindowKind::kUtility;
    options.owner = parent != nullptr ? static_cast<platform::NativeWindow*>(parent->getNativeHandle()) : nullptr;
    if (options.owner == nullptr) options.owner = DETAIL::defaultDialogOwner();
    options.frameless = (given.options & WindowOption::kPopupStyle) != 0;
    options.resizable =
        (given.options & WindowOption::kNoCaption) == 0 && (given.options & WindowOption::kResizable) != 0;
    options.fixedSize = !options.resizable;
    options.title = (given.flags & WindowProperties::kTitleGiven) != 0 ? given.title : std::string();

    WindowProperties properties;
    properties.options = given.options;
    if ((given.flags & WindowProperties::kTitleGiven) != 0) properties.setTitle(given.title);
    const int32_t width =
        (given.flags & WindowProperties::kSizeGiven) != 0 ? given.width() : dialog_detail::kDefaultDialogSize;
    const int32_t height =
        (given.flags & WindowProperties::kSizeGiven) != 0 ? given.height() : dialog_detail::kDefaultDialogSize;
    properties.flags |= WindowProperties::kSizeGiven | WindowProperties::kClientSize |
                        WindowProperties::kPositionGiven | WindowProperties::kClientPosition;
    Point position{given.left, given.top};
    if ((given.flags & WindowProperties::kPositionGiven) != 0) {
        if (parent != nullptr && parent->impl() != nullptr) position = parent->clientToScreen(position);
    } else {
        // Centred over the owner, else over the screen.
        Rect area{0, 0, 0, 0};
        if (options.owner != nullptr) {
            area = options.owner->getRect(true);
            if (options.owner->isChild()) area = options.owner->workArea();
        }
        if (area.isEmpty() && options.owner != nullptr) area = options.owner->workArea();
        position = {area.left + (area.width() - width) / 2, area.top + (area.height() - height) / 2};
    }
    properties.left = position.x;
    properties.top = position.y;
    properties.right = position.x + width;
    properties.bottom = position.y + height;

    ++dialog_detail::running();
    auto* impl = new DialogImpl(this);
    impl->setDeleteOwner(autoDelete());
    setImpl(impl);
    // close() may come from another thread as soon as the dialog's first events run.
    modalThread_.store(std::this_thread::get_id());
    modalSerial_.store(impl->serial());
    dialog_detail::pending() = impl;
    const bool created = impl->createNative(properties, options);
    if (!created) {
        modalSerial_.store(0);
        if (this->impl() == impl) {
            setImpl(nullptr);
            delete impl;
        }
        --dialog_detail::running();
        return false;
    }
    {
        // The implementation stays while the loop runs, even when the dialog
        // object goes from inside it.
        DETAIL::WindowImplBase::Nesting loop(*impl);
        impl->runModalLoop();
        if (impl->owner() != nullptr) modalSerial_.store(0);
        impl->finish();
    }
    --dialog_detail::running();
    return true;
}

bool Dialog::endDialog()
{
    auto* dialog = static_cast<DETAIL::DialogImpl*>(impl());
    if (dialog == nullptr || dialog->native() == nullptr) return false;
    dialog->endModalLoop();
    result_ = 1;
    return true;
}

bool Dialog::close()
{
    const uint64_t serial = modalSerial_.load();
    if (serial == 0) return false;
    closeFlags_.store(kCloseAllowed | kCancelAllowed);
    if (std::this_thread::get_id() == modalThread_.load()) return endDialog();
    DETAIL::DialogImpl::queueQuery(serial, WindowEvent::kCloseQuery);
    DETAIL::DialogImpl::queueQuery(serial, WindowEvent::kCancelQuery);
    return true;
}

bool Dialog::onEvent(int32_t code, void* data, intptr_t)
{
    if (code != WindowEvent::kCloseQuery && code != WindowEvent::kCancelQuery) return false;
    const uint32_t bit = code == WindowEvent::kCloseQuery ? kCloseAllowed : kCancelAllowed;
    static_cast<QueryRecord*>(data)->allow = (closeFlags_.load() & bit) != 0;
    return true;
}

} // namespace OV::UIA

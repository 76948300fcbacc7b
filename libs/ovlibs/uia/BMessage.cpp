#include "uia/BMessage.h"

#include "gp/MessageBox.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace BMessage {

namespace message_box_service {

struct Request {
    std::string caption;
    std::string text;
    int32_t icon = 0;
    int32_t buttons = 0;
    int32_t defaultButton = 0;
};

// One requester at a time holds the slot; the UI thread answers it. The lock
// is never held while a box is up.
std::mutex mutex;
std::condition_variable changed;
bool running = false;
bool slotTaken = false;
int32_t requesters = 0;
std::optional<Request> pending; // posted, not yet taken by the UI thread
std::optional<int32_t> answer;
std::thread::id guiThread;

// Lives as long as the process, so that a requester never posts to a target
// a stop has destroyed; a request that finds the service stopped is dropped.
AsycnEventManager& target()
{
    static AsycnEventManager manager;
    return manager;
}

int32_t handleGpBox(std::string_view text, int32_t buttons, int32_t defaultButton, int32_t icon, const char* caption)
{
    return ShowMessageBox(caption != nullptr ? caption : "", text, icon, buttons, defaultButton);
}

} // namespace message_box_service

int32_t ShowMessageBoxInGuiThread(std::string_view caption, std::string_view text, int32_t icon, int32_t buttons,
                                  int32_t defaultButton)
{
    const std::string ownCaption(caption);
    const char* const shownCaption = ownCaption.empty() ? nullptr : ownCaption.c_str();
    bool serviceRuns = false;
    {
        std::lock_guard lock(message_box_service::mutex);
        serviceRuns = message_box_service::running;
    }
    // While the service runs, the library's handler is the service itself.
    if (serviceRuns)
        return OV::GP::showBuiltInMessageBox(text, buttons, defaultButton, icon, shownCaption);
    return OV::GP::showMessageBox(text.data(), text.size(), buttons, defaultButton, icon, shownCaption);
}

int32_t ShowMessageBox(std::string_view caption, std::string_view text, int32_t icon, int32_t buttons,
                       int32_t defaultButton)
{
    namespace service = message_box_service;
    std::unique_lock lock(service::mutex);
    if (!service::running || std::this_thread::get_id() == service::guiThread) {
        lock.unlock();
        return ShowMessageBoxInGuiThread(caption, text, icon, buttons, defaultButton);
    }
    ++service::requesters;
    struct Leaving {
        ~Leaving() { --service::requesters; }
    } leaving;
    service::changed.wait(lock, [] { return !service::slotTaken || !service::running; });
    if (!service::running)
        return OV::GP::defaultAnswer(buttons, defaultButton);
    service::slotTaken = true;
    service::answer.reset();
    service::pending = service::Request{std::string(caption), std::string(text), icon, buttons, defaultButton};
    // Not under the lock: the UI thread takes it while it delivers events.
    lock.unlock();
    OV::UIA::postAsyncEvent(service::target().getAsyncId(), AsycnEventManager::kShowRequestEvent);
    lock.lock();
    service::changed.wait(lock, [] { return service::answer.has_value() || !service::running; });
    const int32_t result = service::answer.value_or(OV::GP::defaultAnswer(buttons, defaultButton));
    service::answer.reset();
    service::pending.reset();
    service::slotTaken = false;
    service::changed.notify_all();
    return result;
}

bool AsycnEventManager::onEvent(int32_t event, void* /*record*/, intptr_t /*extra*/)
{
    namespace service = message_box_service;
    if (event != kShowRequestEvent)
        return false;
    std::optional<service::Request> request;
    {
        std::lock_guard lock(service::mutex);
        request.swap(service::pending);
    }
    if (!request)
        return true;
    const int32_t pressed =
        ShowMessageBoxInGuiThread(request->caption, request->text, request->icon, request->buttons, request->defaultButton);
    std::lock_guard lock(service::mutex);
    // A stop meanwhile has released the requester already.
    if (service::slotTaken && service::running) {
        service::answer = pressed;
        service::changed.notify_all();
    }
    return true;
}

int32_t waitingRequesterCount()
{
    std::lock_guard lock(message_box_service::mutex);
    return message_box_service::requesters;
}

void StartService(std::thread::id guiThread, const char* caption)
{
    namespace service = message_box_service;
    OV::GP::setMessageBoxCaption(caption);
    service::target();
    {
        std::lock_guard lock(service::mutex);
        service::guiThread = guiThread;
        service::running = true;
    }
    OV::GP::setMessageBoxHandler(service::handleGpBox);
}

void DestroyMessageService()
{
    namespace service = message_box_service;
    OV::GP::setMessageBoxHandler({});
    std::lock_guard lock(service::mutex);
    service::running = false;
    service::pending.reset();
    service::changed.notify_all();
}

} // namespace BMessage

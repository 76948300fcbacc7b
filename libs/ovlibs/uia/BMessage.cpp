#include "uia/BMessage.h"

#include "gp/MessageBox.h"
#include "platform/Event.h"

#include <atomic>
#include <string>

namespace BMessage {

namespace {

struct PendingMessageBox {
    std::string caption;
    std::string text;
    int32_t buttons = 0;
    int32_t defaultButton = 0;
    int32_t icon = 0;
    int32_t answer = 0;
};

// Set while no cross-thread request is pending; auto-reset, so it admits one requester.
platform::Event requestSlotFree;
platform::Event requestDone;
// Written by the requester that holds the slot and by the UI thread while it answers.
PendingMessageBox pendingBox;
std::thread::id messageBoxGuiThread;
std::atomic<AsycnEventManager*> messageBoxTarget{nullptr};

} // namespace

int32_t ShowMessageBoxInGuiThread(std::string_view caption, std::string_view text, int32_t buttons,
                                  int32_t defaultButton, int32_t icon)
{
    const std::string ownCaption(caption);
    return OV::GP::showMessageBox(text.data(), text.size(), buttons, defaultButton, icon,
                                  ownCaption.empty() ? nullptr : ownCaption.c_str());
}

int32_t ShowMessageBox(std::string_view caption, std::string_view text, int32_t buttons, int32_t defaultButton,
                       int32_t icon)
{
    AsycnEventManager* target = messageBoxTarget.load();
    if (target == nullptr || std::this_thread::get_id() == messageBoxGuiThread)
        return ShowMessageBoxInGuiThread(caption, text, buttons, defaultButton, icon);

    requestSlotFree.wait();
    pendingBox.caption.assign(caption);
    pendingBox.text.assign(text);
    pendingBox.buttons = buttons;
    pendingBox.defaultButton = defaultButton;
    pendingBox.icon = icon;
    OV::UIA::postAsyncEvent(target->getAsyncId(), AsycnEventManager::kShowRequestEvent);
    requestDone.wait();
    const int32_t answer = pendingBox.answer;
    requestSlotFree.set();
    return answer;
}

bool AsycnEventManager::onEvent(int32_t event, void* /*record*/, intptr_t /*extra*/)
{
    if (event != kShowRequestEvent)
        return false;
    pendingBox.answer = ShowMessageBoxInGuiThread(pendingBox.caption, pendingBox.text, pendingBox.buttons,
                                                  pendingBox.defaultButton, pendingBox.icon);
    requestDone.set();
    return true;
}

void initMessageBoxService(std::thread::id guiThread, const char* caption)
{
    OV::GP::setMessageBoxCaption(caption);
    messageBoxGuiThread = guiThread;
    requestSlotFree.set();
    delete messageBoxTarget.exchange(new AsycnEventManager);
}

void stopMessageBoxService()
{
    delete messageBoxTarget.exchange(nullptr);
}

} // namespace BMessage

#pragma once
// Message boxes from any thread. The UI thread (and every thread before the
// service starts) shows the box at once; another thread hands its request to
// the UI thread and blocks until the user has answered. Requests from several
// threads are served one at a time. While the service runs it takes every box
// of OV::GP::showMessageBox too. The UI thread must keep running its loop and
// must not wait for a thread that waits for a box (unless it serves the
// requests while it waits).

#include "uia/AsyncEventTarget.h"

#include <cstdint>
#include <string_view>
#include <thread>

namespace BMessage {

// Codes as OV::GP::showMessageBox takes them; an empty caption shows the
// default caption.
int32_t ShowMessageBox(std::string_view caption, std::string_view text, int32_t icon, int32_t buttons,
                       int32_t defaultButton);
// Shows the box on the calling thread.
int32_t ShowMessageBoxInGuiThread(std::string_view caption, std::string_view text, int32_t icon, int32_t buttons,
                                  int32_t defaultButton);

// The caption becomes the default caption of every box.
void StartService(std::thread::id guiThread, const char* caption);
// Boxes are shown directly again afterwards. A requester still waiting gets
// its default button.
void DestroyMessageService();

// Requesters of other threads inside ShowMessageBox: the one being answered
// and those waiting for their turn.
int32_t waitingRequesterCount();

// Receives the request on the UI thread.
class AsycnEventManager : public OV::UIA::AsyncEventTarget {
public:
    static constexpr int32_t kShowRequestEvent = 20000;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
};

} // namespace BMessage

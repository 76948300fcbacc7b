#include "platform/DisplayMessageBox.h"

#include "platform/NativeWindow.h"
#include "platform/X11MessageBox.h"

#include <SDL2/SDL.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

namespace platform {

namespace display_message_box {

std::atomic<bool> enabled{false};
std::thread::id videoThread;
std::atomic<bool> declined{false};

// Readable once the boxes are declined; made before any box shows.
int declineFd()
{
    static const int fd = eventfd(0, EFD_CLOEXEC);
    return fd;
}

} // namespace display_message_box

void enableDisplayMessageBoxes()
{
    display_message_box::videoThread = std::this_thread::get_id();
    display_message_box::declineFd();
    display_message_box::enabled.store(true);
}

void disableDisplayMessageBoxes() { display_message_box::enabled.store(false); }

void declineDisplayMessageBoxes()
{
    display_message_box::declined.store(true);
    if (const int fd = display_message_box::declineFd(); fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
    }
}

bool displayMessageBoxesAvailable()
{
    if (!display_message_box::enabled.load() || std::this_thread::get_id() != display_message_box::videoThread ||
        SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

std::optional<int32_t> showDisplayMessageBox(const ConsoleMessageBoxRequest& request)
{
    if (request.buttons.empty() || !displayMessageBoxesAvailable())
        return std::nullopt;
    // A press that opened the box holds the pointer for the window under it
    // (the box would take no click), and its release is never seen there.
    NativeWindow::releaseAllCaptures();
    const size_t declining = decliningButton(request);
    if (display_message_box::declined.load())
        return request.buttons[std::min(declining, request.buttons.size() - 1)].code;
    const std::optional<int32_t> pressed =
        showX11MessageBox(request, declining, display_message_box::declineFd());
    // The box ran on its own connection: the program's windows under it
    // heard nothing of it.
    NativeWindow::invalidateAllWindows();
    return pressed;
}

} // namespace platform

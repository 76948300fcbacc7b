#include "platform/DisplayMessageBox.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace platform {

namespace display_message_box {

std::atomic<bool> enabled{false};
std::thread::id videoThread;

uint32_t iconFlags(std::string_view icon)
{
    if (icon == "Error")
        return SDL_MESSAGEBOX_ERROR;
    if (icon == "Warning")
        return SDL_MESSAGEBOX_WARNING;
    if (icon.empty())
        return 0;
    return SDL_MESSAGEBOX_INFORMATION;
}

} // namespace display_message_box

void enableDisplayMessageBoxes()
{
    display_message_box::videoThread = std::this_thread::get_id();
    display_message_box::enabled.store(true);
}

void disableDisplayMessageBoxes() { display_message_box::enabled.store(false); }

bool displayMessageBoxesAvailable()
{
    if (!display_message_box::enabled.load() || std::this_thread::get_id() != display_message_box::videoThread ||
        SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

std::optional<int32_t> showDisplayMessageBox(const ConsoleMessageBoxRequest& request)
{
    if (request.buttons.empty() || !displayMessageBoxesAvailable())
        return std::nullopt;
    const size_t defaultIndex = request.defaultIndex < request.buttons.size() ? request.defaultIndex : 0;
    const size_t escapeIndex = decliningButton(request);
    // SDL wants terminated texts.
    const std::string text(request.text);
    const std::string caption(request.caption);
    std::vector<std::string> labels;
    for (const ConsoleMessageBoxButton& button : request.buttons)
        labels.emplace_back(button.label);

    std::vector<SDL_MessageBoxButtonData> buttons(request.buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
        buttons[i].buttonid = static_cast<int>(i);
        buttons[i].text = labels[i].c_str();
        buttons[i].flags = 0;
        if (i == defaultIndex)
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i == escapeIndex)
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    SDL_MessageBoxData data{};
    data.flags = display_message_box::iconFlags(request.icon) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.window = nullptr;
    data.title = caption.c_str();
    data.message = text.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    data.colorScheme = nullptr;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
        return std::nullopt;
    // Closed by the window manager: the declining button.
    if (pressed < 0 || static_cast<size_t>(pressed) >= request.buttons.size())
        pressed = static_cast<int>(escapeIndex);
    return request.buttons[static_cast<size_t>(pressed)].code;
}

} // namespace platform

// SDL's video keeps a connection of the session bus to the process end (it
// leaves dbus_shutdown to the application, which must not call it while other
// libraries may share the connection): not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

/*
 * Forwards each call to SDL only while its video subsystem is initialised; without it the setters
 * return quietly and isTextInputOn answers false.
 */
#include "platform/TextInput.h"

#include <SDL2/SDL.h>

namespace platform {

namespace text_input_detail {
bool videoRuns() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }
} // namespace text_input_detail

void startTextInput()
{
    if (text_input_detail::videoRuns()) SDL_StartTextInput();
}

void stopTextInput()
{
    if (text_input_detail::videoRuns()) SDL_StopTextInput();
}

bool isTextInputOn() { return text_input_detail::videoRuns() && SDL_IsTextInputActive() == SDL_TRUE; }

void setTextInputRect(const OV::GP::Rect& rect)
{
    if (!text_input_detail::videoRuns()) return;
    // SDL takes a corner and a size, not two corners.
    SDL_Rect area{rect.left, rect.top, rect.width(), rect.height()};
    SDL_SetTextInputRect(&area);
}

} // namespace platform

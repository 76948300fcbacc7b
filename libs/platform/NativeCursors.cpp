#include "platform/NativeCursors.h"

#include "platform/NativeWindow.h"

#include <SDL2/SDL.h>

#include <array>

namespace platform::native_cursors {

namespace cursor_table {

constexpr std::array<SDL_SystemCursor, kCursorCount> kSystemCursors{
    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_IBEAM,
    SDL_SYSTEM_CURSOR_NO,       SDL_SYSTEM_CURSOR_SIZEALL,   SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,
    SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZEWE,
    // SDL has no up arrow: the arrow stands in.
    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_WAIT,
    SDL_SYSTEM_CURSOR_ARROW, // hidden: never made
    SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_ARROW,
};

std::array<SDL_Cursor*, SDL_NUM_SYSTEM_CURSORS> made{};

} // namespace cursor_table

void show(int32_t cursor)
{
    if (cursor == kCursorHidden) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    const SDL_SystemCursor id = cursor >= 0 && cursor < kCursorCount ? cursor_table::kSystemCursors[size_t(cursor)]
                                                                      : SDL_SYSTEM_CURSOR_ARROW;
    SDL_Cursor*& made = cursor_table::made[size_t(id)];
    if (made == nullptr)
        made = SDL_CreateSystemCursor(id);
    if (made != nullptr)
        SDL_SetCursor(made);
    SDL_ShowCursor(SDL_ENABLE);
}

void forgetAll()
{
    for (SDL_Cursor*& made : cursor_table::made) {
        if (made != nullptr)
            SDL_FreeCursor(made);
        made = nullptr;
    }
}

} // namespace platform::native_cursors

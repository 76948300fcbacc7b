/*
 * Turns cursor numbers into SDL cursors and keeps them in two tables, one for system cursors made
 * on first use and one for cursors drawn from pixels. show tries the drawn table first and then
 * the system ones, so a number that names neither ends as the arrow. Both tables own what they
 * hold. forgetAll has to run while SDL video is still up, because SDL frees its cursors when video
 * stops and the pointers here would dangle.
 */
#include "platform/NativeCursors.h"

#include "platform/NativeWindow.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>

namespace platform::native_cursors {

namespace cursor_table {

// Indexed by cursor number, so the order is fixed: numbers 2, 13 and 14 all give the hand.
constexpr std::array<SDL_SystemCursor, kCursorCount> kSystemCursors{
    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_IBEAM,
    SDL_SYSTEM_CURSOR_NO,       SDL_SYSTEM_CURSOR_SIZEALL,   SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,
    SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZEWE,
    // SDL has no up arrow: the arrow stands in.
    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_WAIT,
    SDL_SYSTEM_CURSOR_ARROW, // hidden: never made
    SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_ARROW,
};

// Indexed by SDL's cursor id, not by cursor number, so numbers that share a shape share one SDL
// cursor.
std::array<SDL_Cursor*, SDL_NUM_SYSTEM_CURSORS> made{};
std::array<SDL_Cursor*, kDrawnCursorLimit> drawn{};

// Number 64 gives slot 0 and 79 gives slot 15; 63 and 80 give null. A slot that is returned may
// still be empty.
SDL_Cursor** drawnSlot(int32_t cursor)
{
    const int32_t slot = cursor - kFirstDrawnCursor;
    return slot >= 0 && slot < kDrawnCursorLimit ? &drawn[size_t(slot)] : nullptr;
}

} // namespace cursor_table

void show(int32_t cursor)
{
    if (cursor == kCursorHidden) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    if (SDL_Cursor** slot = cursor_table::drawnSlot(cursor); slot != nullptr && *slot != nullptr) {
        SDL_SetCursor(*slot);
        SDL_ShowCursor(SDL_ENABLE);
        return;
    }
    const SDL_SystemCursor id = cursor >= 0 && cursor < kCursorCount ? cursor_table::kSystemCursors[size_t(cursor)]
                                                                      : SDL_SYSTEM_CURSOR_ARROW;
    // A reference into the table: a cursor made below is kept there, and one that failed stays
    // null and is tried again next time.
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
    for (SDL_Cursor*& drawn : cursor_table::drawn) {
        if (drawn != nullptr)
            SDL_FreeCursor(drawn);
        drawn = nullptr;
    }
}

bool isCursor(int32_t cursor)
{
    if (cursor >= 0 && cursor < kCursorCount)
        return true;
    SDL_Cursor** slot = cursor_table::drawnSlot(cursor);
    return slot != nullptr && *slot != nullptr;
}

bool makeDrawnCursor(int32_t number, const PixelView& picture, int32_t hotX, int32_t hotY)
{
    SDL_Cursor** slot = cursor_table::drawnSlot(number);
    if (slot == nullptr || picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0 ||
        picture.stride < picture.width || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    if (hotX == -1 && hotY == -1) {
        hotX = picture.width / 2;
        hotY = picture.height / 2;
    }
    // A hot spot of 40 in a picture 32 wide becomes 31, the last column.
    hotX = std::clamp(hotX, 0, picture.width - 1);
    hotY = std::clamp(hotY, 0, picture.height - 1);
    // SDL copies the pixels into the cursor; the surface only lends them.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(picture.pixels), picture.width,
                                                              picture.height, 32, picture.stride * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr)
        return false;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
    SDL_FreeSurface(surface);
    if (cursor == nullptr)
        return false;
    // The old cursor goes only once the new one exists, so a failure above leaves it usable.
    releaseDrawnCursor(number);
    *slot = cursor;
    return true;
}

void releaseDrawnCursor(int32_t cursor)
{
    SDL_Cursor** slot = cursor_table::drawnSlot(cursor);
    if (slot == nullptr || *slot == nullptr)
        return;
    if (SDL_GetCursor() == *slot)
        SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_FreeCursor(*slot);
    *slot = nullptr;
}

} // namespace platform::native_cursors

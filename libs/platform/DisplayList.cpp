/*
 * Asks SDL for each display's full and usable rectangles and converts them from position and size
 * to edges.
 */
#include "platform/DisplayList.h"

#include <SDL2/SDL.h>

namespace platform {

namespace display_list_detail {

DisplayArea areaOf(const SDL_Rect& rect)
{
    // A display at x 1920 with width 1280 gets left 1920 and right 3200.
    return {rect.x, rect.y, rect.x + rect.w, rect.y + rect.h};
}

} // namespace display_list_detail

std::vector<DisplayBounds> listDisplays()
{
    std::vector<DisplayBounds> displays;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return displays;
    // Negative on failure, which leaves the list empty.
    const int count = SDL_GetNumVideoDisplays();
    for (int index = 0; index < count; ++index) {
        SDL_Rect bounds;
        // A skipped display shifts later ones, so positions here may differ from SDL's indices.
        if (SDL_GetDisplayBounds(index, &bounds) != 0)
            continue;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(index, &usable) != 0)
            usable = bounds;
        displays.push_back({display_list_detail::areaOf(bounds), display_list_detail::areaOf(usable)});
    }
    return displays;
}

} // namespace platform

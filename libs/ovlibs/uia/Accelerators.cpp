/*
 * Maps key codes to menu commands. registerMenuAccelerators empties the map and refills it from a
 * menu bar, walking submenus level by level, and lookup then answers key presses from it.
 */
#include "uia/Accelerators.h"

#include "uia/Menu.h"

#include <deque>

namespace OV::UIA {

namespace accelerators_detail {

// Clears bits 17-23: the keypad flag among them.
constexpr uint32_t kMainKeyboardMask = 0xFF01FFFF;

} // namespace accelerators_detail

void AcceleratorManagerImplMap::set(uint32_t key, int32_t command)
{
    // The last entry for a key wins: deeper menus are walked later, so their command replaces that
    // of a shallower item with the same shortcut.
    commands_[key] = command;
}

void AcceleratorManagerImplMap::clear()
{
    commands_.clear();
}

int32_t AcceleratorManagerImplMap::lookup(uint32_t key) const
{
    if (const auto found = commands_.find(key); found != commands_.end())
        return found->second;
    // Only after the exact key has missed: 0x00020041 becomes 0x00000041 and finds that entry,
    // while an entry stored with its own flag bits keeps priority.
    if (const auto found = commands_.find(key & accelerators_detail::kMainKeyboardMask); found != commands_.end())
        return found->second;
    return 0;
}

std::unique_ptr<AcceleratorManagerImpl> createAcceleratorManager()
{
    return std::make_unique<AcceleratorManagerImplMap>();
}

void registerMenuAccelerators(const HMenu& menuBar, AcceleratorManagerImpl& accelerators)
{
    accelerators.clear();
    std::deque<HMenu> walk{menuBar};
    while (!walk.empty()) {
        const HMenu menu = walk.front();
        walk.pop_front();
        const int32_t count = menu.itemCount();
        for (int32_t position = 0; position < count; ++position) {
            const std::optional<MenuItem> item = menu.item(position);
            if (!item)
                break; // the menu changed under the walk
            if (item->kind == MenuItem::Kind::kSubMenu)
                walk.emplace_back(item->subMenu);
            else if (item->kind == MenuItem::Kind::kString && item->shortcut != 0)
                accelerators.set(item->shortcut, item->command);
        }
    }
}

} // namespace OV::UIA

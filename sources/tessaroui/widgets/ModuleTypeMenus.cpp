/*
 * Turns lists of module types into menu entries whose command ids are type codes. A code holds the
 * module class with a marker bit above its low byte and the subtype in that byte, and the same
 * code is used to look up the name shown. Sub-menus carry -1 instead.
 */
#include "tessaroui/widgets/ModuleTypeMenus.h"

#include "engine/parameters/ModuleTypeNames.h"
#include "engine/parameters/EffectTypeMenuLists.h"
#include "vux/core/src/menus/MenuEntry.h"
#include "vux/core/src/menus/PopupMenuControl.h"

#include <map>
#include <memory>

using OV::VUX::PopupMenuControl;
using namespace OV::VUX::DETAIL;

namespace {

// Class 8 in the packing used below: (8 | 0x400) << 8. A subtype code of 5 gives 0x40805; codes
// must fit the low byte, or they would change the class bits.
constexpr int32_t kModuleMenuFilterSubtypeBase = 0x40800;
constexpr int32_t kModuleMenuModuleKindBits = 0x400;
constexpr int32_t kModuleMenuNoCommand = -1;

std::string moduleMenuName(const char* name)
{
    return PadShortText(name != nullptr ? name : "");
}

const char* moduleMenuCategoryName(int32_t category)
{
    static const char* const kNames[] = {"Dynamics", "Amps", "Stomps", "Delay", "Reverb", "Modulation", "Utilities"};
    return category >= 0 && category < 7 ? kNames[category] : "Effects";
}

// Appends a sub-menu below path and answers the path that leads to it.
MenuPath appendModuleSubMenu(PopupMenuControl& menu, const MenuPath& path, const std::string& label, int32_t id)
{
    MenuPath result;
    menu.addSubMenu(result, path, label, id);
    return result;
}

} // namespace

void AppendSubtypeSubMenu(PopupMenuControl& menu, const MenuPath& path, const std::string& label,
                          const std::vector<int32_t>& codes)
{
    const MenuPath sub = appendModuleSubMenu(menu, path, label, kModuleMenuNoCommand);
    for (const int32_t code : codes) {
        const int32_t typeCode = kModuleMenuFilterSubtypeBase | code;
        const std::string name = moduleMenuName(GetModuleSubtypeName(typeCode, false));
        menu.addMenuEntry(sub, std::make_unique<CommonMenuEntry>(name, typeCode));
    }
}

void AppendModuleTypeEntries(PopupMenuControl& menu, const MenuPath& path,
                             const std::vector<std::pair<int32_t, int32_t>>& types)
{
    // The category sub-menus made so far, by category.
    std::map<int32_t, MenuPath> categories;
    // A sub-menu is made at the first available type of its category, so the menu follows the
    // order of the list, not of the map, and a category with no available type does not appear.
    for (const auto& [category, type] : types) {
        if (!IsModuleTypeAvailable(type)) continue;
        // Class 3 becomes 0x403, then 0x40300, with subtype 0.
        const int32_t typeCode = (type | kModuleMenuModuleKindBits) << 8;
        auto found = categories.find(category);
        if (found == categories.end()) {
            const std::string label = moduleMenuCategoryName(category);
            // Grouping goes by category number, so two unknown numbers get separate sub-menus with
            // the same label.
            found = categories.emplace(category, appendModuleSubMenu(menu, path, label, kModuleMenuNoCommand)).first;
        }
        const std::string name = moduleMenuName(GetModuleTypeName(typeCode, false));
        menu.addMenuEntry(found->second, std::make_unique<CommonMenuEntry>(name, typeCode));
    }
}

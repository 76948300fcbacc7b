#pragma once
// Menus of module types for the insert-effect chains and filter panels: one
// entry per module class or subtype, labelled with its display name and
// carrying its type code as command id. UI thread only.

#include "vux/core/src/menus/MenuDataTreeNode.h"
#include "vux/core/src/menus/PopupMenuControl.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace OV::VUX {
class PopupMenuControl;
}

using OV::VUX::PadShortText;

// A sub-menu below path labelled label, holding one entry per subtype code of
// the filter class.
void AppendSubtypeSubMenu(OV::VUX::PopupMenuControl& menu, const OV::VUX::DETAIL::MenuPath& path,
                          const std::string& label, const std::vector<int32_t>& codes);

// (category, module class) pairs; each available class goes into its
// category's sub-menu below path, made on its first use.
void AppendModuleTypeEntries(OV::VUX::PopupMenuControl& menu, const OV::VUX::DETAIL::MenuPath& path,
                             const std::vector<std::pair<int32_t, int32_t>>& types);

/*
 * Mirrors the popup's items in a list menu and shows that instead. The list menu reports back with
 * a path of item indices, which is walked down the popup's own sub-menus to the level concerned,
 * so that the choice or the closing happens there.
 */
#include "tessaroui/widgets/PopupMenuWrapper.h"

#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/menus/MenuHost.h"
#include "vux/core/src/menus/PopupMenuControl.h"

namespace VUX = OV::VUX;
using VUX::DETAIL::MenuEntry;
using VUX::DETAIL::MenuPath;

PopupMenuWrapper::PopupMenuWrapper()
{
    menu_.setId(getId());
    menu_.addListener(this);
}

PopupMenuWrapper::~PopupMenuWrapper()
{
    menu_.close();
    menu_.removeListener(this);
}

// Descends through the first length indices; 0 gives this popup. For the path {2, 1}, length 1
// gives the sub-menu of item 2, where item 1 was picked, and length 2 gives the sub-menu of that
// item 1.
VUX::PopupMenu* PopupMenuWrapper::menuAtLevel(const MenuPath& path, size_t length)
{
    VUX::PopupMenu* level = this;
    for (size_t i = 0; i < length && level != nullptr; ++i) level = level->getSubMenu(path[i]);
    return level;
}

bool PopupMenuWrapper::OnMenuEvent(int32_t /*controlId*/, int32_t code, void* data)
{
    auto* notice = static_cast<VUX::MenuPathNoticeRecord*>(data);
    if (notice == nullptr || notice->path == nullptr) return false;
    const MenuPath& path = *notice->path;
    if (code == VUX::MenuControlNotice::kActivated) {
        // An entry that opens a sub-menu is no choice. The test for an empty path must come first,
        // as size() - 1 and back() below need an element.
        if (path.empty() || menu_.entryKind(path) == MenuEntry::kSubMenu) return false;
        VUX::PopupMenu* level = menuAtLevel(path, path.size() - 1);
        if (level == nullptr) return false;
        // Chosen as if picked in the drawn menu: selection, check mark, and the
        // popup's listeners told.
        if (!chooseItem(level, path.back(), 0, nullptr)) finish(false);
    } else if (code == VUX::MenuControlNotice::kLevelDestroyed) {
        if (VUX::PopupMenu* level = menuAtLevel(path, path.size())) level->close(path.empty());
    }
    return false;
}

void PopupMenuWrapper::ShowAt(OV::GP::Point point, VUX::Form* form)
{
    VUX::FormManager* manager = form != nullptr ? VUX::DETAIL::formManagerOf(form) : nullptr;
    if (manager == nullptr) return;
    // Taken again at each showing, as the popup's id may have changed since construction.
    menu_.setId(getId());
    RebuildMenuFromPopupMenu(*this, menu_);
    menu_.setCurrentEntry(nullptr);
    form->formPointToWindow(point);
    menu_.showAtPoint(point, manager);
}

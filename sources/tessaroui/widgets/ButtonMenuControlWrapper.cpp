/*
 * Keeps two menus in step: the popup the owner fills and the list-based menu that is shown.
 * notifyListeners steps into the base class's notices: on opening it hands listeners the popup and
 * then rebuilds the shown menu from it; on a choice, takeChoice writes the selection into the
 * popup, reports it and has SyncFromMenu rebuild again. Because of these rebuilds, entries put
 * straight into the shown menu do not last. load works the other way round, filling the shown menu
 * first and copying it to the popup.
 */
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"

#include "gp/ResourceTextCatalogue.h"
#include "gp/Stream.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/MenuPageStyle.h"
#include "vux/core/src/controls/ControlParent.h"
#include "vux/core/src/detail/RecordIO.h"
#include "vux/core/src/menus/PopupMenuControl.h"

namespace VUX = OV::VUX;
using VUX::PopupMenu;
using namespace VUX::DETAIL;

namespace {
constexpr uint32_t kWrapperNewestPopupVersion = 1;
} // namespace

ButtonMenuControlWrapper::ButtonMenuControlWrapper() = default;

ButtonMenuControlWrapper::~ButtonMenuControlWrapper() = default;

void ButtonMenuControlWrapper::attach(VUX::ControlParent* parent)
{
    ButtonMenuControl2::attach(parent);
    // The caption stays put while the button is held.
    setPressOffset(0, 0);
    popup_.setId(getId());
}

bool ButtonMenuControlWrapper::load(OV::GP::Stream& stream)
{
    if (!SwitchControl::load(stream)) return false;
    const uint32_t version = stream.readUInt32();
    // A record below version 2 has no such byte, and the flag keeps its current value.
    if (version >= 2) captionFollowsSelection_ = stream.readUInt8() != 0;
    menu_.clearMenu();
    menu_.setCurrentEntry(nullptr);
    if (!menu_.Control::load(stream)) return false;
    checkRecordVersion(stream.readUInt32(), kWrapperNewestPopupVersion,
                       "sources/tessaroui/widgets/ButtonMenuControlWrapper", __LINE__,
                       "Invalid PopupMenu control resource version!");
    const uint32_t count = stream.readUInt32();
    const MenuPath root;
    // A count past the stream's end stops at the first failed read.
    for (uint32_t i = 0; i < count && stream.isGood(); ++i) {
        // A non-zero byte marks a separator, which carries no label or id, so the next entry
        // starts right after it.
        if (stream.readUInt8() != 0) {
            menu_.addMenuEntry(root, std::make_unique<SeparatorMenuEntry>());
            continue;
        }
        const std::string label = readRecordText(stream);
        const int32_t id = stream.readInt32();
        // Tested after both reads, so a half-read entry is not added.
        if (!stream.isGood()) break;
        menu_.addMenuEntry(root, std::make_unique<CommonMenuEntry>(OV::GP::ResourceTextCatalogue(label), id));
    }
    setState(0);
    if (menu_.entryCount(root) > 0) menu_.setCurrentEntry(menu_.entryAt({0}));
    UpdateCaption();
    if (!stream.isGood()) return false;
    // The popup mirrors the entries just read, not what it held before.
    popup_.clear();
    MenuPath path{0};
    for (int32_t i = 0; i < menu_.entryCount(root); ++i) {
        path[0] = i;
        const MenuEntry* entry = menu_.entryAt(path);
        if (entry->getKind() == MenuEntry::kSeparator)
            popup_.addSeparator();
        else
            popup_.addItem(static_cast<const CommonMenuEntry*>(entry)->label, std::string(), entry->getCommandId());
    }
    return true;
}

bool ButtonMenuControlWrapper::save(OV::GP::Stream& stream)
{
    if (!SwitchControl::save(stream)) return false;
    stream.writeUInt32(2);
    stream.writeUInt8(captionFollowsSelection_ ? 1 : 0);
    if (!menu_.Control::save(stream)) return false;
    stream.writeUInt32(kWrapperNewestPopupVersion);
    // The entries come from the popup's top level, each as a flag byte and, unless it is a
    // separator, a label and an id, in the order load reads them.
    stream.writeUInt32(static_cast<uint32_t>(popup_.itemCount()));
    for (int32_t i = 0; i < popup_.itemCount(); ++i) {
        const PopupMenu::Item* item = popup_.getItem(i);
        stream.writeUInt8(item->isSeparator ? 1 : 0);
        if (item->isSeparator) continue;
        stream.writeString(item->label);
        stream.writeInt32(static_cast<int32_t>(item->id));
    }
    return stream.isGood();
}

bool ButtonMenuControlWrapper::notifyListeners(int32_t code, void* data, bool stopAtFirst)
{
    if (code == kOpeningNotice) {
        auto* opening = static_cast<ButtonMenuOpeningRecord*>(data);
        ButtonMenuOpeningRecord forPopup{opening != nullptr ? opening->trigger : VUX::NoticeTrigger{}, &popup_};
        // Control's version is called by name, since a plain call would come back into this
        // method. Listeners get the popup in place of the menu and can fill it before the rebuild
        // below copies it.
        const bool answer = Control::notifyListeners(kOpeningNotice, &forPopup, true);
        RebuildMenuFromPopupMenu(popup_, menu_);
        menu_.setCurrentEntry(nullptr);
        menu_.applyPageSettings();
        return answer;
    }
    if (code == kLevelDestroyedNotice && data != nullptr) {
        auto* notice = static_cast<VUX::MenuPathNoticeRecord*>(data);
        if (notice->level == nullptr) return Control::notifyListeners(code, data, stopAtFirst);
        StyleMenuPage(*notice->level, parent_ != nullptr ? parent_->getPictureManager() : nullptr,
                      EasyPopupMenuControl::kHighlightColour);
        return false;
    }
    if (code == kChoiceNotice && data != nullptr) return takeChoice(*static_cast<ButtonMenuChoiceRecord*>(data));
    return Control::notifyListeners(code, data, stopAtFirst);
}

bool ButtonMenuControlWrapper::takeChoice(ButtonMenuChoiceRecord& choice)
{
    auto* activation = static_cast<VUX::MenuPathNoticeRecord*>(choice.trigger.event);
    if (activation == nullptr || activation->path == nullptr || activation->path->empty()) return false;
    const MenuPath path = *activation->path;
    const MenuEntry* entry = menu_.entryAt(path);
    if (entry == nullptr || menu_.getCurrentEntry() == nullptr) return false;
    const int32_t kind = entry->getKind();
    if (kind == MenuEntry::kSubMenu || kind == MenuEntry::kSeparator) return false;

    // The old selection goes first, so that findMenuWithSelection below finds the new one and not
    // one left in another sub-menu.
    popup_.clearSelection();
    PopupMenu* level = &popup_;
    // The last path element is the item and those before it are sub-menus: path {2, 0, 1} goes
    // down through item 2, then item 0, and selects item 1 there.
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        PopupMenu* sub = level->getSubMenu(path[i]);
        if (sub == nullptr) break;
        level = sub;
    }
    const int32_t index = path.back();
    level->setSelectedIndex(index);
    // Only a check box at the top level is flipped, mode 1 to 2 and 2 to 1; an item in another
    // mode stays as it is.
    if (kind == MenuEntry::kCheckbox && path.size() == 1) {
        const int32_t mode = popup_.getItemChecked(index);
        if (mode == 1 || mode == 2) popup_.setItemChecked(index, mode == 1 ? 2 : 1);
    }
    // The index counts within its own level, so {1} and {2, 0, 1} both give 1; ChosenItem tells
    // them apart.
    value_ = index;
    bool answer = false;
    if (PopupMenu* selected = popup_.findMenuWithSelection()) {
        VUX::PopupMenuChoiceRecord inner{{kChoiceNotice, activation}, -1, selected};
        ButtonMenuChoiceRecord outer{{kChoiceNotice, &inner}, choice.state};
        answer = Control::notifyListeners(kChoiceNotice, &outer, false);
    }
    // Runs after the listeners, so changes they made to the popup show in the menu. The menu's
    // entries are replaced, so entry is not to be used after it.
    SyncFromMenu();
    return answer;
}

const VUX::PopupMenu::Item* ButtonMenuControlWrapper::ChosenItem()
{
    const VUX::PopupMenu* chosen = popup_.findMenuWithSelection();
    return chosen != nullptr ? chosen->getItem(chosen->selectedIndex()) : nullptr;
}

void ButtonMenuControlWrapper::SyncFromMenu()
{
    menu_.clearMenu();
    menu_.setCurrentEntry(nullptr);
    MenuPath path;
    AddPopupMenuItems(popup_, menu_, path, true);
    PopupMenu* selected = popup_.findMenuWithSelection();
    if (selected == nullptr) selected = &popup_;
    const int32_t index = selected->selectedIndex();
    if (index < 0) return;
    if (selected == &popup_) {
        // A stale value names no entry; the caption keeps its text then.
        if (index >= menu_.entryCount(path)) return;
        path = {index};
    } else if (const PopupMenu::Item* item = selected->getItem(index); item != nullptr && item->id >= 0) {
        // A sub-menu's index does not say where that sub-menu sits, so the entry is looked up by
        // id; an item with a negative id is not looked up, and the caption keeps its text.
        findEntryPathById(menu_, static_cast<int32_t>(item->id), path);
    }
    if (path.empty()) return;
    menu_.setCurrentEntry(menu_.entryAt(path));
    UpdateCaption();
}

void ButtonMenuControlWrapper::SetValue(int32_t value)
{
    value_ = value;
    popup_.setSelectedIndex(value);
    SyncFromMenu();
}

EasyPopupMenuControl& ButtonMenuControlWrapper::GetMenuControl()
{
    // Each call replaces the entries, so an entry pointer taken earlier must not be kept across
    // it.
    RebuildMenuFromPopupMenu(popup_, menu_);
    menu_.setCurrentEntry(nullptr);
    return menu_;
}

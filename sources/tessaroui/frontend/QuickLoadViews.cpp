/*
 * Keeps three popup menus filled from the quick-load trees and turns a chosen row back into a
 * file. Notices of a load or an edit end in buildPopups, which refills the closed popups and marks
 * an open one stale. A stale popup is refilled before its next showing and yields no file until
 * then, because its row ids belong to the earlier lists.
 */
#include "tessaroui/frontend/QuickLoadViews.h"

#include "tessaroui/frontend/FileMenu.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "vux/core/src/containers/FormManager.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

// The combined popup's instrument leaves follow its multi leaves by this much.
constexpr int32_t kCombinedInstrumentFirst = 100000;

std::string quickLoadViewsKey(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

QuickLoadViews::QuickLoadViews()
{
    for (size_t i = 0; i < popups_.size(); ++i) popups_[i].setId(kPopupIds[i]);
}

// Leaves the trees first, so none of them can call back into popups that are being torn down.
QuickLoadViews::~QuickLoadViews()
{
    for (QL::Tree* tree : trees_)
        if (tree != nullptr) tree->removeListener(this);
    for (size_t i = 0; i < popups_.size(); ++i) {
        popups_[i].close();
        if (listeners_[i] != nullptr) popups_[i].removeListener(listeners_[i]);
    }
}

void QuickLoadViews::treeDestroyed(const QL::Tree& tree)
{
    // Forgets the tree, so the destructor doesn't call removeListener on a dead object.
    for (QL::Tree*& known : trees_)
        if (known == &tree) known = nullptr;
}

void QuickLoadViews::buildPopups()
{
    QL::followQuickLoadTrees(trees_, *this);
    // Builds one tree's rows with ids from the given first one; a missing tree gives a single row
    // with id -1, which getChosenLeaf rejects.
    const auto entriesOf = [](int32_t kind, int32_t first) {
        const QL::Tree* tree = QL::getQuickLoadTree(kind);
        return tree != nullptr ? FileMenu::QuickLoadEntries(*tree, first)
                               : std::vector<FileMenu::Entry>{{FileMenu::Entry::Kind::kItem, "loading...", -1, false, {}}};
    };
    std::vector<FileMenu::Entry> multis = entriesOf(QL::Tree::kMultis, 0);
    // The instruments list sorted in among the multis' folders.
    FileMenu::Entry instruments{FileMenu::Entry::Kind::kSubMenu, kInstrumentsFolder, -1, false,
                                entriesOf(QL::Tree::kInstruments, kCombinedInstrumentFirst)};
    // Finds the first row that sorts after the submenu, ignoring case: between folders named Pads
    // and Strings, Quickload Instruments lands in the middle. With no such row it goes at the end.
    const auto at = std::find_if(multis.begin(), multis.end(), [&](const FileMenu::Entry& e) {
        return quickLoadViewsKey(e.text) > quickLoadViewsKey(instruments.text);
    });
    multis.insert(at, std::move(instruments));
    const std::array<std::vector<FileMenu::Entry>, 3> contents = {std::move(multis), entriesOf(QL::Tree::kBanks, 0),
                                                                  entriesOf(QL::Tree::kInstruments, 0)};
    for (size_t i = 0; i < popups_.size(); ++i) {
        // Closing it would take a menu from under the user's pointer.
        stale_[i] = popups_[i].isAttached();
        if (stale_[i]) continue;
        popups_[i].clearMenu();
        FileMenu::FillMenu(popups_[i], contents[i]);
    }
}

EasyPopupMenuControl* QuickLoadViews::getPopup(int32_t index)
{
    return index >= 0 && index < 3 ? &popups_[size_t(index)] : nullptr;
}

void QuickLoadViews::attachListener(int32_t index, OV::VUX::ControlListener* listener)
{
    EasyPopupMenuControl* popup = getPopup(index);
    // Attaching the same listener again changes nothing, so it isn't added twice.
    if (popup == nullptr || listeners_[size_t(index)] == listener) return;
    if (listeners_[size_t(index)] != nullptr) popup->removeListener(listeners_[size_t(index)]);
    listeners_[size_t(index)] = listener;
    if (listener != nullptr) popup->addListener(listener);
}

void QuickLoadViews::showPopup(int32_t index, OV::GP::Point point, OV::VUX::FormManager* host)
{
    EasyPopupMenuControl* popup = getPopup(index);
    if (popup == nullptr) return;
    // The popup was open during the last rebuild; now that it is closed, its rows can be replaced
    // before it shows.
    if (stale_[size_t(index)] && !popup->isAttached()) buildPopups();
    popup->showAtPoint(point, host);
}

BPath QuickLoadViews::getChosenLeaf(int32_t index, const OV::VUX::MenuPathNoticeRecord& event)
{
    EasyPopupMenuControl* popup = getPopup(index);
    // Its rows no longer match the lists.
    if (popup == nullptr || stale_[size_t(index)]) return {};
    int32_t id = -1;
    try {
        id = getEventEntryId(*popup, event);
    } catch (const std::out_of_range&) {
        // A path the popup no longer has (it was rebuilt): nothing chosen.
        return {};
    }
    if (id < 0) return {};
    // Two trees share this popup: id 100002 is instrument 2, and id 2 is multi 2.
    if (index == kMultisPopup)
        return id >= kCombinedInstrumentFirst ? FileMenu::QuickLoadTarget(QL::Tree::kInstruments, id - kCombinedInstrumentFirst)
                                              : FileMenu::QuickLoadTarget(QL::Tree::kMultis, id);
    return FileMenu::QuickLoadTarget(index == kBanksPopup ? QL::Tree::kBanks : QL::Tree::kInstruments, id);
}

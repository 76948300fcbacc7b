#pragma once
// The list-based menu: a tree of entries, each open level shown as a page (a
// StandardMenuControl list) in the control's sub-form, the control itself in
// the popup layer of a form manager. Hovering a sub-menu entry opens its page
// after a delay; activating an entry reports its path to the listeners.

#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/menus/MenuDataTreeNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OV::VUX {

class FormManager;

// Labels of one or two characters are widened so short rows do not look empty.
std::string PadShortText(const std::string& text);

namespace DETAIL {
class StandardMenuControl;
}

namespace MenuControlNotice {
constexpr int32_t kActivated = 100001; // MenuPathNoticeRecord
constexpr int32_t kLevelOpening = 100101; // MenuPathNoticeRecord with the page
constexpr int32_t kLevelDestroyed = 100102; // MenuPathNoticeRecord
constexpr int32_t kHovered = 100103; // MenuPathNoticeRecord
} // namespace MenuControlNotice

struct MenuPathNoticeRecord {
    NoticeTrigger trigger;
    const DETAIL::MenuPath* path = nullptr;
    // The page, for a level about to be shown.
    DETAIL::StandardMenuControl* level = nullptr;
};

class PopupMenuControlBase : public SubFormControl {
public:
    static constexpr int32_t kControlId = 0xFFFABC;

    PopupMenuControlBase();
    ~PopupMenuControlBase() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(ControlParent* parent) override;
    void detach() override;

    virtual int32_t entryCount(const DETAIL::MenuPath& path) = 0;
    virtual int32_t entryKind(const DETAIL::MenuPath& path) = 0;
    virtual DETAIL::MenuEntry* entryAt(const DETAIL::MenuPath& path) = 0;
    // A new page for the node at the path, showing its children from firstIndex.
    virtual DETAIL::StandardMenuControl* createLevel(const DETAIL::MenuPath& path, int32_t firstIndex);
    virtual void activateEntry(const DETAIL::MenuPath& path);

    // The point is in the host's popup-layer coordinates.
    void openAt(GP::Point point, FormManager* popupHost);
    void showAtPoint(GP::Point point, FormManager* popupHost) { openAt({point.x - 4, point.y - 4}, popupHost); }
    void resetLevels();
    void dismiss();
    // Closes every page deeper than the level.
    void closeLevelsBelow(int32_t level);

    // Called by a page when its highlight moves to a row (-1 for none).
    void pageHighlighted(DETAIL::StandardMenuControl& page, int32_t row);
    // A page is going away.
    void pageDestroyed(const DETAIL::MenuPath& path);

    int32_t levelCount() const { return levelCount_; }
    const DETAIL::MenuPath& pendingPath() const { return pendingPath_; }
    int32_t openCountdown() const { return openCountdown_; }
    int32_t openDelay() const { return openDelay_; }
    void setOpenDelay(int32_t ticks) { openDelay_ = ticks; }
    GP::Point levelOffset() const { return levelOffset_; }
    void setLevelOffset(GP::Point offset) { levelOffset_ = offset; }
    FormManager* popupHost() const { return popupHost_; }
    void setFontId(int32_t id) { fontId_ = id; }
    void setDisabledFontId(int32_t id) { disabledFontId_ = id; }
    void setSelectedFontId(int32_t id) { selectedFontId_ = id; }
    // The page of a level, null when not open.
    DETAIL::StandardMenuControl* levelPage(int32_t level) const;

protected:
    void openLevel(GP::Point origin, const DETAIL::MenuPath& path);
    void openPending();
    void placeLevel(DETAIL::StandardMenuControl& page, int32_t level);
    void fitControlToPages();
    void applyLevelFonts(DETAIL::StandardMenuControl& page) const;
    // Takes a page out of the sub-form at once and deletes it on the next
    // tick: it may be the page whose event closed it.
    void retirePage(DETAIL::StandardMenuControl* page);
    void deleteRetiredPages();
    bool handleMenuKey(void* record);

    FormManager* popupHost_ = nullptr;
    int32_t levelCount_ = 0;
    DETAIL::MenuPath pendingPath_;
    int32_t openCountdown_ = -1;
    int32_t openDelay_ = 10;
    GP::Point levelOffset_{-10, -10};
    int32_t fontId_ = -1;
    int32_t disabledFontId_ = -1;
    int32_t selectedFontId_ = -1;
    std::vector<DETAIL::StandardMenuControl*> retired_;
};

class PopupMenuControl : public PopupMenuControlBase {
public:
    PopupMenuControl() = default;

    // Throw std::out_of_range for a path through a child that does not exist.
    int32_t entryCount(const DETAIL::MenuPath& path) override;
    int32_t entryKind(const DETAIL::MenuPath& path) override;
    DETAIL::MenuEntry* entryAt(const DETAIL::MenuPath& path) override;

    // Appends below the path and takes the entry; answers the new entry.
    DETAIL::MenuEntry* addMenuEntry(const DETAIL::MenuPath& path, std::unique_ptr<DETAIL::MenuEntry> entry);
    void clearMenu();
    DETAIL::MenuDataTreeNode& treeRoot() { return root_; }

    // Enabled entries with the padded text, appended below the path; they
    // answer the new entry's index there. The second text is not shown. A
    // path through a child that does not exist throws std::out_of_range and
    // adds nothing.
    int32_t addEntry(const DETAIL::MenuPath& path, const std::string& text, const std::string& secondText,
                     int32_t commandId);
    int32_t addCheckboxEntry(const DETAIL::MenuPath& path, const std::string& text, bool ticked, int32_t commandId);
    // The sub-menu's own path, where its entries go, in `subMenuPath`.
    void addSubMenu(DETAIL::MenuPath& subMenuPath, const DETAIL::MenuPath& path, const std::string& text,
                    int32_t commandId);

private:
    DETAIL::MenuDataTreeNode root_;
};

// The menu a button menu owns.
class EasyPopupMenuControl : public PopupMenuControl {
public:
    EasyPopupMenuControl();
};

} // namespace OV::VUX

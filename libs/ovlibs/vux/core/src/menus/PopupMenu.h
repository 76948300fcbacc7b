#pragma once
// A drawn popup menu: a control that stays invisible until opened, then draws
// a framed list of items over its form, cascading into sub-menus. Only the
// root lives in a form; sub-menus use the root's form, font and capture, and
// the root draws them and routes the pointer to them. A choice is reported to
// the listeners; the menu never runs commands itself.

#include "vux/core/src/controls/Control.h"
#include "vux/resource/Font.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/ResourceRef.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OV::UIA {
struct MouseButtonRecord;
}

namespace OV::VUX {

class Form;
class FormManager;
class PopupMenu;

namespace PopupMenuNotice {
constexpr int32_t kChosen = 100001; // PopupMenuChoiceRecord
constexpr int32_t kClosed = 100101; // NoticeTrigger: 1000 mouse, 100001 capture lost, 0 programmatic
} // namespace PopupMenuNotice

struct PopupMenuChoiceRecord {
    NoticeTrigger trigger;
    int32_t index = -1;
    // The (sub)menu that holds the chosen item.
    PopupMenu* menu = nullptr;
};

class PopupMenu : public Control {
public:
    static const char* getTypeName() { return "PopupMenu"; }

    struct Item {
        std::string label;
        // What a button menu shows for the item when chosen; empty means the label.
        std::string caption;
        std::string tooltip;
        // A command id (-1 for a blank item), or the caller's value when isObject.
        int64_t id = -1;
        bool isObject = false;
        // Drawn and sized as a separator only while the label is empty.
        bool isSeparator = false;
        // 0 not checkable, 1 checked, 2 checkable and unchecked.
        int32_t checkState = 0;
        std::unique_ptr<PopupMenu> subMenu;
    };

    // Read by every menu made afterwards.
    static void setDefaultStyle(uint32_t fontId, uint32_t background, uint32_t highlight, uint32_t shadowColour,
                                uint32_t lineColour, bool highlightText);

    // What menus made now take; a menu bar draws with them too.
    static uint32_t defaultFontId();
    static uint32_t defaultBackground();
    static uint32_t defaultHighlight();

    // The cascade open now, and the (sub)menu that last had the pointer.
    static PopupMenu* openRootMenu();
    static PopupMenu* hoverMenu();

    PopupMenu();
    ~PopupMenu() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(ControlParent* parent) override;
    void detach() override;
    void draw(UIA::Picture& picture) override;
    bool load(GP::Stream& stream) override;
    bool save(GP::Stream& stream) override;

    virtual const GP::Rect& getHomeRect() const { return homeRect_; }
    virtual UIA::Size getPreferredSize() const;
    virtual bool isPopupMenu() const { return true; }

    // Building; indices are 0-based, a setter answers false for one out of range.
    int32_t appendEmptyItem();
    int32_t addItem(const std::string& label, int32_t id) { return addItem(label, label, id); }
    int32_t addItem(const std::string& label, const std::string& caption, int32_t id);
    int32_t addItemString(const std::string& label, const std::string& caption, int32_t id)
    {
        return addItem(label, caption, id);
    }
    int32_t addObjectItem(const std::string& label, const std::string& caption, int64_t value);
    int32_t addSeparator();
    bool setSeparator(int32_t index, bool separator);
    bool setItemText(int32_t index, const std::string& label) { return setItemText(index, label, label); }
    bool setItemText(int32_t index, const std::string& label, const std::string& caption);
    bool setItemTooltip(int32_t index, const std::string& tooltip);
    bool setItemValue(int32_t index, int64_t value);
    bool setItemChecked(int32_t index, int32_t state);
    int32_t getItemChecked(int32_t index) const;
    // The menu becomes the item's owned sub-menu, in this cascade.
    bool setSubMenu(int32_t index, std::unique_ptr<PopupMenu> menu);
    PopupMenu* getSubMenu(int32_t index) const;
    void clear();
    void clearSubMenus(bool includingSelf);
    void setFontId(uint32_t id);

    bool selectItemById(int64_t id);
    PopupMenu* findMenuWithSelection();
    void clearSelection();
    void clearHighlights();
    int32_t findItemIndexById(int64_t id) const;
    bool getSelectionPath(std::string& text) const;

    // A null form means the root's own form and no popup layer.
    void open(GP::Point position, Form* form, bool hosted, bool captureMouse);
    void close(bool clearRoot);
    void closeSubMenus();
    void closeAll();
    void finish(bool acceptHighlighted);
    // Keys: the highlight goes to the next item of this open menu that can be
    // chosen, `step` 1 down or -1 up, round the end. False when none can.
    bool moveHighlight(int32_t step);
    bool chooseItem(PopupMenu* owner, int32_t index, int32_t triggerCode, void* event);

    int32_t itemCount() const { return static_cast<int32_t>(items_.size()); }
    const Item* getItem(int32_t index) const;
    // The item's caption, or its label when the caption is empty.
    std::string getItemCaption(int32_t index) const;
    PopupMenu* root() { return root_ != nullptr ? root_ : this; }
    bool isOpen() const { return isOpen_; }
    bool choiceMade() const { return choiceMade_; }
    int32_t selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int32_t index) { selectedIndex_ = index; }
    int32_t highlightedIndex() const { return highlightedIndex_; }
    const GP::Rect& openRect() const { return openRect_; }
    const GP::Rect& itemRect() const { return itemRect_; }
    GP::Point scrollOffset() const { return scrollOffset_; }
    bool scrollBarVisible() const { return scrollBarVisible_; }
    int32_t itemHeight(int32_t index) const;
    void setOpenButtons(int32_t buttons) { openButtons_ = buttons; }
    void setMaxHeight(int32_t height) { maxHeight_ = height; }
    void setMinWidth(int32_t width) { minWidth_ = width; }
    void setFixedWidth(int32_t width) { fixedWidth_ = width; }
    void setScrollOffset(int32_t y);
    Font* getFont() const { return rootFont(); }

    // The item list of the record, after the Control record; a button menu
    // nests it in its own.
    bool loadItems(GP::Stream& stream);
    bool saveItems(GP::Stream& stream) const;

private:
    Item* itemAt(int32_t index) const;
    void adoptRoot(PopupMenu* root);
    void forgetGlobalsBelow();
    bool selectFirstWithId(int64_t id);
    bool appendSelectionPath(std::string& text) const;
    PopupMenu* draggingMenu();
    void drawCascade(UIA::Picture& picture);
    Font* rootFont() const;
    Form* rootForm() const;
    int32_t checkColumn() const;
    int32_t contentHeight() const;
    int32_t hitTest(GP::Point point) const;
    void placeRect(GP::Point position, UIA::Size available);
    // The open (sub)menu under the point, depth first after the root.
    PopupMenu* menuAt(GP::Point point);
    bool onThumb(GP::Point point) const;
    GP::Rect thumbRect() const;
    void invalidateOpen();
    void unionOpenRects(GP::Rect& out) const;
    void drawOpen(UIA::Picture& picture);
    void fireClosed(int32_t triggerCode, void* event);
    bool handleRelease(const UIA::MouseButtonRecord& mouse, void* record);
    bool handleMove(GP::Point point);
    void handleWheel(void* record);

    std::vector<std::unique_ptr<Item>> items_;
    PopupMenu* root_ = nullptr;
    int32_t clickGuard_ = -1;
    int32_t spacing_ = 2;
    int32_t margin_ = 4;
    int32_t padding_ = 0;
    int32_t arrowSize_ = 3;
    int32_t shadow_ = 1;
    int32_t fixedWidth_ = -1;
    int32_t minWidth_ = -1;
    int32_t maxHeight_ = -1;
    bool hosted_ = false;
    int32_t scrollBarWidth_ = 12;
    GP::Point scrollOffset_{0, 0};
    bool scrollBarVisible_ = false;
    int32_t dragStartY_ = 0;
    GP::Point dragStartOffset_{0, 0};
    bool draggingThumb_ = false;
    GP::Rect itemRect_;
    float wheelRemainder_ = 0.0F;
    int32_t selectedIndex_ = -1;
    int32_t highlightedIndex_ = -1;
    int32_t openButtons_ = 1;
    GP::Rect openRect_;
    // A sub-menu's other side: the left edge of the menu it opens from, where
    // it goes when it does not fit right of it. -1 for a root menu.
    int32_t flipEdge_ = -1;
    bool isOpen_ = false;
    GP::Rect homeRect_;
    bool choiceMade_ = false;
    uint32_t background_;
    uint32_t highlight_;
    uint32_t shadowColour_;
    uint32_t lineColour_;
    bool highlightText_;
    DETAIL::ResourceRef<Font, FontManager> font_;
    FormManager* host_ = nullptr;
    // Where the menu goes back to when the popup layer lets it go.
    ControlParent* homeParent_ = nullptr;
    // The form to go back to after the popup layer let the open menu go.
    ControlParent* returnTo_ = nullptr;
};

} // namespace OV::VUX

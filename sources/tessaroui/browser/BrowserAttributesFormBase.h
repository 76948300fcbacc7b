#pragma once
// The scrolling row of attribute columns of the database tab: columns made
// from the column form, laid side by side at full height with a filler
// right of the last, and the add-column switch whose menu the subclass
// fills. A right click on a member of a user's class opens instead the
// menu that deletes it from the class. The row scrolls sideways by itself:
// animated to bring a column into view or back to its start, and in steps
// while something is dragged near its left or right edge. UI thread.

#include "tessaroui/browser/ColumnScrollAnimation.h"
#include "tessaroui/widgets/EasyPopupMenuControl.h"

#include "vux/core/src/forms/ScrollableForm.h"

#include <cstdint>
#include <list>
#include <optional>
#include <string>

namespace BRWS {

class BrowserMultilistForm;
class BrowserResultsActions;
class DatabaseQueryResult;

class BrowserAttributesFormBase : public OV::VUX::ScrollableForm, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kAddColumnSwitchId = 2;
    static constexpr int32_t kGridLabelId = 3;
    static constexpr int32_t kFillerLabelId = 6;
    static constexpr int32_t kMenuId = 100;
    static constexpr int32_t kFirstColumnControlId = 101;
    // Beyond the subclasses' entry ids.
    static constexpr int32_t kDeleteUserAttribute = 0x7F << 20;
    // A drag this near the view's left or right edge scrolls, this far per move.
    static constexpr int32_t kDragScrollZone = 16;
    static constexpr int32_t kDragScrollStep = 10;

    BrowserAttributesFormBase();
    ~BrowserAttributesFormBase() override;

    void initialize() override;
    void setSize(OV::UIA::Size size) override;
    // A right-button press opens the menu of the column under it, or of the
    // empty area right of the columns. The ticks move the scroll animation;
    // a drag over the edges scrolls.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // The add-column switch keeps to the part of the row that shows.
    void setScrollPosition(OV::GP::Point offset, bool exact) override;

    virtual void SetQueryResult(DatabaseQueryResult* result) { queryResult = result; }
    // What results dropped on the columns' lists do; set before columns are added.
    void SetResultsActions(BrowserResultsActions* actions) { resultsActions = actions; }
    // Fills the menu for a column, or for the empty area (null).
    virtual void BuildContextMenu(BrowserMultilistForm* column) = 0;
    virtual bool OnContextMenuEntry(int32_t entryId) = 0;
    virtual void RemoveColumn(int32_t slotId);

    BrowserMultilistForm* AddColumn(int32_t slotId, int32_t position = -1);
    const std::list<BrowserMultilistForm*>& GetColumns() const { return columns; }
    void RemoveAllColumns();
    void LayoutColumns();
    EasyPopupMenuControl& GetMenu() { return menu; }
    // The column the open menu was built for.
    BrowserMultilistForm* GetMenuColumn() const { return menuColumn; }

    // Animated from the current offset.
    void ScrollToOrigin();
    // The column right of this one, when it is not wholly in view, comes
    // into view animated: right edges aligned when it reaches past the view,
    // else left edges.
    void RevealColumnAfter(const BrowserMultilistForm& column);

protected:
    void OpenMenu(BrowserMultilistForm* column, OV::GP::Point at);
    // False when the point is on no member of a user's class.
    bool openUserAttributeMenu(BrowserMultilistForm& column, OV::GP::Point at);
    void showMenuAt(OV::GP::Point at);
    void deleteMenuAttribute();
    // Right of the last column, but never beyond the view's right end.
    void placeAddColumnSwitch();
    void startScroll(OV::GP::Point to);
    void stepScroll();
    // A drag's point, in the form's own coordinates.
    void scrollForDragAt(OV::GP::Point point);

    DatabaseQueryResult* queryResult = nullptr;
    BrowserResultsActions* resultsActions = nullptr;
    std::list<BrowserMultilistForm*> columns;
    OV::VUX::Control* fillerLabel = nullptr;
    OV::VUX::Control* addColumnSwitch = nullptr;
    OV::GP::Rect templateRect;
    // Where the columns end, in the content.
    int32_t columnsEnd = 0;
    EasyPopupMenuControl menu;
    BrowserMultilistForm* menuColumn = nullptr;
    // What the user's attribute menu deletes: by id and name, which outlive any list.
    int32_t menuAttributeClass = 0;
    std::string menuAttribute;
    ColumnScrollAnimation scrolling;
};

} // namespace BRWS

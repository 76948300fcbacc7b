/*
 * Keeps a list of columns in step with the host controls that show them, and turns mouse, drag and
 * tick events into menus and scrolling. Changes to the row pass through LayoutColumns, which works
 * out where the columns end; the add-column switch is placed from that end and the scroll offset.
 * A menu choice comes back later through onControlEvent, so what it applies to is kept in members
 * meanwhile. initialize has to run before AddColumn, because it reads the rectangle new columns
 * start from. A content coordinate plus the scroll offset gives the view coordinate, so the offset
 * falls below zero as the row moves left.
 */
#include "tessaroui/browser/BrowserAttributesFormBase.h"

#include "tessaroui/browser/BrowserAttributesListControl.h"
#include "tessaroui/browser/BrowserMultilistForm.h"
#include "tessaroui/database/DatabaseQueryResult.h"
#include "tessaroui/widgets/ListScrollBars.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/TranslateText.h"

#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/menus/MenuHost.h"


namespace BRWS {

BrowserAttributesFormBase::BrowserAttributesFormBase()
{
    // onControlEvent tells the menu's notices from the switch's by this id.
    menu.setId(kMenuId);
}

BrowserAttributesFormBase::~BrowserAttributesFormBase()
{
    menu.close();
}

void BrowserAttributesFormBase::initialize()
{
    // A second call must stop here, or the listeners would be added again.
    if (isInitialised()) return;
    OV::VUX::ScrollableForm::initialize();
    SetupListScrollBars(*this, 0);
    setVerticalScrollBarMode(0);
    menu.addListener(this);
    fillerLabel = findControl(kFillerLabelId);
    addColumnSwitch = findControl(kAddColumnSwitchId);
    if (addColumnSwitch != nullptr) addColumnSwitch->addListener(this);
    // The menu opens once the switch has let the pointer go, so that its
    // release does not wait in the open menu.
    if (auto* button = dynamic_cast<OV::VUX::SwitchControl*>(addColumnSwitch))
        button->setClickMode(OV::VUX::SwitchControl::kClickOnRelease);
    // Every column is made like the template column, which is not kept.
    if (OV::VUX::Control* column = findControl(1)) {
        // The rectangle is copied out first, since the control is gone after the next call.
        templateRect = column->getRect();
        deleteControl(1);
    }
}

// Returns null when the host yields no column form, with the host already taken down again. A
// negative position appends, and so does one past the end: with three columns, 1 inserts before
// the second and 9 goes last.
BrowserMultilistForm* BrowserAttributesFormBase::AddColumn(int32_t slotId, int32_t position)
{
    auto* host = new OV::VUX::SubFormControl();
    host->setFormTypeName(BrowserMultilistForm::TypeName());
    host->setFormId(BrowserMultilistForm::kFormId);
    // RemoveColumn and RemoveAllColumns find the host again by this sum, so slot ids must be
    // unique in the row; slot 0 gives control 101.
    host->setId(slotId + kFirstColumnControlId);
    // LayoutColumns keeps a host's width, so the template's width is what a new column starts
    // with.
    host->setRect(templateRect);
    host->setLayer(3);
    addControl(host);
    auto* column = dynamic_cast<BrowserMultilistForm*>(host->getSubForm());
    if (column == nullptr) {
        deleteControl(host->getId());
        return nullptr;
    }
    column->SetHostControl(host);
    column->SetSlotId(slotId);
    column->SetQueryResult(queryResult);
    column->initialize();
    column->SetResultsActions(resultsActions);
    auto at = columns.begin();
    for (int32_t index = 0; at != columns.end() && (position < 0 || index < position); ++index)
        ++at;
    columns.insert(position < 0 ? columns.end() : at, column);
    LayoutColumns();
    column->SetOwnerForm(this);
    return column;
}

// An unknown slot id removes nothing and only lays the row out again.
void BrowserAttributesFormBase::RemoveColumn(int32_t slotId)
{
    for (auto column = columns.begin(); column != columns.end(); ++column)
        if ((*column)->GetSlotId() == slotId) {
            (*column)->Detach();
            // Erasing ends the iterator's validity, hence the break below. The pointer leaves the
            // list before its control is deleted, so the list never holds a dead column.
            columns.erase(column);
            deleteControl(slotId + kFirstColumnControlId);
            break;
        }
    LayoutColumns();
}

void BrowserAttributesFormBase::RemoveAllColumns()
{
    while (!columns.empty()) {
        BrowserMultilistForm* column = columns.front();
        column->Detach();
        columns.pop_front();
        // The column is off the list but still alive here: its slot id is read before the host
        // goes.
        deleteControl(column->GetSlotId() + kFirstColumnControlId);
    }
    LayoutColumns();
}

void BrowserAttributesFormBase::setSize(OV::UIA::Size size)
{
    // The base class goes first, because LayoutColumns reads the new size back through getSize.
    OV::VUX::ScrollableForm::setSize(size);
    LayoutColumns();
}

void BrowserAttributesFormBase::LayoutColumns()
{
    const OV::UIA::Size size = getSize();
    int32_t x = templateRect.left;
    const int32_t top = templateRect.top;
    // Never less than one pixel high: with top 20, a height of 300 gives 298 and a height of 10
    // gives 21.
    const int32_t bottom = std::max(top + 1, size.height - 2);
    for (BrowserMultilistForm* column : columns) {
        OV::VUX::SubFormControl* host = column->GetHostControl();
        const int32_t width = host->getRect().width();
        const OV::GP::Rect rect{x, top, x + width, bottom};
        if (host->getRect() != rect) host->setRect(rect);
        // One pixel stays free between columns: from left 0, two columns 120 wide take 0 to 120
        // and 121 to 241, and the row ends at 242.
        x = rect.right + 1;
    }
    if (fillerLabel != nullptr) {
        fillerLabel->setVisible(x < size.width);
        if (x < size.width) fillerLabel->setRect({x, top, size.width, bottom});
    }
    columnsEnd = x;
    // At least the form's own width, so a short row has nothing to scroll to sideways.
    setBaseSize({std::max(x, size.width), size.height});
    placeAddColumnSwitch();
}

void BrowserAttributesFormBase::placeAddColumnSwitch()
{
    if (addColumnSwitch == nullptr) return;
    OV::GP::Rect rect = addColumnSwitch->getRect();
    const int32_t width = rect.width();
    // The view's right end, in the content.
    const int32_t shownRight = getSize().width - getScrollOffset().x;
    // With a form 400 wide, an offset of -150 and a switch 20 wide, the view ends at 550 in the
    // content. Columns ending at 700 put the switch at 530; columns ending at 300 put it at 300,
    // right after the last.
    rect.left = std::max(0, std::min(columnsEnd, shownRight - width));
    rect.right = rect.left + width;
    if (rect != addColumnSwitch->getRect()) addColumnSwitch->setRect(rect);
}

void BrowserAttributesFormBase::setScrollPosition(OV::GP::Point offset, bool exact)
{
    OV::VUX::ScrollableForm::setScrollPosition(offset, exact);
    // The switch lies in the scrolled content, so its place must be worked out anew for each
    // offset.
    placeAddColumnSwitch();
}

bool BrowserAttributesFormBase::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick) stepScroll();
    if (event == OV::UIA::DragEvent::kOver && record != nullptr) {
        const auto* drag = static_cast<const OV::UIA::Event*>(record);
        scrollForDragAt({drag->x, drag->y});
    }
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
        if (mouse->button == OV::UIA::kRightButton) {
            // The release is swallowed too, so the base class sees no half of a right click.
            if (mouse->click != OV::UIA::kButtonDown) return true;
            // The columns lie in the scrolled content.
            const OV::GP::Point offset = getScrollOffset();
            // A press at 50 with an offset of -200 lies at 250 in the content.
            const OV::GP::Point point{mouse->x - offset.x, mouse->y - offset.y};
            BrowserMultilistForm* clicked = nullptr;
            for (BrowserMultilistForm* column : columns) {
                const OV::GP::Rect area = column->GetHostControl()->getRect();
                if (point.x >= area.left && point.x < area.right && point.y >= area.top && point.y < area.bottom)
                    clicked = column;
            }
            // The user attribute menu is tried first; the general menu opens when it declines, or
            // with a null column when the press hit none.
            if (clicked == nullptr || !openUserAttributeMenu(*clicked, point)) OpenMenu(clicked, point);
            return true;
        }
    }
    return OV::VUX::ScrollableForm::onEvent(event, record, extra);
}

void BrowserAttributesFormBase::ScrollToOrigin()
{
    startScroll({0, 0});
}

void BrowserAttributesFormBase::RevealColumnAfter(const BrowserMultilistForm& column)
{
    // Nothing happens when the column is not in the row or is the last one.
    auto at = std::find(columns.begin(), columns.end(), &column);
    if (at == columns.end() || ++at == columns.end()) return;
    const OV::GP::Rect next = (*at)->GetHostControl()->getRect();
    const OV::GP::Rect& shown = getView();
    const OV::GP::Point offset = getScrollOffset();
    // In the view's coordinates.
    const int32_t left = next.left + offset.x;
    const int32_t right = next.right + offset.x;
    // For a view from 0 to 400 and a next column from 390 to 510, the target offset is -110, which
    // puts its right edge at 400.
    if (right > shown.right) startScroll({shown.right - next.right, offset.y});
    else if (left < shown.left) startScroll({shown.left - next.left, offset.y});
}

void BrowserAttributesFormBase::startScroll(OV::GP::Point to)
{
    scrolling.Start(getScrollOffset(), to);
}

void BrowserAttributesFormBase::stepScroll()
{
    // Going through setScrollPosition keeps the switch in place during the animation.
    if (const std::optional<OV::GP::Point> at = scrolling.Step()) setScrollPosition(*at, false);
}

void BrowserAttributesFormBase::scrollForDragAt(OV::GP::Point point)
{
    const OV::GP::Rect& shown = getView();
    if (shown.width() <= 0 || shown.height() <= 0) return;
    if (point.x < shown.left || point.x >= shown.right || point.y < shown.top || point.y >= shown.bottom) return;
    const OV::GP::Point offset = getScrollOffset();
    int32_t contentWidth = 0;
    int32_t contentHeight = 0;
    getContentSize(contentWidth, contentHeight);
    int32_t step = 0;
    // The step shrinks to what is left to scroll: an offset of -4 with the view's left at 0 gives
    // 4, not 10. On the right, a view ending at 400, an offset of -95 and a content width of 500
    // give -5.
    if (point.x < shown.left + kDragScrollZone) step = std::min(kDragScrollStep, shown.left - offset.x);
    else if (point.x > shown.right - kDragScrollZone)
        step = std::max(-kDragScrollStep, shown.right - offset.x - contentWidth);
    if (step == 0) return;
    // The user's hand wins over an animation under way.
    scrolling.Stop();
    setScrollPosition({offset.x + step, offset.y}, false);
}

void BrowserAttributesFormBase::OpenMenu(BrowserMultilistForm* column, OV::GP::Point at)
{
    // Set before the menu is built, so BuildContextMenu can already ask GetMenuColumn. Entries are
    // not cleared here; that is left to BuildContextMenu, and an empty menu is not shown.
    menuColumn = column;
    BuildContextMenu(column);
    if (menu.entryCount({}) == 0) return;
    showMenuAt(at);
}

bool BrowserAttributesFormBase::openUserAttributeMenu(BrowserMultilistForm& column, OV::GP::Point at)
{
    const OV::GP::Rect host = column.GetHostControl()->getRect();
    const OV::GP::Point inColumn{at.x - host.left, at.y - host.top};
    BrowserAttributesListControl* list = column.ListAt(inColumn);
    const int32_t row = list != nullptr ? list->TakeUserAttributeRowAt(inColumn.y) : -1;
    // A row of 0 or more also means that list is not null, which the lines below rely on.
    if (row < 0) return false;
    // This menu belongs to a member, not to a column, so GetMenuColumn gives null while it is
    // open.
    menuColumn = nullptr;
    menuAttributeClass = list->GetContainer()->id;
    menuAttribute = list->GetRowValue(row);
    menu.close();
    menu.clearMenu();
    std::unique_ptr<OV::VUX::DETAIL::MenuEntry> entry =
        MakeMenuEntry(TranslateText("Delete User Attribute"), false, true, false);
    entry->setCommandId(kDeleteUserAttribute);
    menu.addMenuEntry({}, std::move(entry));
    showMenuAt(at);
    return true;
}

void BrowserAttributesFormBase::showMenuAt(OV::GP::Point at)
{
    // Callers pass a point in the scrolled content, as the column and switch rectangles are.
    formPointToWindow(at);
    if (OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(this)) menu.showAtPoint(at, manager);
}

void BrowserAttributesFormBase::deleteMenuAttribute()
{
    if (queryResult == nullptr) return;
    // The class tells its lists, which show it without the member.
    SetContainers& registry = queryResult->getSetContainers();
    registry.removeFromUserClass(registry.getContainer(menuAttributeClass), menuAttribute);
}

bool BrowserAttributesFormBase::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return true;
    if (controlId == kAddColumnSwitchId && addColumnSwitch != nullptr) {
        const OV::GP::Rect rect = addColumnSwitch->getRect();
        // Opens at the switch's lower left corner, with no column, as for the empty area.
        OpenMenu(nullptr, {rect.left, rect.bottom});
        return true;
    }
    if (controlId == kMenuId && data != nullptr) {
        const int32_t entry = getEventEntryId(menu, *static_cast<const OV::VUX::MenuPathNoticeRecord*>(data));
        // Handled here and not passed to the subclass, whose own entry ids must therefore stay
        // clear of this one.
        if (entry == kDeleteUserAttribute) deleteMenuAttribute();
        else OnContextMenuEntry(entry);
        return true;
    }
    return false;
}

} // namespace BRWS

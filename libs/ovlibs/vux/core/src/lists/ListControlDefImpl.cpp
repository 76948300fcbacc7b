/*
 * Draws a list of cells under a fixed header, edits them in place, turns mouse events into
 * selection, sorting and column resizing, and reads and writes the list's settings. Columns are
 * view positions throughout and become data columns just where titles, kinds and cell values are
 * fetched. One text editor and one value editor serve all cells: attach creates them hidden,
 * startEditing lays one over a cell, stopEditing hides both and detach deletes them. The mouse
 * methods pass state from press to release through pressedOnCell, resizeMode and resizeIndex.
 * Fonts and pictures are resolved in attach, before the row height is measured from them.
 */
#include "vux/core/src/lists/ListControlDefImpl.h"

#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/detail/RecordIO.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/lists/ListTextEditControl.h"
#include "vux/resource/DefaultAlphaMode.h"
#include "vux/resource/Font.h"

#include <algorithm>
#include <limits>

namespace OV::VUX::DETAIL {

namespace {

// load accepts the versions 9 to 12, while save writes 12. A change to the fields that save writes
// therefore needs a new number here and a branch for it in load, or stored lists are read out of
// step.
constexpr uint32_t kCellListRecordVersion = 12;
constexpr uint32_t kOldestCellListRecordVersion = 9;
// What a missing font measures.
constexpr int32_t kFontlessHeight = 8;

// The fallback gives header and rows a height before attach has resolved any font.
int32_t listFontHeight(const Font* font)
{
    return font != nullptr ? font->getLineHeight() : kFontlessHeight;
}

// An absent strip counts as 0 and so drops out of the maximum in getLineHeight.
int32_t listFrameHeight(const ResourceRef<UIA::Picture, PictureManager>& strip)
{
    return strip.get() != nullptr ? strip.get()->getFrameHeight() : 0;
}

} // namespace

// This first measurement has no parent to take fonts from; attach and load measure again once the
// items may have changed.
ListControlDefImpl::ListControlDefImpl()
{
    headerItem.setFillMode(PanelItem::kColourFill);
    cellItem.setFillMode(PanelItem::kColourFill);
    background.setFillMode(PanelItem::kColourFill);
    background.setColour(PanelItem::kDefaultColour);
    measureRowHeight();
}

// detach releases the same resources, so the release can run twice on one list and has to bear
// that.
ListControlDefImpl::~ListControlDefImpl()
{
    releaseListResources();
}

// Each item is given the id it already holds, this time with the parent's managers: ids set or
// loaded before there was a parent turn into pictures and fonts here. Without a parent the
// managers are null.
void ListControlDefImpl::resolveListResources()
{
    PictureManager* pictures = parent_ != nullptr ? parent_->getPictureManager() : nullptr;
    FontManager* fonts = parent_ != nullptr ? parent_->getFontManager() : nullptr;
    const bool alpha = getDefaultAlphaMode();
    background.setPictureId(background.pictureId(), pictures, alpha);
    headerItem.setPictureId(headerItem.pictureId(), pictures, alpha);
    cellItem.setPictureId(cellItem.pictureId(), pictures, alpha);
    headerItem.resolveFont(fonts);
    cellItem.resolveFont(fonts);
    cellItem.resolveStateFonts(fonts);
    rowIconPictureA.set(rowIconPictureIdA, pictures);
    rowIconPictureB.set(rowIconPictureIdB, pictures);
    for (auto* strip : {&rowIconPictureA, &rowIconPictureB})
        if (strip->get() != nullptr) strip->get()->setAlphaMode(alpha);
}

// The strip ids rowIconPictureIdA and rowIconPictureIdB are left as they are, so a later attach
// can resolve the strips again.
void ListControlDefImpl::releaseListResources()
{
    background.releasePicture();
    headerItem.releasePicture();
    cellItem.releasePicture();
    headerItem.releaseFont();
    cellItem.releaseFont();
    cellItem.releaseStateFonts();
    rowIconPictureA.release();
    rowIconPictureB.release();
}

// The order matters: the row height needs the resolved fonts, the editors need the inner form and
// the cell font, and the layout needs the measured height. A null parent ends the method after the
// base has handled it.
void ListControlDefImpl::attach(ControlParent* parent)
{
    ListControlBase::attach(parent);
    if (parent == nullptr) return;
    resolveListResources();
    // Measuring texts: the items never draw their own.
    headerItem.setText("~");
    cellItem.setText("~");
    measureRowHeight();
    addEditors();
    updateLayout();
    invalidate(kAllDirty);
}

// Undoes attach in reverse. The edit is closed while its editors still exist, and the editors are
// deleted before the base lets go of the parent.
void ListControlDefImpl::detach()
{
    stopEditing(false);
    removeEditors();
    releaseListResources();
    ListControlBase::detach();
}

// Computed afresh on each call, so a new header font or inset shows at once: a line height of 14
// with insets of 2 and 3 gives 19.
int32_t ListControlDefImpl::getHeaderHeight() const
{
    return listFontHeight(headerItem.getFont()) + headerItem.insetTop() + headerItem.insetBottom();
}

int32_t ListControlDefImpl::getLineHeight() const
{
    const int32_t text = listFontHeight(cellItem.getFont()) + cellItem.insetTop() + cellItem.insetBottom();
    return std::max({1, listFrameHeight(rowIconPictureA), listFrameHeight(rowIconPictureB), text});
}

// Reads the base record, the version and the header item, then either the current layout or one of
// the older ones. Fields are stored as they are read, so after false the list may hold a mix of
// old and new settings.
bool ListControlDefImpl::load(GP::Stream& stream)
{
    if (!ListControlBase::load(stream)) return false;
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood() || version < kOldestCellListRecordVersion || version > kCellListRecordVersion) return false;
    if (!headerItem.load(stream)) return false;
    if (version == kCellListRecordVersion) {
        headerVisible = stream.readUInt8() != 0 ? 1 : 0;
        if (!cellItem.load(stream)) return false;
        recordFlag = stream.readUInt8();
        gridColor = stream.readUInt32();
        if (!background.load(stream)) return false;
        selectionMode = stream.readInt32();
        defaultColumnWidth = stream.readInt32();
        columnSpacing = stream.readInt32();
        sortable = stream.readUInt8() != 0 ? 1 : 0;
        recordValue = stream.readInt32();
        rowSpacing = stream.readInt32();
        rowIconPictureIdA = stream.readUInt32();
        rowIconPictureIdB = stream.readUInt32();
        rowIconSpacing = stream.readInt32();
        // The pane's record is nested at the end, as save writes it. The older layouts carry no
        // such record here, just single colours that are applied one by one.
        if (!stream.isGood() || !ScrollablePane::load(stream)) return false;
    } else {
        // Version 11 stores the whole cell item. Versions 9 and 10 store its text panel part
        // alone, so the highlight and disabled settings are reset here rather than left from
        // before; the highlight colour and its order follow later in the record.
        if (version == 11) {
            if (!cellItem.load(stream)) return false;
        } else {
            if (!cellItem.loadTextPanel(stream)) return false;
            cellItem.setHighlightColour(0);
            cellItem.setDisabledColour(0);
            cellItem.setHighlightOnTop(false);
            cellItem.setDisabledOnTop(false);
        }
        // These layouts hold no header visibility, default column width or recordValue, so the
        // list keeps the values it has for them.
        selectionMode = stream.readInt32();
        columnSpacing = stream.readInt32();
        rowSpacing = stream.readInt32();
        rowIconSpacing = stream.readInt32();
        const uint32_t backgroundColour = stream.readUInt32();
        const uint32_t paneColour = stream.readUInt32();
        const uint32_t highlightColour = stream.readUInt32();
        // Two words are read and dropped to keep the stream in step; without these reads
        // recordFlag and all that follows would come from the wrong bytes.
        stream.readUInt32();
        stream.readUInt32();
        recordFlag = stream.readUInt8();
        gridColor = stream.readUInt32();
        rowIconPictureIdA = stream.readUInt32();
        rowIconPictureIdB = stream.readUInt32();
        const bool sortOnClick = stream.readUInt8() != 0;
        const bool highlightOnTop = stream.readUInt8() != 0;
        // Checked before the values are applied, so that a record cut short does not set colours
        // from failed reads.
        if (!stream.isGood()) return false;
        background.setColour(backgroundColour);
        // A colour below 0x01000000 has a zero top byte: 0x00FFFFFF switches the fill off, while
        // 0x80FFFFFF leaves the fill mode alone.
        if (backgroundColour < 0x01000000) background.setFillMode(PanelItem::kNoFill);
        setColor(paneColour);
        cellItem.setHighlightColour(highlightColour);
        storeSortable(sortOnClick);
        cellItem.setHighlightOnTop(highlightOnTop);
    }
    // The item just loaded may bring another font or other insets, and the row height depends on
    // both.
    measureRowHeight();
    invalidate(kAllDirty);
    return stream.isGood();
}

// Writes the fields in the very order in which load reads version 12, without names or lengths
// between them. A field added, dropped or moved on one side alone shifts everything after it.
bool ListControlDefImpl::save(GP::Stream& stream)
{
    if (!ListControlBase::save(stream)) return false;
    stream.writeUInt32(kCellListRecordVersion);
    if (!headerItem.save(stream)) return false;
    stream.writeUInt8(headerVisible);
    if (!cellItem.save(stream)) return false;
    stream.writeUInt8(recordFlag);
    stream.writeUInt32(gridColor);
    if (!background.save(stream)) return false;
    stream.writeInt32(selectionMode);
    stream.writeInt32(defaultColumnWidth);
    stream.writeInt32(columnSpacing);
    stream.writeUInt8(sortable);
    stream.writeInt32(recordValue);
    stream.writeInt32(rowSpacing);
    stream.writeUInt32(rowIconPictureIdA);
    stream.writeUInt32(rowIconPictureIdB);
    stream.writeInt32(rowIconSpacing);
    return ScrollablePane::save(stream) && stream.isGood();
}

// Turns a cell's content coordinates into the control's. Scroll offsets are negative once
// scrolled: with view.top 5, a header band of 20 and an offset of -40, a row at content y 60 is
// drawn at 45. Header cells lie above content y 0, so adding the header height brings them to the
// top of the view.
GP::Rect ListControlDefImpl::getCellScreenRect(int32_t row, int32_t column) const
{
    const GP::Rect cell = getCellRect(row, column);
    const int32_t x = view.left + scrollOffset.x;
    // The header stays put while the rows scroll under it.
    const int32_t y = row < 0 ? view.top + getHeaderHeight() : view.top + getHeaderBand() + scrollOffset.y;
    return {cell.left + x, cell.top + y, cell.right + x, cell.bottom + y};
}

void ListControlDefImpl::draw(UIA::Picture& picture)
{
    // The layout comes first because the view and the scroll offset used below depend on it.
    updateLayout();
    UIA::PictureStateGuard guard(picture, rect_);
    background.draw(picture, rect_, 0, rect_);
    const int32_t columns = getColumnCount();
    const int32_t rows = getRowCount();
    const int32_t band = getHeaderBand();
    if (columns > 0) {
        // Just the columns in view are painted. An offset of -150 means that the view's left edge
        // looks at content x 150, and the last column is the one under the view's last pixel. Both
        // are clamped because columnAtX can answer beyond the columns.
        const int32_t firstColumn = std::clamp(columnAtX(-scrollOffset.x), 0, columns - 1);
        const int32_t lastColumn = std::clamp(columnAtX(view.width() - 1 - scrollOffset.x), 0, columns - 1);
        const GP::Rect area{view.left, view.top + band, view.right, view.bottom};
        const int32_t top = -scrollOffset.y;
        const int32_t bottom = area.height() - 1 - scrollOffset.y;
        if (!area.isEmpty() && (rows > 0 || paintPastLastRow)) {
            UIA::PictureStateGuard rowsGuard(picture, area);
            // rowIndexAt is not clamped: the maximum guards the top, and the minimum keeps to real
            // rows unless the space past them is to be painted too. In that case paintCell gets
            // rows beyond the count and draws them empty.
            const int32_t firstRow = std::max(0, rowIndexAt(top));
            const int32_t lastRow = paintPastLastRow ? rowIndexAt(bottom) : std::min(rows - 1, rowIndexAt(bottom));
            for (int32_t row = firstRow; row <= lastRow; ++row) paintRows(picture, row, firstColumn, lastColumn);
            paintDropIndicator(picture, firstColumn, lastColumn);
        }
        // The header has its own guard and area, apart from the rows, so that scrolled rows and
        // header cells keep to their own parts of the view.
        if (band > 0) {
            UIA::PictureStateGuard headerGuard(picture, {view.left, view.top, view.right, view.top + band});
            for (int32_t column = firstColumn; column <= lastColumn; ++column)
                paintHeaderCell(picture, column, getCellScreenRect(-1, column));
        }
    }
    // The bars come last so that they lie over the cells and the header.
    paintBars(picture, GP::Region(rect_));
}

void ListControlDefImpl::paintRows(UIA::Picture& picture, int32_t row, int32_t firstColumn, int32_t lastColumn)
{
    for (int32_t column = firstColumn; column <= lastColumn; ++column) {
        // The editor shows there instead.
        if (editing && row == editRow && column == editColumn) continue;
        const GP::Rect rect = getCellScreenRect(row, column);
        UIA::PictureStateGuard guard(picture, rect);
        paintCell(picture, row, column, rect);
    }
}

void ListControlDefImpl::paintDropIndicator(UIA::Picture& picture, int32_t firstColumn, int32_t lastColumn)
{
    const int32_t rows = getRowCount();
    // dropRow may equal the row count, which stands for a drop behind the last row; a list without
    // rows shows no mark.
    if (dropMarker == 0 || rows <= 0 || dropRow < 0 || dropRow > rows) return;
    const GP::Rect first = getCellScreenRect(std::min(dropRow, rows - 1), firstColumn);
    const GP::Rect last = getCellScreenRect(std::min(dropRow, rows - 1), lastColumn);
    // The whole-row mark needs a row to cover, so a drop behind the last row gets the line even in
    // this mode.
    if (dropMarker == 2 && dropRow < rows) {
        picture.fillRect(first.left, first.top, last.right - first.left, first.height(), dropIndicatorColor);
        return;
    }
    // Behind the last row the line sits at that row's bottom.
    const int32_t edge = dropRow < rows ? first.top : first.bottom;
    // The line is three pixels high around the edge: an edge at 100 covers 98 to 100. The maximum
    // keeps it below the header: with the first row at 20 under a header that ends at 20, it
    // starts at 20 instead of 18.
    const int32_t top = std::max(edge - 2, view.top + getHeaderBand());
    picture.fillRect(first.left, top, last.right - first.left, 3, dropIndicatorColor);
}

// An icon takes the place of the text in view column 0. A row counts as having one just when it
// names an icon and the strip for it is loaded; with an id but no strip the text stays. paintCell
// relies on this answer to choose between the two.
bool ListControlDefImpl::hasCellText(int32_t row, int32_t column) const
{
    if (column != 0 || row >= getRowCount()) return true;
    const bool showsIconA = getRowIconA(row) != -1 && rowIconPictureA.get() != nullptr;
    const bool showsIconB = getRowIconB(row) != -1 && rowIconPictureB.get() != nullptr;
    return !showsIconA && !showsIconB;
}

// Sizes the columns to their content first, as the content size follows from them, and then sets
// the control no larger than the given size. The top left corner stays where it is.
void ListControlDefImpl::fitToContent(UIA::Size size)
{
    for (int32_t column = 0, columns = getColumnCount(); column < columns; ++column)
        setColumnWidth(column, getOptimalColumnWidth(column));
    int32_t width = 0;
    int32_t height = 0;
    getContentSize(width, height);
    width += getLeftInset() + getRightInset();
    height += getTopInset(false, false) + getBottomInset();
    const int32_t bar = part(kVerticalTrack).rect.width() > 0 ? part(kVerticalTrack).rect.width() : kDefaultBarThickness;
    int32_t fitWidth = std::min(size.width, width);
    int32_t fitHeight = std::min(size.height, height);
    // A bar takes room from the other direction. Content of 300 by 500 in a limit of 400 by 400
    // with a bar of 15 becomes 315 by 400: the height is cut, so the width grows for the vertical
    // bar. The width is tested afterwards because it may still be too small and need a horizontal
    // bar as well.
    if (fitHeight < height) fitWidth = std::min(size.width, fitWidth + bar);
    if (fitWidth < width) fitHeight = std::min(size.height, fitHeight + bar);
    setRect({rect_.left, rect_.top, rect_.left + fitWidth, rect_.top + fitHeight});
}

void ListControlDefImpl::paintCell(UIA::Picture& picture, int32_t row, int32_t column, const GP::Rect& rect)
{
    // Rows past the end are drawn with empty text, neither selected nor disabled, and the row
    // getters are not asked about them.
    const bool inList = row < getRowCount();
    const int32_t iconA = inList ? getRowIconA(row) : -1;
    const int32_t iconB = inList ? getRowIconB(row) : -1;
    const bool showsIconA = iconA != -1 && rowIconPictureA.get() != nullptr;
    const bool showsIconB = iconB != -1 && rowIconPictureB.get() != nullptr;
    const bool icons = !hasCellText(row, column);
    std::string text;
    if (inList && !icons) getCellText(row, column, text);
    SelectableTextPanelItem& item = getCellItem(column);
    // Drawn for icon cells too, with empty text, so that they get the same background and
    // selection as the others.
    item.drawCell(picture, rect, text, inList && isRowSelected(row), inList && !isRowEnabled(row));
    if (!icons) return;
    int32_t x = rect.left;
    if (showsIconA) UIA::Picture::copyPicture(picture, x, rect.top, *rowIconPictureA.get(), iconA);
    if (showsIconB) {
        // The width of the first strip counts even when this row shows no icon from it, so the
        // second icons line up in all rows: with frames of 16 and a spacing of 2 they start 18
        // pixels in.
        x += rowIconSpacing + (rowIconPictureA.get() != nullptr ? rowIconPictureA.get()->getFrameWidth() : 0);
        UIA::Picture::copyPicture(picture, x, rect.top, *rowIconPictureB.get(), iconB);
    }
}

void ListControlDefImpl::paintHeaderCell(UIA::Picture& picture, int32_t column, const GP::Rect& rect)
{
    // Titles are kept by data column, so a title stays with its column when the view order
    // changes.
    const std::string title = getColumnTitle(dataColumnFromView(column));
    UIA::PictureStateGuard guard(picture, rect);
    getHeaderItem().draw(picture, rect, 0, rect, &title, false);
}

bool ListControlDefImpl::onEvent(int32_t event, void* record, intptr_t extra)
{
    lastEventCode = event;
    // Taken before the base handles the event, since that may open an edit. Comparing afterwards
    // finds the press that opened it, and the text is then selected whole; a later press in the
    // open editor leaves the selection to the user.
    const bool wasEditing = editing != 0;
    const bool handled = ListControlBase::onEvent(event, record, extra);
    const auto* mouse = static_cast<const UIA::MouseButtonRecord*>(record);
    if (event == UIA::WindowEvent::kMouseButton && mouse->button == UIA::kLeftButton &&
        mouse->click != UIA::kButtonUp && editing && !wasEditing) {
        ListTextEditControl* text = getTextEditor();
        if (text != nullptr && text->isEnabled() && text->isVisible() && text->state() != 0) text->selectAll();
    }
    return handled;
}

// Decides whether handleMousePress may put off selecting an already selected row until the
// release. For value columns, kind 3, the editor's drag mode decides: the mode 1 set in addEditors
// gives false, so the press selects at once. Without a value editor the answer is true.
bool ListControlDefImpl::cellHandlesPress(int32_t /*row*/, int32_t column) const
{
    if (getColumnKind(dataColumnFromView(column)) == 3) {
        const ValueEditControl* values = getValueEditor();
        return values == nullptr || values->dragMode() == 0;
    }
    return cellsDraggable != 0;
}

// Takes a view column and converts it here; callers must not convert it first, or a reordered list
// would show the wrong cell.
void ListControlDefImpl::getCellText(int32_t row, int32_t column, std::string& text) const
{
    AlphaNumericalValue value;
    getCell(row, dataColumnFromView(column), value);
    text = value.toText();
}

// Starts from the column's minimum and reads the text of every row, so the cost grows with the row
// count. A widest text of 75 with insets of 4 on both sides gives 83. The title is not measured,
// and without a font the minimum is the answer.
int32_t ListControlDefImpl::getOptimalColumnWidth(int32_t column)
{
    int32_t widest = getColumnMinimumWidth(column);
    const SelectableTextPanelItem& item = getCellItem(column);
    const Font* font = item.getFont();
    if (font == nullptr) return widest;
    std::string text;
    for (int32_t row = 0, rows = getRowCount(); row < rows; ++row) {
        getCellText(row, column, text);
        widest = std::max(widest, font->getTextWidth(text) + item.insetLeft() + item.insetRight());
    }
    return widest;
}

// The base decides whether the edit may start. Kind 2 then gets the text editor and kind 3 the
// value editor, each laid out and filled before listeners hear of it.
bool ListControlDefImpl::startEditing(int32_t row, int32_t column)
{
    if (!ListControlBase::startEditing(row, column)) return false;
    const int32_t kind = getColumnKind(dataColumnFromView(column));
    Control* editor = nullptr;
    if (kind == 2 && getTextEditor() != nullptr) {
        placeTextEditor(*getTextEditor(), row, column);
        editor = getTextEditor();
    } else if (kind == 3 && getValueEditor() != nullptr) {
        placeValueEditor(*getValueEditor(), row, column);
        editor = getValueEditor();
    }
    // For the other kinds the list's user edits the cell itself and closes the edit.
    sendNotice(ListNotice::kEditorPlaced, row, column, 0, editor);
    // A listener of the notice may have ended the edit, so the state is asked again. The editor's
    // place is also read after the notice, in case the listener moved it.
    if (!editing || editor == nullptr) return true;
    const GP::Rect& place = editor->getRect();
    const GP::Point centre{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    if (kind == 3) {
        ValueEditControl& values = *getValueEditor();
        // Typing starts at once just for a value editor in drag mode 0 that is idle and has a
        // place; in other drag modes the editor stays laid over the cell without text entry.
        if (values.dragMode() == 0 && values.state() == 0 && !place.isEmpty()) values.startTextEntry(0, nullptr);
    } else {
        getTextEditor()->startEditingAt(centre);
    }
    return true;
}

// Hides both editors, whichever was in use and even when no edit is open, and then lets the base
// close the edit. The base comes last so that listeners of the notice it can send find the editors
// already hidden.
void ListControlDefImpl::stopEditing(bool notify, int32_t reason, void* event)
{
    for (Control* editor : {static_cast<Control*>(getTextEditor()), static_cast<Control*>(getValueEditor())}) {
        if (editor == nullptr) continue;
        // Quietly: hiding an editor is no news for the list.
        editor->removeListener(this);
        const GP::Rect& place = editor->getRect();
        editor->setRect({place.left, place.top, place.left, place.top});
        editor->setVisible(false);
        editor->setEnabled(false);
        // A hidden control hears no focus changes: it must not keep one.
        if (editor->isFocused()) editor->setFocused(false);
        editor->addListener(this);
    }
    ListControlBase::stopEditing(notify, reason, event);
}

bool ListControlDefImpl::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code == ControlNotice::kFocus && editing) {
        // Leaving the editor ends the edit as Enter would.
        const auto* focus = static_cast<const FocusNoticeRecord*>(data);
        // The editor hears of the loss first and may close the edit on its own through its
        // notices. The test of editing after it then keeps the edit from being ended twice. Focus
        // notices during an edit do not reach the base.
        if (focus != nullptr && focus->focused == 0) {
            if (controlId == kTextEditorId && getTextEditor() != nullptr) getTextEditor()->onFocusNotice(false);
            if (controlId == kValueEditorId && getValueEditor() != nullptr) getValueEditor()->onFocusNotice(false);
            // An editor whose gesture already ended tells no end of it again.
            if (editing) stopEditing(true, focus->trigger.code, focus->trigger.event);
        }
        return false;
    }
    return ListControlBase::onControlEvent(controlId, code, data);
}

// Looked up by id on each call, so there is no pointer to go stale when removeEditors deletes the
// editor. Null without an inner form or before addEditors has run, which callers have to test.
ListTextEditControl* ListControlDefImpl::getTextEditor() const
{
    return subForm_ != nullptr ? dynamic_cast<ListTextEditControl*>(subForm_->findControl(kTextEditorId)) : nullptr;
}

ValueEditControl* ListControlDefImpl::getValueEditor() const
{
    return subForm_ != nullptr ? dynamic_cast<ValueEditControl*>(subForm_->findControl(kValueEditorId)) : nullptr;
}

// The new editor belongs to the caller until addEditors hands it to the inner form.
ListTextEditControl* ListControlDefImpl::createTextEditor()
{
    auto* editor = new ListTextEditControl();
    editor->getTextItem().setFontId(cellItem.fontId(), parent_ != nullptr ? parent_->getFontManager() : nullptr);
    return editor;
}

ValueEditControl* ListControlDefImpl::createValueEditor()
{
    auto* editor = new ValueEditControl();
    editor->getTextItem().setFontId(cellItem.fontId(), parent_ != nullptr ? parent_->getFontManager() : nullptr);
    return editor;
}

void ListControlDefImpl::addEditors()
{
    // An existing text editor means that both are in place, so a repeated attach adds no second
    // pair.
    if (subForm_ == nullptr || getTextEditor() != nullptr) return;
    Control* text = createTextEditor();
    ValueEditControl* value = createValueEditor();
    value->setDragMode(1);
    // The ids come before the editors join the form: getTextEditor, getValueEditor and
    // removeEditors find them by these ids. The list starts to listen last, after the editors are
    // hidden, so it hears nothing of that.
    text->setId(kTextEditorId);
    value->setId(kValueEditorId);
    for (Control* editor : {text, static_cast<Control*>(value)}) {
        // The form shows what it takes: the editors hide until an edit.
        subForm_->addControl(editor);
        editor->setVisible(false);
        editor->setEnabled(false);
        editor->addListener(this);
    }
}

// Deletes the editors, so a pointer taken from getTextEditor or getValueEditor must not be used
// after this.
void ListControlDefImpl::removeEditors()
{
    if (subForm_ == nullptr) return;
    subForm_->deleteControl(kTextEditorId);
    subForm_->deleteControl(kValueEditorId);
}

// One editor serves many columns, so the look is copied anew for each edit; a setting left out
// here would stay as the column edited before had it.
void ListControlDefImpl::styleEditor(TextPanelItem& target, int32_t column)
{
    const SelectableTextPanelItem& style = getEditorStyleItem(column);
    target.setFillMode(style.fillMode());
    target.setColour(style.colour());
    target.setInsetLeft(style.insetLeft());
    target.setInsetRight(style.insetRight());
    target.setInsetTop(style.insetTop());
    target.setInsetBottom(style.insetBottom());
    target.setHorizontalAlignment(style.horizontalAlignment());
    target.setVerticalAlignment(style.verticalAlignment());
    target.setFontId(style.fontId(), parent_ != nullptr ? parent_->getFontManager() : nullptr);
}

void ListControlDefImpl::placeTextEditor(ListTextEditControl& editor, int32_t row, int32_t column)
{
    // The text is fetched as the cell shows it, through getCellText, after the editor has been
    // placed and styled for the column.
    placeEditor(editor, row, column);
    styleEditor(editor.getTextItem(), column);
    std::string text;
    getCellText(row, column, text);
    editor.setText(text);
    editor.invalidate(0);
}

// Gives the editor the cell's own type and the range that goes with it, then its value. Type and
// range change from cell to cell, so they are set anew each time.
void ListControlDefImpl::placeValueEditor(ValueEditControl& editor, int32_t row, int32_t column)
{
    placeEditor(editor, row, column);
    styleEditor(editor.getTextItem(), column);
    editor.setTextEntry(true);
    AlphaNumericalValue value;
    getCell(row, dataColumnFromView(column), value);
    AlphaNumericalValue low;
    AlphaNumericalValue high;
    // MIDI values run from 0 to 127 and channels from 1 to 16; the other types get the whole range
    // of their number type.
    switch (value.getType()) {
    case AlphaNumericalValue::kInt:
        low = AlphaNumericalValue::fromInt(std::numeric_limits<int32_t>::min());
        high = AlphaNumericalValue::fromInt(std::numeric_limits<int32_t>::max());
        break;
    case AlphaNumericalValue::kMidiValue:
        low = AlphaNumericalValue::fromTyped(0, AlphaNumericalValue::kMidiValue);
        high = AlphaNumericalValue::fromTyped(127, AlphaNumericalValue::kMidiValue);
        break;
    case AlphaNumericalValue::kMidiChannel:
        low = AlphaNumericalValue::fromTyped(1, AlphaNumericalValue::kMidiChannel);
        high = AlphaNumericalValue::fromTyped(16, AlphaNumericalValue::kMidiChannel);
        break;
    case AlphaNumericalValue::kDouble:
        // The lowest double is the negated maximum; numeric_limits<double>::min() is the smallest
        // positive normal value. The float range below is built the same way.
        low = AlphaNumericalValue::fromDouble(-std::numeric_limits<double>::max());
        high = AlphaNumericalValue::fromDouble(std::numeric_limits<double>::max());
        break;
    default:
        low = AlphaNumericalValue::fromFloat(-std::numeric_limits<float>::max());
        high = AlphaNumericalValue::fromFloat(std::numeric_limits<float>::max());
        break;
    }
    // A text cell is edited as the float it reads as.
    if (value.getType() != AlphaNumericalValue::kText) editor.setValueType(value.getType());
    editor.setMinimum(low);
    // The editor still holds the value of the cell edited before, so that one is set again after
    // each new bound, and the cell's value goes in once both bounds are in place.
    editor.setValue(editor.value(), false, 0, nullptr, false);
    editor.setMaximum(high);
    editor.setValue(editor.value(), false, 0, nullptr, false);
    editor.setValue(value, false, 0, nullptr, false);
    editor.invalidate(0);
}

void ListControlDefImpl::setHeaderHidden(bool hidden)
{
    // The stored flag has the opposite sense of the argument and is kept at 0 or 1, the form in
    // which save writes it.
    headerVisible = hidden ? 0 : 1;
    invalidate(kAllDirty);
}

void ListControlDefImpl::setRowSpacing(int32_t pixels)
{
    rowSpacing = pixels;
    invalidate(kAllDirty);
}

// Handles presses, double clicks and releases. A press on an unselected row selects at once and
// sets pressedOnCell so that the release does nothing more; a press on a selected one may leave
// the selecting to the release.
bool ListControlDefImpl::handleMousePress(const UIA::MouseButtonRecord& mouse)
{
    // Comes before the test of the buttons, so a double click on a divider fits the column with
    // any button.
    if (mouse.click == UIA::kDoubleClick && resizeMode == 1) {
        int32_t optimal = getOptimalColumnWidth(resizeIndex);
        if (optimal >= getColumnMinimumWidth(resizeIndex)) {
            setColumnWidth(resizeIndex, optimal);
            return true;
        }
    }
    if ((mouse.button & selectionButtons) == 0) return false;
    bool ctrl = (mouse.modifiers & UIA::kKeyCtrl) != 0;
    bool shift = (mouse.modifiers & UIA::kKeyShift) != 0;
    GP::Point point = toContent(mouse.x, mouse.y);
    int32_t rows = getRowCount();
    int32_t columns = getColumnCount();
    if (mouse.click == UIA::kButtonUp) {
        // The capture ends on the release of a selecting button whatever the press did, before any
        // of the returns below.
        releaseMouse();
        if (pressedOnCell) {
            pressedOnCell = 0;
            return true;
        }
        int32_t column = columnAtX(point.x);
        // Content y is negative in the header. A click on the column of the first sort key flips
        // its direction, and another column starts ascending: with {2, 0} in front, column 2
        // becomes {2, 1}, while column 3 gives {3, 0}. On a divider resizeMode is set, so ending a
        // resize there does not sort.
        if (point.y < 0 && isHeaderVisible() && column < columns) {
            if (resizeMode == 0 && isSortable(column)) {
                int32_t direction = 0;
                if (!sortKeys.empty() && sortKeys.front().column == column)
                    direction = sortKeys.front().direction == 0 ? 1 : 0;
                setSortColumn(column, direction);
                sendNotice(ListNotice::kHeaderClicked, 0, column, UIA::WindowEvent::kMouseButton,
                    const_cast<UIA::MouseButtonRecord*>(&mouse));
            }
            return true;
        }
        // Reached when the press selected nothing. getRowTop of the row count marks the end of the
        // rows, so the empty space below them selects nothing.
        if (point.y >= 0 && point.y < getRowTop(rows) && column < columns) {
            int32_t row = rowAtY(point.y);
            return selectCell(row, column, ctrl, shift, isRowSelected(row));
        }
        if (resizeMode != 0) leaveResizeMode();
        resizeIndex = -1;
        return false;
    }
    // The press begins a resize, and an open editor would no longer fit its cell. A resizeIndex of
    // -1 is left by a release outside the cells and names no column, so the mode is dropped
    // instead.
    if (resizeMode != 0) {
        stopEditing(false);
        if (resizeIndex == -1) leaveResizeMode();
        return true;
    }
    int32_t row = point.y < 0 ? -1 : rowIndexAt(point.y);
    int32_t column = columnAtX(point.x);
    if (row < 0 || row >= rows || column < 0 || column >= columns) {
        pressedOnCell = 0;
        return false;
    }
    // Sent before the selection changes. The row's state is read after it, so a change made by a
    // listener counts in the choice below.
    sendNotice(ListNotice::kCellPressed, row, column, UIA::WindowEvent::kMouseButton,
        const_cast<UIA::MouseButtonRecord*>(&mouse));
    bool wasSelected = isRowSelected(row);
    if (!wasSelected || !cellHandlesPress(row, column)) {
        pressedOnCell = 1;
        return selectCell(row, column, ctrl, shift, wasSelected || mouse.click == UIA::kDoubleClick);
    }
    // The release selects, so that the selection can be dragged away first.
    // A double click acts on its press: its listeners may have replaced the
    // rows (a folder opened) before the release comes, so it selects nothing.
    pressedOnCell = mouse.click == UIA::kDoubleClick ? 1 : 0;
    return true;
}

// Sets the width while a divider is dragged; otherwise it looks for a divider under the pointer
// and enters or leaves resize mode, which the next press then relies on.
bool ListControlDefImpl::handleMouseMove(const UIA::MouseMoveRecord& mouse)
{
    GP::Point point = toContent(mouse.x, mouse.y);
    if (leftButtonDown && resizeMode == 1 && resizeIndex >= 0) {
        // Both values are content coordinates, so scrolling does not matter: a pointer at 300 over
        // a column that starts at 205 asks for a width of 95.
        setColumnWidth(resizeIndex, point.x - getColumnLeft(resizeIndex));
        invalidate(kAllDirty);
        return true;
    }
    int32_t columns = getColumnCount();
    if (isHeaderVisible() && point.y < 0 && point.y >= -getHeaderHeight() && columns > 0) {
        // To the right of the last column that column is still the candidate, so its divider can
        // be caught from outside.
        int32_t column = std::min(columnAtX(point.x), columns - 1);
        int32_t left = getColumnLeft(column);
        int32_t right = left + getColumnWidth(column);
        int32_t spacing = getColumnSpacing();
        int32_t match = -1;
        // A divider covers the gap and two pixels on each side. A column from 105 to 205 with a
        // spacing of 5 is caught from 203 to 212, and its left neighbour, which ends at 100, from
        // 98 to 107. The same strip is thus found from either side of the gap.
        if (isColumnResizable(column) && point.x >= right - 2 && point.x <= right + spacing + 2) match = column;
        else if (column > 0 && isColumnResizable(column - 1) && point.x >= left - spacing - 2 && point.x <= left + 2)
            match = column - 1;
        if (match >= 0) {
            // Cursor and capture are set once on entry; moving on to another divider changes the
            // index alone. The capture brings moves from outside the list, so leaving the divider
            // is noticed there too.
            if (resizeMode != 1) {
                resizeMode = 1;
                setCursor(getColumnResizeCursor());
                captureMouse();
            }
            resizeIndex = match;
            return true;
        }
    }
    if (resizeMode != 0) leaveResizeMode();
    return false;
}

// Mode, cursor and capture are given up together, as handleMouseMove took them. resizeIndex keeps
// its value, so it means something just while resizeMode is set.
void ListControlDefImpl::leaveResizeMode()
{
    resizeMode = 0;
    setCursor(getNormalCursor());
    releaseMouse();
}

} // namespace OV::VUX::DETAIL

namespace OV::VUX::DETAIL {

// Without a form only the id is kept; attach resolves it.
void ListControlDefImpl::setBackgroundMode(int32_t mode)
{
    if (background.setFillMode(mode)) invalidate(kAllDirty);
}

void ListControlDefImpl::setBackgroundColor(uint32_t colour)
{
    if (background.setColour(colour)) invalidate(kAllDirty);
}

void ListControlDefImpl::setBackgroundPictureId(uint32_t id)
{
    setPartPicture(background, id);
    if (background.picture() != nullptr) invalidate(kAllDirty);
}

void ListControlDefImpl::setHeaderBackgroundMode(int32_t mode)
{
    if (headerItem.setFillMode(mode)) invalidate(kAllDirty);
}

// Without a parent the font stays unresolved and nothing is repainted; attach resolves it later.
// The header's height follows the new font because getHeaderHeight reads it on each call.
void ListControlDefImpl::setHeaderFontId(uint32_t id)
{
    headerItem.setFontId(id, parent_ != nullptr ? parent_->getFontManager() : nullptr);
    if (headerItem.getFont() != nullptr) invalidate(kAllDirty);
}

void ListControlDefImpl::setCellBackgroundMode(int32_t mode)
{
    if (cellItem.setFillMode(mode)) invalidate(kAllDirty);
}

void ListControlDefImpl::setCellBackgroundPictureId(uint32_t id)
{
    setPartPicture(cellItem, id);
    if (cellItem.picture() != nullptr) invalidate(kAllDirty);
}

void ListControlDefImpl::setCellFontId(uint32_t id)
{
    cellItem.setFontId(id, parent_ != nullptr ? parent_->getFontManager() : nullptr);
    if (cellItem.getFont() != nullptr) invalidate(kAllDirty);
}

// Repaints even when no font was resolved, unlike setCellFontId.
void ListControlDefImpl::setCellHighlightFontId(uint32_t id)
{
    cellItem.setHighlightFontId(id, parent_ != nullptr ? parent_->getFontManager() : nullptr);
    invalidate(kAllDirty);
}

void ListControlDefImpl::setHighlightColor(uint32_t colour)
{
    cellItem.setHighlightColour(colour);
    invalidate(kAllDirty);
}

void ListControlDefImpl::setCellInsetLeft(int32_t pixels)
{
    // An equal value returns early and spares a repaint of the whole list. The inset also counts
    // in getOptimalColumnWidth, but widths already stored stay as they are.
    if (pixels == cellItem.insetLeft()) return;
    cellItem.setInsetLeft(pixels);
    invalidate(kAllDirty);
}

void ListControlDefImpl::setCellInsetRight(int32_t pixels)
{
    if (pixels == cellItem.insetRight()) return;
    cellItem.setInsetRight(pixels);
    invalidate(kAllDirty);
}

void ListControlDefImpl::setCellInsetTop(int32_t pixels)
{
    // The top and bottom insets count in getLineHeight as well as in the drawing of the cell.
    if (pixels == cellItem.insetTop()) return;
    cellItem.setInsetTop(pixels);
    invalidate(kAllDirty);
}

void ListControlDefImpl::setCellInsetBottom(int32_t pixels)
{
    if (pixels == cellItem.insetBottom()) return;
    cellItem.setInsetBottom(pixels);
    invalidate(kAllDirty);
}

} // namespace OV::VUX::DETAIL

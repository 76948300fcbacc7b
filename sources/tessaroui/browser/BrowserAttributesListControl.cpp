/*
 * Keeps one list of attribute or property values in step with its container and turns its ticks
 * into query terms, or into pending edits when an ItemSelectionManager is set. Container
 * broadcasts rebuild the rows through showContainer. While searching, a click changes Row::ticked,
 * and PublishTicks passes the ticks to the next tree level and to source, the query's view of this
 * list. While editing, clicks go to editSelection, whose callback refills Row::tick; the two
 * fields are independent. Calls that tell listeners can rebuild rows, so a reference into rows
 * must not be used after them.
 */
#include "tessaroui/browser/BrowserAttributesListControl.h"

#include "tessaroui/browser/DBAttributesData.h"
#include "tessaroui/widgets/BrowserListDropData.h"
#include "tessaroui/widgets/GroupDropData.h"
#include "tessaroui/widgets/PresetDropData.h"
#include "tslibs/attributedb/Database.h"
#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/WindowingFrame.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>

namespace BRWS {

std::string PropertyValueText(int32_t property)
{
    const OV::DB::AttributeValue value = OV::DB::Database::instance().getPropertyValue(property);
    switch (value.kind) {
    case OV::DB::AttributeValue::kInteger: return std::to_string(value.number);
    case OV::DB::AttributeValue::kText: return value.string;
    case OV::DB::AttributeValue::kTextList: {
        std::string text;
        // The separator depends on the text so far, not on the position: {"a", "b"} gives "a, b",
        // but {"", "b"} gives "b".
        for (const std::string& element : value.list)
            text += (text.empty() ? "" : ", ") + element;
        return text;
    }
    case OV::DB::AttributeValue::kDateTime: {
        // The number counts microseconds and time_t seconds: 90000000 becomes 90, shown as
        // 1970-01-01 00:01 where local time is UTC. A negative number, or one that localtime_r
        // cannot convert, gives an empty text.
        const std::time_t seconds = static_cast<std::time_t>(value.number / 1000000);
        std::tm local{};
        if (value.number < 0 || localtime_r(&seconds, &local) == nullptr) return {};
        char text[32] = {};
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
        return text;
    }
    default: return {};
    }
}

BrowserAttributesListControl::BrowserAttributesListControl() : source(this)
{
    // A value dragged away goes as its name (onto a list of a user's class).
    setCellsDraggable(true);
}

// Leaves the container and the selection first, so neither can call into a list that is half
// destroyed, then leaves the column chain, which holds this list by address. queryResult is a
// plain pointer, so a result given to the list must still be alive here.
BrowserAttributesListControl::~BrowserAttributesListControl()
{
    DetachFromContainer();
    if (queryResult != nullptr) {
        source.setColumn(false, source.getColumnPosition());
        queryResult->getSetContainers().removeColumn(this);
    }
}

void BrowserAttributesListControl::SetQueryResult(DatabaseQueryResult* result)
{
    queryResult = result;
    source.setOwner(result);
}

// wasActive is read before setColumn overwrites it, so the query source is added or detached only
// on a real change; a repeated call with active true just updates the position. The result
// receives the address of source.query, a member of this list.
void BrowserAttributesListControl::SetListActive(bool active, int32_t position)
{
    if (queryResult == nullptr) return;
    const bool wasActive = source.isColumn();
    source.setColumn(active, position);
    if (active && !wasActive) queryResult->addQuerySource(&source.query);
    if (!active && wasActive) source.detach();
}

// The old container is left first, so the list does not listen to two at once. The edit selection
// must be set by now, because the create row is added only if it is there when the rows are built.
// Null just detaches.
void BrowserAttributesListControl::BindContainer(AttributesContainerBase* shown)
{
    DetachFromContainer();
    container = shown;
    if (container != nullptr && !container->notifier.isListening(this)) container->notifier.addListener(this, true);
    // Joining tells the list at once: the ticks are right from the start.
    if (container != nullptr && editSelection != nullptr) editSelection->addListener(this);
}

// Works with nothing bound as well. Emptying rows drops their ticks too, so showContainer finds
// none to carry over when the next container is bound.
void BrowserAttributesListControl::DetachFromContainer()
{
    if (editSelection != nullptr) editSelection->removeListener(this);
    if (container != nullptr && container->notifier.isListening(this)) container->notifier.removeListener(this);
    container = nullptr;
    rows.clear();
    attributeNames.clear();
    propertyValueIds.clear();
    contentKind = kNothing;
}

// A null sender means the container is going away, so its pointer must be dropped here; otherwise
// the rows are rebuilt from it. Afterwards the ticks are settled: editing, they are read afresh
// from the selection; searching, the term is rebuilt, so values no longer listed stop narrowing
// the query.
void BrowserAttributesListControl::onBroadcast(Broadcast* from)
{
    if (from == nullptr) {
        // The container goes: leaving lets its next listener be told.
        if (container != nullptr) container->notifier.removeListener(this);
        container = nullptr;
        rows.clear();
        contentKind = kNothing;
    } else {
        showContainer();
    }
    if (editSelection != nullptr) refreshTicks();
    else publishSelection(false);
    invalidate(kAllDirty);
}

// The editing counterpart of showTreeChildren. A first-level value counts if all or just some of
// the selected items carry it, so the second level offers the members of both. The create row does
// not count, as refreshTicks leaves it at kTickNone.
void BrowserAttributesListControl::onSelectionChanged(ItemSelectionManager&)
{
    refreshTicks();
    // A tree's second level offers the members of what the items carry.
    auto* level = dynamic_cast<AttributesTreeSubAttributesContainer*>(container);
    if (level != nullptr && level->column == 0) {
        std::vector<std::string> carried;
        for (const Row& row : rows)
            if (row.tick != ItemAttributesMap::kTickNone) carried.push_back(row.value);
        level->showMembers(carried, false);
    }
    invalidate(kAllDirty);
}

// Asks the selection about each row, a property value by key and id and an attribute by its text.
// The create row stands for no value, so the selection is not asked about it.
void BrowserAttributesListControl::refreshTicks()
{
    const int32_t key = getPropertyKey();
    for (Row& row : rows)
        row.tick = editSelection == nullptr || row.createsValue ? ItemAttributesMap::kTickNone
                   : contentKind == kProperties ? editSelection->propertyTick(key, row.property)
                                                : editSelection->attributeTick(row.value);
}

int32_t BrowserAttributesListControl::GetRowTick(int32_t row) const
{
    return row >= 0 && row < getRowCount() ? rows[size_t(row)].tick : ItemAttributesMap::kTickNone;
}

// Only kTickAll makes a click take the value away, so a value carried by some of the items is
// first given to the rest, and a second click removes it from all. The tick is not set here; it
// comes back through onSelectionChanged.
void BrowserAttributesListControl::toggleValue(int32_t row)
{
    if (row < 0 || row >= getRowCount() || editSelection == nullptr || IsCreateRow(row)) return;
    const Row& shown = rows[size_t(row)];
    const bool add = shown.tick != ItemAttributesMap::kTickAll;
    // Copied: telling the selection's listeners may rebuild the rows.
    if (contentKind == kProperties) editSelection->setPropertyTicked(shown.property, add);
    else editSelection->setAttributeTicked(std::string(shown.value), add);
}

void BrowserAttributesListControl::paintCell(OV::UIA::Picture& picture, int32_t row, int32_t column,
                                             const OV::GP::Rect& rect)
{
    ListControlDefImpl::paintCell(picture, row, column, rect);
    // Drawn after the base cell so that the mark lies on top of it.
    if (editSelection != nullptr) PaintTickMark(picture, rect, GetRowTick(row));
}

void BrowserAttributesListControl::showContainer()
{
    // Read before the rows are cleared, because the ticks live in the rows themselves.
    const std::vector<std::string> kept = GetTickedTexts();
    rows.clear();
    if (auto* property = dynamic_cast<PropertyVariantContainer*>(container)) {
        showPropertyValues(property->shownValues);
    } else if (auto* names = dynamic_cast<AttributeClassContainer*>(container)) {
        showAttributes(names->shownValues);
    } else if (auto* level = dynamic_cast<AttributesTreeSubAttributesContainer*>(container)) {
        showAttributes(level->shownValues);
    } else {
        contentKind = kNothing;
    }
    // A list keeps its ticks across a change of its values (a member joining
    // a class, a tree level's new members) where the values stay.
    TickTexts(kept);
}

// Appends, so the caller must have emptied rows. The create row comes last and is not part of
// attributeNames, which keeps the indices of names and rows equal: three names in a user's class
// give three entries but four rows while editing.
void BrowserAttributesListControl::showAttributes(const std::vector<std::string>& names)
{
    contentKind = kAttributes;
    attributeNames = names;
    propertyValueIds.clear();
    for (const std::string& name : names)
        rows.push_back({name, name, -1, false});
    if (editSelection != nullptr && container != nullptr && container->identifier().userClass != 0)
        rows.push_back({kCreateNewText, {}, -1, false, 0, true});
}

bool BrowserAttributesListControl::IsCreateRow(int32_t row) const
{
    return row >= 0 && row < getRowCount() && rows[size_t(row)].createsValue;
}

// Membership comes before the tick: joining the class makes it tell its lists, which rebuilds the
// rows with the new name, and setAttributeTicked then has a row to show its tick on.
void BrowserAttributesListControl::OnNameTyped(const std::string& name)
{
    if (queryResult == nullptr || editSelection == nullptr || container == nullptr) return;
    if (contentKind == kProperties) {
        addPropertyValue(name);
        return;
    }
    // A refusal (a member already) keeps the create row; nothing to tell.
    if (!queryResult->getSetContainers().addToUserClass(container, name)) return;
    editSelection->setAttributeTicked(name, true);
}

void BrowserAttributesListControl::addPropertyValue(const std::string& text)
{
    auto* property = dynamic_cast<PropertyVariantContainer*>(container);
    if (property == nullptr || property->keyId < 0) return;
    // A value the database does not know yet is made there now; the items get it on Save.
    const int32_t id = OV::DB::Database::instance().findOrAddStringProperty(property->keyId, text, true);
    if (id < 0) return;
    // A text that names a value already listed skips the insertion and is only ticked, so no value
    // gets a second row.
    if (std::find(propertyValueIds.begin(), propertyValueIds.end(), id) == propertyValueIds.end()) {
        {
            // The container's value lists are changed under this mutex. The inner block ends the
            // lock before setPropertyTicked tells the listeners, so their code does not run with
            // it held.
            std::lock_guard lock(queryResult->getSetContainers().getMutex());
            if (std::find(property->allValues.begin(), property->allValues.end(), id) == property->allValues.end())
                property->allValues.push_back(id);
            if (std::find(property->shownValues.begin(), property->shownValues.end(), id) ==
                property->shownValues.end())
                property->shownValues.push_back(id);
        }
        // Ids and rows must grow at the same place. With ids {4, 9} and rows 4, 9, create, adding
        // 12 gives ids {4, 9, 12} and rows 4, 9, 12, create.
        propertyValueIds.push_back(id);
        // The new value takes the create row's place; a fresh create row follows it.
        const auto create = std::find_if(rows.begin(), rows.end(), [](const Row& row) { return row.createsValue; });
        rows.insert(create, Row{PropertyValueText(id), {}, id, false});
    }
    // Telling the selection's listeners ticks the row.
    editSelection->setPropertyTicked(id, true);
}

// A property row is known by its id and leaves value empty, the reverse of an attribute row, whose
// property is -1. The create row here needs only an edit selection, not a user's class. Appends,
// like showAttributes.
void BrowserAttributesListControl::showPropertyValues(const std::vector<int32_t>& ids)
{
    contentKind = kProperties;
    propertyValueIds = ids;
    attributeNames.clear();
    for (int32_t id : ids)
        rows.push_back({PropertyValueText(id), {}, id, false});
    if (editSelection != nullptr) rows.push_back({kCreateNewText, {}, -1, false, 0, true});
}

bool BrowserAttributesListControl::isRowSelected(int32_t row) const
{
    return row >= 0 && row < getRowCount() && rows[size_t(row)].ticked;
}

// Only records the tick; the query and the next tree level learn of it when PublishTicks runs.
void BrowserAttributesListControl::storeRowSelected(int32_t row, bool selected)
{
    if (row >= 0 && row < getRowCount()) rows[size_t(row)].ticked = selected;
}

std::string BrowserAttributesListControl::RowText(int32_t row) const
{
    return row >= 0 && row < getRowCount() ? rows[size_t(row)].text : std::string();
}

// Handles left presses and releases inside the rows and passes the rest to the base list. A press
// is kept in pendingClick and acted on at the release if that falls on the same row: pressing row
// 2 and releasing over row 3 changes nothing.
bool BrowserAttributesListControl::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonRecord*>(record);
        const OV::GP::Rect& view = getView();
        const bool inRows = mouse.x >= view.left && mouse.x < view.right && mouse.y >= view.top && mouse.y < view.bottom;
        if (mouse.button == OV::UIA::kLeftButton && mouse.click == OV::UIA::kButtonUp) {
            // A press that became a drag has been let go of already.
            const PendingClick pressed = pendingClick;
            // Cleared on every left release, even one outside the rows, so an old press cannot
            // pair with a later release.
            pendingClick = {};
            if (inRows && pressed.row >= 0 && pressed.row == getRowAt(mouse.y)) clickRow(pressed.row, pressed.modifiers);
            if (inRows) return true;
        }
        if (inRows && mouse.button == OV::UIA::kLeftButton) {
            const int32_t row = getRowAt(mouse.y);
            // Editing, a quick second click counts as a click of its own.
            const bool press = mouse.click == OV::UIA::kButtonDown ||
                               (mouse.click == OV::UIA::kDoubleClick && editSelection != nullptr);
            // While searching, the second press of a double click ends here and leaves nothing
            // pending, so a double click changes the tick once. The row test catches a press below
            // the last row.
            if (!press || row < 0 || row >= getRowCount()) return true;
            // The press may begin a drag of the value's name.
            dragPress = {mouse.x, mouse.y};
            DropSource::handleEvent(event, record);
            // When a cell editor opens, no click is left pending, so the release does not act on
            // the row as well.
            if (editSelection != nullptr && startEditing(row, 0)) return true;
            // The ticks change on the release, so a press that starts a drag leaves them.
            pendingClick = {row, mouse.modifiers};
            return true;
        }
    }
    return ListControlDefImpl::onEvent(event, record, extra);
}

// While searching, a click on a ticked row only unticks that row, whatever the mode: with rows 1
// and 3 ticked in single mode, a plain click on 3 leaves 1 ticked.
void BrowserAttributesListControl::clickRow(int32_t row, uint32_t modifiers)
{
    if (row < 0 || row >= getRowCount()) return;
    if (editSelection != nullptr) {
        toggleValue(row);
        return;
    }
    // The modifiers swap the two modes for an unticked row, so in multi mode a modified click
    // picks the row alone.
    const bool modified = (modifiers & (OV::UIA::kKeyAlt | OV::UIA::kKeyCtrl | OV::UIA::kKeyShift)) != 0;
    const bool multi = GetSelectionMode() == kMultiSelect;
    // Multi: a plain click toggles; single: a plain click picks the row alone
    // (a second click lets it go), a modified click toggles.
    if (multi != modified || isRowSelected(row)) {
        ToggleRow(row, !isRowSelected(row));
    } else {
        // Cleared directly and not through ToggleRow, so the query is told once, after the picked
        // row is ticked.
        for (Row& other : rows)
            other.ticked = false;
        ToggleRow(row, true);
    }
}

void BrowserAttributesListControl::ToggleRow(int32_t row, bool on)
{
    if (row < 0 || row >= getRowCount()) return;
    rows[size_t(row)].ticked = on;
    // The second level and the columns change before one search runs.
    PublishTicks();
}

// Answers the drag notices and leaves the others to the base list. A drag that carries an
// attribute name is judged as a name alone: if the name is refused, the drag is not tried as
// results.
bool BrowserAttributesListControl::notify(int32_t code, OV::VUX::ListEventInfo& info)
{
    if (code == OV::VUX::ListNotice::kDragStart) {
        if (!startAttributeDrag(info.row)) return false;
        pendingClick = {};
        return true;
    }
    if (code == OV::VUX::ListNotice::kDragEnded) return true;
    if (code != OV::VUX::ListNotice::kDragOver && code != OV::VUX::ListNotice::kDrop)
        return BrowserAttributeRowsList::notify(code, info);
    auto* drag = static_cast<OV::UIA::Event*>(info.data);
    if (drag == nullptr) return false;
    if (const DBAttributesData* name = DBAttributesData::Of(*drag)) {
        if (!acceptsAttributeName(*name)) return false;
        if (code == OV::VUX::ListNotice::kDragOver) {
            drag->acceptDrop(this, OV::UIA::Event::kDropCopy);
        } else if (name->addOnDrop != 0) {
            // The class tells its lists, this one too, which show the new member.
            queryResult->getSetContainers().addToUserClass(container, name->draggedName);
        }
        return true;
    }
    if (!acceptsResultsDrop(*drag, info.row)) return false;
    if (code == OV::VUX::ListNotice::kDragOver) {
        drag->acceptDrop(this, OV::UIA::Event::kDropCopy);
        return true;
    }
    // Copied: the assignment requeries, which rebuilds the rows.
    const Row dropped = rows[size_t(info.row)];
    // A property value goes as its id with an empty text, an attribute as its text with id -1.
    resultsActions->AssignToSelectedItems(contentKind == kProperties ? std::string() : dropped.value,
                                          dropped.property);
    return true;
}

// BeginAttributeAssignment comes last, so it is asked only when the drag carries results and lies
// over a real value. notify comes here for the drop as well as for dragging over, so it is asked
// again at the drop.
bool BrowserAttributesListControl::acceptsResultsDrop(OV::UIA::Event& drag, int32_t row) const
{
    if (editSelection != nullptr || resultsActions == nullptr || row < 0 || row >= getRowCount() || IsCreateRow(row))
        return false;
    if (contentKind != kAttributes && contentKind != kProperties) return false;
    // The tab's results travel as rows, or as the preset or groups their kind drags.
    const auto* results =
        dynamic_cast<const BrowserListDropData*>(OV::UIA::getInternalDragObject(drag, BrowserListDropData::FormatTag()));
    const bool fromResults = (results != nullptr && results->source == BrowserListDropData::kSourceDatabaseResults) ||
                             !PresetDropData::PathOf(drag).IsEmpty() || !GroupDropData::PathsOf(drag).empty();
    return fromResults && resultsActions->BeginAttributeAssignment();
}

// What travels is an attribute's text, so property lists and the create row refuse. window stays
// null when the parent is not a form with a windowing frame.
bool BrowserAttributesListControl::startAttributeDrag(int32_t row)
{
    if (row < 0 || row >= getRowCount() || IsCreateRow(row) || contentKind != kAttributes || container == nullptr)
        return false;
    if (container->typeCode != kSetContainerCode && container->typeCode != kTreeColumnCode) return false;
    const auto* form = dynamic_cast<const OV::VUX::Form*>(getParent());
    OV::VUX::WindowingFrame* frame = form != nullptr ? form->getWindowingFrame() : nullptr;
    OV::UIA::WindowBase* window = frame != nullptr ? frame->getWindowOf() : nullptr;
    OV::UIA::startInternalDrag(std::make_shared<DBAttributesData>(rows[size_t(row)].value, true),
                               OV::UIA::Event::kDropCopy, window, nullptr, nullptr);
    return true;
}

// Its success also tells notify that queryResult and container are not null. Refusing names
// already in attributeNames means a value dropped back on its own list adds no duplicate.
bool BrowserAttributesListControl::acceptsAttributeName(const DBAttributesData& name) const
{
    if (queryResult == nullptr || container == nullptr || container->identifier().userClass == 0 ||
        contentKind != kAttributes || name.draggedName.empty())
        return false;
    return std::find(attributeNames.begin(), attributeNames.end(), name.draggedName) == attributeNames.end();
}

int32_t BrowserAttributesListControl::TakeUserAttributeRowAt(int32_t y)
{
    const int32_t row = getRowAt(y);
    if (container == nullptr || container->identifier().userClass == 0 || contentKind != kAttributes) return -1;
    if (row < 0 || row >= getRowCount() || IsCreateRow(row)) return -1;
    // While searching, the old ticks go without being published and ToggleRow then publishes once.
    // While editing, nothing is ticked, since that would change the selected items.
    if (editSelection == nullptr) {
        for (Row& other : rows)
            other.ticked = false;
        ToggleRow(row, true);
    }
    return row;
}

std::string BrowserAttributesListControl::GetRowValue(int32_t row) const
{
    return row >= 0 && row < getRowCount() ? rows[size_t(row)].value : std::string();
}

void BrowserAttributesListControl::ClearTicks()
{
    for (Row& row : rows)
        row.ticked = false;
    PublishTicks();
}

void BrowserAttributesListControl::PublishTicks()
{
    invalidate(kAllDirty);
    if (queryResult == nullptr) return;
    // Must stay in scope until the function returns, so that both calls below fall inside one
    // suspension.
    QuerySuspension batch(*queryResult, false);
    showTreeChildren();
    publishSelection(false);
}

void BrowserAttributesListControl::showTreeChildren()
{
    auto* level = dynamic_cast<AttributesTreeSubAttributesContainer*>(container);
    if (level == nullptr || level->column != 0) return;
    level->showMembers(GetTickedTexts(), false);
}

std::vector<std::string> BrowserAttributesListControl::GetTickedTexts() const
{
    std::vector<std::string> texts;
    for (const Row& row : rows)
        if (row.ticked) texts.push_back(row.text);
    return texts;
}

// Adds ticks and clears none. A text that is no longer offered matches no row and is dropped,
// which is how a tick ends when its value disappears.
void BrowserAttributesListControl::TickTexts(const std::vector<std::string>& texts)
{
    for (const std::string& text : texts)
        for (Row& row : rows)
            if (row.text == text) {
                row.ticked = true;
                break;
            }
}

// Builds one term per ticked row, so no ticks means no terms. A list outside the column chain
// hands its terms over silently even if the caller asks otherwise.
void BrowserAttributesListControl::publishSelection(bool silent)
{
    std::vector<OV::DB::Query> terms;
    for (const Row& row : rows)
        if (row.ticked)
            terms.push_back(contentKind == kProperties ? OV::DB::Query::hasPropertyId(row.property)
                                                       : OV::DB::Query::hasAttribute(row.value));
    source.setValues(std::move(terms), silent || !source.isColumn());
}

// Gives the position among the container's entries, not the row number, as showColumnState may
// offer fewer rows. With entries {a, b, c} and rows b, c, row 0 gives 1; a value not among the
// entries gives -1.
int32_t BrowserAttributesListControl::entryIndexOf(const Row& row) const
{
    if (contentKind == kProperties) {
        const auto found = std::find(propertyValueIds.begin(), propertyValueIds.end(), row.property);
        return found != propertyValueIds.end() ? int32_t(found - propertyValueIds.begin()) : -1;
    }
    const auto found = std::find(attributeNames.begin(), attributeNames.end(), row.value);
    return found != attributeNames.end() ? int32_t(found - attributeNames.begin()) : -1;
}

std::vector<std::pair<int32_t, std::string>> BrowserAttributesListControl::getTickedRows() const
{
    std::vector<std::pair<int32_t, std::string>> ticked;
    for (const Row& row : rows)
        if (row.ticked) ticked.emplace_back(entryIndexOf(row), row.text);
    return ticked;
}

int32_t BrowserAttributesListControl::getPropertyKey() const
{
    const auto* property = dynamic_cast<const PropertyVariantContainer*>(container);
    return property != nullptr ? property->keyId : -1;
}

// Replaces the rows with the state's entries but leaves attributeNames and propertyValueIds as
// they were. selectedIndices count within the state's own entries: for {a, b, c} and {0, 3}, a is
// ticked and 3 is skipped.
void BrowserAttributesListControl::showColumnState(const ColumnState& state)
{
    // A state without ticks (the first column's) keeps the list's own where
    // their values are still offered.
    const std::vector<std::string> kept = GetTickedTexts();
    rows.clear();
    if (state.kind == ColumnState::kProperties) {
        for (int32_t id : state.propertyEntries)
            rows.push_back({PropertyValueText(id), {}, id, false});
    } else {
        for (const std::string& name : state.attributeEntries)
            rows.push_back({name, name, -1, false});
    }
    for (int32_t index : state.selectedIndices)
        if (index >= 0 && index < getRowCount()) rows[size_t(index)].ticked = true;
    if (state.selectedIndices.empty()) TickTexts(kept);
    // The term follows the ticks that are still offered; the caller runs the search.
    publishSelection(true);
    invalidate(kAllDirty);
}

} // namespace BRWS

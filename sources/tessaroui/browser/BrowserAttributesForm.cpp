/*
 * Keeps the search columns of several setups as plain states and turns them into live columns and
 * back. SelectSearchSetup rebuilds the columns from a setup, StoreSearchSetup reads them back into
 * it, and the setups travel to the registry as a Base64 stream, loaded by initialize and saved by
 * Close. While settingsBusy is raised, ticked values are left out of that exchange. The context
 * menu packs an action and a container id into one entry id, which OnContextMenuEntry takes apart
 * again.
 */
#include "tessaroui/browser/BrowserAttributesForm.h"

#include "tessaroui/browser/BrowserAttributesListControl.h"
#include "tessaroui/browser/BrowserMultilistForm.h"
#include "tessaroui/database/DatabaseQueryResult.h"
#include "tessaroui/panels/PanelFormServices.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/TranslateText.h"
#include "vux/core/src/menus/PopupMenu.h"

#include "gp/Base64.h"
#include "gp/MemoryStream.h"
#include "gp/Registry.h"

#include <algorithm>

namespace BRWS {

namespace {

constexpr uint32_t kSettingsVersion = 2;
// Version 2 records carry a selection mode; version 1 records are read without one.
constexpr uint32_t kRecordVersion = 2;

// Fields not set here keep the defaults of ColumnState.
BrowserAttributesForm::ColumnState defaultColumn(const char* name, uint32_t code, int32_t lists)
{
    BrowserAttributesForm::ColumnState state;
    state.container = AttributesContainerIdentifier(name, code);
    state.listCount = lists;
    return state;
}

} // namespace

std::array<BrowserAttributesForm::Setup, BrowserAttributesForm::kSetupCount>
BrowserAttributesForm::DefaultSearchSetups()
{
    const Setup common{defaultColumn("Type", kTreeContainerCode, 2), defaultColumn("Bank", kPropertyContainerCode, 1),
                       defaultColumn("Timbre", kSetContainerCode, 1)};
    const Setup presets{defaultColumn("Category", kTreeContainerCode, 2),
                        defaultColumn("Bank", kPropertyContainerCode, 1)};
    // The setup at index 2 alone starts with "Category" and no "Timbre" column.
    return {common, common, presets, common};
}

void BrowserAttributesForm::initialize()
{
    // A second run would load the stored settings over states changed since.
    if (isInitialised()) return;
    BrowserAttributesFormBase::initialize();
    LoadSearchSettings();
}

void BrowserAttributesForm::release()
{
    // Closing stores what the live columns show, so it has to come before the base class releases
    // them.
    Close();
    BrowserAttributesFormBase::release();
}

void BrowserAttributesForm::Close()
{
    // A negative index means no setup is open. A second Close, such as the one from release(),
    // stops here instead of storing an empty row of columns over the setup.
    if (currentSetup < 0) return;
    // Must run before the index is reset and the columns go, since it reads both.
    SaveSearchSettings();
    currentSetup = -1;
    RemoveAllColumns();
}

BrowserMultilistForm* BrowserAttributesForm::AddSearchColumn()
{
    if (queryResult == nullptr) return nullptr;
    const int32_t slot = queryResult->getSlotIds().newSlotId();
    BrowserMultilistForm* column = AddColumn(slot);
    // The slot is registered only when the column was made, so the slot table never gets a null
    // column from here.
    if (column != nullptr) queryResult->getSlotIds().addSlot(slot, column);
    return column;
}

void BrowserAttributesForm::RemoveColumn(int32_t slotId)
{
    // An unknown or already removed slot is ignored.
    if (queryResult == nullptr || !queryResult->getSlotIds().hasSlot(slotId)) return;
    queryResult->getSlotIds().removeSlot(slotId);
    BrowserAttributesFormBase::RemoveColumn(slotId);
}

void BrowserAttributesForm::ChangeContainer(BrowserMultilistForm& column, int32_t containerId)
{
    if (queryResult == nullptr) return;
    // Lives until the function returns, so it spans the change of container as well as the update
    // at the end.
    QuerySuspension batch(*queryResult, false);
    column.SetContainer(containerId);
    column.SetListsActive(true);
    LayoutColumns();
    // Recomputed once the column has its new container, and before the query is updated from it.
    queryResult->getSetContainers().recomputeColumns();
    queryResult->update(false);
}

// The columns on show are dropped without being stored; a caller that wants to keep them calls
// StoreSearchSetup first. An index out of range changes nothing.
void BrowserAttributesForm::SelectSearchSetup(int32_t index)
{
    if (index < 0 || index >= kSetupCount) return;
    currentSetup = index;
    // The slot table was given pointers to these columns, so the slots go before the columns do.
    if (queryResult != nullptr)
        for (BrowserMultilistForm* column : GetColumns())
            queryResult->getSlotIds().removeSlot(column->GetSlotId());
    RemoveAllColumns();
    restoreSearchSetup(index);
    LayoutColumns();
}

void BrowserAttributesForm::restoreSearchSetup(int32_t index)
{
    if (queryResult == nullptr) return;
    SetContainers& registry = queryResult->getSetContainers();
    registry.clearColumns();
    QuerySuspension batch(*queryResult, false);
    for (ColumnState& state : searchSetups[size_t(index)]) {
        // The remembered id counts only if the container under it still has the stored identifier.
        // If id 12 now belongs to "Bank" while the state names "Timbre", the identifier is looked
        // up instead. States read from the registry hold no id in the stream and depend on that
        // look-up.
        int32_t id = state.containerId != 0 && registry.getContainer(state.containerId) != nullptr &&
                             registry.getContainer(state.containerId)->identifier() == state.container
                         ? state.containerId
                         : registry.getContainerId(state.container);
        // A state whose container is unknown gets no column but stays in the setup, marked unused,
        // and can return when the container does. An empty name is a column without a container
        // and counts as used.
        state.inUse = id != 0 || state.container.name.empty();
        if (!state.inUse) continue;
        BrowserMultilistForm* column = AddSearchColumn();
        if (column == nullptr) continue;
        column->SetContainer(id);
        column->SetListCount(state.listCount);
        // A combination mode of 0 and a selection mode of -1 mean that none was stored, and the
        // column keeps its own.
        if (state.combinationMode != 0) column->SetCombinationMode(state.combinationMode);
        if (state.selectionMode != -1) column->SetSelectionMode(state.selectionMode);
        column->SetListsActive(state.listsActive != 0);
        if (settingsBusy != 0) continue;
        // Bounded by both counts, as the column may have fewer or more lists than the state has
        // stored ticks.
        for (int32_t list = 0; list < column->GetListCount() && size_t(list) < state.ticks.size(); ++list)
            if (BrowserAttributesListControl* control = column->GetList(list)) {
                control->TickTexts(state.ticks[size_t(list)]);
                control->PublishTicks();
            }
    }
    // Done once after all columns stand, rather than for each of them.
    registry.recomputeColumns();
    queryResult->update(false);
}

// Walks the columns and the states side by side, stepping over unused states. With states A, X
// (unused) and B and the columns A and C, C is written over B and X stays between them. With the
// column A alone, B is erased and X still stays.
void BrowserAttributesForm::StoreSearchSetup(int32_t index)
{
    if (index < 0 || index >= kSetupCount) return;
    Setup& setup = searchSetups[size_t(index)];
    auto state = setup.begin();
    for (BrowserMultilistForm* column : GetColumns()) {
        while (state != setup.end() && !state->inUse)
            ++state;
        // More columns than used states: a new state is appended, and the iterator is taken from
        // insert because the old one may no longer be valid.
        if (state == setup.end()) state = setup.insert(setup.end(), ColumnState{});
        AttributesContainerBase* container = column->GetContainer();
        state->inUse = true;
        // The empty name is what restoreSearchSetup recognises as a column without a container.
        state->container = container != nullptr ? container->identifier()
                                                 : AttributesContainerIdentifier("", kSetContainerCode);
        state->containerId = container != nullptr ? container->id : 0;
        state->listCount = column->GetListCount();
        // The first list speaks for the whole column. Without one the modes become 0 and -1, which
        // a restore leaves unapplied.
        BrowserAttributesListControl* first = column->GetList(0);
        state->combinationMode = first != nullptr ? first->GetCombinationMode() : 0;
        state->listsActive = first != nullptr && first->IsListActive() ? 1 : 0;
        state->selectionMode = first != nullptr ? first->GetSelectionMode() : -1;
        state->ticks.clear();
        // Ticks live only in memory: a save runs with settingsBusy raised, so the states end up
        // without them.
        if (settingsBusy == 0 && container != nullptr)
            for (int32_t list = 0; list < column->GetListCount(); ++list)
                state->ticks.push_back(column->GetList(list) != nullptr ? column->GetList(list)->GetTickedTexts()
                                                                         : std::vector<std::string>{});
        ++state;
    }
    // Columns gone from the row take their states with them; missing ones stay.
    while (state != setup.end())
        state = state->inUse ? setup.erase(state) : std::next(state);
}

void BrowserAttributesForm::SetAllListsActive(bool active)
{
    for (BrowserMultilistForm* column : GetColumns())
        column->SetListsActive(active);
}

void BrowserAttributesForm::ClearAllSelections()
{
    if (queryResult == nullptr) return;
    QuerySuspension batch(*queryResult, false);
    for (BrowserMultilistForm* column : GetColumns())
        for (int32_t list = column->GetListCount() - 1; list >= 0; --list)
            if (BrowserAttributesListControl* control = column->GetList(list)) control->ClearTicks();
}

void BrowserAttributesForm::BuildContextMenu(BrowserMultilistForm* column)
{
    // Cleared first, so without a query result the menu is empty rather than left from the last
    // time.
    menu.clearMenu();
    if (queryResult == nullptr) return;
    SetContainers& registry = queryResult->getSetContainers();
    std::vector<int32_t> ids;
    int32_t components = 0;
    {
        // Held only while the ids are collected; names and entries are fetched after the block has
        // released it.
        std::lock_guard lock(registry.getMutex());
        for (int32_t id : registry.getClassIds()) {
            const AttributesContainerBase* container = registry.findContainer(id);
            // Set aside to follow the sorted names behind a separator of its own. If there is no
            // such class the id stays 0 and the separator is left out too.
            if (container != nullptr && container->name == "Components") components = id;
            else ids.push_back(id);
        }
        for (int32_t id : registry.getTreeIds())
            ids.push_back(id);
    }
    // An id that no longer leads to a container gets an empty name, sorts to the front and is then
    // skipped by addContainer.
    const auto nameOf = [&registry](int32_t id) {
        const AttributesContainerBase* container = registry.getContainer(id);
        return container != nullptr ? container->getDisplayName() : std::string();
    };
    // Stable, so classes stay ahead of trees of the same name.
    std::stable_sort(ids.begin(), ids.end(), [&](int32_t a, int32_t b) { return nameOf(a) < nameOf(b); });
    OV::VUX::PopupMenu built;
    const int32_t action = column != nullptr ? kChangeContainer : kAddColumn;
    const auto addContainer = [&](int32_t id) {
        AttributesContainerBase* container = registry.getContainer(id);
        if (container == nullptr) return;
        // The action and the container id share one number, which works only while container ids
        // stay clear of the bits in kActionMask.
        const int32_t index = built.addItem(container->getDisplayName(), action | id);
        // The check marks the container the column shows now; choosing that entry again asks for
        // the column's removal.
        built.setItemChecked(index, column != nullptr && column->GetContainer() == container ? 1 : 0);
    };
    for (int32_t id : ids)
        addContainer(id);
    if (components != 0) {
        built.addSeparator();
        addContainer(components);
    }
    // The user's own classes last, by name too.
    std::vector<int32_t> userIds;
    for (int32_t id : registry.getUserClassIds())
        userIds.push_back(id);
    std::stable_sort(userIds.begin(), userIds.end(), [&](int32_t a, int32_t b) { return nameOf(a) < nameOf(b); });
    if (!userIds.empty()) built.addSeparator();
    for (int32_t id : userIds)
        addContainer(id);
    // The options belong to an existing column; a menu for adding one ends without them.
    if (column != nullptr) {
        BrowserAttributesListControl* first = column->GetList(0);
        // The fallbacks 0 and -1 match no entry below, so a column without lists shows no option
        // checked.
        const int32_t combination = first != nullptr ? first->GetCombinationMode() : 0;
        const int32_t selection = first != nullptr ? first->GetSelectionMode() : -1;
        auto options = std::make_unique<OV::VUX::PopupMenu>();
        const struct {
            const char* text;
            int32_t action;
            bool checked;
        } entries[] = {{"OR Mode", kOrMode, combination == 2},
                       {"AND Mode", kAndMode, combination == 1},
                       {nullptr, 0, false},
                       {"Multi Select", kMultiSelect, selection == 2},
                       {"Single Select", kSingleSelect, selection == 1}};
        for (const auto& entry : entries) {
            if (entry.text == nullptr) {
                options->addSeparator();
                continue;
            }
            options->setItemChecked(options->addItem(TranslateText(entry.text), entry.action), entry.checked ? 1 : 0);
        }
        built.addSeparator();
        built.setSubMenu(built.addItem(TranslateText("Options"), 0), std::move(options));
    }
    RebuildMenuFromPopupMenu(built, menu);
}

bool BrowserAttributesForm::OnContextMenuEntry(int32_t entryId)
{
    const int32_t action = entryId & kActionMask;
    const int32_t containerId = entryId & ~kActionMask;
    BrowserMultilistForm* column = GetMenuColumn();
    if (queryResult == nullptr) return false;
    // Handled before the column test, because adding needs no column under the menu.
    if (action == kAddColumn) {
        QuerySuspension batch(*queryResult, false);
        // ChangeContainer opens a suspension of its own inside this one, so the two nest.
        if (BrowserMultilistForm* added = AddSearchColumn()) ChangeContainer(*added, containerId);
        return true;
    }
    if (column == nullptr) return false;
    switch (action) {
    case kChangeContainer:
        // The checked entry was chosen again, which removes the column. The last remaining column
        // stays, and the entry counts as not handled.
        if (column->GetContainer() != nullptr && column->GetContainer()->id == containerId) {
            if (GetColumns().size() < 2) return false;
            RemoveColumn(column->GetSlotId());
            return true;
        }
        ChangeContainer(*column, containerId);
        return true;
    // The mode numbers here must agree with those that BuildContextMenu compares for its check
    // marks.
    case kOrMode: column->SetCombinationMode(2); return true;
    case kAndMode: column->SetCombinationMode(1); return true;
    case kMultiSelect: column->SetSelectionMode(2); return true;
    case kSingleSelect: column->SetSelectionMode(1); return true;
    default: return false;
    }
}

// DecodeSetups reads the fields in exactly this order, so a change here needs a new version number
// and a matching branch there. Container ids and ticks are not written.
std::string BrowserAttributesForm::EncodeSetups(const std::array<Setup, kSetupCount>& setups)
{
    OV::GP::MemoryStream stream;
    stream.open(OV::GP::kModeWrite, 512, 1.0f);
    stream.writeUInt32(kSettingsVersion);
    for (const Setup& setup : setups) {
        stream.writeUInt32(uint32_t(setup.size()));
        for (const ColumnState& state : setup) {
            stream.writeUInt32(kRecordVersion);
            stream.writeWString(state.container.name);
            stream.writeInt32(int32_t(state.container.typeCode));
            stream.writeUInt8(state.container.userClass);
            stream.writeUInt32(uint32_t(state.listCount));
            stream.writeInt32(state.combinationMode);
            stream.writeInt32(state.listsActive);
            stream.writeInt32(state.selectionMode);
        }
    }
    const OV::GP::MemoryStorage& memory = stream.memory();
    // The write position gives the length, not the size of the storage. The string holds raw
    // bytes, zeros included.
    return std::string(reinterpret_cast<const char*>(memory.data()), size_t(memory.position()));
}

bool BrowserAttributesForm::DecodeSetups(const uint8_t* bytes, size_t size, std::array<Setup, kSetupCount>& setups)
{
    OV::GP::MemoryStream stream;
    if (!stream.openConstBuffer(bytes, size)) return false;
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood() || (version != 1 && version != 2)) return false;
    // Read into a local array first, so a stream that breaks off halfway leaves the caller's
    // setups untouched.
    std::array<Setup, kSetupCount> read;
    for (Setup& setup : read) {
        // The count is checked before any record is read: a stream of 290 bytes can claim at most
        // 10 records in a setup.
        const uint32_t count = stream.readUInt32();
        // Every record takes at least 29 bytes: a count beyond what remains is damage.
        if (!stream.isGood() || count > size / 29) return false;
        for (uint32_t index = 0; index < count; ++index) {
            ColumnState state;
            const uint32_t recordVersion = stream.readUInt32();
            // A record newer than this code knows has an unknown layout, so the whole stream is
            // refused.
            if (recordVersion > kRecordVersion) return false;
            std::string name = stream.readWString();
            // Streams of version 1 spell this name differently, and the look-up by identifier
            // needs the present spelling.
            if (version == 1 && name == "SoundPack") name = "Soundpack";
            const auto code = uint32_t(stream.readInt32());
            const uint8_t flag = stream.readUInt8();
            state.container = AttributesContainerIdentifier(name, code, flag);
            state.listCount = int32_t(stream.readUInt32());
            state.combinationMode = stream.readInt32();
            state.listsActive = stream.readInt32();
            // Older records end before this field. The -1 makes a restore leave the column's
            // selection mode alone.
            state.selectionMode = recordVersion >= 2 ? stream.readInt32() : -1;
            // One test covers all the reads of the record, before it is added.
            if (!stream.isGood()) return false;
            setup.push_back(std::move(state));
        }
    }
    setups = std::move(read);
    return true;
}

void BrowserAttributesForm::LoadSearchSettings()
{
    ++settingsBusy;
    // The defaults go in first and remain whenever the key, a value, the Base64 text or the stream
    // cannot be read.
    searchSetups = DefaultSearchSetups();
    OV::GP::Registry key;
    std::string data;
    uint32_t size = 0;
    if (key.open(PanelFormServices::kViewSettingsKey, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyCurrentUser) &&
        key.readDWord(std::string(kSettingsPrefix) + "Size", size) &&
        key.readString(std::string(kSettingsPrefix) + "Data", data)) {
        std::vector<uint8_t> bytes;
        try {
            bytes = OV::GP::decodeBase64(data);
        } catch (const std::exception&) {
            // Text that is not valid Base64 is treated like missing data.
            bytes.clear();
        }
        // The stored size bounds what is read.
        if (!bytes.empty() && bytes.size() <= size) DecodeSetups(bytes.data(), bytes.size(), searchSetups);
    }
    --settingsBusy;
}

void BrowserAttributesForm::SaveSearchSettings()
{
    ++settingsBusy;
    // Ignored when no setup is open, since the index is then out of range; the setups in memory
    // are still written.
    StoreSearchSetup(currentSetup);
    --settingsBusy;
    const std::string stream = EncodeSetups(searchSetups);
    OV::GP::Registry key;
    if (key.open(PanelFormServices::kViewSettingsKey, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyWrite |
                                                          OV::GP::Registry::KeyCreate |
                                                          OV::GP::Registry::KeyCurrentUser)) {
        // Counts the raw bytes, not the Base64 text, as loading compares it with the decoded
        // length: 300 bytes are stored as 300, though their text has 400 characters.
        key.writeDWord(std::string(kSettingsPrefix) + "Size", uint32_t(stream.size()));
        key.writeString(std::string(kSettingsPrefix) + "Data",
                        OV::GP::encodeBase64(reinterpret_cast<const uint8_t*>(stream.data()), stream.size()));
    }
}

} // namespace BRWS

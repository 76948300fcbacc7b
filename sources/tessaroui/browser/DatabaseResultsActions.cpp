/*
 * Carries out what the user does with database results: opening them, dragging them out, and
 * changing their attributes. Items are ids, turned into file paths through
 * BrowserViewDatabase::ItemPath when needed. Attribute changes gather in the selection, are
 * committed, and then go to the files through SaveItems. Afterwards the leftovers are discarded,
 * the selection is recounted and the tab reloads from the database. The editing flag keeps direct
 * assignment and edit mode apart, since both use the selection's pending edits.
 */
#include "tessaroui/browser/DatabaseResultsActions.h"

#include "formats/files/BPath.h"
#include "tessaroui/browser/BrowserFileListing.h"
#include "tessaroui/browser/BrowserResultsListStackForm.h"
#include "tessaroui/browser/BrowserViewDatabase.h"
#include "tessaroui/database/DatabaseStartup.h"
#include "tessaroui/database/ItemSelectionManager.h"
#include "tessaroui/panels/Module.h"
#include "tessaroui/widgets/BrowserListDropData.h"
#include "tessaroui/widgets/GroupDropData.h"
#include "tessaroui/widgets/PresetDropData.h"
#include "tslibs/attributedb/Database.h"
#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "vux/core/src/frames/WindowingFrame.h"

#include <list>
#include <memory>

namespace BRWS {

namespace {

OV::DB::Database& resultsDatabase()
{
    return OV::DB::Database::instance();
}

// The browser's kind of the item's file by its type attribute; 0 for a kind
// that does not load into a slot.
uint16_t itemKind(int32_t item)
{
    // The first match decides, so an item carrying several of these attributes gets the kind
    // tested earliest.
    if (resultsDatabase().itemHasAttribute(item, "TessaroMulti"))
        return BrowserKind::kMulti;
    if (resultsDatabase().itemHasAttribute(item, "TessaroBank"))
        return BrowserKind::kBank;
    if (resultsDatabase().itemHasAttribute(item, "TessaroInstrument"))
        return BrowserKind::kInstrument;
    if (resultsDatabase().itemHasAttribute(item, "TypeSample"))
        return BrowserKind::kWav;
    return BrowserKind::kNone;
}

} // namespace

DatabaseResultsActions::DatabaseResultsActions(Module& view, ItemSelectionManager& selection,
                                               BrowserResultsListStackForm& results, DatabaseEditView& tab)
    : view(view)
    , selection(selection)
    , results(results)
    , tab(tab)
{
}

// Sorts the items first and loads afterwards, so a missing path is found before any patch or
// sample is loaded.
bool DatabaseResultsActions::OpenResults(const std::vector<int32_t>& items)
{
    std::vector<BPath> patches, samples;
    for (const int32_t item : items) {
        const std::string location = BrowserViewDatabase::ItemPath(item);
        if (location.empty())
            return false;
        const uint16_t kind = itemKind(item);
        // A multi ends the call: the patches and samples gathered so far are dropped and later
        // items are not looked at.
        if (kind == BrowserKind::kMulti)
            return view.LoadMultiFile(BPath::FromFileSystemPath(location));
        if (kind == BrowserKind::kWav)
            samples.push_back(BPath::FromFileSystemPath(location));
        else if (kind != BrowserKind::kNone)
            patches.push_back(BPath::FromFileSystemPath(location));
    }
    // One slot for each patch, the next free one each time; the samples make
    // one instrument together.
    bool loaded = !patches.empty() || !samples.empty();
    // The load stands on the left of &&, so it runs even after a failure. If the second of three
    // patches fails, the third is still loaded and the result is false. It is also false when no
    // item was of a loadable kind.
    for (const BPath& patch : patches)
        loaded = view.LoadFilesIntoSlot({patch}, -1) && loaded;
    if (!samples.empty())
        loaded = view.LoadFilesIntoSlot(samples, -1) && loaded;
    return loaded;
}

bool DatabaseResultsActions::SaveItems(const std::vector<int32_t>& items)
{
    return SaveItemsToPatchFiles(std::list<int32_t>(items.begin(), items.end()));
}

// The payload type depends on the kind of results shown: one preset, a set of group paths, or a
// list of files with their kinds. Items without a path are left out, and no drag starts when
// nothing remains.
void DatabaseResultsActions::DragItems(const std::vector<int32_t>& items)
{
    OV::VUX::WindowingFrame* frame = view.getWindowingFrame();
    OV::UIA::WindowBase* window = frame != nullptr ? frame->getWindowOf() : nullptr;
    if (currentKind == kPresets) {
        // A module takes one preset at a time: the first selected one goes.
        const std::string location = items.empty() ? std::string() : BrowserViewDatabase::ItemPath(items.front());
        if (location.empty())
            return;
        OV::UIA::startInternalDrag(std::make_shared<PresetDropData>(BPath::FromFileSystemPath(location)),
                                   OV::UIA::Event::kDropCopy, window, nullptr, nullptr);
        return;
    }
    if (currentKind == kGroups) {
        auto payload = std::make_shared<GroupDropData>();
        for (const int32_t item : items) {
            const std::string location = BrowserViewDatabase::ItemPath(item);
            if (!location.empty())
                payload->AddPath(BPath::FromFileSystemPath(location));
        }
        if (!payload->paths.empty())
            OV::UIA::startInternalDrag(payload, OV::UIA::Event::kDropCopy, window, nullptr, nullptr);
        return;
    }
    auto payload = std::make_shared<BrowserListDropData>();
    // The results refuse their own items dropped back on them.
    payload->source = BrowserListDropData::kSourceDatabaseResults;
    for (const int32_t item : items) {
        const std::string location = BrowserViewDatabase::ItemPath(item);
        // Unlike OpenResults, this also takes items of kind kNone; the kind travels with each path
        // for the receiver to judge.
        if (!location.empty())
            payload->AddItem(BPath::FromFileSystemPath(location), itemKind(item));
    }
    if (payload->items.empty())
        return;
    // However the drop ends, pending edits stay pending: a drag never
    // rewrites the files it carries.
    OV::UIA::startInternalDrag(payload, OV::UIA::Event::kDropCopy, window, nullptr, nullptr);
}

bool DatabaseResultsActions::BeginAttributeAssignment()
{
    // Refused during edit mode, because the assignment discards pending edits and would take the
    // user's unsaved ones with it.
    return !editing && selection.itemCount > 0 && IsDatabaseReady() && !IsDatabaseReadOnly();
}

// Toggles one mark on the whole selection. An empty attribute name means that propertyValue is the
// mark to toggle.
void DatabaseResultsActions::AssignToSelectedItems(const std::string& attribute, int32_t propertyValue)
{
    if (!BeginAttributeAssignment()) return;
    // Edits of their own, written at once: nothing else is pending outside editing.
    selection.discardEdits();
    if (attribute.empty()) {
        const int32_t key = resultsDatabase().getPropertyKey(propertyValue);
        // Only a full tick is taken away; any other state becomes a tick on all. If three of five
        // items have the value, the first call gives it to all five and the next removes it from
        // all.
        selection.setPropertyTicked(propertyValue,
                                    selection.propertyTick(key, propertyValue) != ItemAttributesMap::kTickAll);
    } else {
        selection.setAttributeTicked(attribute, selection.attributeTick(attribute) != ItemAttributesMap::kTickAll);
    }
    // Commit, save, discard and reload must keep this order: the files are written from committed
    // values, and the tab is read again only when nothing is pending.
    selection.commitEdits();
    SaveItems({selection.items.begin(), selection.items.end()});
    selection.discardEdits();
    selection.recount();
    tab.reloadFromDatabase();
}

void DatabaseResultsActions::EnterEditMode()
{
    if (editing || selection.itemCount == 0)
        return;
    results.ShowItemEditor();
    // The page that came up tells whether an item editor is really showing. If not, edit mode is
    // not entered and the tab is not told.
    if (results.GetPage() != BrowserResultsListStackForm::kSingleItem &&
        results.GetPage() != BrowserResultsListStackForm::kSeveralItems)
        return;
    editing = true;
    tab.editModeChanged(true);
}

void DatabaseResultsActions::LeaveEditMode(bool save)
{
    if (!editing)
        return;
    // Cleared before the work below, so a call that comes back here meanwhile returns at once.
    editing = false;
    if (save) {
        // Comes ahead of the commit so that what was entered in the single-item editor is included
        // in it.
        results.ApplySingleItemEdits();
        selection.commitEdits();
        SaveItems({selection.items.begin(), selection.items.end()});
    }
    // What the lists show is the database's again.
    selection.discardEdits();
    // From here on both ways of leaving are the same: the editor gives way to the results, and the
    // tab hears of the change last, once the lists are reloaded.
    results.ShowResultsPage();
    selection.recount();
    tab.reloadFromDatabase();
    tab.editModeChanged(false);
}

} // namespace BRWS

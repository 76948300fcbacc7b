/*
 * Turns drag and drop events into DropEventInfo notices for the area's listeners. Over and drop
 * events both sort the dragged files and browser entries into categories through CollectItems, and
 * hasAnyItem then decides whether there is anything to take. The dragInside flag carries state
 * between events: the first reported over sets it, and a drop or leave clears it, so a long hover
 * gives one entering notice.
 */
#include "tessaroui/widgets/ScriptMouseArea.h"

#include "tessaroui/widgets/DragDropDataAutomation.h"
#include "tessaroui/widgets/BrowserListDropData.h"

#include "gp/FileType.h"
#include "uia/DragDropSupport.h"

#include <filesystem>

namespace {

// A category other than the three gives null, which CollectItems takes as matching no file.
const OV::GP::FileKind* fileGroupOf(int32_t category)
{
    switch (category) {
    case ScriptMouseArea::kMidiFiles: return OV::GP::FileKind::find("Midi Sequence");
    case ScriptMouseArea::kScriptArrays: return OV::GP::FileKind::find("Script Array");
    case ScriptMouseArea::kAudioFiles: return OV::GP::FileKind::find("Audio File");
    default: return nullptr;
    }
}

// The browser's file kind codes of samples and instruments.
bool isAudioBrowserKind(int32_t kind)
{
    return (kind >= 2 && kind <= 8) || (kind >= 11 && kind <= 14);
}

bool hasAnyItem(const DropEventInfo::ItemMap& items)
{
    for (const auto& [category, paths] : items) {
        if (!paths.empty()) return true;
    }
    return false;
}

} // namespace

ScriptMouseArea::ScriptMouseArea() : acceptedKinds{{kMidiFiles, 0}, {kScriptArrays, 0}, {kAudioFiles, 0}} {}

void ScriptMouseArea::SetAcceptedCount(int32_t category, int32_t maximum)
{
    acceptedKinds[category] = maximum;
}

DropEventInfo::ItemMap ScriptMouseArea::CollectItems(const OV::UIA::Event& drag) const
{
    // The three known categories are present from the start, so one that is refused or not
    // accepted still appears with an empty list.
    DropEventInfo::ItemMap items{{kAudioFiles, {}}, {kMidiFiles, {}}, {kScriptArrays, {}}};
    const std::optional<std::vector<OV::GP::FilePath>> files = OV::UIA::dragDropDelegate().getDragFileList(drag);
    const auto* browser =
        dynamic_cast<const BrowserListDropData*>(OV::UIA::getInternalDragObject(drag, BrowserListDropData::FormatTag()));
    for (const auto& [category, maximum] : acceptedKinds) {
        // A maximum of zero or less switches the category off; the constructor starts all three
        // that way.
        if (maximum <= 0) continue;
        std::vector<BPath> found;
        if (files) {
            const OV::GP::FileKind* group = fileGroupOf(category);
            for (const OV::GP::FilePath& file : *files) {
                if (group != nullptr && OV::GP::FileKind::matchesPath(group, file))
                    found.push_back(BPath::FromFileSystemPath(std::filesystem::path(file.text())));
            }
        }
        // Browser entries count only as audio files, and they add to any files already found for
        // the same maximum.
        if (browser != nullptr && category == kAudioFiles) {
            for (const BrowserListDropItem& entry : browser->items) {
                if (isAudioBrowserKind(entry.kind)) found.push_back(entry.path);
            }
        }
        // A category is taken whole or not at all. With a maximum of 2, two files are passed on,
        // but three leave the list empty rather than cut to the first two.
        if (static_cast<int64_t>(found.size()) <= maximum) items[category] = std::move(found);
    }
    return items;
}

void ScriptMouseArea::notifyDrag(void* record, DropEventInfo::ItemMap items, int32_t kind, uint8_t inside)
{
    DropEventInfo info;
    info.sourceEvent = record;
    info.items = std::move(items);
    // Indexing creates the missing keys, so a leave, which passes an empty map, still gives
    // listeners all three categories.
    for (int32_t category : {kMidiFiles, kScriptArrays, kAudioFiles}) info.items[category];
    info.kind = kind;
    info.inside = inside;
    // The info is a local, so a listener must copy whatever it wants to keep after the call.
    notifyListeners(OV::VUX::ControlNotice::kValueChanged, &info, false);
}

bool ScriptMouseArea::onDragOver(OV::UIA::Event& drag)
{
    if (OV::UIA::hasInternalDragObject(drag, DragDropDataAutomation::FormatTag())) return false;
    DropEventInfo::ItemMap items = CollectItems(drag);
    const bool anyItem = hasAnyItem(items);
    // Acceptable items ask for a copy. With none, the drop is still accepted, as a move, when the
    // script wants drag events.
    if (anyItem)
        drag.acceptDrop(this, OV::UIA::Event::kDropCopy);
    else if (receiveDragEvents != 0)
        drag.acceptDrop(this, OV::UIA::Event::kDropMove);
    // Over events repeat while the pointer hovers; only the first one since entering is reported.
    // The items may be moved away here because anyItem was worked out before.
    if (receiveDragEvents != 0 && dragInside == 0) {
        dragInside = 1;
        notifyDrag(&drag, std::move(items), DropEventInfo::kOverOrLeave, 1);
    }
    return anyItem || receiveDragEvents != 0;
}

bool ScriptMouseArea::onDrop(OV::UIA::Event& drag)
{
    DropEventInfo::ItemMap items = CollectItems(drag);
    const bool anyItem = hasAnyItem(items);
    // Cleared without a leave notice: the drop notice itself ends the visit. It is sent even when
    // drag events are off or no item was accepted.
    dragInside = 0;
    notifyDrag(&drag, std::move(items), DropEventInfo::kDropped, 0);
    return anyItem;
}

void ScriptMouseArea::onDragLeave(void* record)
{
    // A leave is reported only if the entry was, so listeners see the two in pairs.
    if (receiveDragEvents == 0 || dragInside == 0) return;
    dragInside = 0;
    notifyDrag(record, {}, DropEventInfo::kOverOrLeave, 0);
}

bool ScriptMouseArea::onEvent(int32_t event, void* record, intptr_t extra)
{
    switch (event) {
    case OV::UIA::DragEvent::kOver:
        if (record == nullptr) return false;
        return onDragOver(*static_cast<OV::UIA::Event*>(record));
    case OV::UIA::DragEvent::kDrop:
        if (record == nullptr) return false;
        return onDrop(*static_cast<OV::UIA::Event*>(record));
    case OV::UIA::DragEvent::kLeave: onDragLeave(record); return false;
    default: return Control::onEvent(event, record, extra);
    }
}

// What a drop onto the rack loads: the dropped items sorted into one kind
// per drop, then loaded into the target slot and the ones after it.

#include "tessaroui/frontend/Multi.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSnapshot.h"
#include "engine/patch/BSnapshotMetaData.h"
#include "formats/files/BPathFileTypes.h"
#include "formats/patch/SnapshotFiles.h"
#include "tessaroui/frontend/InstContainer.h"
#include "tessaroui/frontend/InstHeaderBaseSFC.h"
#include "tessaroui/frontend/InstList.h"
#include "tessaroui/frontend/InstTableSubForm.h"
#include "tessaroui/widgets/BrowserListDropData.h"
#include "uia/DragDropSupport.h"

#include <filesystem>
#include <optional>

namespace {

// One drop at a time for the whole program: loading can run a nested loop.
bool rackDropInProgress = false;

// The browser's content kinds of dropped items.
bool isBrowserInstrumentKind(int32_t kind) { return (kind >= 17 && kind <= 45) || kind == 54; }
// Kinds 9 and 10 lie between the two ranges and are not samples.
bool isBrowserSampleKind(int32_t kind) { return (kind >= 2 && kind <= 8) || (kind >= 11 && kind <= 14); }
constexpr int32_t kBrowserMultiKind = 51;
constexpr int32_t kBrowserSnapshotKind = 48;
// BPath::GetType of a path that only the browser resolves.
constexpr int32_t kSpecialPathType = 4;

bool hasExtension(const BPath& path, const char* extension) { return path.GetExtension(false) == extension; }

// Drum kit files count as instruments, and ClassifyDrop tests for instruments before samples, so a
// file that passes here is never sorted as a sample.
bool isInstrumentFile(const BPath& path)
{
    return hasExtension(path, "qzi") || IsDrumKitFile(path, true, false);
}

} // namespace

// Takes the slot under the pointer, or else a free slot of the page. Only the second case reports
// an empty target, which is what lets samples in. Callers pass the slot in as -1, so a point
// outside the view also falls back to a free slot.
bool Multi::findDropTarget(const OV::UIA::Event& event, int32_t& slot, bool& targetEmpty)
{
    targetEmpty = false;
    SlotAtPoint({event.x, event.y}, slot);
    if (slot < 0) {
        slot = FindFreeSlotOnPage();
        targetEmpty = true;
    }
    if (slot < 0) return false;
    const BEngineOperations* engine = GetEngine();
    const BProgramContainer* container =
        engine != nullptr && engine->GetRack() != nullptr ? engine->GetRack()->GetSlot(slot) : nullptr;
    // A bank with its table open refuses the drop as a slot, as its table takes files into its own
    // entries. A closed bank or a slot without a container is accepted.
    return container == nullptr || container->slotKind != BProgramContainer::kKindBank || container->tableOpen == 0;
}

// Walks from the point to the slot, its header, the module in it and the bank's table, and gives
// null as soon as one is missing or of another type. A slot that holds no bank thus ends at the
// cast to InstContainer.
InstTableSubForm* Multi::openBankTableAt(const OV::UIA::Event& event)
{
    int32_t slot = -1;
    SlotAtPoint({event.x, event.y}, slot);
    InstList* list = GetList(page_);
    if (slot < 0 || list == nullptr) return nullptr;
    // The list counts its headers within the page: slot 37 is header 37 % 16 = 5 of page 2.
    const auto* host = dynamic_cast<const InstHeaderBaseSFC*>(list->GetHeader(slot % kSlotsPerPage));
    auto* bank = host != nullptr ? dynamic_cast<InstContainer*>(host->GetModule()) : nullptr;
    return bank != nullptr && !bank->IsCollapsed() ? bank->GetTable() : nullptr;
}

bool Multi::onDragOver(OV::UIA::Event& event)
{
    // An open bank table takes the files into its entries: routed down to it
    // as any drag, it sees the point in its own coordinates.
    if (openBankTableAt(event) != nullptr) return Module::onEvent(OV::UIA::DragEvent::kOver, &event, 0);
    int32_t slot = -1;
    bool targetEmpty = false;
    // Tested only, so moving the pointer about stores no paths in the members.
    if (!findDropTarget(event, slot, targetEmpty) || !ClassifyDrop(event, true, targetEmpty)) return false;
    event.acceptDrop(this, OV::UIA::Event::kDropCopy | OV::UIA::Event::kDropMove);
    return true;
}

bool Multi::onDrop(OV::UIA::Event& event)
{
    // Over an open bank table the table took the drag-over, and so the drop.
    if (rackDropInProgress || openBankTableAt(event) != nullptr) return false;
    int32_t slot = -1;
    bool targetEmpty = false;
    if (!findDropTarget(event, slot, targetEmpty)) return false;
    // Set after the last early return and cleared on the single way out. A return between the two
    // would block all later drops.
    rackDropInProgress = true;
    // True means that the items were of a kind the rack takes, not that loading them succeeded.
    const bool queued = ClassifyDrop(event, false, targetEmpty);
    dropTarget_ = slot;
    LoadDroppedFiles();
    rackDropInProgress = false;
    return queued;
}

// Picks one kind per drop and ignores the rest, in the order multi, banks, instruments, snapshot,
// samples. Two .qzi files dropped with five samples load as two instruments. With testOnly the
// answer is the same but the members stay untouched. A file list from the system is judged by the
// files, a drag from the browser by the kinds it gives its items.
bool Multi::ClassifyDrop(const OV::UIA::Event& event, bool testOnly, bool targetEmpty)
{
    std::vector<BPath> paths;
    if (const std::optional<std::vector<OV::GP::FilePath>> files = OV::UIA::dragDropDelegate().getDragFileList(event)) {
        for (const OV::GP::FilePath& file : *files)
            paths.push_back(BPath::FromFileSystemPath(std::filesystem::path(file.text())));
        // Gives a pointer into paths, so paths must not change while the result is in use.
        auto first = [&](auto test) -> const BPath* {
            for (const BPath& path : paths)
                if (test(path)) return &path;
            return nullptr;
        };
        // Copies the matches in the order they were dropped, which later decides the slot each one
        // gets.
        auto all = [&](auto test) {
            std::vector<BPath> found;
            for (const BPath& path : paths)
                if (test(path)) found.push_back(path);
            return found;
        };
        if (const BPath* multi = first([](const BPath& p) { return hasExtension(p, "qzm"); })) {
            if (!testOnly) multiPath_ = *multi;
            return true;
        }
        if (std::vector<BPath> banks = all([](const BPath& p) { return hasExtension(p, "qzb"); }); !banks.empty()) {
            if (!testOnly) banks_ = std::move(banks);
            return true;
        }
        if (std::vector<BPath> instruments = all(isInstrumentFile); !instruments.empty()) {
            if (!testOnly) instruments_ = std::move(instruments);
            return true;
        }
        if (const BPath* snapshot = first([](const BPath& p) { return hasExtension(p, "qzsn"); })) {
            if (!testOnly) snapshotPath_ = *snapshot;
            return true;
        }
        // Samples go only to an empty target; over a used slot the drop is refused rather than
        // replacing its instrument.
        if (!targetEmpty) return false;
        std::vector<BPath> samples = all([](const BPath& p) { return IsSampleFile(p, false); });
        if (samples.empty()) return false;
        if (!testOnly) samples_ = std::move(samples);
        return true;
    }
    // No file list, so the drag may come from inside the program; the cast gives null for any
    // other kind of internal drag.
    const auto* browser =
        dynamic_cast<const BrowserListDropData*>(OV::UIA::getInternalDragObject(event, BrowserListDropData::FormatTag()));
    if (browser == nullptr) return false;
    const std::vector<BrowserListDropItem>& items = browser->items;
    for (const BrowserListDropItem& item : items) {
        if (item.kind != kBrowserMultiKind) continue;
        if (!testOnly) multiPath_ = item.path;
        return true;
    }
    // Banks are not sorted out on this path: banks_ is filled from file lists alone.
    std::vector<BPath> instruments;
    for (const BrowserListDropItem& item : items)
        if (isBrowserInstrumentKind(item.kind)) instruments.push_back(item.path);
    if (!instruments.empty()) {
        if (!testOnly) instruments_ = std::move(instruments);
        return true;
    }
    for (const BrowserListDropItem& item : items) {
        if (item.kind != kBrowserSnapshotKind) continue;
        if (!testOnly) snapshotPath_ = item.path;
        return true;
    }
    // The same rule for samples as with files.
    if (!targetEmpty) return false;
    std::vector<BPath> samples;
    for (const BrowserListDropItem& item : items) {
        if (!isBrowserSampleKind(item.kind)) continue;
        samples.push_back(item.path);
        // A path that only the browser resolves ends the list, itself included: of a plain sample,
        // such a path and another sample, the first two are kept.
        if (item.path.GetType() == kSpecialPathType) break;
    }
    if (samples.empty()) return false;
    if (!testOnly) samples_ = std::move(samples);
    return true;
}

// Loads what ClassifyDrop stored, into dropTarget_ and onwards. As a drop fills one member at
// most, a single branch runs; after a refused drop none does, and the call just resets the
// members.
void Multi::LoadDroppedFiles()
{
    const int32_t slot = dropTarget_;
    if (GetEngine() != nullptr) {
        // All samples go into the one slot in a single call, unlike instruments and banks, which
        // take a slot each.
        if (!samples_.empty() && slot >= 0) {
            LoadFilesIntoSlot(samples_, slot);
        } else if (!instruments_.empty() && slot >= 0) {
            int32_t target = slot;
            for (const BPath& path : instruments_) {
                // Files that would run past the last slot are left out: three instruments dropped
                // on the last slot but one load two. The target moves on even when a file fails to
                // load, and the following slots are not checked for being free.
                if (target >= BBank::kSlotCount) break;
                LoadFilesIntoSlot({path}, target++);
            }
        } else if (!snapshotPath_.IsEmpty() && slot >= 0) {
            loadDroppedSnapshot(slot);
        } else if (!banks_.empty() && slot >= 0) {
            int32_t target = slot;
            for (const BPath& path : banks_) {
                if (target >= BBank::kSlotCount) break;
                LoadFilesIntoSlot({path}, target++);
            }
        } else if (!multiPath_.IsEmpty()) {
            // Needs no target slot, unlike the other kinds.
            LoadMultiFile(multiPath_);
        }
    }
    // Cleared even without an engine. A leftover list would otherwise join the next drop, and old
    // samples would win over it because they are tested first.
    samples_.clear();
    banks_.clear();
    instruments_.clear();
    snapshotPath_ = BPath();
    multiPath_ = BPath();
    dropTarget_ = -1;
}

// The engine must exist, which LoadDroppedFiles has checked before calling. A snapshot whose
// metadata cannot be read changes nothing.
void Multi::loadDroppedSnapshot(int32_t slot)
{
    BEngineOperations* engine = GetEngine();
    BSnapshotMetaData meta;
    if (!ReadSnapshotMetaData(*engine, snapshotPath_, meta)) return;
    // The snapshot goes to the first program of the slot.
    const int32_t programIndex = slot * BBank::kProgramsPerSlot;
    BProgram* program = engine->GetProgram(programIndex);
    // Name and library must both match, with the library name brought into its stored form before
    // the comparison. The loaded instrument is then kept and only the snapshot is applied.
    const bool sameInstrument =
        program != nullptr && program->name == meta.instrumentName &&
        BSnapshotMetaData::StoredLibraryName(program->GetSnapshot().GetLibraryName()) == meta.libraryName;
    if (!sameInstrument) {
        // Without its instrument the snapshot is not applied.
        if (meta.instrumentPath.IsEmpty() || !meta.instrumentPath.Exists()) return;
        // If the instrument fails to load, the snapshot is not put on whatever the slot holds.
        if (!LoadFilesIntoSlot({meta.instrumentPath}, slot)) return;
    }
    // Goes by index, since the program pointer above was fetched before the slot may have been
    // loaded anew.
    LoadSnapshot(*engine, snapshotPath_, programIndex);
}

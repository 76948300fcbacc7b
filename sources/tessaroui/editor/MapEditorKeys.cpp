// The mapping editor's keys while its zone map has the keyboard: the arrows
// move the selected zones, + and - zoom, Delete removes, Ctrl with a letter
// runs a zone command of the Edit menu.

#include "tessaroui/editor/MapEditorModule.h"

#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/editing/GroupRemoval.h"
#include "engine/editing/ZoneSelection.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/files/BAppSettings.h"
#include "tessaroui/editor/ZoneMapForm.h"
#include "tessaroui/widgets/ZoneMap.h"
#include "uia/KeyCodes.h"
#include "tessaroui/panels/ZoneCommands.h"

#include <algorithm>

namespace {

// Shift with an arrow moves by an octave (and as many velocity steps).
constexpr int32_t kMapEditorLongStep = 12;

} // namespace

// Moves the ranges of the selected zones by the two deltas, or with upperEdgeOnly just their high
// key and high velocity. Zones with userZone set are left alone. The whole call is one undo step,
// and the result says whether at least one zone was written.
bool MapEditorModule::StepSelectedZones(int32_t keyDelta, int32_t velocityDelta, bool upperEdgeOnly)
{
    BEngineOperations* e = GetEngine();
    if (e == nullptr || program() == nullptr) return false;
    const int32_t index = GetProgramIndex();
    const bool moveRoot = !upperEdgeOnly && BAppSettings::Get().autoMoveRootKey;
    // Declared before the guard, so on return the slot is released first and the step closes after
    // it.
    BUndoSteps::CompoundStep step(e->UndoSteps(), index, BEngineTypes::kUndoZonesModified);
    BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(index));
    // Fetched again under the guard, as the slot may have changed since the check above.
    const BProgram* held = program();
    if (held == nullptr) return false;
    const auto fits = [&](const BZone& zone) {
        // The upper edge may come down to the lower one but not below it: a zone on key 60 alone
        // cannot shrink to 59.
        if (upperEdgeOnly)
            return zone.highKey + keyDelta >= zone.lowKey && zone.highKey + keyDelta <= 127 &&
                   zone.highVelocity + velocityDelta >= zone.lowVelocity && zone.highVelocity + velocityDelta <= 127;
        // Keys may reach 0, velocities stop at 1. Keys 5 to 20 moved by -12 would start at -7, so
        // that zone does not fit.
        return zone.lowKey + keyDelta >= 0 && zone.highKey + keyDelta <= 127 && zone.lowVelocity + velocityDelta >= 1 &&
               zone.highVelocity + velocityDelta <= 127;
    };
    // A whole move takes the selection along as one, or none of it when a
    // zone would leave the keyboard; a resize stops each zone at its limits.
    for (int32_t z = 0; !upperEdgeOnly && z < held->GetZoneCount(); ++z) {
        const BZone& zone = *held->GetZone(z);
        // This pass writes nothing, so a refusal here leaves the zones as they were and the
        // selection keeps its shape.
        if (zone.selected != 0 && zone.userZone == 0 && !fits(zone)) return false;
    }
    bool moved = false;
    for (int32_t z = 0; z < held->GetZoneCount(); ++z) {
        const BZone& zone = *held->GetZone(z);
        if (zone.selected == 0 || zone.userZone != 0 || !fits(zone)) continue;
        const auto set = [&](BEngineTypes::eZonePar which, int32_t value) {
            e->ZoneOperations().SetZoneRangeValue(index, z, which, value, false,
                                                  &BEngineZoneOperations::NormalizeZoneRange);
        };
        // zone refers to the zone in the program, which the calls below change; the copies make
        // sure that each new edge is counted from the old range.
        const int32_t lowKey = zone.lowKey, highKey = zone.highKey, root = zone.rootKey;
        const int32_t lowVelocity = zone.lowVelocity, highVelocity = zone.highVelocity;
        // The far edge first, so that the range never collapses on the way.
        if (keyDelta > 0 || upperEdgeOnly) set(BEngineTypes::kZoneHighKey, highKey + keyDelta);
        // Keys 60 to 64 up by 12 set the high key to 76, then the low key to 72; with the low key
        // first the range would pass through 72 to 64. Down by 12 it is low 48, then high 52.
        if (!upperEdgeOnly) set(BEngineTypes::kZoneLowKey, lowKey + keyDelta);
        if (keyDelta < 0 && !upperEdgeOnly) set(BEngineTypes::kZoneHighKey, highKey + keyDelta);
        if (velocityDelta > 0 || upperEdgeOnly) set(BEngineTypes::kZoneHighVelocity, highVelocity + velocityDelta);
        if (!upperEdgeOnly) set(BEngineTypes::kZoneLowVelocity, lowVelocity + velocityDelta);
        if (velocityDelta < 0 && !upperEdgeOnly) set(BEngineTypes::kZoneHighVelocity, highVelocity + velocityDelta);
        // The fit check looks at the range only, and a root key can lie outside it: root 120 up by
        // 12 is held at 127.
        if (moveRoot && keyDelta != 0) set(BEngineTypes::kZoneRootKey, std::clamp(root + keyDelta, 0, 127));
        moved = true;
    }
    return moved;
}

// True means the key is used up, even when no zone could move. False, without a program or for up
// and down in the list view, leaves the key to the caller.
bool MapEditorModule::HandleArrowKey(uint32_t code, bool shift, bool ctrl, bool alt)
{
    BEngineOperations* e = GetEngine();
    const BProgram* p = program();
    if (e == nullptr || p == nullptr) return false;
    // Left and right step the keys, down and up the velocities.
    const int32_t keyStep = code == OV::UIA::kKeyRight ? 1 : code == OV::UIA::kKeyLeft ? -1 : 0;
    const int32_t velocityStep = code == OV::UIA::kKeyUp ? 1 : code == OV::UIA::kKeyDown ? -1 : 0;
    if (alt) {
        // To the neighbouring zone; Shift adds it to the selection.
        SelectNeighbourZone(*e->GetOwnerEngine(), GetProgramIndex(), shift, keyStep, velocityStep);
        return true;
    }
    // The list view's rows are zones, not velocities.
    if (velocityStep != 0 && p->mapEditListMode != 0) return false;
    // Ctrl alone moves by one step like the bare arrow. Ctrl with Shift moves just the upper edge:
    // Ctrl+Shift+Right turns keys 60 to 64 into 60 to 65.
    if (ctrl) StepSelectedZones(keyStep, velocityStep, shift);
    else if (shift) StepSelectedZones(keyStep * kMapEditorLongStep, velocityStep * kMapEditorLongStep, false);
    else StepSelectedZones(keyStep, velocityStep, false);
    return true;
}

bool MapEditorModule::HandleShortcut(uint32_t key, bool shift, bool ctrl)
{
    BEngineOperations* e = GetEngine();
    BProgram* p = program();
    ZoneMap* map = zoneMapForm_ != nullptr ? zoneMapForm_->GetZoneMap() : nullptr;
    if (e == nullptr || p == nullptr || map == nullptr || !map->isFocused()) return false;
    const int32_t index = GetProgramIndex();
    const uint32_t code = key & OV::UIA::kKeyPartMask;
    if (code == '+' || code == '-') {
        zoneMapForm_->ZoomHorizontally(code == '+');
        return true;
    }
    const uint32_t letter = code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code;
    if (code == OV::UIA::kKeyDelete || code == OV::UIA::kKeyBackspace) {
        DeleteSelectedZones(*e->GetOwnerEngine(), index);
    } else if (code >= OV::UIA::kKeyUp && code <= OV::UIA::kKeyRight) {
        if (!HandleArrowKey(code, shift, ctrl, (key & OV::UIA::kKeyAlt) != 0)) return false;
    } else if (!ctrl) {
        return false;
    } else if (letter == 'a') {
        SelectAllZones(*e->GetOwnerEngine(), index);
    } else if (letter == 't') {
        AutoMapSelectedZones();
    } else {
        struct Shortcut {
            uint32_t letter;
            int32_t command;
            int32_t withShift;
        };
        // Shift makes a difference for e and r only, where it picks the velocity command in place
        // of the key command.
        constexpr Shortcut kShortcuts[] = {
            {'c', kCopyZones, kCopyZones},
            {'d', kDuplicateZones, kDuplicateZones},
            {'v', kPasteZones, kPasteZones},
            {'x', kCutZones, kCutZones},
            {'e', kAutoSpreadKeyRanges, kAutoSpreadVelocityRanges},
            {'r', kResolveKeyOverlaps, kResolveVelocityOverlaps},
        };
        const auto* found = std::find_if(std::begin(kShortcuts), std::end(kShortcuts),
                                         [&](const Shortcut& s) { return s.letter == letter; });
        if (found == std::end(kShortcuts)) return false;
        OnEditMenuCommand(shift ? found->withShift : found->command);
    }
    // Handled keys other than zoom end here, whether or not they changed a zone; unused ones have
    // returned false before.
    RefreshFromEngine();
    notifyOwnInstrument();
    return true;
}

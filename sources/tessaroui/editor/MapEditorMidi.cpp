// The mapping editor's MIDI switches, followed on the panel's ticks: the
// engine leaves the two captured notes and counts each key's note-ons, the
// panel turns them into a range or a selection.

#include "tessaroui/editor/MapEditorModule.h"

#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/face/BPanelQueries.h"
#include "engine/editing/ZoneSelection.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <algorithm>
#include <vector>

void MapEditorModule::SetMidiSwitches(const BProgram& p)
{
    OV::VUX::SwitchControl* button = nullptr;
    if (GetSwitchControl(button, kKeyRangesViaMidiId)) button->setState(p.mapEditKeyRangesViaMidi != 0 ? 1 : 0);
    if (GetSwitchControl(button, kVelocityRangesViaMidiId))
        button->setState(p.mapEditVelocityRangesViaMidi != 0 ? 1 : 0);
    if (GetSwitchControl(button, kSelectZoneViaMidiId)) button->setState(p.mapEditSelectZoneViaMidi != 0 ? 1 : 0);
}

void MapEditorModule::FollowMidi()
{
    // program() is null without an engine too, so this one check also covers the two methods
    // called below, which use both pointers unchecked.
    BProgram* p = program();
    if (p == nullptr) return;
    SetMidiSwitches(*p);
    bool changed = TakeCapturedRange();
    // The call stands to the left of || so that it runs even when a range was captured; on the
    // right it would be skipped then.
    changed = SelectZoneOfPlayedKeys() || changed;
    if (!changed) return;
    RefreshFromEngine();
    notifyOwnInstrument();
}

bool MapEditorModule::TakeCapturedRange()
{
    BEngineOperations* e = GetEngine();
    BProgram* p = program();
    BProgram::MappingMidiListen& listen = p->mappingMidiListen;
    if (listen.mode.load(std::memory_order_acquire) != BProgram::MappingMidiListen::kCaptureRange ||
        listen.count.load(std::memory_order_acquire) < 2)
        return false;
    // The notes are read after the acquire loads of mode and count; read earlier, they could be
    // older than the count that announces them.
    const int32_t keys[2] = {listen.keys[0].load(std::memory_order_relaxed),
                             listen.keys[1].load(std::memory_order_relaxed)};
    const int32_t velocities[2] = {listen.velocities[0].load(std::memory_order_relaxed),
                                   listen.velocities[1].load(std::memory_order_relaxed)};
    const int32_t index = GetProgramIndex();
    const int32_t current = p->selectedZoneIndex;
    bool captured = false;
    if (p->GetZone(current) != nullptr) {
        // One captured pair can serve both switches: keys 72 and 60 played at velocities 90 and 40
        // give keys 60 to 72 and velocities 40 to 90.
        for (const bool velocity : {false, true}) {
            uint8_t& flag = velocity ? p->mapEditVelocityRangesViaMidi : p->mapEditKeyRangesViaMidi;
            if (flag == 0) continue;
            const int32_t* values = velocity ? velocities : keys;
            e->ZoneOperations().SetZoneRanges(
                index, {{current, std::min(values[0], values[1]), std::max(values[0], values[1])}}, velocity,
                BEngineTypes::kUndoZonesModified);
            // Each switch takes one capture and then goes off.
            flag = 0;
            captured = true;
        }
    }
    // Also reached without a current zone: the pair is then dropped and listening is asked for
    // anew.
    SetMappingMidiListen(*e->GetOwnerEngine(), index, BProgram::MappingMidiListen::kCaptureRange);
    if (captured) SetMidiSwitches(*p);
    return captured;
}

bool MapEditorModule::SelectZoneOfPlayedKeys()
{
    BEngineOperations* e = GetEngine();
    const BProgram* p = program();
    if (p->mapEditSelectZoneViaMidi == 0) return false;
    uint32_t presses[128];
    uint8_t velocities[128];
    e->PanelQueries().GetKeyPresses(presses, velocities);
    const int32_t index = GetProgramIndex();
    bool selected = false;
    // Keys are taken from low to high, so of several pressed within one tick the highest matching
    // one selects last.
    for (int32_t key = 0; key < 128; ++key) {
        // A key pressed since the last tick, even if let go already.
        const bool pressed = presses[key] != keyPresses_[key];
        // The count is stored even when no zone matches; otherwise the same press would look new
        // again on the next tick.
        keyPresses_[key] = presses[key];
        if (!pressed) continue;
        // The last zone in the list that holds the key at that velocity.
        int32_t match = -1;
        bool alone = false;
        {
            // The guard covers the search only; the closing brace releases it before SelectZone is
            // called.
            BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(index));
            const BProgram* held = program();
            if (held == nullptr) return selected;
            for (int32_t z = 0; z < held->GetZoneCount(); ++z) {
                const BZone& zone = *held->GetZone(z);
                if (held->mapEditSelGroupsOnly != 0 && zone.groupIndex != held->activeGroupIdx) continue;
                if (key >= zone.lowKey && key <= zone.highKey && velocities[key] >= zone.lowVelocity &&
                    velocities[key] <= zone.highVelocity)
                    match = z;
            }
            // A key that no zone holds leaves the selection as it is.
            if (match < 0) continue;
            // A match that is already current and the only selected zone is skipped, so a repeated
            // key causes no refresh.
            alone = held->selectedZoneIndex == match;
            for (int32_t z = 0; alone && z < held->GetZoneCount(); ++z)
                alone = (held->GetZone(z)->selected != 0) == (z == match);
        }
        if (alone) continue;
        SelectZone(*e->GetOwnerEngine(), index, match, false);
        selected = true;
    }
    return selected;
}

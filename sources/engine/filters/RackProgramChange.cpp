/*
 * Walks the rack's slots and, where the channel matches and the container is a bank, switches its
 * playing entry and marks it changed.
 */
#include "engine/filters/RackProgramChange.h"

#include "engine/patch/BBank.h"
#include "engine/patch/BProgramContainer.h"

namespace rack_helpers {
namespace {

constexpr int32_t kMidiChannels = 16;

} // namespace

void ApplyProgramChange(BBank& rack, int32_t channel, int32_t program)
{
    if (channel < 0 || channel >= kMidiChannels)
        return;
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
        const uint16_t listening = rack.slotNumbers[slot];
        // Stored numbers are one-based with 0 for all channels, so channel 9 matches a slot
        // holding 10 or 0.
        if (listening != 0 && listening != channel + 1)
            continue;
        BProgramContainer* container = rack.GetSlot(slot);
        if (container != nullptr && container->slotKind == BProgramContainer::kKindBank) {
            container->SetPlayingEntry(program);
            container->MarkChanged();
        }
    }
}

} // namespace rack_helpers

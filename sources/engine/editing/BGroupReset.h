#pragma once
// Emptying groups: one group back to the state of a new one, every group of
// an instrument down to a single new group, and the removal of a group
// insert effect that both use. Each runs with the rack slot suspended, so
// the audio thread never plays a half-cleared group. Editing thread.

#include <cstdint>

class BEngineOperations;

class BGroupReset {
public:
    // The programs, the slot locks and the rebuilds an emptied group owes.
    explicit BGroupReset(BEngineOperations& engine) : engine_(engine) {}
    BGroupReset(const BGroupReset&) = delete;
    BGroupReset& operator=(const BGroupReset&) = delete;

    // The effect in `effectSlot` of the group, and (without `thisGroupOnly`)
    // of the selected groups holding the same kind there; how many lost it.
    int32_t RemoveGroupEffect(int32_t programIndex, int32_t groupIndex, int32_t effectSlot, bool thisGroupOnly);
    // The effects of one group (or -1 every group) and the chains after them
    // follow the channel counts the groups now play; 0, or -1 for no such
    // instrument or group.
    int32_t RefreshEffectLayout(int32_t programIndex, int32_t groupIndex);
    // Every zone of the group goes (the key table rebuilt once); the number
    // removed, -1 for no such instrument or group. The group removal and the
    // clear both take this one.
    int32_t DeleteGroupZones(int32_t programIndex, int32_t groupIndex);
    void ClearGroup(int32_t programIndex, int32_t groupIndex);
    void ResetToEmptyGroup(int32_t programIndex);

private:
    BEngineOperations& engine_;
};

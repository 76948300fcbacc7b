#pragma once
// The classes of modulation target ids, as the editors, the stored
// assignments, the module copies and the upkeep of a group's modulation ask
// for them. Any thread.

#include <cstdint>

// Volume (2) and pan (3).
constexpr bool IsAmpTargetId(int32_t id) { return id == 2 || id == 3; }
// Pitch, loops, wavetable, formant, grain and speed targets: 6-18, 166, 167.
constexpr bool IsSourceTargetId(int32_t id) { return (id >= 6 && id <= 18) || id == 166 || id == 167; }
// Another modulator's parameters: 21-23, 131-162, 170, 173-204. Such an
// entry names its modulator's slot and carries one extra byte when stored.
constexpr bool IsModulatorTargetId(int32_t id)
{
    return (id >= 21 && id <= 23) || (id >= 131 && id <= 162) || id == 170 || (id >= 173 && id <= 204);
}
// Insert-effect parameters: 26-128 (the send and side-chain ids included).
// Such an entry names its effect's slot and carries one extra byte too.
constexpr bool IsEffectTargetId(int32_t id) { return id >= 26 && id <= 128; }
// Send levels 103-110, bus side chains 111-126, insert side chain 127.
constexpr bool IsSendTargetId(int32_t id) { return id >= 103 && id <= 127; }
// The ids past the classic range (above 164) that the target menus list apart.
constexpr bool IsExtendedTargetId(int32_t id) { return id > 164; }
// A target that names one of a group's module slots.
constexpr bool IsSlotTargetId(int32_t id) { return IsModulatorTargetId(id) || IsEffectTargetId(id); }

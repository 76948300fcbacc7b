#pragma once
// Ids of the list chunks below the rack, its slots and its instruments. They
// hold no object record of their own, only the list they name.

#include <cstdint>

namespace ProgramChunkIds {
inline constexpr uint16_t kVoiceLimits = 50;
inline constexpr uint16_t kGroupList = 51;
inline constexpr uint16_t kZoneList = 52;
inline constexpr uint16_t kContainerPrograms = 54;
inline constexpr uint16_t kRackSlots = 55;
inline constexpr uint16_t kSlotSettings = 72;
inline constexpr uint16_t kMidiPortTables = 73;
} // namespace ProgramChunkIds

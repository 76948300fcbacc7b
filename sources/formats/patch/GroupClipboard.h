#pragma once
// Copy and paste of groups and zones in the engine's clipboard formats, as
// the group and zone menus ask. A copied group is its group image (the group
// with its zones); the groups' block is a 16-byte head (int32 count, 12 zero
// bytes), then per group an int32 byte count, the image and 3 zero bytes. A
// copied zone set is one zone image. Pastes hold the slot's edit lock and
// record one undo step. Editing thread.

#include <cstdint>
#include <string>
#include <vector>

class BEngine;

using GroupImages = std::vector<std::vector<uint8_t>>;

inline constexpr const char* kGroupsClipBoardFormatName = "tessaro.groups";
inline constexpr const char* kZonesClipBoardFormatName = "tessaro.zones";
// What the pastes return when the clipboard holds nothing to paste or a
// group cannot be added.
inline constexpr int32_t kNothingPasted = 4;

std::vector<uint8_t> EncodeGroupImages(const GroupImages& images);
// False for a block whose counts do not fit its size.
bool DecodeGroupImages(const std::vector<uint8_t>& block, GroupImages& images);

// The selected groups and the current one, ascending.
GroupImages CopiedGroupImages(BEngine& engine, int32_t programIndex);
// The selected zones of group `groupIndex` (every group when -1), user zones
// left out; empty when there are none.
std::vector<uint8_t> CopiedZoneImage(BEngine& engine, int32_t programIndex, int32_t groupIndex);

// Onto the system clipboard; false when nothing was copied.
bool CopyGroupsToClipboard(BEngine& engine, int32_t programIndex);
bool CopyZonesToClipboard(BEngine& engine, int32_t programIndex, int32_t groupIndex);

// Each image becomes a new group at the end. With `keepZones` the group's
// zones come along but its user zones go; without, only its settings. An
// image that cannot be read leaves no group behind, and its reader's code is
// the result; 0 when every group was pasted.
int32_t PasteGroupImages(BEngine& engine, int32_t programIndex, const GroupImages& images, bool keepZones);
// The zones join group `groupIndex`; in a beat-machine group those without a
// slice grid get the fixed one. The reader's result.
int32_t PasteZoneImage(BEngine& engine, int32_t programIndex, int32_t groupIndex, const std::vector<uint8_t>& image);

// A new group at the end with group `groupIndex`'s settings and no zones,
// named `name`; its index, or -1 at the group limit or for an image that
// cannot be read. The caller holds the slot's edit lock and records the step.
int32_t AddGroupCopy(BEngine& engine, int32_t programIndex, int32_t groupIndex, const std::string& name);

// From the system clipboard; kNothingPasted when it holds no such data.
int32_t PasteGroups(BEngine& engine, int32_t programIndex, bool keepZones);
int32_t PasteZones(BEngine& engine, int32_t programIndex, int32_t groupIndex);

#pragma once
// The group list's mute and solo switches and the instrument's two play
// switches: its current group soloed, and its selected zones alone. A
// soloed group plays even when muted; while any group is soloed the others
// are silent. Mute and solo change on the audio thread between two blocks,
// so a block never mixes old and new silenced flags; a change of a group's
// stored switches is an undo step. Interface thread; a missing program or
// group changes nothing.

#include <cstdint>

class BEngine;

void SetGroupMute(BEngine& engine, int32_t programIndex, int32_t groupIndex, bool mute);
// With the solo mode that lets one group solo at a time (soloMode 0) the
// other groups lose theirs.
void SetGroupSolo(BEngine& engine, int32_t programIndex, int32_t groupIndex, bool solo);
void SetGroupSoloActive(BEngine& engine, int32_t programIndex, bool on);
void SetSoloZone(BEngine& engine, int32_t programIndex, bool on);

#pragma once
// The zones an instrument's editors work on: the per-zone selection flags,
// the current zone and the current group, as the editors, their arrow keys
// and the scripts set them. Zones an instrument script made (user zones) are not
// selectable unless a caller says so. Interface thread; the flags are
// plain bytes the editors and the voice start read. A missing program or
// zone changes nothing.

#include <cstdint>

class BEngine;
class BProgram;
class BZone;

// With the mapping editor restricted to "Selected Groups Only", only zones of
// the current group or of a group marked in the list.
bool IsZoneInMapView(const BProgram& program, const BZone& zone);

// Every zone of the program (-1: of every instrument) loses its selection
// (with `userZonesOnly` only the user zones do) and none is current.
void DeselectZones(BEngine& engine, int32_t programIndex, bool userZonesOnly);
// Every selectable zone (with the mapping editor restricted to the
// list-selected groups, only theirs); the first becomes current.
void SelectAllZones(BEngine& engine, int32_t programIndex);
// That zone alone, and current; a user zone only with `allowUserZone`
// (else nothing stays selected).
void SelectZone(BEngine& engine, int32_t programIndex, int32_t zoneIndex, bool allowUserZone);
void ToggleZoneSelection(BEngine& engine, int32_t programIndex, int32_t zoneIndex);
// With auto-selected groups the current zone's group becomes the current
// group: for a caller that moved the current zone to another group.
void FollowCurrentZoneGroup(BEngine& engine, int32_t programIndex);
// The group becomes the instrument's current group and the edit selection
// moves with it (BProgram::SelectGroup), so the next edit reaches the group
// the editors show; the live monitor forgets the previous one.
void SetCurrentGroup(BEngine& engine, int32_t programIndex, int32_t groupIndex);
// The arrow keys: the nearest zone in one direction (keyDirection or
// velocityDirection +1 or -1, the other 0) from the selection's outermost
// zone that way; with `extend` it joins the selection.
void SelectNeighbourZone(BEngine& engine, int32_t programIndex, bool extend, int32_t keyDirection,
                         int32_t velocityDirection);
// What the instrument's next notes do for the mapping editor (a
// BProgram::MappingMidiListen mode); the notes captured so far are forgotten.
void SetMappingMidiListen(BEngine& engine, int32_t programIndex, int32_t mode);

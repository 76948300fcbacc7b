#pragma once
// Taking groups and zones out of an instrument, as the group and zone menus
// ask. Each holds the slot's edit lock while it removes, from the highest
// index down so that the lower ones stay valid, and records one undo step.
// User zones (made by a script or the host at run time) are never touched.
// Editing thread; bad indexes change nothing.

#include <cstdint>

class BEngine;

inline constexpr const char* kRemoveGroupsQuestion =
    "The group(s) you are trying to remove contain(s) zones.\nReally remove group(s) and associated zone(s)?";

// Group `groupIndex`, or with -1 the selected groups and the current one;
// the current group survives a selection of every group. Unless
// `noQuestion`, groups that hold zones are removed only after the user
// answers OK to kRemoveGroupsQuestion. The instrument's only group keeps its
// place (its zones still go). The number of groups removed.
int32_t RemoveGroups(BEngine& engine, int32_t programIndex, bool noQuestion, int32_t groupIndex);

// The groups that hold no zone go (the instrument keeps one group), as one
// undo step when any went. The number removed.
int32_t PurgeEmptyGroups(BEngine& engine, int32_t programIndex);

// The selected zones go, then no zone is selected. The number removed.
int32_t DeleteSelectedZones(BEngine& engine, int32_t programIndex);

// The zones whose sample file was not found. The number removed.
int32_t RemoveZonesWithMissingSamples(BEngine& engine, int32_t programIndex);

#pragma once
// Loading an item of another sampler's file: the outside converter turns it into
// a native file in the conversion folder, which LoadPatch then loads.

#include <cstdint>

class BEngine;
class BPath;

// A LoadPatch result, or 4 (nothing to load), 15 (the object holds further
// objects) or -1 (no usable conversion folder).
int32_t LoadForeignPatch(BEngine* engine, const BPath& path, int32_t slotIndex);

// The folder of the original foreign file while its conversion is loaded, else empty.
const BPath& GetForeignSourceFolder();

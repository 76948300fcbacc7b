#pragma once
// The process-wide list of module preset folders: which effect kind a preset
// file belongs to, learned from the folder it lies in. Filled once at
// start-up, read by the panels and the drop targets, emptied at exit. UI
// thread only.

#include "formats/files/BPath.h"

#include <cstdint>

// Module type codes: kind 4 (effects and filters) in bits 16 to 23, the
// effect type in bits 8 to 15, the filter type in bits 0 to 7.
constexpr int32_t EffectModuleTypeCode(int32_t effectType, int32_t subtype = 0)
{
    return (4 << 16) | (effectType << 8) | subtype;
}

// Appends the user's folder, then the factory one, both for `relative` below
// their "presets" folder.
void RegisterPresetFolder(const BPath& relative, int32_t moduleTypeCode);
// The filter categories' folders inside "Filters", in type menu order.
inline constexpr int32_t kFilterPresetCategoryCount = 7;
const char* FilterPresetCategoryFolder(int32_t category);
// Every effect kind's folder and the filter categories', in the order the
// lookups rely on.
void RegisterEffectPresetFolders();
// The code of the first registered folder that holds the path; -1 when none does.
int32_t GetModuleTypeOfPresetPath(const BPath& path);
void ClearPresetFolders();

// "Effects"/<name> (or "Filters"/<name>) of an effect type, "Filters" for
// the filter; empty for the types without presets.
BPath EffectPresetSubfolder(int32_t effectType);

#pragma once
// Names under which modulation assignments store their target kind. Stored
// files carry the name, never the number, so that kinds may be renumbered.
// The names themselves are those of the modulation-target name registry.

#include <cstdint>
#include <string_view>

// The stored name of a target kind, or null for a kind without one (0, gaps,
// kinds outside 0..224).
const char* GetEngineParameterName(int32_t kind);

// The kind of a stored name; 0 for a name nobody knows. Besides the current
// names the older "intensity_nc", "intensity_upper" and the five
// "sendLevel<Effect>" names are accepted. `upperFlag`, when given, is set to
// true and cleared only for "intensity_upper".
int32_t GetEngineParameterIdByName(std::string_view name, bool* upperFlag = nullptr);

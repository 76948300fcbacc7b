#pragma once
// The names a test tool gives script control properties and the instrument's
// own elements, with the ids the script runtime takes for them. Built once on
// first use (the program's start builds them before any other thread runs);
// read-only afterwards, so any thread may look up without a lock.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

using NameIdTable = std::map<std::string, int32_t, std::less<>>;

// "$control_par_pos_x" 1 .. "$control_par_midi_export_area_idx" 104, no gaps.
const NameIdTable& ControlParameterIdTable();
// "$inst_icon_id" 16385 .. "$inst_perfview_id" 16391.
const NameIdTable& InstrumentElementIdTable();

// By the name in any letter case (ASCII only); none for an unknown name.
std::optional<int32_t> LookupControlParameterId(std::string_view name);
std::optional<int32_t> LookupInstrumentElementId(std::string_view name);

#pragma once
// How the engine tells its host about parameter edits: a gesture's start,
// each value and its end, through one hook the host installs.

#include <cstdint>
#include <functional>

enum class HostParameterEvent { BeginEdit, Value, EndEdit };
using HostParameterHook = std::function<void(HostParameterEvent event, int32_t parameter, float value, int32_t token)>;

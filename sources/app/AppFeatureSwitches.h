#pragma once
// The program's hidden feature switches: their registry value names by index.

#include <cstdint>

inline constexpr int32_t kTestAutomationSwitch = 1;

// Reads the switches of the application's registry key (once per run).
void InitFeatureSwitches();

#pragma once
// The usage counters and timers every usage event carries, computed when the
// event is queued.

#include <cstdint>
#include <string>

class UsageTimeTracker;

// Three characters for every number up to 50735: up to 4095 three lower-case
// hexadecimal digits, above it the number less 4080 in base 36 (0-9, A-Z).
// "000" for an unknown product.
std::string ProductNumberText(uint32_t productNumber);

// Registers the tracker's counters and the panels' times with the client;
// the tracker must outlive the client's events.
void registerUsageMetrics(UsageTimeTracker& tracker);

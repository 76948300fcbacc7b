#pragma once
// The usage counters and timers every usage event carries, computed when the
// event is queued.

#include "usagedata/UsageValue.h"

#include <cstdint>
#include <functional>
#include <string>

class UsageTimeTracker;

// Three characters for every number up to 50735: up to 4095 three lower-case
// hexadecimal digits, above it the number less 4080 in base 36 (0-9, A-Z).
// "000" for an unknown product.
std::string ProductNumberText(uint32_t productNumber);

// Computed properties of every event, asked for when the event is queued.
void registerCountMetric(std::string name, std::function<uint64_t()> provider);
void registerStringMetric(std::string name, std::function<std::string()> provider);
void registerListMetric(std::string name, std::function<ov::zelk::ValueVector()> provider);
void registerMapMetric(std::string name, std::function<ov::zelk::ValueMap()> provider);

// The display name of a content product by its number; empty when unknown.
using UsageProductName = std::function<std::string(uint32_t productNumber)>;

// Registers the tracker's counters, the panels' clicks and times and, given
// product names, the content products the "Content:" timers name; the
// tracker must outlive the client's events.
void registerUsageMetrics(UsageTimeTracker& tracker, UsageProductName productName = {});

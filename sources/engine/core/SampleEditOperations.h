#pragma once
// The sample editor's operations on a selection of an in-memory sample.

#include <cstdint>

class BSample;

// Operation 0 fade-in, 1 fade-out, 2 silence, 3 normalize, 4 DC removal,
// 5 reverse, on frames first .. first + count - 1 (inside the sample);
// other operations change nothing.
void ApplySampleSelectionEdit(BSample& copy, int32_t operation, int64_t first, int64_t count);

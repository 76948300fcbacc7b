#pragma once
// Filling a modulator's table from a file. UI thread.

#include <cstdint>

class BEngineOperations;
class BPath;

// A text file of (key, value) pairs into the table of a modulator's target
// (column 0..15 internal, 16..47 external): keys above 127 are skipped,
// values limited to 0..1; the applied count in `applied` and the status line.
// True when imported, or for an empty path.
bool ImportModulationTable(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex, int32_t column,
                           int32_t target, const BPath& file, int32_t* applied = nullptr);

#pragma once
// Putting another sample file into a zone, as the zone menu's "Exchange
// sample" and the commit of a destructive sample edit ask: the zone keeps its
// mapping and settings and plays the new file. Editing thread; the exchange
// holds the slot's edit lock.

#include <cstdint>

class BEngine;
class BPath;

// %s: the file's name.
inline constexpr const char* kCouldNotExchangeSample = "ERROR: could not exchange sample!\n%s\n";

// 0 when the zone plays `file` (also when it played it already), -1 for a
// bad index or a file that does not load; then the user is told with the
// file's name and the zone keeps the sample it had. `load`: the sample data
// is read now (else the zone starts purged).
int32_t IO_ExchangeSample(BEngine& engine, int32_t programIndex, int32_t zoneIndex, const BPath& file, bool load);

// The sample file before (or after, with `next`) the zone's own in its
// folder, by name, plays in the zone; none at the folder's end. Refused for a
// direct-from-disk group (the user is told) and for a script's user zone.
// True when the zone plays another file.
inline constexpr const char* kCannotLoadInDFDMode = "You can not load %s in DFD mode.";
bool SelectNeighbourSample(BEngine& engine, int32_t programIndex, int32_t zoneIndex, bool next);

// The zone menu's "Exchange sample   ": the user picks a file, starting from
// the current zone's sample, and the current zone plays it. Nothing for a
// script's user zone, no current zone, a cancel or the zone's own file; a
// file that does not load leaves (or puts back) the previous one. True when
// a new sample is in place.
bool ExchangeSampleWithDialog(BEngine& engine, int32_t programIndex);

// Moves zones onto the program's own compressed copies of their samples: the
// file of the same name with the extension "qcw" (either case) beside the
// sample. `zoneIndex` -1 takes every selected zone. Every zone of a sample
// moves, its compressed file read once; a zone without such a file keeps
// its sample. The number of zones moved; undoable as one step.
int32_t SwitchToCompressedSamples(BEngine& engine, int32_t programIndex, int32_t zoneIndex);

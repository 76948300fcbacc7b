#pragma once
// Finding the meter collector an editor panel reads for a place of an
// instrument: the search reaches the instrument through the engine.

#include <cstdint>

class BEngine;
class BFXDataCollector;

// The collector of exactly this place in the instrument's list; else, with
// `reuse`, the first one of the kind no panel uses whose place is of the same
// class (a group effect, an insert bus, or chain -1 / -2 keyed alike). Null
// when there is none or no such instrument.
BFXDataCollector* FindDataCollector(BEngine& engine, int32_t instrument, int32_t group, int32_t chain,
                                    int32_t position, int32_t kind, bool reuse);

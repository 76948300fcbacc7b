#pragma once
// An "Instrument" object the authoring tool pushed back, applied to the rack
// entry it was read from. The object must keep the entry's shape (its
// groups, and under each the zones with a sample, in the order they were
// read, on the same files): everything is checked before the first change,
// so a refused push leaves the instrument and its sound as they were.

#include <memory>

class BEngine;

namespace ov::scrivo::data {
class StructObject;
}

// Throws std::runtime_error, with the entry untouched, for an object that
// does not fit it. The values change together with the slot suspended.
void ImportInstrument(BEngine& engine, int32_t programIndex, const ov::scrivo::data::StructObject& instrument);

#pragma once
// An "Instrument" object the authoring tool pushed, built into a rack entry
// that the assignment has emptied to one blank group: the scripts first,
// then each group with its zones. A group or zone is made from its
// "internal" bytes (the engine state the schema does not describe) or, for
// a zone without them, from its file; the object's values go on top. A
// failure throws std::runtime_error and leaves what was built so far; the
// assignment puts the rack back.

#include <cstdint>
#include <functional>

class BEngine;

namespace ov::scrivo::data {
class StructObject;
}

// Throws for a value outside its field's range or an inverted range, before
// anything has changed.
void CheckInstrumentValues(const ov::scrivo::data::StructObject& instrument);
// Slots whose source is the password placeholder are left as they are.
void ImportScripts(BEngine& engine, int32_t programIndex, const ov::scrivo::data::StructObject& instrument);
// `beforeGroup` hears of each group before it is built.
void ImportGroups(BEngine& engine, int32_t programIndex, const ov::scrivo::data::StructObject& instrument,
                  const std::function<void(int32_t group, int32_t count)>& beforeGroup);

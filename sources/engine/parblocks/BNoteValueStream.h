#pragma once
// Stream form of a note value inside parameter-block bodies: f32 value (the
// note unit in beats, or -1 when not synced), the range minimum and maximum
// (f32 each), byte unit code.

class BNoteValue;
class PatchStreamContext;

namespace OV::GP {
class Stream;
}

namespace SER {

void WriteNoteValue(OV::GP::Stream& stream, const BNoteValue& value, PatchStreamContext* context);
// Tempo sync is on exactly when the stored value is above 1e-9. The stored
// range is not taken over: ranges are the owner's. A unit code beyond the
// tempo menu or a value that is not a finite number throws BWrongValue; the
// note value changes only when all four fields were read.
void ReadNoteValue(OV::GP::Stream& stream, BNoteValue& value, PatchStreamContext* context);
// The older single-f32 form: unit code 1, tempo sync on when above 1e-9.
void ReadBareNoteValue(OV::GP::Stream& stream, BNoteValue& value, PatchStreamContext* context);
// The bare form for older block versions, the full form otherwise.
void ReadNoteValueForm(OV::GP::Stream& stream, BNoteValue& value, bool bare, PatchStreamContext* context);

} // namespace SER

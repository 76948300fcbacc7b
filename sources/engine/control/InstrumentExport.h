#pragma once
// One rack entry as the authoring tool reads it: an "Instrument" object of
// the tool's schema. Read on the UI thread, so no edit is seen half done.

#include <memory>

class BProgram;

namespace ov::scrivo::data {
class StructObject;
}
namespace ov::scrivo::tessaro_instrument {
struct InstrumentTypes;
}

// What a script with a password shows of its source.
inline constexpr const char* kPasswordProtected = "PASSWORD PROTECTED";

// Values outside their field's range are clamped (and logged) rather than
// failing the whole read; null only when the objects cannot be built.
std::shared_ptr<ov::scrivo::data::StructObject> ExportInstrument(
    const BProgram& program, const ov::scrivo::tessaro_instrument::InstrumentTypes& types);

#pragma once
// One rack entry as the authoring tool reads it: an "Instrument" object of
// the tool's schema. Read on the UI thread, so no edit is seen half done.

#include <cstdint>
#include <memory>

class BEngine;

namespace ov::scrivo::data {
class StructObject;
}
namespace ov::scrivo::tessaro_instrument {
struct InstrumentTypes;
}

// What a script with a password shows of its source.
inline constexpr const char* kPasswordProtected = "PASSWORD PROTECTED";

// Values outside their field's range are clamped (and logged) rather than
// failing the whole read; null for no instrument there or when the objects
// cannot be built. Each group and zone also carries its whole engine state
// in "internal", as the copy of groups and zones writes it, so that a push
// regains what the schema does not describe.
std::shared_ptr<ov::scrivo::data::StructObject> ExportInstrument(
    BEngine& engine, int32_t programIndex, const ov::scrivo::tessaro_instrument::InstrumentTypes& types);

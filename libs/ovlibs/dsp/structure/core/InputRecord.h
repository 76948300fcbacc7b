#pragma once
// The connection record of one input pin: the source module and a word of
// the source's output pin and the record's bits. Kept by the destination.

#include <cstdint>

namespace OV::SD {

class Module;

constexpr uint32_t kPinIdMask = 0x7FFF;       // bits 0-14: the source's output pin
constexpr uint32_t kNoPin = 0x7FFF;           // unconnected
constexpr uint32_t kHoldsReference = 1u << 26; // on an internal source, with kTentative
constexpr uint32_t kTentative = 1u << 27;      // names a source, not live
constexpr uint32_t kConnectionFlag = 1u << 28; // the caller's flag, kept by undo
constexpr uint32_t kEventModeShift = 29;       // bits 29-30: the input's event mode
constexpr uint32_t kEventModeBits = 3u << kEventModeShift;

struct InputRecord {
    Module* source = nullptr;
    uint32_t word = kNoPin;

    uint32_t outputPinId() const { return word & kPinIdMask; }
    bool isLive() const { return source != nullptr && (word & kTentative) == 0; }
    bool isTentative() const { return source != nullptr && (word & kTentative) != 0; }
};

struct PinInfo {
    uint32_t pinId = 0;
};

} // namespace OV::SD

#pragma once
// Classes of modulation target ids, as the editors, the assignment
// serializer and the parameter access ask for them, and small engine
// utilities that go with them: module parameter value requests, MIDI file
// variable-length numbers, a 64-bit hexadecimal text and the rate
// coefficients of the overdrive effect.

#include <cstdint>
#include <string>

class BNoteValue;
class BSample;
class BZone;

// Volume (2) and pan (3).
bool IsAmpTargetId(int32_t id);
// Pitch, loops, wavetable, formant, grain and speed targets: 6-18, 166, 167.
bool IsSourceTargetId(int32_t id);
// Another modulator's parameters: 21-23, 131-162, 170, 173-204. Such an
// entry carries one extra byte in the stored assignment.
bool IsModulatorTargetId(int32_t id);
// Insert-effect parameters: 26-128 (the send and side-chain ids included).
// Such an entry carries one extra byte in the stored assignment too.
bool IsEffectTargetId(int32_t id);
// Send levels 103-110, bus side chains 111-126, insert side chain 127.
bool IsSendTargetId(int32_t id);
// The ids past the classic range (above 164) that the target menus list apart.
bool IsExtendedTargetId(int32_t id);

// Bit (index mod 8) of byte (index / 8).
bool TestBit(const uint8_t* bytes, int32_t index);

// A request to set a module parameter from a plain value (kind 1), a 0..1
// position (kind 2) or a text (kind 3), for descriptor index 0..480.
struct BModuleValueRequest {
    static constexpr int32_t kPlain = 1;
    static constexpr int32_t kNormalized = 2;
    static constexpr int32_t kText = 3;

    int32_t descriptor = 0;
    int32_t kind = kPlain;
    float tempo = 120.0f;
    bool bipolar = false;

    // The parameter value for `value` (kinds 1, 2) or `text` (kind 3); with a
    // synced note value the result is a note count 1..12, with a free note
    // value it is converted into the note value's unit at the tempo. 0 for an
    // unknown kind, a descriptor without conversions or an unreadable text.
    float ToValue(float value, const char* text, const BNoteValue* note) const;
    // As ToValue, with a 0..1 position of a bipolar descriptor first spread
    // to -1..1 when no synced note value applies.
    float ToValueBipolar(float value, const char* text, const BNoteValue* note) const;
};

// Writes v as a Standard MIDI File variable-length quantity into a cleared
// 4-byte buffer (7 bits a byte, most significant first, the high bit set on
// all but the last); values of 2^28 and more leave the buffer zero.
void WriteMidiVariableLength(uint8_t* buffer, uint32_t value);

// Appends the 8 bytes read as a little-endian 64-bit number, in 16 lowercase
// hexadecimal digits, most significant first.
void AppendHex64(const uint8_t* bytes, std::string& text);

// The sample-rate dependent values of the overdrive ("grindle") effect.
struct BGrindleRateCoefficients {
    float omega = 0.0f;      // 6.283 / rate
    int32_t decimation = 1;  // control decimation, at least 1
    float step = 0.0f;       // 1 / (32 x decimation)
    float smoothing[3] = {}; // min(4.6 w, 1), min(20.6 w, 1), min(8 w, 1)

    void SetSampleRate(float rate);
};

#pragma once
// The speaker cabinets: for each of the eleven types its texts and an analog
// model of speaker, box and microphone as second-order sections, and the
// design that turns a type, the size knob and the rate into the digital
// cascade the cabinet renders. Arithmetic only: it runs on any thread.

#include <array>
#include <cstdint>

struct CabinetType {
    int32_t variant;  // microphone: 0 on axis, 3 far, 4 back or horn
    int32_t family;   // the speaker and box
    const char* speakers;
    const char* name;
    const char* microphone;
};

inline constexpr int32_t kCabinetTypeCount = 11;

// The type at `index`, clamped into the table.
const CabinetType& CabinetTypeAt(int32_t index);
int32_t ClampCabinetIndex(int32_t index);

// One transposed direct-form section, a0 = 1.
struct CabinetSection {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

struct CabinetDesign {
    static constexpr int32_t kSections = 12;
    std::array<CabinetSection, kSections> sections{};
    // Makes the loudest frequency of the cascade unity.
    float level = 1.0f;
};

// The size factor 0.7 .. 1.43 (1 at the middle) warps the bilinear transform:
// a larger box sounds lower. `sampleRate` must be positive.
CabinetDesign DesignCabinet(int32_t typeIndex, float sizeFactor, float sampleRate);

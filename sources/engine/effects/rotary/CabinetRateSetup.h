#pragma once
// What the speaker cabinet computes from the sample rate, carves for its
// early-reflection delay lines and ramps its parameters with: the pieces the
// cabinet's render reads, kept apart from it so each is checked on its own.
//
// CabinetDelayLines allocates, so it runs on the editing thread (or while the
// engine is suspended); everything else is arithmetic and allocates nothing.

#include "memory/BHeapMemAligned.h"

#include <array>
#include <cstdint>

struct CabinetRateCoefficients {
    // Below this rate the ramp would have no ticks.
    static constexpr float kLowestRate = 320.0f;

    float radiansPerHz = 0.0f;
    int32_t rampTicks = 1;
    float stepFactor = 1.0f / 32.0f;
    int32_t lineLength = 0;
    int32_t lineMask = 0;
    std::array<int32_t, 4> evenTaps{};
    std::array<int32_t, 4> oddTaps{};
    std::array<float, 4> lowCoefficient{};
    std::array<float, 4> highCoefficient{};
};

// The coefficients at `sampleRate`; false (and `out` as it was) for a rate
// below 320 Hz or not finite.
bool ComputeCabinetRateCoefficients(float sampleRate, CabinetRateCoefficients& out);

// One delay line of `lineLength` floats per channel, the channel count
// rounded up to even, in one aligned block; a pair's lines are adjacent.
class CabinetDelayLines {
public:
    static constexpr int32_t kMaxChannels = 16;

    CabinetDelayLines() = default;
    // A copy (a voice's copy of a group's cabinet) starts without lines: it
    // carves its own from the voice's block (Borrow).
    CabinetDelayLines(const CabinetDelayLines&) : CabinetDelayLines() {}
    CabinetDelayLines& operator=(const CabinetDelayLines&) = delete;

    // What Borrow needs for these lines; 0 for none.
    static int64_t BytesFor(int32_t channels, int32_t lineLength);

    // Editing thread: replaces the lines. On failure (or for no channels)
    // there are no lines and every pointer is null; the old lines are gone.
    bool Allocate(int32_t channels, int32_t lineLength);
    void Release();
    // Audio thread: zeroes every line.
    void Clear();
    // Any thread, on lines that own nothing: the lines carved from `bytes` of
    // memory the caller keeps (not freed here). False, and no lines, when the
    // memory is too small or the lines own a block.
    bool Borrow(float* memory, int64_t bytes, int32_t channels, int32_t lineLength);
    // Takes the other's contents when both are carved alike; false otherwise.
    bool CopyContents(const CabinetDelayLines& other);

    bool HasLines() const { return channelCount > 0; }
    int32_t ChannelCount() const { return channelCount; }
    int32_t LineLength() const { return length; }
    // The line of a channel; null beyond the allocated ones.
    float* Line(int32_t channel) const;

private:
    BHeapMemAligned memory;
    std::array<float*, kMaxChannels> lines{};
    int32_t channelCount = 0;
    int32_t length = 0;
};

// Eight float lanes (two groups of four) moving from their current values to
// new targets over `rampTicks` control periods of 32 frames.
class CabinetParameterRamp {
public:
    static constexpr int32_t kLanes = 8;

    void SetTarget(int32_t lane, float value);
    // Increments from the targets; a lane whose step squared is below 1e-25
    // settles at once. Returns the control periods the ramp runs (1 when every
    // lane settled).
    int32_t Start(const CabinetRateCoefficients& rate);
    // Advances one frame.
    void Step();
    // One control period passed: the ramp ends, every lane at its target,
    // when its countdown passes from 1.
    void ControlTick();
    // Every lane at its target, no ramp running.
    void Snap();

    float Current(int32_t lane) const { return current[static_cast<size_t>(lane)]; }
    bool Running() const { return countdown > 0; }

private:
    std::array<float, kLanes> current{};
    std::array<float, kLanes> increment{};
    std::array<float, kLanes> target{};
    int32_t countdown = 0;
};

#pragma once
// The grain machines: time machine, time machine 2 and tone machine read the
// sample in overlapping grains and share the playback position.

#include "engine/machines/BMachineBase.h"

#include <cstdint>

class BGrainMachine : public BMachineBase {
public:
    void StartNote(double start) override { playbackPosition = start; }
    double GetPosition() const override { return playbackPosition; }

    double playbackPosition = 0.0;

protected:
    BGrainMachine() = default;
    BGrainMachine(const BGrainMachine&) = default;
};

// Fade factor of the grain cross-fades from the smoothness setting.
float GrainFadeFactor(float smoothness);

class BTimeMachine : public BGrainMachine {
public:
    BTimeMachine() = default;
    BMachineBase* CloneInto(void* memory) const override;
    void CopyState(const BSoundObj& other) override;
    void ApplySourceParameters(const BParSrcMode& block, float engineRate) override;

    void SetGrainLength(float milliseconds) { grainLength = milliseconds; }

    float fadeFactor = 0.0f;
    float grainLength = 0.0f;  // milliseconds
    uint8_t hiQuality = 0;
    uint8_t fadeFollowsPitch = 0;

protected:
    BTimeMachine(const BTimeMachine&) = default;
};

class BTimeMachine2 : public BGrainMachine {
public:
    BTimeMachine2() = default;
    BMachineBase* CloneInto(void* memory) const override;
    void CopyState(const BSoundObj& other) override;
    void ApplySourceParameters(const BParSrcMode& block, float engineRate) override;
    // Speeds below 0.01 (and NaN) are taken as 0.01.
    void SetSpeed(double value) override;

    int32_t transientSize = 0;  // samples
    uint8_t transientCopy = 0;

protected:
    BTimeMachine2(const BTimeMachine2&) = default;
};

class BToneMachine : public BGrainMachine {
public:
    BToneMachine() = default;
    BMachineBase* CloneInto(void* memory) const override;
    void CopyState(const BSoundObj& other) override;
    void ApplySourceParameters(const BParSrcMode& block, float engineRate) override;
    bool HasToneParameters() const override { return true; }

    float fadeFactor = 0.0f;
    float formantFactor = 0.0f;
    uint8_t dcFilter = 0;
    float period = 0.0f;

protected:
    BToneMachine(const BToneMachine&) = default;
};

#pragma once
// The legacy reverb's level: it sounds at three times the output gain it is
// given. The reverb's render derives from here.

#include "engine/units/BEffectBase.h"

class BEffectReverb : public BEffectBase {
public:
    static constexpr float kOutputGainFactor = 3.0f;

    void SetOutputGain(float gain) override { BEffectBase::SetOutputGain(kOutputGainFactor * gain); }
};

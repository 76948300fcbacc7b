#pragma once
// The "Zeze DED" slot (effect type 32): it holds ten knob values in its
// parameter block and renders nothing of its own. Its first two outputs are
// always silent; channels from 2 up pass unchanged. Files hold it only while
// hidden feature 3 is on (the block's reader refuses it otherwise).

#include "engine/units/BEffectBase.h"

class BEffectCoreCell final : public BEffectBase {
public:
    void SetValue(float sampleRate) override;
    void SetValueDirect(float sampleRate) override;
    void Reset() override;
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;

    float SampleRate() const { return cellRate; }

private:
    // The rate the cell was last given; the base's is the sound object's.
    float cellRate = 44100.0f;
};

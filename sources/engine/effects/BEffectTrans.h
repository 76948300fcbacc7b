#pragma once
// The transient designer as an engine effect ("Punchwright", label "Trans"):
// the core behind the core wrapper. The transfer sets attack, sustain and
// gain, the detector voicing from the mode and the smooth level off; clip and
// both terms keep the core's own settings. When the input goes quiet the core
// rings out its output filter and suspends itself at a control tick.

#include "dsp/TranDes.h"
#include "engine/effects/IDSPCoreWrapper.h"
#include "engine/units/BEffectBase.h"

class BEffectTrans final : public OV::IDSPCoreWrapper<OV::DSP::TranDes, BEffectBase> {
public:
    void SetInputActive(bool active) override
    {
        // Input again while the tail rings: the wrapper resumes only a core at rest.
        if (active)
            core.cancelStop();
        IDSPCoreWrapper::SetInputActive(active);
    }
};

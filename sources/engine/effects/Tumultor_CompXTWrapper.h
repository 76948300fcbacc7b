#pragma once
// The Tumultor compressor as the modulation-effect adapter drives it: the
// core with the state copy between an effect's two instances.

#include "dsp/Tumultor_CompXT.h"

#include <cstdint>

class Tumultor_CompXTWrapper : public OV::DSP::CSL::Tumultor_CompXT {
public:
    // The other instance's parameters, given again where they differ so that
    // what they derive (macros, designs, targets) follows; audio state stays.
    // Audio thread between blocks; allocates nothing.
    void copyStateFrom(const Tumultor_CompXTWrapper& other)
    {
        for (int32_t i = 0; i < kParameterCount; ++i)
            if (parameters[static_cast<size_t>(i)].value != other.parameters[static_cast<size_t>(i)].value)
                setParameter(static_cast<uint32_t>(i), static_cast<float>(other.parameters[static_cast<size_t>(i)].value));
    }
};

#pragma once
// What a core shows next to a knob: the display text of a normalised value,
// computed from the value alone with the mapping the DSP uses, without ramps
// or modulation. Called on the interface's thread; it may allocate.

#include <cstdint>
#include <string>

namespace ov::fxweave::dsp {

class ParameterStringProvider {
public:
    virtual ~ParameterStringProvider() = default;
    virtual std::string parameterText(int32_t index, float value) const = 0;
};

} // namespace ov::fxweave::dsp

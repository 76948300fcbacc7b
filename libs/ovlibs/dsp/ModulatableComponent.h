#pragma once
// The modulation inputs a core takes beyond its audio channels: how many
// there are and which of them carry a signal (bit k for input k).

#include <cstdint>

namespace ov::fxweave::dsp {

class ModulatableComponent {
public:
    explicit ModulatableComponent(int32_t inputs)
        : modulationInputCount(inputs)
    {
    }

    uint32_t connectedModulationInputs = 0;
    int32_t modulationInputCount = 0;
};

} // namespace ov::fxweave::dsp

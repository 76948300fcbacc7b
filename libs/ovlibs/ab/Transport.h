#pragma once
// Root of the transport state that the host's clocks keep.

namespace OV::AB {

class Transport {
public:
    virtual ~Transport() = default;
    virtual void sampleRateChanged() {}

    // Beats per minute.
    double tempo = 120.0;
};

} // namespace OV::AB

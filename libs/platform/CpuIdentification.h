#pragma once
// The processor's identification leaves as the instruction reports them. On
// processors without the instruction every leaf reads as zeros, which the
// decoder takes for "nothing to tell".

#include <cstdint>

namespace platform {

struct CpuIdRegisters {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// Any thread; no leaf above the processor's highest is asked for by the
// decoder, so the answers there do not matter.
CpuIdRegisters readCpuIdLeaf(uint32_t leaf, uint32_t subLeaf);

} // namespace platform

/*
 * Runs the identification instruction for one leaf and sub-leaf on x86 and returns its four
 * registers; elsewhere they keep their initial zeros.
 */
#include "platform/CpuIdentification.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

CpuIdRegisters readCpuIdLeaf(uint32_t leaf, uint32_t subLeaf)
{
    CpuIdRegisters registers;
#if defined(__x86_64__) || defined(__i386__)
    __cpuid_count(leaf, subLeaf, registers.eax, registers.ebx, registers.ecx, registers.edx);
#else
    (void)leaf;
    (void)subLeaf;
#endif
    return registers;
}

} // namespace platform

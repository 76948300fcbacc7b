/*
 * Holds one loader callback for all programs; LoadImpulseResponse passes it the program and block,
 * and returns false while none is set.
 */
#include "engine/patch/BProgram.h"

#include <atomic>

namespace {

std::atomic<BProgram::ImpulseResponseLoader> g_impulseResponseLoader{nullptr};

} // namespace

void BProgram::SetImpulseResponseLoader(ImpulseResponseLoader loader)
{
    g_impulseResponseLoader.store(loader);
}

bool BProgram::LoadImpulseResponse(const BParFXIRC& block)
{
    const ImpulseResponseLoader loader = g_impulseResponseLoader.load();
    return loader != nullptr && loader(*this, block);
}

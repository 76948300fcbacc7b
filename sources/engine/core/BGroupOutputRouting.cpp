// The engine's access to the groups' output routing: the matrix of the
// instrument's current output channel count, addressed by instrument index
// (slot x 128 + entry) and group index.

#include "engine/core/BEngine.h"
#include "engine/patch/BGroupOutputRouting.h"

int32_t BEngine::GetRoutingCode(int32_t instrumentIndex, int32_t groupIndex, int32_t voiceChannel,
                                int32_t outputChannel) const
{
    const BGroupOutputRoutingBase* routing = voiceRender_.FindGroupRouting(instrumentIndex, groupIndex);
    return routing != nullptr ? routing->GetCode(voiceChannel, outputChannel) : 0;
}

void BEngine::SetRoutingCode(int32_t instrumentIndex, int32_t groupIndex, int32_t voiceChannel,
                             int32_t outputChannel, int32_t code)
{
    if (BGroupOutputRoutingBase* routing = voiceRender_.FindGroupRouting(instrumentIndex, groupIndex))
        routing->SetCode(voiceChannel, outputChannel, code);
}

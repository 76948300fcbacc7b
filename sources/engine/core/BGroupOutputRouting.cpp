// The engine's access to the groups' output routing: the matrix of the
// instrument's current output channel count, addressed by instrument index
// (slot x 128 + entry) and group index.

#include "engine/core/BEngine.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BGroupOutputRouting.h"
#include "engine/patch/BProgram.h"

namespace {

BGroupOutputRoutingBase* FindRouting(const BEngine& engine, int32_t instrumentIndex, int32_t groupIndex)
{
    const BProgram* program = engine.GetProgram(instrumentIndex);
    if (program == nullptr)
        return nullptr;
    BGroup* group = program->GetGroup(groupIndex);
    if (group == nullptr)
        return nullptr;
    // A count outside 1..16 has no matrix: reads give 0, writes do nothing.
    return group->GetOutputRouting(program->outputChannelCount);
}

} // namespace

const BGroupOutputRoutingBase* BEngine::FindGroupRouting(int32_t instrumentIndex, int32_t groupIndex) const
{
    return FindRouting(*this, instrumentIndex, groupIndex);
}

int32_t BEngine::GetRoutingCode(int32_t instrumentIndex, int32_t groupIndex, int32_t voiceChannel,
                                int32_t outputChannel) const
{
    const BGroupOutputRoutingBase* routing = FindRouting(*this, instrumentIndex, groupIndex);
    return routing != nullptr ? routing->GetCode(voiceChannel, outputChannel) : 0;
}

void BEngine::SetRoutingCode(int32_t instrumentIndex, int32_t groupIndex, int32_t voiceChannel,
                             int32_t outputChannel, int32_t code)
{
    if (BGroupOutputRoutingBase* routing = FindRouting(*this, instrumentIndex, groupIndex))
        routing->SetCode(voiceChannel, outputChannel, code);
}

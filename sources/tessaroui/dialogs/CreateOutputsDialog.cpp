#include "tessaroui/dialogs/CreateOutputsDialog.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"

void FitToChannelLimit(BEngine& engine, CreateOutputsSettings& settings)
{
    const BBank* rack = engine.GetRack();
    if (rack == nullptr) return;
    const BOutputConfiguration& outputs = rack->GetOutputConfiguration();
    int32_t used = 0;
    for (int32_t o = 0; o < outputs.GetUsedOutputCount(); ++o) {
        const BOutputConfiguration::OutputPartition& output = outputs.partitions[o];
        if (!output.IsAux() && settings.deleteExisting) continue;
        used += output.numChannels;
    }
    while (settings.quantity > 0 && BOutputConfiguration::kOutputCount - used < settings.quantity * settings.channels)
        --settings.quantity;
}

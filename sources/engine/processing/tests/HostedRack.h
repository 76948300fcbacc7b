#pragma once
// A rack as the program hosts it: owned by a host interface with two
// outputs, prepared at `rate` for `voices` voices, not yet opened. Tests feed
// it through the host's own entries (postMidiEvent, renderBuffer).

#include "ab/InterfaceBase.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"

#include <memory>

namespace engine_test {

// Replaces `host` (the old one goes first, with its rack); null when the
// rack could not be prepared.
template <typename Rack = BInstrument>
Rack* HostRack(std::unique_ptr<OV::AB::InterfaceBase>& host, float rate, int32_t voices = 64)
{
    host.reset();
    host = std::make_unique<OV::AB::InterfaceBase>(0, 2);
    auto* rack = new Rack(host.get());
    host->setInstrument(rack);
    rack->SetSampleRate(rate);
    rack->SetVoiceCapacity(voices);
    if (rack->Prepare() != 0)
        return nullptr;
    rack->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
    if (rack->PrepareRender() != 0)
        return nullptr;
    return rack;
}

} // namespace engine_test

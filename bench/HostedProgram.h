#pragma once
// The rack the hosted benchmarks play: behind a stereo host, one program of
// one group in slot 0 with two output channels.

#include "StereoSampleVoice.h"
#include "ab/InterfaceBase.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"

#include <cstdint>
#include <memory>

namespace bench {

// Makes the host and its rack (the host owns the rack) and returns the program.
inline BProgram* OpenHostedProgram(std::unique_ptr<OV::AB::InterfaceBase>& host, BInstrument*& rack, float rate,
                                   int32_t voiceCapacity)
{
    EnsureSampleMemory();
    host = std::make_unique<OV::AB::InterfaceBase>(0, 2);
    rack = new BInstrument(host.get());
    host->setInstrument(rack);
    rack->SetSampleRate(rate);
    rack->SetVoiceCapacity(voiceCapacity);
    rack->Prepare();
    rack->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
    rack->PrepareRender();
    BProgram* program = rack->GetRack()->CreateProgram(0);
    program->AddGroup();
    program->outputChannelCount = 2;
    return program;
}

} // namespace bench

#pragma once
// An engine driven by a host, as the real-time tests play it: 44.1 kHz, one
// stereo output and, in rack slot 0, an instrument of one stereo group at
// unity with one zone of the given sample. The host owns the engine.

#include "ab/InterfaceBase.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/OneGroupEngine.h"

#include <gtest/gtest.h>

namespace hosted_engine_test {

// Call under ASSERT_NO_FATAL_FAILURE: a failed step leaves the pointers unset.
inline void MakeHostedOneGroupEngine(OV::AB::InterfaceBase& host, BSamplePoolItem& sample, BInstrument*& engine,
                                     BProgram*& program)
{
    engine = new BInstrument(&host);
    host.setInstrument(engine);
    engine->SetSampleRate(44100.0f);
    engine->SetVoiceCapacity(64);
    ASSERT_EQ(engine->Prepare(), 0);
    engine->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
    ASSERT_EQ(engine->PrepareRender(), 0);
    program = engine->GetRack()->CreateProgram(0);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->AddGroup(), 0);
    program->outputChannelCount = 2;
    engine_test::MakeUnityPath(*engine, *program);
    ASSERT_NE(engine_test::AddSampleZone(*program, sample), nullptr);
}

} // namespace hosted_engine_test

#pragma once
// A prepared 44.1 kHz engine with one stereo output and, in rack slot 0, an
// instrument of one stereo group: where tests that play real voices start.

#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"

#include <gtest/gtest.h>

#include <memory>

namespace engine_test {

inline void MakeOneGroupEngine(std::unique_ptr<BInstrument>& engine, BProgram*& program)
{
    engine = std::make_unique<BInstrument>(nullptr);
    engine->SetSampleRate(44100.0f);
    engine->SetVoiceCapacity(64);
    ASSERT_EQ(engine->Prepare(), 0);
    engine->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
    ASSERT_EQ(engine->PrepareRender(), 0);
    program = engine->GetRack()->CreateProgram(0);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->AddGroup(), 0);
    program->outputChannelCount = 2;
}

} // namespace engine_test

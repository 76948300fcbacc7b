#pragma once
// An engine driven by a host, as the real-time tests play it: 44.1 kHz, one
// stereo output and, in rack slot 0, an instrument of one stereo group at
// unity with one zone of the given sample. The host owns the engine.

#include "ab/InterfaceBase.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/OneGroupEngine.h"

#include <gtest/gtest.h>

namespace hosted_engine_test {

// Call under ASSERT_NO_FATAL_FAILURE: a step that fails ends the setup there.
inline void MakeHostedOneGroupEngine(OV::AB::InterfaceBase& host, BSamplePoolItem& sample, BInstrument*& engine,
                                     BProgram*& program)
{
    engine = new BInstrument(&host);
    host.setInstrument(engine);
    ASSERT_NO_FATAL_FAILURE(engine_test::PrepareOneGroupEngine(*engine, program));
    engine_test::MakeUnityPath(*engine, *program);
    ASSERT_NE(engine_test::AddSampleZone(*program, sample), nullptr);
}

} // namespace hosted_engine_test

#pragma once
// An engine driven by a host, as the real-time tests play it: 44.1 kHz, one
// stereo output and, in rack slot 0, an instrument of one stereo group at
// unity with one zone of the given sample. The host owns the engine.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <cstdint>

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

// The test signal as the zone's sample, and the host that plays it: made by
// Make (under ASSERT_NO_FATAL_FAILURE). The sample outlives the host.
struct HostedGroupRig {
    sample_signals::Signal signal = sample_signals::MakeSignal(30000);
    BSamplePoolItem sample{BPath(), BSample::kFileWav};
    OV::AB::InterfaceBase host{0, 2};
    BInstrument* engine = nullptr;
    BProgram* program = nullptr;

    void Make()
    {
        sample_signals::FillPlain(sample, signal);
        MakeHostedOneGroupEngine(host, sample, engine, program);
    }
    BGroup& Group() { return *program->GetGroup(0); }
};

// Buffer b's notes: one struck at frame 3, the one two keys below released at frame 40.
inline void StrikeAndRelease(OV::AB::InterfaceBase& host, uint32_t b)
{
    const uint8_t key = uint8_t(48 + b % 12);
    host.postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, 0x90, key, 100));
    host.postMidiEvent(OV::AB::MidiEvent::makeShort(40, 0, 0x80, uint8_t(key - 2), 0));
}

struct RealTimeCounts {
    uint64_t allocations = 0;
    uint64_t locks = 0;
};

// Buffers of 441 and 17 frames in turn, `before(b)` run ahead of buffer b:
// the allocations on every thread from the first to the last, and the locks
// the renders took.
template <class Before>
RealTimeCounts RenderCounted(OV::AB::InterfaceBase& host, uint32_t buffers, Before before)
{
    RealTimeCounts counts;
    testing_support::AllocationScope scope;
    for (uint32_t b = 0; b < buffers; ++b) {
        before(b);
        testing_support::LockScope renderLocks;
        const bool rendered = host.renderBuffer(b % 2 == 0 ? 441 : 17);
        EXPECT_TRUE(rendered) << "buffer " << b;
        counts.locks += renderLocks.count();
        if (!rendered)
            break;
    }
    counts.allocations = scope.count();
    return counts;
}

} // namespace hosted_engine_test

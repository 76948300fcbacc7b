// What the instrument's notes leave for the mapping editor: the two notes of
// a range capture (only while it waits, a reset starting it again), and each
// key's note-on count with its last velocity, which a note let go within the
// same block still raises. Read beside a rendering thread, as the editor does.

#include "engine/editing/ZoneSelection.h"
#include "engine/face/BPanelQueries.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace mapping_midi_capture_test {

// Notes go into the engine's MIDI queue and one block's control stages are run by hand, so results
// can be checked right after each call without rendering audio. The outcome is read in two places:
// the capture state inside the program, whose fields are atomics, and the per-key press counts
// from the panel queries. Two tests stay on one thread, while the last plays notes on a second
// thread as the test thread resets and reads.
constexpr int32_t kFrames = 64;
using Listen = BProgram::MappingMidiListen;

class MappingMidiCapture : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SetThreads(1);
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        engine_test::MakeUnityPath(*engine, *program);
        ASSERT_NE(engine_test::AddSampleZone(*program, PlainSample(sample_signals::Constant(44100, 0.25f))), nullptr);
    }
    void Block()
    {
        engine->FlushControllerChanges();
        engine->ProcessIncomingMidi(kFrames);
        engine->RunEventStage(kFrames);
    }
    // Both events fall inside one 64-frame block, the note-on at frame 1 and the note-off at frame
    // 9, so the key is already released when the block ends.
    void Note(int32_t key, int32_t velocity)
    {
        engine->QueueMidiEvent(0x90, key, velocity, 0, 1);
        engine->QueueMidiEvent(0x80, key, 0, 0, 9);
        Block();
    }
};

TEST_F(MappingMidiCapture, TheTwoNotesOfARangeAreKeptOnlyWhileTheEditorWaits)
{
    Listen& listen = program->mappingMidiListen;
    Note(50, 90);
    EXPECT_EQ(listen.count.load(), 0) << "nobody waits";
    SetMappingMidiListen(*engine, 0, Listen::kSelectZone);
    Note(50, 90);
    EXPECT_EQ(listen.count.load(), 0) << "selecting captures nothing";

    SetMappingMidiListen(*engine, 0, Listen::kCaptureRange);
    // The first key is the higher one, so the check below also shows that keys stay in playing
    // order, 72 then 60, and are not sorted.
    Note(72, 100);
    Note(60, 30);
    Note(64, 127);
    ASSERT_EQ(listen.count.load(), 2) << "the third note is not kept";
    EXPECT_EQ(std::make_pair(int(listen.keys[0].load()), int(listen.keys[1].load())), std::make_pair(72, 60));
    EXPECT_EQ(std::make_pair(int(listen.velocities[0].load()), int(listen.velocities[1].load())),
              std::make_pair(100, 30));
    SetMappingMidiListen(*engine, 0, Listen::kCaptureRange);
    EXPECT_EQ(listen.count.load(), 0);
    Note(64, 127);
    EXPECT_EQ(listen.count.load(), 1);
    EXPECT_EQ(listen.keys[0].load(), 64);
}

TEST_F(MappingMidiCapture, EveryNoteOnCountsWithItsVelocity)
{
    uint32_t presses[128];
    uint8_t velocities[128];
    engine->PanelQueries().GetKeyPresses(presses, velocities);
    EXPECT_EQ(presses[60], 0u);
    Note(60, 33);
    engine->QueueMidiEvent(0x91, 60, 70, 2, 0); // another port and channel
    engine->QueueMidiEvent(0x90, 61, 0, 0, 0);  // a note-off written as a note-on
    Block();
    engine->PanelQueries().GetKeyPresses(presses, velocities);
    EXPECT_EQ(presses[60], 2u) << "also after its note-off in the same block";
    EXPECT_EQ(velocities[60], 70);
    EXPECT_EQ(presses[61], 0u);
}

TEST_F(MappingMidiCapture, TheEditorReadsAndResetsBesideTheRender)
{
    std::atomic<bool> done{false};
    std::thread render([&] {
        // Keys run from 40 to 79 and velocities from 1 to 127. Velocity 0 would be a note-off and
        // break the final total of 4000.
        for (int32_t i = 0; i < 4000; ++i) Note(40 + i % 40, 1 + i % 127);
        done.store(true);
    });
    uint32_t presses[128];
    uint8_t velocities[128];
    uint32_t seen = 0;
    while (!done.load()) {
        SetMappingMidiListen(*engine, 0, Listen::kCaptureRange);
        engine->PanelQueries().GetKeyPresses(presses, velocities);
        uint32_t total = 0;
        for (uint32_t p : presses) total += p;
        EXPECT_GE(total, seen) << "counts only grow";
        seen = total;
        const Listen& listen = program->mappingMidiListen;
        // The acquire load keeps the key reads below from moving ahead of the count. Only this
        // thread resets the capture, so the pair cannot be cleared in between.
        if (listen.count.load(std::memory_order_acquire) == 2) {
            EXPECT_GE(listen.keys[1].load(), 40);
            EXPECT_LT(listen.keys[1].load(), 80);
        }
    }
    // The loop may end before it has seen the last notes, so the exact total is read after the
    // join.
    render.join();
    engine->PanelQueries().GetKeyPresses(presses, velocities);
    uint32_t total = 0;
    for (uint32_t p : presses) total += p;
    EXPECT_EQ(total, 4000u);
}

} // namespace mapping_midi_capture_test

// The audio side of the held-note handshake: the table is written only on
// request, holds each held key once, drops released keys and ends with
// velocity 0; a request of an instrument that is not the selected one waits.

#include "engine/processing/BEventStage.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <map>

namespace held_note_report_test {

constexpr int32_t kFrames = 512;

class HeldNoteReport : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SetThreads(1);
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        engine_test::MakeUnityPath(*engine, *program);
        // Two zones on every key: each note starts two voices.
        for (int i = 0; i < 2; ++i)
            ASSERT_NE(engine_test::AddSampleZone(*program, PlainSample(sample_signals::Constant(44100, 0.25f))),
                      nullptr);
        engine->GetEventStage().SetSelectedInstrument(0);
    }

    void Block()
    {
        engine->FlushControllerChanges();
        engine->ProcessIncomingMidi(kFrames);
        engine->RunEventStage(kFrames);
    }

    // Key to velocity, up to the first entry below velocity 1.
    std::map<int32_t, int32_t> Table() const
    {
        std::map<int32_t, int32_t> notes;
        for (const BProgram::HeldNote& note : program->heldNotes) {
            if (note.velocity < 1)
                break;
            EXPECT_TRUE(notes.emplace(note.key, note.velocity).second) << "key " << note.key << " twice";
        }
        return notes;
    }
};

TEST_F(HeldNoteReport, WritesTheHeldKeysOnRequestOnly)
{
    engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
    engine->QueueMidiEvent(0x90, 64, 80, 0, 0);
    Block();
    EXPECT_TRUE(Table().empty());

    program->heldNoteRequest.store(1);
    Block();
    EXPECT_EQ(program->heldNoteRequest.load(), 0);
    EXPECT_EQ(Table(), (std::map<int32_t, int32_t>{{60, 100}, {64, 80}}));

    engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
    program->heldNoteRequest.store(1);
    Block();
    EXPECT_EQ(Table(), (std::map<int32_t, int32_t>{{64, 80}}));

    // Another instrument is being edited: this one's request waits.
    engine->GetEventStage().SetSelectedInstrument(128);
    program->heldNoteRequest.store(1);
    Block();
    EXPECT_EQ(program->heldNoteRequest.load(), 1);
}

} // namespace held_note_report_test

// Where a note starts in the rendered audio: every instrument that listens to
// it (on every channel, on its own, on a group's through the channel mask, or
// addressed directly) starts on the note's frame whatever the host's buffer
// size, and an instrument with less latency of its own waits for the others.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventStage.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <memory>
#include <vector>

namespace {

enum class Listening { Omni, Channel, Mask, Target };

constexpr int32_t kMaxLatency = 40;

class NoteOnsetTest : public EngineTest, public testing::WithParamInterface<Listening> {
protected:
    void TearDown() override
    {
        for (BProgram* program : programs_)
            if (program != nullptr && program->GetZone(0) != nullptr)
                program->GetZone(0)->SetSample(nullptr);
        engine_.reset();
        EngineTest::TearDown();
    }

    // Instruments in slots 0 and 1 playing a stereo click at every key; the
    // second one's own latency is the engine's largest, the first has none.
    void MakeEngine()
    {
        SetThreads(1);
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine_, programs_[0]));
        programs_[1] = engine_->GetRack()->CreateProgram(128);
        ASSERT_NE(programs_[1], nullptr);
        ASSERT_EQ(programs_[1]->AddGroup(), 0);
        programs_[1]->outputChannelCount = 2;
        std::vector<float> click(64, 0.0f);
        click[0] = 0.5f;
        sample_signals::FillPlain(click_, sample_signals::Signal{click, click});
        BBank& rack = *engine_->GetRack();
        for (int32_t i = 0; i < 2; ++i) {
            BProgram& program = *programs_[i];
            program.volume = 1.0f;
            program.GetGroup(0)->volume = 1.0f;
            program.GetGroup(0)->pan = 0.0f;
            for (int32_t c = 0; c < 2; ++c)
                engine_->GetVoiceRenderer().SetRoutingCode(program.GetProgramIndex(), 0, c, c, 4);
            BZone* zone = program.GetZone(program.AddZone(0));
            ASSERT_NE(zone, nullptr);
            zone->rootKey = 60;
            zone->SetSample(&click_);
            program.RebuildKeyZoneTable();
            switch (GetParam()) {
            case Listening::Omni:
                rack.slotNumbers[i] = 0;
                break;
            case Listening::Channel:
                rack.slotNumbers[i] = 3;
                break;
            case Listening::Mask:
                rack.slotNumbers[i] = static_cast<uint16_t>(1 + i);
                program.GetGroup(0)->midiChannel = 7;
                program.UpdateMidiChannelMask();
                break;
            case Listening::Target:
                rack.slotNumbers[i] = static_cast<uint16_t>(9 + i);
                break;
            }
        }
        engine_->GetEventStage().SetMaxLatency(kMaxLatency);
        programs_[1]->delayTerms[0] = 10;
        programs_[1]->delayTerms[1] = 15;
        programs_[1]->largestEffectLatency = 15;
    }

    void NoteOn(int32_t frame)
    {
        BEventStage& stage = engine_->GetEventStage();
        switch (GetParam()) {
        case Listening::Omni:
            engine_->QueueMidiEvent(0x95, 60, 100, 0, frame * 1024);
            break;
        case Listening::Channel:
            engine_->QueueMidiEvent(0x92, 60, 100, 0, frame * 1024);
            break;
        case Listening::Mask:
            engine_->QueueMidiEvent(0x96, 60, 100, 0, frame * 1024);
            break;
        case Listening::Target:
            for (BProgram* program : programs_)
                stage.NoteOn(0, 60, 100, frame * 1024, nullptr, false, program->GetProgramIndex());
            break;
        }
    }

    // The frames of the left output, host buffer after host buffer, where a
    // click sounds.
    std::vector<int32_t> Onsets(int32_t block, int32_t frames)
    {
        std::vector<std::vector<float>> host(2, std::vector<float>(size_t(block)));
        std::vector<int32_t> onsets;
        for (int32_t done = 0; done < frames; done += block) {
            float* outputs[128] = {host[0].data(), host[1].data()};
            engine_->ProcessBlock(outputs, block);
            for (int32_t i = 0; i < block; ++i) {
                if (std::fabs(host[0][size_t(i)]) > 0.25f)
                    onsets.push_back(done + i);
            }
        }
        while (BVoice* voice = engine_->GetVoicePool().GetFirstActiveVoice())
            engine_->GetVoiceRenderer().RetireVoice(voice);
        return onsets;
    }

    BSamplePoolItem click_{BPath(), BSample::kFileWav};
    std::unique_ptr<BInstrument> engine_;
    BProgram* programs_[2] = {};
};

TEST_P(NoteOnsetTest, NotesStartOnTheirFrameInEveryListeningInstrument)
{
    ASSERT_NO_FATAL_FAILURE(MakeEngine());
    for (int32_t block : {32, 100, 1024}) {
        for (int32_t frame : {0, 1, 31, 32, 100, block - 1}) {
            SCOPED_TRACE(testing::Message() << "block " << block << " frame " << frame);
            NoteOn(frame);
            const int32_t frames = (frame + kMaxLatency + block) / block * block + block;
            // The instrument without latency of its own is held back by the
            // engine's largest; the other one's own effects would do that.
            EXPECT_EQ(Onsets(block, frames), (std::vector<int32_t>{frame, frame + kMaxLatency}));
        }
    }
}

std::string ListeningName(const testing::TestParamInfo<Listening>& info)
{
    static const char* const kNames[] = {"Omni", "Channel", "Mask", "Target"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Listening, NoteOnsetTest,
                         testing::Values(Listening::Omni, Listening::Channel, Listening::Mask, Listening::Target),
                         ListeningName);

} // namespace

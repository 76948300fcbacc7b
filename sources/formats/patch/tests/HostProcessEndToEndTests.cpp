// A host drives a rack holding an instrument loaded from a real qzi with a
// WAV sample: host blocks of any length give the same audio, the host's
// events reach the engine in frame order, and listener timers and transport
// events fire where their frames lie.

#include "ab/InterfaceBase.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/processing/BHostBridge.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/BHostBlockState.h"
#include "engine/processing/tests/HostedRack.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/LoadPatch.h"

#include "formats/patch/tests/HostedPatchTest.h"
#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Notes each host parameter change and the MIDI the engine holds at that
// moment (the events before it in the host's queue).
class ObservedRack : public BInstrument {
public:
    using BInstrument::BInstrument;

    struct Change {
        int32_t index;
        float value;
        int32_t source;
        std::vector<std::pair<int32_t, int32_t>> incoming; // (kind, time stamp)
    };
    std::vector<Change> changes;

    void HostParameterChanged(int32_t index, float value, int32_t source) override
    {
        Change change{index, value, source, {}};
        for (const BEngineEvent* e = GetEventStage().GetMidiQueue().GetIncoming().Head(); e != nullptr; e = e->next)
            change.incoming.emplace_back(e->kind, e->time);
        changes.push_back(change);
        BInstrument::HostParameterChanged(index, value, source);
    }
};

class HostProcessEndToEndTest : public hosted_patch_test::HostedPatchTest<ObservedRack> {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        folder_.write("tone.wav", Pcm16WavBytes(44100, 1, 44100, [](int i, int) {
                          return 9000.0 * std::sin(i * 0.05 + 0.3);
                      }));
        WriteOneZoneInstrument("tone.qzi", "tone.wav", "tone");
    }

    // A host with a fresh rack holding tone.qzi in slot 0, opened; the
    // sample is in memory before the first block.
    void OpenRack() { OpenWithPatch("tone.qzi", 44100.0f); }

    // `total` frames of the first output channel in host blocks of `block`.
    std::vector<float> Run(uint32_t block, uint32_t total)
    {
        std::vector<float> out = RenderLeft(block, total);
        out.resize(total);
        return out;
    }

    // The posted events of the kind in the last block, at their frames.
    std::vector<int32_t> PostedFrames(int32_t kind)
    {
        std::vector<int32_t> frames;
        for (const BEngineEvent* e = BEngineTestAccess::HostBridge(*rack_).GetBlockState().posted.Head(); e != nullptr;
             e = e->next)
            if (e->kind == kind)
                frames.push_back(e->time / BEngineEvent::kTimeScale);
        return frames;
    }
};

// A note at frame 10 sounds from frame 10, and the audio is the same bit for
// bit whatever the host's block length (2500 runs as three sub-blocks).
TEST_F(HostProcessEndToEndTest, NoteSoundsTheSameInAnyHostBlock)
{
    std::vector<float> first;
    for (uint32_t block : {64u, 1024u, 2500u}) {
        SCOPED_TRACE(block);
        OpenRack();
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(10, 0, 0x90, 60, 100));
        const std::vector<float> audio = Run(block, 7500);
        for (int32_t i = 0; i < 10; ++i)
            ASSERT_EQ(audio[size_t(i)], 0.0f) << i;
        const auto onset = std::find_if(audio.begin(), audio.end(), [](float x) { return x != 0.0f; });
        EXPECT_EQ(onset - audio.begin(), 10);
        if (block == 2500) {
            EXPECT_EQ(rack_->GetRenderState().subBlocksPerHostBuffer, 3);
        }
        if (first.empty())
            first = audio;
        else
            EXPECT_TRUE(audio == first);
    }
}

// Events of one frame get consecutive stamps in queue order; system messages
// stay out of the engine; a parameter change reaches the host-parameter
// handler as coming from the host's queue: on the control tick at or after
// its frame, or at once when its stamp lies past the buffer.
TEST_F(HostProcessEndToEndTest, HostEventsReachTheEngineInFrameOrder)
{
    OpenRack();
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(10, 0, 0x90, 60, 100));
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(10, 0, 0x90, 64, 100));
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(10, 0, 0xF8, 0, 0));
    host_->postMidiEvent(OV::AB::MidiEvent::makeParameterChange(10, 7, 0.25f));
    host_->postMidiEvent(OV::AB::MidiEvent::makeParameterChange(30, 600, 0.5f));
    // An offset too far for a time stamp is stored as 0.
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(1u << 21, 0, 0x90, 67, 100));
    host_->postMidiEvent(OV::AB::MidiEvent::makeParameterChange((1u << 21) + 1, 8, 0.75f));
    Run(64, 64);
    ASSERT_EQ(rack_->changes.size(), 3u);
    const ObservedRack::Change& far = rack_->changes[0];
    EXPECT_EQ(far.index, 8);
    EXPECT_EQ(far.source, 2);
    using Incoming = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(far.incoming, (Incoming{{BEngineEvent::kNoteOn, 10240},
                                      {BEngineEvent::kNoteOn, 10241},
                                      {BEngineEvent::kNoteOn, 0}}));
    // Frames 10 and 30 share the tick at 32.
    const ObservedRack::Change& change = rack_->changes[1];
    EXPECT_EQ(change.index, 7);
    EXPECT_EQ(change.value, 0.25f);
    EXPECT_EQ(change.source, 2);
    EXPECT_EQ(BEngineTestAccess::HostBridge(*rack_).GetParameterValue(7), 0.25f);
    EXPECT_EQ(rack_->changes[2].index, 600);
    EXPECT_EQ(BEngineTestAccess::HostBridge(*rack_).GetParameterValue(600), 0.0f);
}

// Frame timers count frames, beat timers follow the song position and the
// transport events come with the block where it starts or stops.
TEST_F(HostProcessEndToEndTest, ListenersFireWhereTheirFramesLie)
{
    OpenRack();
    ASSERT_TRUE(rack_->AddListener(0, 0, BScriptListeners::kFrameTimer, 1000));
    ASSERT_TRUE(rack_->AddListener(0, 0, BScriptListeners::kBeatTimer, 1));
    ASSERT_TRUE(rack_->AddListener(-1, 0, BScriptListeners::kTransportStart, 0));
    ASSERT_TRUE(rack_->AddListener(-1, 0, BScriptListeners::kTransportStop, 0));
    OV::AB::SyncedClock& clock = *host_->getMasterClock();
    clock.changeTempo(120.0f);
    clock.changeToPlaying();

    std::vector<int64_t> timers, beats, transport;
    constexpr uint32_t kBlock = 2500;
    for (uint32_t b = 0; b < 20; ++b) {
        if (b == 12)
            clock.changeToStopped(false);
        Run(kBlock, kBlock);
        for (int32_t f : PostedFrames(BHostBlockState::kFrameTimerEvent))
            timers.push_back(int64_t(b) * kBlock + f);
        for (int32_t f : PostedFrames(BHostBlockState::kBeatTimerEvent))
            beats.push_back(int64_t(b) * kBlock + f);
        for (int32_t f : PostedFrames(BHostBlockState::kTransportEvent))
            transport.push_back(int64_t(b) * kBlock + f);
    }
    ASSERT_EQ(timers.size(), 49u);
    for (size_t i = 0; i < timers.size(); ++i)
        EXPECT_EQ(timers[i], int64_t(i + 1) * 1000);
    // 120 BPM: a quarter every 22050 frames from the start, played and then
    // standing (the standing period counts on from the last beat).
    ASSERT_EQ(beats.size(), 3u);
    EXPECT_EQ(beats[0], 0);
    EXPECT_NEAR(double(beats[1]), 22050.0, 1.0);
    EXPECT_NEAR(double(beats[2]), double(beats[1]) + 22050.0, 1.0);
    EXPECT_EQ(transport, (std::vector<int64_t>{0, 12 * int64_t(kBlock)}));
}

} // namespace

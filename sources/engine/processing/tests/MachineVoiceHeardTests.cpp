// Voices of groups in a source mode, played through the host's render entry:
// a machine still without its marker table leaves the voice to the sampler
// and takes over where it got to, a synced voice starts where the held one
// is, a group switched between modes keeps its voices playing, a zone-locked
// speed follows the tempo and after an engine rate change the machine keeps
// its settings and its notes their pitch and pace.

#include "engine/machines/BGrainMachine.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/units/BMachineBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using sample_signals::Signal;

constexpr float kMvhRate = 44100.0f;

// A 440 Hz sine of `frames` frames on both channels, exact in 16 bits.
Signal MvhTone(int64_t frames, double hz = 440.0, double rate = kMvhRate)
{
    Signal s(2, std::vector<float>(size_t(frames)));
    for (int64_t f = 0; f < frames; ++f)
        s[0][size_t(f)] = s[1][size_t(f)] =
            float(std::lrint(0.5 * 32767.0 * std::sin(2.0 * M_PI * hz * double(f) / rate))) / 32768.0f;
    return s;
}

// Frequency from the upward zero crossings of `frames` values from `first` on.
double MvhFrequency(const std::vector<float>& channel, size_t first, size_t frames, double rate = kMvhRate)
{
    std::vector<double> ups;
    for (size_t i = first + 1; i < first + frames && i < channel.size(); ++i)
        if (channel[i - 1] < 0.0f && channel[i] >= 0.0f)
            ups.push_back(double(i - 1) + channel[i - 1] / (channel[i - 1] - channel[i]));
    if (ups.size() < 2)
        return 0.0;
    return rate * double(ups.size() - 1) / (ups.back() - ups.front());
}

// Period markers every `period` frames over the sample.
void MvhPublishPeriodMarkers(BSample& sample, int32_t period)
{
    std::vector<SliceTable::Entry> entries;
    for (int32_t p = 0; p < int32_t(sample.info.frameCount); p += period)
        entries.push_back({p, float(p), 0});
    sample.periodMarkers = SliceTable(std::move(entries), uint32_t(sample.info.frameCount));
    sample.PublishMarkerTable(BSample::kFlagPeriodMarkers);
}

class MachineVoiceHeard : public engine_test::HostedGroupTest {
protected:
    void UseMode(int32_t mode)
    {
        Group().sourceMode.sourceMode = mode;
        Group().RebuildModulation(true, true, false, true);
    }

    std::vector<BVoice*> Voices()
    {
        std::vector<BVoice*> voices;
        for (BVoice* v = rack_->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
            voices.push_back(v);
        return voices;
    }

    BSample& ZoneSample(BZone& zone) { return *zone.GetSample(); }
};

// Without its table the time machine is not ready: the note sounds through
// the sampler at its pitch; once the table is published the machine plays
// by it from where the sampler got to.
TEST_F(MachineVoiceHeard, AMachineWithoutItsTableLeavesTheVoiceToTheSamplerUntilReady)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kMvhRate));
    BZone* zone = AddZone(MvhTone(44100));
    ASSERT_NE(zone, nullptr);
    ASSERT_NO_FATAL_FAILURE(UseMode(BParSrcMode::kTimeMachine));
    ASSERT_TRUE(Group().machineInstance.IsLive());

    NoteOn(0);
    const Signal out = Render(4410 * 2, 441);
    ASSERT_EQ(Voices().size(), 1u);
    BVoice& voice = *Voices()[0];
    ASSERT_NE(voice.machine, nullptr);
    EXPECT_TRUE(voice.machineBound);
    EXPECT_EQ(voice.machine->sliceTable, nullptr);
    EXPECT_FALSE(voice.onMachinePath);
    EXPECT_NEAR(MvhFrequency(out[0], 441, 8000), 440.0, 0.5);
    EXPECT_EQ(voice.position, 4410 * 2);

    MvhPublishPeriodMarkers(ZoneSample(*zone), 100);
    RenderLeft(17, 17);
    EXPECT_EQ(voice.machine->sliceTable, &ZoneSample(*zone).periodMarkers);
    EXPECT_TRUE(voice.onMachinePath);
    // The machine took over at the sampler's position (and moved by at most
    // the one buffer since).
    EXPECT_GE(voice.position, 4410 * 2);
    EXPECT_LE(voice.position, 4410 * 2 + 17 + 1);
}

// With the group's position sync a second note starts where the held one
// plays, not at its own zone's start; without it, at its zone's start.
TEST_F(MachineVoiceHeard, PositionSyncStartsANoteWhereAHeldOneIs)
{
    for (const bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "synced" : "free");
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kMvhRate));
        BZone* low = AddZone(MvhTone(44100), 0, 61);
        BZone* high = AddZone(MvhTone(44100), 62, 127);
        ASSERT_TRUE(low != nullptr && high != nullptr);
        high->sampleStart = 20000;
        MvhPublishPeriodMarkers(ZoneSample(*low), 100);
        MvhPublishPeriodMarkers(ZoneSample(*high), 100);
        Group().sourceMode.legato = sync;
        ASSERT_NO_FATAL_FAILURE(UseMode(BParSrcMode::kTimeMachine));

        Play({{0, 0x90, 60, 100}, {1000, 0x90, 64, 100}}, 1000 + 100, 100);
        const std::vector<BVoice*> voices = Voices();
        ASSERT_EQ(voices.size(), 2u);
        const BVoice& first = *(voices[0]->key == 60 ? voices[0] : voices[1]);
        const BVoice& second = *(voices[0]->key == 60 ? voices[1] : voices[0]);
        ASSERT_TRUE(second.onMachinePath);
        if (sync)
            EXPECT_NEAR(second.machine->GetPosition(), first.machine->GetPosition(), 100.0 + 1.0);
        else
            EXPECT_GE(second.machine->GetPosition(), 20000.0);
        TearDown();
        SetUp();
    }
}

// Switching the group's mode under a held note renews the voice's machine
// at the voice's position; back in the sampler mode the note sounds on at
// its pitch.
TEST_F(MachineVoiceHeard, AGroupSwitchedBetweenModesKeepsItsVoicesPlaying)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kMvhRate));
    BZone* zone = AddZone(MvhTone(88200));
    ASSERT_NE(zone, nullptr);
    MvhPublishPeriodMarkers(ZoneSample(*zone), 100);
    ASSERT_NO_FATAL_FAILURE(UseMode(BParSrcMode::kTimeMachine));
    NoteOn(0);
    Render(4410, 33);
    ASSERT_EQ(Voices().size(), 1u);
    BVoice* voice = Voices()[0];
    const int32_t before = voice->machine->typeCode;

    for (const int32_t mode : {BParSrcMode::kToneMachine, BParSrcMode::kTimeMachine2, BParSrcMode::kSampler}) {
        SCOPED_TRACE(mode);
        const int32_t at = voice->position;
        ASSERT_NO_FATAL_FAILURE(UseMode(mode));
        Render(100, 100);
        ASSERT_EQ(Voices().size(), 1u);
        EXPECT_EQ(Voices()[0], voice);
        EXPECT_EQ(voice->state, BVoice::kPlaying);
        if (mode == BParSrcMode::kSampler) {
            EXPECT_EQ(voice->machine, nullptr);
        } else {
            ASSERT_NE(voice->machine, nullptr);
            EXPECT_NE(voice->machine->typeCode, before);
            EXPECT_EQ(BMachineBase::ModeOfKindKey(voice->machine->typeCode), mode);
            EXPECT_TRUE(voice->machineBound);
            // The new machine started where the voice was.
            EXPECT_GE(voice->machine->GetPosition(), double(at) - 1.0);
        }
    }
    const Signal out = Render(4410, 441);
    EXPECT_NEAR(MvhFrequency(out[0], 0, 4410), 440.0, 1.0);
}

// A zone-locked speed is the engine tempo over the zone's: it follows the
// engine from 120 to 90 BPM.
TEST_F(MachineVoiceHeard, AZoneLockedSpeedFollowsTheTempo)
{
    for (const float bpm : {120.0f, 90.0f}) {
        SCOPED_TRACE(bpm);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kMvhRate));
        BZone* zone = AddZone(MvhTone(88200));
        ASSERT_NE(zone, nullptr);
        MvhPublishPeriodMarkers(ZoneSample(*zone), 100);
        const float zoneTempo = zone->GetTempo(false);
        ASSERT_GT(zoneTempo, 0.0f);
        Group().sourceMode.speed = 0.5f;
        Group().sourceMode.speedLock = true;
        ASSERT_NO_FATAL_FAILURE(UseMode(BParSrcMode::kTimeMachine));
        host_->getMasterClock()->changeTempo(bpm);
        Render(441, 441);
        NoteOn(0);
        Render(441 * 10, 441);
        ASSERT_EQ(Voices().size(), 1u);
        const BVoice& voice = *Voices()[0];
        EXPECT_NEAR(voice.machine->speed, bpm / zoneTempo, 1e-4f);
        // The time position moves at that speed.
        EXPECT_NEAR(voice.machine->GetPosition(), 441.0 * 10.0 * bpm / zoneTempo, 441.0);
        TearDown();
        SetUp();
    }
}

// 44.1 to 48 kHz while a time machine plays: the group's machine takes the
// new rate with its settings kept, and a note after the change reads the
// 44.1 kHz sample at its own pitch and at the speed's pace on the sample's
// time axis.
TEST_F(MachineVoiceHeard, ARateChangeKeepsTheMachinesSettingsAndItsNotesRight)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kMvhRate, Open::kAtHostRate));
    BZone* zone = AddZone(MvhTone(88200));
    ASSERT_NE(zone, nullptr);
    ZoneSample(*zone).info.sampleRate = 44100;
    MvhPublishPeriodMarkers(ZoneSample(*zone), 100);
    Group().sourceMode.speed = 0.5f;
    ASSERT_NO_FATAL_FAILURE(UseMode(BParSrcMode::kTimeMachine));
    NoteOn(0);
    Render(4410, 441);
    ASSERT_EQ(Voices().size(), 1u);
    EXPECT_DOUBLE_EQ(Voices()[0]->machine->pitchRatio, 1.0);

    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(48000.0f));
    const BMachineBase& group = static_cast<const BMachineBase&>(*Group().machineInstance.object);
    EXPECT_EQ(group.rate, 48000.0f);
    EXPECT_FLOAT_EQ(group.speed, 0.5f);
    Play({{0, 0x80, 60, 0}}, 4800, 100);
    ASSERT_TRUE(Voices().empty());

    NoteOn(0, 60);
    const Signal out = Render(48000, 441);
    ASSERT_EQ(Voices().size(), 1u);
    const BVoice& voice = *Voices()[0];
    EXPECT_EQ(voice.machine->rate, 48000.0f);
    EXPECT_NEAR(voice.machine->pitchRatio, 44100.0 / 48000.0, 1e-6);
    // One second at 48 kHz moves half a second through the sample.
    EXPECT_NEAR(voice.machine->GetPosition(), double(out[0].size()) * 0.5 * 44100.0 / 48000.0, 441.0);
    EXPECT_NEAR(MvhFrequency(out[0], 4800, 38400, 48000.0), 440.0, 1.0);
}

// A wavetable group's voice binds its sample's table set at note start once
// the set is published, and finds none while the sample has none.
TEST_F(MachineVoiceHeard, AWavetableVoiceFindsItsSamplesTableSet)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kMvhRate));
    BZone* zone = AddZone(MvhTone(3 * 2048));
    ASSERT_NE(zone, nullptr);
    ASSERT_NO_FATAL_FAILURE(UseMode(BParSrcMode::kWavetable));
    ASSERT_TRUE(Group().machineInstance.IsLive());

    Play({{3, 0x90, 60, 100}}, 17, 17);
    ASSERT_EQ(Voices().size(), 1u);
    const BVoice& without = *Voices()[0];
    EXPECT_EQ(without.machine->wavetableData, nullptr);
    EXPECT_FALSE(without.machine->IsReady());

    program_->PrepareWavetableGroup(0);
    ASSERT_TRUE(ZoneSample(*zone).HasMarkerTable(BSample::kFlagWavetableData));
    Play({{16, 0x90, 64, 100}}, 33, 33);
    const std::vector<BVoice*> voices = Voices();
    ASSERT_EQ(voices.size(), 2u);
    const BVoice& with = *(voices[0]->key == 64 ? voices[0] : voices[1]);
    EXPECT_EQ(with.machine->wavetableData, &ZoneSample(*zone).wavetableData);
    EXPECT_EQ(with.machine->wavetableData->FrameCount(), 3);
    EXPECT_TRUE(with.machine->IsReady());
}

} // namespace

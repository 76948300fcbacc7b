// A sliced zone spread over keys while a note sounds, and a zone's group
// switched to a tempo-following mode: each key plays its own slice of the
// sample (four tones one after another), heard through the host's buffer
// entry at odd buffer lengths and after a rate change; saved and loaded
// again the instrument plays alike; undo takes the mapping back.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/HostedRack.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/ZoneSliceMapping.h"
#include "formats/patch/tests/RenderingAside.h"
#include "formats/patch/tests/UndoFileTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zone_slice_mapping_tests {

constexpr uint32_t kRate = 44100;
constexpr int32_t kSlice = 11025;
constexpr double kTones[] = {300.0, 500.0, 700.0, 900.0};
constexpr double kTwoPi = 6.283185307179586;
const std::vector<int16_t> kKeys = {48, 49, 50, 51};

class ZoneSliceMapping : public UndoFileTest {
protected:
    void SetUp() override
    {
        UndoFileTest::SetUp();
        // A second of four tones, a quarter second each.
        folder_.write("tones.wav", Pcm16WavBytes(4 * kSlice, 2, kRate, [](int i, int) {
                          return int(6000.0 * std::sin(kTwoPi * kTones[i / kSlice] * i / kRate));
                      }));
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "tones.wav");
        ASSERT_NE(program, nullptr);
        program->GetZone(0)->lowKey = 60;
        program->GetGroup(0)->name = "tones";
        program->GetGroup(0)->sampleChannelCount = 2;
        engine_test::MakeUnityPath(scratch, *program);
        program->name = "Tones";
        scratch.FinishLoad(-1, false, -1, false);
        Save(scratch, "tones.qzi", 0, 0);
        rack_ = engine_test::HostRack(host_, float(kRate));
        ASSERT_NE(rack_, nullptr);
        ASSERT_EQ(rack_->LoadInstrument(0, 0, PathOf("tones.qzi"), 1), kLoadOk);
        ASSERT_TRUE(host_->open());
    }
    void TearDown() override
    {
        host_.reset();
        UndoFileTest::TearDown();
    }

    BProgram& Program() { return *rack_->GetProgram(0); }

    // The whole sample one bar of 4/4, cut into quarters.
    void SliceInQuarters()
    {
        ASSERT_EQ(rack_->SetZoneGridMode(0, 0, BZone::kGridFixed), 0);
        ASSERT_EQ(rack_->SetZoneFixedGridUnit(0, 0, 1, 4), 0);
        std::vector<int32_t> positions;
        for (const BZone::Slice& s : Program().GetZone(0)->slices)
            positions.push_back(s.position);
        ASSERT_EQ(positions, (std::vector<int32_t>{0, kSlice, 2 * kSlice, 3 * kSlice, 4 * kSlice}));
    }

    std::vector<std::string> Describe()
    {
        std::vector<std::string> lines;
        BProgram& program = Program();
        for (int32_t g = 0; g < program.GetGroupCount(); ++g) {
            const BGroup& group = *program.GetGroup(g);
            lines.push_back(group.name + " mode " + std::to_string(group.sourceMode.sourceMode) +
                            (group.sourceMode.speedLock ? " synced" : "") + " zones " + std::to_string(group.zoneCount));
        }
        for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
            const BZone& zone = *program.GetZone(z);
            lines.push_back("zone of " + std::to_string(zone.groupIndex) + " keys " + std::to_string(zone.lowKey) + "-" +
                            std::to_string(zone.highKey) + " root " + std::to_string(zone.rootKey) + " from " +
                            std::to_string(zone.sampleStart) + " end " + std::to_string(zone.sampleEnd));
        }
        return lines;
    }

    // `key` struck in a buffer and released `frames` later (in the same
    // buffer when it is that short), in buffers of `length`: the left channel.
    std::vector<float> Strike(int32_t key, uint32_t length, size_t frames)
    {
        std::vector<float> out;
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, uint8_t(key), 100));
        bool released = false;
        while (out.size() < frames + 4410) {
            if (!released && out.size() + length > frames) {
                host_->postMidiEvent(
                    OV::AB::MidiEvent::makeShort(int32_t(frames - out.size()), 0, 0x80, uint8_t(key), 0));
                released = true;
            }
            EXPECT_TRUE(host_->renderBuffer(length));
            const float* left = rack_->getOutputBuses().at(0)->getChannel(0);
            out.insert(out.end(), left, left + length);
        }
        for (int32_t b = 0; b < 30; ++b)
            EXPECT_TRUE(host_->renderBuffer(441));
        return out;
    }

    // Each slice key sounds its own tone alone, for as long as its slice.
    void ExpectEachKeyPlaysItsSlice(uint32_t length, double rate, double fadeMs)
    {
        for (size_t k = 0; k < kKeys.size(); ++k) {
            SCOPED_TRACE("key " + std::to_string(kKeys[k]) + " at " + std::to_string(length));
            const std::vector<float> heard = Strike(kKeys[k], length, size_t(rate));
            const size_t mid = size_t(rate * 0.05);
            const size_t count = size_t(rate * 0.1);
            for (size_t t = 0; t < std::size(kTones); ++t) {
                const double db = sample_signals::ToneLevelDb(heard, kTones[t], mid, count, rate);
                if (t == k)
                    EXPECT_GT(db, -30.0) << kTones[t];
                else
                    EXPECT_LT(db, -60.0) << kTones[t];
            }
            // The slice lasts a quarter second (its fade out ends it), then silence.
            const size_t end = size_t(rate * 0.25);
            EXPECT_LT(sample_signals::PeakDb(heard, end + size_t(rate * 0.01), end + size_t(rate * 0.05)), -90.0);
            if (fadeMs > 0.0) {
                // It starts from silence and rises over the fade.
                size_t onset = 0;
                while (onset < heard.size() && std::fabs(heard[onset]) < 1e-4f)
                    ++onset;
                EXPECT_LT(sample_signals::PeakDb(heard, onset, onset + size_t(rate * fadeMs * 1e-4)),
                          sample_signals::PeakDb(heard, mid, mid + count) - 12.0);
                EXPECT_NEAR(sample_signals::PeakDb(heard, mid, mid + count),
                            sample_signals::PeakDb(heard, mid + count, mid + 2 * count), 0.5);
            }
        }
    }

    std::unique_ptr<OV::AB::InterfaceBase> host_;
    BInstrument* rack_ = nullptr;
};

// Mapped while a note sounds; each key plays its slice at 1, 17, 33 and 441
// frames, and at 48 kHz after the rate changed; saved and reloaded alike;
// undo leaves the source alone.
TEST_F(ZoneSliceMapping, EachKeyPlaysItsSliceOfTheSampleAndTheMappingSurvivesASave)
{
    ASSERT_NO_FATAL_FAILURE(SliceInQuarters());
    const std::vector<std::string> before = Describe();
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 64, 100));
    for (int32_t b = 0; b < 20; ++b)
        EXPECT_TRUE(host_->renderBuffer(33));
    ASSERT_EQ(MapSlicesToKeys(*rack_, 0, 0, 0.0f, kKeys), 0);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 64, 0));
    std::vector<std::string> expected = before;
    expected.insert(expected.begin() + 1, "slices mapped mode 0 zones 4");
    for (int32_t k = 0; k < 4; ++k)
        expected.push_back("zone of 1 keys " + std::to_string(kKeys[k]) + "-" + std::to_string(kKeys[k]) + " root " +
                           std::to_string(kKeys[k]) + " from " + std::to_string(k * kSlice) + " end " +
                           std::to_string((k + 1) * kSlice - 4 * kSlice));
    EXPECT_EQ(Describe(), expected);
    EXPECT_TRUE(Program().GetZone(1)->slices.empty()) << "the slices stay with the source";
    EXPECT_EQ(Program().selectedZoneIndex, 0) << "the editors stay on the sliced zone";
    for (const uint32_t length : {1u, 17u, 33u, 441u})
        ASSERT_NO_FATAL_FAILURE(ExpectEachKeyPlaysItsSlice(length, kRate, 0.0));

    ASSERT_EQ(SavePatch(*rack_, 0, 0, PathOf("mapped.qzi"), BPath(), 0, 0, 1, -1, 0, 0, nullptr), 0);
    const std::vector<float> mapped = Strike(50, 100, 8000);
    ASSERT_TRUE(rack_->UndoRedo(0, -1));
    EXPECT_EQ(Describe(), before);
    ASSERT_EQ(LoadPatch(rack_, 0, -1, PathOf("mapped.qzi"), true, false, false, false, false, nullptr), kLoadOk);
    EXPECT_EQ(Describe(), expected);
    EXPECT_EQ(Strike(50, 100, 8000), mapped);

    rack_->setSampleRate(48000);
    ASSERT_NO_FATAL_FAILURE(ExpectEachKeyPlaysItsSlice(100, 48000.0, 0.0));
}

// With a fade each slice zone rises from silence and falls back into it: a
// volume envelope over its slice; the loudness inside the slice is the
// slice's own.
TEST_F(ZoneSliceMapping, AFadeTimeGivesEachSliceZoneAVolumeEnvelopeOverItsSlice)
{
    ASSERT_NO_FATAL_FAILURE(SliceInQuarters());
    ASSERT_EQ(MapSlicesToKeys(*rack_, 0, 0, 4.0f, kKeys), 0);
    // 4 ms at 44.1 kHz: 176 frames in, six times as long out.
    const BZone& second = *Program().GetZone(2);
    const BZoneLevelEnv* fade = nullptr;
    for (const BZoneLevelEnv& envelope : second.levelEnvelopes)
        if (envelope.pointCount > 0)
            fade = &envelope;
    ASSERT_NE(fade, nullptr);
    std::vector<std::pair<int32_t, float>> points;
    for (int32_t p = 0; p < fade->pointCount; ++p)
        points.emplace_back(fade->points[p].position, fade->points[p].value);
    EXPECT_EQ(points, (std::vector<std::pair<int32_t, float>>{
                          {0, 0.0f}, {kSlice, 0.0f}, {kSlice + 176, 1.0f}, {2 * kSlice - 1056, 1.0f}, {2 * kSlice, 0.0f}}));
    for (const uint32_t length : {17u, 441u})
        ASSERT_NO_FATAL_FAILURE(ExpectEachKeyPlaysItsSlice(length, kRate, 4.0));
}

TEST_F(ZoneSliceMapping, WhatCannotBeMappedChangesNothing)
{
    const std::vector<std::string> before = Describe();
    EXPECT_EQ(MapSlicesToKeys(*rack_, 0, 0, 0.0f, kKeys), -1) << "no slices yet";
    EXPECT_EQ(Describe(), before);
    ASSERT_NO_FATAL_FAILURE(SliceInQuarters());
    const std::vector<std::string> sliced = Describe();
    for (const int32_t zone : {-1, 1, 98304})
        EXPECT_EQ(MapSlicesToKeys(*rack_, 0, zone, 0.0f, kKeys), -1) << zone;
    EXPECT_EQ(MapSlicesToKeys(*rack_, 5, 0, 0.0f, kKeys), -1);
    EXPECT_EQ(Describe(), sliced);
    // Placements of slices the table does not hold are skipped: slice 3 is
    // the last, 4 and -1 name none.
    const std::vector<SlicePlacement> placements = {{40, 0, 40, 127, 4}, {41, 0, 42, 100, 3}, {43, 0, 43, 127, -1}};
    ASSERT_EQ(MapSlicesToZones(*rack_, 0, 0, 0.0f, 0, placements), 0);
    std::vector<std::string> expected = sliced;
    expected.insert(expected.begin() + 1, "slices mapped mode 0 zones 1");
    expected.push_back("zone of 1 keys 41-42 root 41 from " + std::to_string(3 * kSlice) + " end 0");
    EXPECT_EQ(Describe(), expected);
    EXPECT_EQ(Program().GetZone(1)->lowVelocity, 27);
    EXPECT_EQ(Program().GetZone(1)->highVelocity, 127);
}

// Synced, a zone sharing its group moves into a copy of it named after its
// sample; alone in its group it changes the group in place; the mode reads
// back; a mode outside 0..2 changes nothing.
TEST_F(ZoneSliceMapping, ASyncedZoneLeavesAGroupItSharesForACopyOfIt)
{
    BProgram& program = Program();
    {
        BEngine::EditLock lock(*rack_, 0);
        const int32_t z = program.AddZone(0);
        ASSERT_EQ(z, 1);
        program.GetZone(z)->lowKey = 0;
        program.GetZone(z)->highKey = 59;
    }
    const std::vector<std::string> before = Describe();
    EXPECT_EQ(SetZoneSyncMode(*rack_, 0, 0, 3), -1);
    EXPECT_EQ(SetZoneSyncMode(*rack_, 0, 7, zone_sync::kBeatMachine), -1);
    EXPECT_EQ(Describe(), before);

    ASSERT_EQ(SetZoneSyncMode(*rack_, 0, 0, zone_sync::kBeatMachine), 0);
    EXPECT_EQ(program.GetGroupCount(), 2);
    EXPECT_EQ(program.GetGroup(1)->name, "from tones (synced)");
    EXPECT_EQ(program.GetGroup(1)->sourceMode.sourceMode, BParSrcMode::kBeatMachine);
    EXPECT_TRUE(program.GetGroup(1)->sourceMode.speedLock);
    EXPECT_EQ(program.GetZone(0)->groupIndex, 1);
    EXPECT_EQ(program.GetGroup(0)->sourceMode.sourceMode, BParSrcMode::kSampler) << "the other zone's group stays";
    EXPECT_EQ(GetZoneSyncMode(*rack_, 0, 0), zone_sync::kBeatMachine);
    EXPECT_EQ(GetZoneSyncMode(*rack_, 0, 1), zone_sync::kNone);

    ASSERT_EQ(SetZoneSyncMode(*rack_, 0, 0, zone_sync::kDuvuDuzavudEvu), 0);
    EXPECT_EQ(program.GetGroupCount(), 2) << "alone in its group: changed in place";
    EXPECT_EQ(program.GetGroup(1)->sourceMode.sourceMode, BParSrcMode::kDuvuDuzavudEvu);
    EXPECT_EQ(GetZoneSyncMode(*rack_, 0, 0), zone_sync::kDuvuDuzavudEvu);
    ASSERT_EQ(SetZoneSyncMode(*rack_, 0, 0, zone_sync::kNone), 0);
    EXPECT_EQ(program.GetGroup(1)->sourceMode.sourceMode, BParSrcMode::kSampler);
    EXPECT_FALSE(program.GetGroup(1)->sourceMode.speedLock);
    EXPECT_EQ(GetZoneSyncMode(*rack_, 0, 0), zone_sync::kNone);
}

// The audio thread renders a held chord throughout while the zone is sliced,
// mapped, synced and mapped again, then undone: nothing it reads is freed or
// changed under it (the sanitizers watch), and it renders on.
TEST_F(ZoneSliceMapping, MappingAndSyncWhileTheAudioThreadRendersAside)
{
    ASSERT_NO_FATAL_FAILURE(SliceInQuarters());
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 64, 100));
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 72, 100));
    RenderingAside aside(*host_);
    aside.WaitForBlocks(4);
    for (int32_t round = 0; round < 3; ++round) {
        ASSERT_EQ(MapSlicesToKeys(*rack_, 0, 0, 4.0f, kKeys), 0);
        aside.WaitForBlocks(2);
        ASSERT_EQ(SetZoneSyncMode(*rack_, 0, 0, round % 2 == 0 ? zone_sync::kBeatMachine : zone_sync::kNone), 0);
        aside.WaitForBlocks(2);
    }
    ASSERT_TRUE(rack_->UndoRedo(0, -1));
    aside.WaitForBlocks(4);
    aside.Stop();
    EXPECT_GE(Program().GetGroupCount(), 3);
}

} // namespace zone_slice_mapping_tests

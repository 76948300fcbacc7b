// Structure edits of a loaded instrument, each made while a chord sounds:
// saved with the instrument's own saver and loaded again, the instrument is
// the edited one and plays it sample for sample; undo gives back the
// instrument as it was loaded, heard alike.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/editing/BSlotOperations.h"
#include "engine/editing/GroupRemoval.h"
#include "engine/editing/ModulationTargetEdits.h"
#include "engine/editing/SampleExchange.h"
#include "engine/editing/ZoneMoves.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/HostedRack.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/codec/BCompressedSampleWriter.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BFile.h"
#include "formats/patch/GroupClipboard.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchImage.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/tests/RenderingAside.h"
#include "formats/patch/tests/UndoFileTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace structure_edit_file_tests {

constexpr uint32_t kRate = 44100;
constexpr int32_t kPitchTarget = 6;
constexpr double kTwoPi = 6.283185307179586;

double FrequencyOf(int32_t group) { return 300.0 + 200.0 * group; }

class StructureEditFile : public UndoFileTest {
protected:
    void SetUp() override
    {
        UndoFileTest::SetUp();
        BAppSettings::Get().loadSamplesInBackground = false;
        for (int32_t g = 0; g < 3; ++g)
            WriteSine("g" + std::to_string(g) + ".wav", FrequencyOf(g));
        WriteSine("high.wav", 900.0);
        WriteThreeGroups();
        rack_ = engine_test::HostRack(host_, float(kRate));
        ASSERT_NE(rack_, nullptr);
        ASSERT_EQ(rack_->LoadInstrument(0, 0, PathOf("three.qzi"), 1), kLoadOk);
        ASSERT_TRUE(host_->open());
    }
    void TearDown() override
    {
        host_.reset();
        BAppSettings::Get().loadSamplesInBackground = savedBackground_;
        UndoFileTest::TearDown();
    }

    void WriteSine(const std::string& file, double frequency)
    {
        folder_.write(file, Pcm16WavBytes(44100, 2, kRate, [frequency](int i, int) {
                          return int(6000.0 * std::sin(kTwoPi * frequency * i / kRate));
                      }));
    }

    // Three groups "g0".."g2", each one zone over the keyboard playing its own
    // sine and an envelope held at 1 in modulator slot 0 (no target heard);
    // g2 at half the level of the others.
    void WriteThreeGroups()
    {
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "g0.wav");
        ASSERT_NE(program, nullptr);
        for (int32_t g = 1; g < 3; ++g) {
            ASSERT_EQ(program->AddGroup(), g);
            BZone* zone = program->GetZone(program->AddZone(g));
            ASSERT_NE(zone, nullptr);
            zone->lowKey = 0;
            zone->highKey = 127;
            zone->lowVelocity = 1;
            zone->highVelocity = 127;
            zone->rootKey = 60;
            ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *zone, PathOf("g" + std::to_string(g) + ".wav"), false, true,
                                     nullptr, nullptr, true),
                      0);
        }
        for (int32_t g = 0; g < 3; ++g) {
            BGroup& group = *program->GetGroup(g);
            group.name = "g" + std::to_string(g);
            group.sampleChannelCount = 2;
            engine_test::MakeUnityPath(scratch, *program, g);
            // A zone moved into the last group is heard at its level.
            group.volume = g == 2 ? 0.5f : 1.0f;
            BParInternalMod* env = group.internalModulators.ResetSlot(0);
            ASSERT_NE(env, nullptr);
            env->modulatorKind = BParInternalMod::kEnvelope;
            env->env.envelopeType = BParEnv::kAHDSR;
            float* values = env->env.ahdsr.values;
            values[BParEnv_AHDSR::Attack] = 0.0f;
            values[BParEnv_AHDSR::Hold] = 0.0f;
            values[BParEnv_AHDSR::Decay] = 0.0f;
            values[BParEnv_AHDSR::Sustain] = 1.0f;
            values[BParEnv_AHDSR::Release] = 5.0f;
            env->assignments[0].targetKind = 2;
            env->assignments[0].intensity = 0.0f;
            env->assignmentCount = 1;
        }
        program->name = "Three";
        scratch.FinishLoad(-1, false, -1, false);
        Save(scratch, "three.qzi", 0, 0);
    }

    BProgram& Program() { return *rack_->GetProgram(0); }

    // What an edit can change, in words.
    std::vector<std::string> Describe()
    {
        std::vector<std::string> lines;
        BProgram& program = Program();
        for (int32_t g = 0; g < program.GetGroupCount(); ++g) {
            const BGroup& group = *program.GetGroup(g);
            std::string line = group.name + " zones " + std::to_string(group.zoneCount);
            if (const BParInternalMod* env = group.internalModulators.Get(0)) {
                for (int32_t a = 0; a < env->assignmentCount; ++a)
                    line += " target " + std::to_string(env->assignments[a].targetKind);
            }
            lines.push_back(line);
        }
        for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
            const BZone& zone = *program.GetZone(z);
            const std::string file = zone.GetSample() != nullptr ? zone.GetSample()->path.GetBaseName() : "-";
            lines.push_back("zone " + std::to_string(z) + " of " + std::to_string(zone.groupIndex) + " plays " + file +
                            " keys " + std::to_string(zone.lowKey) + "-" + std::to_string(zone.highKey));
        }
        return lines;
    }

    // Key 60 struck and released in the first buffer of `length`, then a
    // chord held from frame 1000 to 8000; the left channel of 9000 frames,
    // the voices ended afterwards.
    std::vector<float> Phrase(uint32_t length)
    {
        std::vector<float> out;
        bool chord = false;
        while (out.size() < 9000) {
            if (out.empty()) {
                host_->postMidiEvent(OV::AB::MidiEvent::makeShort(2, 0, 0x90, 60, 100));
                host_->postMidiEvent(OV::AB::MidiEvent::makeShort(9, 0, 0x80, 60, 0));
            }
            if (!chord && out.size() + length > 1000) {
                host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
                host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 67, 90));
                chord = true;
            }
            if (out.size() <= 8000 && out.size() + length > 8000) {
                host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
                host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 67, 0));
            }
            EXPECT_TRUE(host_->renderBuffer(length));
            const float* left = rack_->getOutputBuses().at(0)->getChannel(0);
            out.insert(out.end(), left, left + length);
        }
        Drain();
        return out;
    }

    // The left channel while key 60 is held, at least 8820 frames in buffers
    // of `length`; the key stays down.
    std::vector<float> HoldKey60(uint32_t length)
    {
        std::vector<float> held;
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        while (held.size() < 8820) {
            EXPECT_TRUE(host_->renderBuffer(length));
            const float* left = rack_->getOutputBuses().at(0)->getChannel(0);
            held.insert(held.end(), left, left + length);
        }
        return held;
    }

    void Drain()
    {
        for (int32_t b = 0; b < 60; ++b)
            EXPECT_TRUE(host_->renderBuffer(441));
    }

    // The edit made with a chord held, in buffers of 33 frames.
    void EditWhilePlaying(const std::function<void()>& edit)
    {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 64, 100));
        for (int32_t b = 0; b < 40; ++b)
            EXPECT_TRUE(host_->renderBuffer(33));
        edit();
        for (int32_t b = 0; b < 40; ++b)
            EXPECT_TRUE(host_->renderBuffer(33));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 64, 0));
        Drain();
    }

    std::unique_ptr<OV::AB::InterfaceBase> host_;
    BInstrument* rack_ = nullptr;
    const bool savedBackground_ = BAppSettings::Get().loadSamplesInBackground;
};

TEST_F(StructureEditFile, EachEditSurvivesASaveAndUndoGivesTheLoadedInstrumentBack)
{
    struct Row {
        const char* what;
        std::function<void(BInstrument&)> edit;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"Delete selected group(s)",
         [](BInstrument& rack) {
             BProgram& program = *rack.GetProgram(0);
             for (BGroup* group : program.GetGroups())
                 group->selectedForEdit = 1;
             program.activeGroupIdx = 1;
             EXPECT_EQ(RemoveGroups(rack, 0, false, -1), 2);
         },
         {"g1 zones 1 target 2", "zone 0 of 0 plays g1 keys 0-127"}},
        {"Delete zone(s)",
         [](BInstrument& rack) {
             rack.DeselectZones(0);
             rack.GetProgram(0)->GetZone(2)->selected = 1;
             EXPECT_EQ(DeleteSelectedZones(rack, 0), 1);
         },
         {"g0 zones 1 target 2", "g1 zones 1 target 2", "g2 zones 0 target 2", "zone 0 of 0 plays g0 keys 0-127",
          "zone 1 of 1 plays g1 keys 0-127"}},
        {"Move to existing group",
         [](BInstrument& rack) { EXPECT_EQ(MoveZoneToGroup(rack, 0, 0, 2), 0); },
         {"g0 zones 0 target 2", "g1 zones 1 target 2", "g2 zones 2 target 2", "zone 0 of 2 plays g0 keys 0-127",
          "zone 1 of 1 plays g1 keys 0-127", "zone 2 of 2 plays g2 keys 0-127"}},
        {"Exchange sample",
         [this](BInstrument& rack) { EXPECT_EQ(IO_ExchangeSample(rack, 0, 1, PathOf("high.wav"), true), 0); },
         {"g0 zones 1 target 2", "g1 zones 1 target 2", "g2 zones 1 target 2", "zone 0 of 0 plays g0 keys 0-127",
          "zone 1 of 1 plays high keys 0-127", "zone 2 of 2 plays g2 keys 0-127"}},
        {"Paste groups",
         [](BInstrument& rack) {
             rack.GetProgram(0)->activeGroupIdx = 0;
             EXPECT_EQ(PasteGroupImages(rack, 0, CopiedGroupImages(rack, 0), true), 0);
         },
         {"g0 zones 1 target 2", "g1 zones 1 target 2", "g2 zones 1 target 2", "g0 zones 1 target 2",
          "zone 0 of 0 plays g0 keys 0-127", "zone 1 of 1 plays g1 keys 0-127", "zone 2 of 2 plays g2 keys 0-127",
          "zone 3 of 3 plays g0 keys 0-127"}},
        {"Add modulator target",
         [](BInstrument& rack) {
             for (BGroup* group : rack.GetProgram(0)->GetGroups())
                 group->selectedForEdit = 1;
             EXPECT_EQ(AddModulatorTarget(rack, 0, 0, 0, kPitchTarget, -1), 0);
         },
         {"g0 zones 1 target 2 target 6", "g1 zones 1 target 2 target 6", "g2 zones 1 target 2 target 6",
          "zone 0 of 0 plays g0 keys 0-127", "zone 1 of 1 plays g1 keys 0-127", "zone 2 of 2 plays g2 keys 0-127"}},
    };
    answer_ = OV::GP::kButtonOK;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(rack_->LoadInstrument(0, 0, PathOf("three.qzi"), 1), kLoadOk);
        const std::vector<std::string> loaded = Describe();
        const std::vector<float> original = Phrase(17);
        EditWhilePlaying([&] { row.edit(*rack_); });
        EXPECT_EQ(Describe(), row.expected);
        const std::vector<float> edited = Phrase(17);
        double change = 0.0;
        for (size_t f = 0; f < edited.size(); ++f)
            change = std::max(change, double(std::fabs(edited[f] - original[f])));
        EXPECT_GT(change, 0.01);

        ASSERT_EQ(SavePatch(*rack_, 0, 0, PathOf("edited.qzi"), BPath(), 0, 0, 1, -1, 0, 0, nullptr), 0);
        ASSERT_TRUE(rack_->UndoRedo(0, -1));
        EXPECT_EQ(Describe(), loaded);
        EXPECT_EQ(Phrase(17), original);

        ASSERT_EQ(LoadPatch(rack_, 0, -1, PathOf("edited.qzi"), true, false, false, false, false, nullptr), kLoadOk);
        EXPECT_EQ(Describe(), row.expected);
        EXPECT_EQ(Phrase(17), edited);
    }
}

// The exchange of a file that is not there tells the user its name and
// leaves the zone playing what it played; an index past the zones, the
// zone's own file and a negative index change nothing and ask nothing.
TEST_F(StructureEditFile, AnExchangeThatCannotLoadLeavesTheZoneAsItWas)
{
    const std::vector<std::string> loaded = Describe();
    const std::vector<float> original = Phrase(100);
    EXPECT_EQ(IO_ExchangeSample(*rack_, 0, 1, PathOf("missing.wav"), true), -1);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "ERROR: could not exchange sample!\nmissing.wav\n");
    messages_.clear();
    for (const int32_t zone : {-1, 3, 1000})
        EXPECT_EQ(IO_ExchangeSample(*rack_, 0, zone, PathOf("high.wav"), true), -1) << zone;
    EXPECT_EQ(IO_ExchangeSample(*rack_, 0, 1, PathOf("g1.wav"), true), 0);
    EXPECT_EQ(IO_ExchangeSample(*rack_, 5, 0, PathOf("high.wav"), true), -1);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(Describe(), loaded);
    EXPECT_EQ(Phrase(100), original);

    // The exchanged zone plays the new file at its own mapping.
    ASSERT_EQ(IO_ExchangeSample(*rack_, 0, 1, PathOf("high.wav"), true), 0);
    const std::vector<float> held = HoldKey60(441);
    EXPECT_GT(sample_signals::ToneLevelDb(held, 900.0, 2000, 4410, kRate), -40.0);
    EXPECT_LT(sample_signals::ToneLevelDb(held, FrequencyOf(1), 2000, 4410, kRate), -80.0);
    EXPECT_GT(sample_signals::ToneLevelDb(held, FrequencyOf(0), 2000, 4410, kRate), -40.0);
}

// The mapping editor's switch to compressed samples: the selected zones of a
// WAV with a ".qcw" of the same name beside it play that file, the two zones
// sharing the WAV one pool item of it; a zone without such a file keeps its
// WAV. Heard while a note is held, in buffers of 17 frames.
TEST_F(StructureEditFile, SwitchingToCompressedSamplesMovesEverySelectedZoneOfAWavWithACopyBesideIt)
{
    constexpr double kCopyFrequency = 1100.0;
    {
        sample_signals::Signal copy(2, std::vector<float>(44100));
        for (size_t f = 0; f < copy[0].size(); ++f)
            copy[0][f] = copy[1][f] = float(0.18 * std::sin(kTwoPi * kCopyFrequency * double(f) / kRate));
        BFile file;
        ASSERT_EQ(file.Open(PathOf("g0.qcw"), true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        sample_signals::SignalSource source;
        source.signal = &copy;
        BCompressedSampleWriter writer;
        ASSERT_EQ(writer.Prepare(source), 0);
        ASSERT_EQ(writer.Write(file), 0);
    }
    // Zone 2 shares zone 0's WAV; zone 1's WAV has no compressed copy.
    ASSERT_EQ(IO_ExchangeSample(*rack_, 0, 2, PathOf("g0.wav"), true), 0);
    BProgram& program = Program();
    for (int32_t z = 0; z < 3; ++z) program.GetZone(z)->selected = 1;
    const BSamplePoolItem* wav1 = program.GetZone(1)->GetSample();

    const auto hold = [&] {
        const std::vector<float> held = HoldKey60(17);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        Drain();
        return held;
    };
    const std::vector<float> before = hold();
    EXPECT_LT(sample_signals::ToneLevelDb(before, kCopyFrequency, 2000, 4410, kRate), -80.0);

    EXPECT_EQ(SwitchToCompressedSamples(*rack_, 0, -1), 2);
    ASSERT_NE(program.GetZone(0)->GetSample(), nullptr);
    EXPECT_EQ(program.GetZone(0)->GetSample()->path, PathOf("g0.qcw"));
    EXPECT_EQ(program.GetZone(2)->GetSample(), program.GetZone(0)->GetSample()) << "one pool item";
    EXPECT_EQ(program.GetZone(1)->GetSample(), wav1);

    const std::vector<float> after = hold();
    EXPECT_GT(sample_signals::ToneLevelDb(after, kCopyFrequency, 2000, 4410, kRate), -40.0);
    EXPECT_LT(sample_signals::ToneLevelDb(after, FrequencyOf(0), 2000, 4410, kRate), -80.0) << "no zone plays g0.wav";
    EXPECT_NEAR(sample_signals::ToneLevelDb(after, FrequencyOf(1), 2000, 4410, kRate),
                sample_signals::ToneLevelDb(before, FrequencyOf(1), 2000, 4410, kRate), 0.01);

    // Back on the WAV and over to the copy again while another thread plays
    // the chord: the WAV's data goes only once no voice reads it.
    ASSERT_EQ(IO_ExchangeSample(*rack_, 0, 0, PathOf("g0.wav"), true), 0);
    ASSERT_EQ(IO_ExchangeSample(*rack_, 0, 2, PathOf("g0.wav"), true), 0);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 64, 100));
    {
        RenderingAside audio(*host_);
        audio.WaitForBlocks(4);
        EXPECT_EQ(SwitchToCompressedSamples(*rack_, 0, -1), 2);
        audio.WaitForBlocks(4);
    }
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 64, 0));
    Drain();
    EXPECT_EQ(program.GetZone(0)->GetSample()->path, PathOf("g0.qcw"));

    // Nothing more to move; a single zone and a bad index move nothing.
    EXPECT_EQ(SwitchToCompressedSamples(*rack_, 0, -1), 0);
    EXPECT_EQ(SwitchToCompressedSamples(*rack_, 0, 1), 0);
    EXPECT_EQ(SwitchToCompressedSamples(*rack_, 0, 7), 0);
    EXPECT_EQ(SwitchToCompressedSamples(*rack_, 9, -1), 0);
    EXPECT_TRUE(messages_.empty());
}

// A zone that leaves a group streaming from disk for one playing from
// memory has its sample read again to be held in memory, and the other way;
// between two groups playing from memory it keeps the sample it has.
TEST_F(StructureEditFile, AZoneMovedOutOfAStreamingGroupIsHeldInMemory)
{
    BProgram& program = Program();
    program.GetGroup(1)->sourceMode.sourceMode = BParSrcMode::kDFD;
    ASSERT_EQ(rack_->SlotOperations().ReloadSamples(0, 1, false, nullptr), 0);
    ASSERT_NE(program.GetZone(1)->GetSample(), nullptr);
    ASSERT_NE(program.GetZone(1)->GetSample()->streaming, 0);

    EXPECT_EQ(MoveZoneToGroup(*rack_, 0, 1, 2), 0);
    ASSERT_NE(program.GetZone(1)->GetSample(), nullptr);
    EXPECT_EQ(program.GetZone(1)->GetSample()->streaming, 0);
    EXPECT_EQ(program.GetZone(1)->GetSample()->path.GetBaseName(), "g1");
    const BSamplePoolItem* held = program.GetZone(1)->GetSample();
    EXPECT_EQ(MoveZoneToGroup(*rack_, 0, 1, 0), 0);
    EXPECT_EQ(program.GetZone(1)->GetSample(), held);
    EXPECT_EQ(MoveZoneToGroup(*rack_, 0, 1, 1), 0);
    ASSERT_NE(program.GetZone(1)->GetSample(), nullptr);
    EXPECT_NE(program.GetZone(1)->GetSample()->streaming, 0);

    // Back in memory, it plays its sine in its new group.
    EXPECT_EQ(MoveZoneToGroup(*rack_, 0, 1, 0), 0);
    std::vector<float> held60;
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    while (held60.size() < 8820) {
        EXPECT_TRUE(host_->renderBuffer(441));
        const float* left = rack_->getOutputBuses().at(0)->getChannel(0);
        held60.insert(held60.end(), left, left + 441);
    }
    EXPECT_GT(sample_signals::ToneLevelDb(held60, FrequencyOf(1), 2000, 4410, kRate), -40.0);
}

// Groups g0 and g1 copied and pasted in the engine's clipboard form: a
// damaged second image leaves the first pasted only and returns what the
// reader said; without keepZones only the settings come; user zones never do.
TEST_F(StructureEditFile, PastedGroupsComeWholeOrNotAtAll)
{
    BProgram& program = Program();
    program.GetGroup(1)->selectedForEdit = 1;
    program.activeGroupIdx = 0;
    GroupImages copied;
    ASSERT_TRUE(DecodeGroupImages(EncodeGroupImages(CopiedGroupImages(*rack_, 0)), copied));
    ASSERT_EQ(copied.size(), 2u);

    GroupImages damaged = copied;
    damaged[1].resize(damaged[1].size() / 2);
    BProgram* scratch = rack_->GetRack()->CreateProgram(1);
    ASSERT_NE(scratch, nullptr);
    ASSERT_EQ(scratch->AddGroup(), 0);
    const int32_t code = ReadGroupImage(rack_, 1, 0, damaged[1].data(), damaged[1].size());
    ASSERT_NE(code, kImageOk);
    EXPECT_EQ(PasteGroupImages(*rack_, 0, damaged, true), code);
    ASSERT_EQ(program.GetGroupCount(), 4);
    EXPECT_EQ(program.GetGroup(3)->name, "g0");
    EXPECT_EQ(program.GetGroup(3)->zoneCount, 1);
    ASSERT_EQ(program.GetZoneCount(), 4);
    EXPECT_EQ(program.GetZone(3)->groupIndex, 3);

    EXPECT_EQ(PasteGroupImages(*rack_, 0, copied, false), 0);
    ASSERT_EQ(program.GetGroupCount(), 6);
    EXPECT_EQ(program.GetGroup(4)->name, "g0");
    EXPECT_EQ(program.GetGroup(5)->name, "g1");
    EXPECT_EQ(program.GetGroup(4)->zoneCount, 0);
    EXPECT_EQ(program.GetGroup(5)->zoneCount, 0);
    EXPECT_EQ(program.GetZoneCount(), 4);

    // A user zone of g2 is copied along with the group but not pasted.
    program.GetZone(2)->userZone = 1;
    for (BGroup* group : program.GetGroups())
        group->selectedForEdit = 0;
    program.activeGroupIdx = 2;
    EXPECT_EQ(PasteGroupImages(*rack_, 0, CopiedGroupImages(*rack_, 0), true), 0);
    ASSERT_EQ(program.GetGroupCount(), 7);
    EXPECT_EQ(program.GetGroup(6)->name, "g2");
    EXPECT_EQ(program.GetGroup(6)->zoneCount, 0);
    EXPECT_EQ(PasteGroupImages(*rack_, 0, {}, true), kNothingPasted);
    EXPECT_EQ(program.GetGroupCount(), 7);
}

// Pastes and removals while another thread renders a held chord: the audio
// thread never meets a half-read or freed group (ASan, TSan).
TEST_F(StructureEditFile, PastesWhileAnotherThreadRendersLeaveNothingFreedInReach)
{
    BProgram& program = Program();
    for (BGroup* group : program.GetGroups())
        group->selectedForEdit = 1;
    const GroupImages copied = CopiedGroupImages(*rack_, 0);
    ASSERT_EQ(copied.size(), 3u);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 64, 100));
    RenderingAside audio(*host_);
    for (int32_t round = 0; round < 3; ++round) {
        EXPECT_EQ(PasteGroupImages(*rack_, 0, copied, round % 2 == 0), 0);
        audio.WaitForBlocks(2);
        // The pasted groups selected, one of them current.
        for (int32_t g = 0; g < program.GetGroupCount(); ++g)
            program.GetGroup(g)->selectedForEdit = g >= 3 ? 1 : 0;
        program.activeGroupIdx = 3;
        EXPECT_EQ(RemoveGroups(*rack_, 0, true, -1), 3);
        audio.WaitForBlocks(2);
    }
    audio.Stop();
    EXPECT_EQ(program.GetGroupCount(), 3);
    EXPECT_EQ(program.GetZoneCount(), 3);
}

TEST_F(StructureEditFile, ZonesPastedIntoABeatMachineGroupGetTheFixedGrid)
{
    BProgram& program = Program();
    rack_->DeselectZones(0);
    program.GetZone(0)->selected = 1;
    program.GetZone(1)->selected = 1;
    program.GetZone(1)->userZone = 1;
    const std::vector<uint8_t> image = CopiedZoneImage(*rack_, 0, -1);
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(CopiedZoneImage(*rack_, 0, 2).empty());
    program.GetGroup(2)->sourceMode.sourceMode = BParSrcMode::kBeatMachine;
    EXPECT_EQ(PasteZoneImage(*rack_, 0, 2, image), 0);
    ASSERT_EQ(program.GetZoneCount(), 4);
    EXPECT_EQ(program.GetZone(3)->groupIndex, 2);
    EXPECT_EQ(program.GetZone(3)->GetSample()->path.GetBaseName(), "g0");
    EXPECT_EQ(program.GetZone(3)->gridMode, BZone::kGridFixed);
    EXPECT_EQ(program.GetGroup(2)->zoneCount, 2);
    EXPECT_EQ(PasteZoneImage(*rack_, 0, 1, image), 0);
    EXPECT_EQ(program.GetZone(4)->gridMode, BZone::kGridNone);
    for (const int32_t group : {-1, 3})
        EXPECT_EQ(PasteZoneImage(*rack_, 0, group, image), kNothingPasted);
    EXPECT_EQ(program.GetZoneCount(), 5);
}

// Blocks from elsewhere: a count or a length past the block is refused
// before anything is taken from it.
TEST(GroupClipboardBlock, ABlockWhoseCountsDoNotFitIsRefused)
{
    const GroupImages two = {{1, 2, 3}, {4, 5}};
    const std::vector<uint8_t> block = EncodeGroupImages(two);
    ASSERT_EQ(block.size(), 16u + 4 + 3 + 3 + 4 + 2 + 3);
    GroupImages read;
    ASSERT_TRUE(DecodeGroupImages(block, read));
    EXPECT_EQ(read, two);
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = block;
        b[at] = value;
        return b;
    };
    const std::vector<std::vector<uint8_t>> hostile = {
        {},
        std::vector<uint8_t>(block.begin(), block.begin() + 15),
        std::vector<uint8_t>(block.begin(), block.end() - 1),
        with(3, 0x7F),   // a count of two thousand million
        with(0, 3),      // one record more than there is
        with(16, 0xFF),  // the first length past the block
        with(19, 0x80),  // a length with the top bit set
    };
    for (size_t h = 0; h < hostile.size(); ++h) {
        EXPECT_FALSE(DecodeGroupImages(hostile[h], read)) << h;
        EXPECT_TRUE(read.empty()) << h;
    }
}

} // namespace structure_edit_file_tests

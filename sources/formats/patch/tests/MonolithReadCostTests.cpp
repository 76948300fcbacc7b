// A monolith saved many times: the instrument is packed into its container
// with its sample, then saved again and again (each save appends a table of
// contents and the patch, until a save compacts the file), then loaded into a
// host's rack and played through the host's render entry while the file's
// opens and the bytes read from it are counted.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BProgram.h"
#include "formats/files/ContainerDirectory.h"
#include "formats/patch/PatchSaver.h"
#include "testing/FileAccessCounter.h"

#include "formats/patch/tests/HostedPatchTest.h"
#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace monolith_read_cost_tests {

constexpr uint32_t kRate = 44100;

class MonolithReadCost : public hosted_patch_test::HostedPatchTest<> {
protected:
    void TearDown() override
    {
        // Before the sample memory goes.
        scratch_.reset();
        HostedPatchTest::TearDown();
    }
    // "tone.qzi": one zone over a second of a 440 Hz tone, packed with its
    // sample; each further save appends the patch.
    void MakeInstrument()
    {
        folder_.write("tone.wav", Pcm16WavBytes(int(kRate), 1, kRate, [](int i, int) {
                          return int(9000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * i / kRate));
                      }));
        scratch_ = std::make_unique<BInstrument>(nullptr);
        program_ = AddOneZoneInstrument(*scratch_, 0, "tone.wav");
        ASSERT_NE(program_, nullptr);
        program_->name = "tone";
        engine_test::MakeUnityPath(*scratch_, *program_);
        scratch_->FinishLoad(-1, false, -1, false);
    }
    // The instrument saved into its monolith with the given volume; the save's result.
    int32_t SaveWithVolume(float volume)
    {
        program_->volume = volume;
        PatchSaverSettings s;
        s.engine = scratch_.get();
        s.containerIndex = 0;
        s.programIndex = 0;
        s.target = PathOf("tone.qzi");
        s.sampleMode = 2;
        s.headerTime = 0x60000000;
        return SavePatch(s);
    }
    void SaveOften(int32_t saves)
    {
        ASSERT_NO_FATAL_FAILURE(MakeInstrument());
        for (int32_t save = 0; save < saves; ++save)
            ASSERT_EQ(SaveWithVolume(Volume(save)), PatchSaver::kSaved) << save;
    }
    static float Volume(int32_t save) { return 0.5f + 0.001f * float(save); }

    // The monolith loaded into a fresh rack and a quarter second of a note
    // played at 441-frame blocks.
    std::vector<float> LoadAndPlay()
    {
        OpenWithPatch("tone.qzi", float(kRate));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        std::vector<float> out = RenderLeft(441, kRate / 4);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(17, 0, 0x80, 60, 0));
        return out;
    }
    std::filesystem::path File() const { return folder_.path() / "tone.qzi"; }

    std::unique_ptr<BInstrument> scratch_;
    BProgram* program_ = nullptr;
};

// Before, a load and a note of this file opened it 17 times and read 1.25 MB
// (its whole chain of 150 tables walked four times).
TEST_F(MonolithReadCost, ALoadAndANoteOfAMonolithSavedOftenReadItsDirectoryOnce)
{
    ASSERT_NO_FATAL_FAILURE(SaveOften(150));
    const uint64_t size = std::filesystem::file_size(File());
    // The appends were compacted on the way: the chain stays short.
    EXPECT_LE(ContainerDirectory::CountTables(File()).deadTables, 64u);
    // Nothing of the file is held any more: no instrument plays its sample.
    scratch_.reset();
    ContainerDirectory::Clear();
    testing_support::FileAccessScope access(File());
    const std::vector<float> played = LoadAndPlay();
    EXPECT_GT(*std::max_element(played.begin(), played.end()), 0.05f);
    std::printf("monolith of %llu bytes: %llu opens, %llu bytes read\n", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(access.opens()), static_cast<unsigned long long>(access.bytesRead()));
    // The head, the directory (three opens of the container reader), the
    // patch, the sample's header and its frames.
    EXPECT_LE(access.opens(), 7u);
    EXPECT_LT(access.bytesRead(), size);
}

TEST_F(MonolithReadCost, ACompactedMonolithPlaysTheSameAndAFailedOrKilledCompactionLeavesTheOldFile)
{
    // 67 saves leave 65 superseded tables: the next save compacts.
    ASSERT_NO_FATAL_FAILURE(SaveOften(67));
    ASSERT_EQ(ContainerDirectory::CountTables(File()).deadTables, 65u);
    const std::string before = folder_.read("tone.qzi");
    const std::vector<float> played = LoadAndPlay();

    // The file being built cannot be written: the save fails and the old
    // file stays, byte for byte, and plays.
    const std::filesystem::path building = File().string() + ".~tmp__fc";
    std::filesystem::create_directory(building);
    EXPECT_NE(SaveWithVolume(Volume(66)), PatchSaver::kSaved);
    EXPECT_EQ(folder_.read("tone.qzi"), before);
    EXPECT_EQ(LoadAndPlay(), played);
    std::filesystem::remove(building);

    // A compaction killed while it wrote leaves its half-built file beside
    // the old one, which still plays; the next save builds afresh.
    std::ofstream(building, std::ios::binary) << before.substr(0, before.size() / 2);
    EXPECT_EQ(LoadAndPlay(), played);
    ASSERT_EQ(SaveWithVolume(Volume(66)), PatchSaver::kSaved);
    EXPECT_FALSE(std::filesystem::exists(building));
    const ContainerTableCount compacted = ContainerDirectory::CountTables(File());
    EXPECT_EQ(compacted.tables, 1u);
    EXPECT_EQ(compacted.deadTables, 0u);
    EXPECT_LT(std::filesystem::file_size(File()), before.size() / 4);
    EXPECT_EQ(LoadAndPlay(), played);

    // Saves append again from there on.
    ASSERT_EQ(SaveWithVolume(Volume(67)), PatchSaver::kSaved);
    EXPECT_EQ(ContainerDirectory::CountTables(File()).tables, 2u);
}

} // namespace monolith_read_cost_tests

#pragma once
// Helpers shared by the patch-file tests.

#include "ab/InterfaceBase.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/processing/tests/HostedRack.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/tests/ForegroundSampleReads.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/SamplePoolLoader.h"
#include "gp/FileContainerStorage.h"
#include "gp/MessageBox.h"
#include "gp/TextConversion.h"
#include "testing/TempFolder.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A 16-bit PCM WAV file of frames frames; value(frame, channel) gives each
// sample.
template <typename Value>
std::string Pcm16WavBytes(int frames, int channels, uint32_t rate, Value value)
{
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint32_t data = uint32_t(frames) * uint32_t(channels) * 2;
    std::string s = "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(uint16_t(channels)) + u32(rate) +
                    u32(rate * uint32_t(channels) * 2) + u16(uint16_t(channels * 2)) + u16(16) + "data" + u32(data);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s += u16(uint16_t(int16_t(value(i, c))));
    return s;
}

// An instrument engine over fresh pools, samples loaded through the pool, and
// message boxes recorded and answered with answer_.
class PatchFileTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        InstallSamplePoolLoader();
        engine_ = std::make_unique<BInstrument>(nullptr);
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            messages_.emplace_back(text);
            return answer_;
        });
    }
    void TearDown() override
    {
        OV::GP::setMessageBoxHandler(nullptr);
        engine_.reset();
        EngineTest::TearDown();
    }

    BPath PathOf(const std::filesystem::path& relative) const
    {
        return BPath::FromFileSystemPath(folder_.path() / relative);
    }

    // An instrument at program index `index` of `engine` with one zone over
    // the whole keyboard (root key 60) playing `sample` of the folder; null
    // when it cannot be made.
    BProgram* AddOneZoneInstrument(BEngine& engine, int32_t index, const std::string& sample)
    {
        return AddOneZoneInstrument(engine, index, PathOf(sample));
    }
    // The same over a sample anywhere, a container's item included.
    BProgram* AddOneZoneInstrument(BEngine& engine, int32_t index, const BPath& sample)
    {
        BProgram* program = engine.GetRack()->CreateProgram(index);
        BZone* zone = program != nullptr && program->AddGroup() == 0 ? program->GetZone(program->AddZone(0)) : nullptr;
        if (zone == nullptr)
            return nullptr;
        zone->lowKey = 0;
        zone->highKey = 127;
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
        zone->rootKey = 60;
        const bool loaded = LoadZoneSample(nullptr, nullptr, *zone, sample, false, true, nullptr, nullptr, true) == 0;
        return loaded ? program : nullptr;
    }

    // An instrument of one zone over the whole keyboard, saved to `file`.
    void WriteOneZoneInstrument(const std::string& file, const std::string& sample, const std::string& name)
    {
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, sample);
        ASSERT_NE(program, nullptr);
        program->name = name;
        engine_test::MakeUnityPath(scratch, *program);
        scratch.FinishLoad(-1, false, -1, false);
        Save(scratch, file, 0, 0);
    }

    // Saves what container/program/group name of engine to file in the folder,
    // with a fixed header time so that saves compare byte for byte.
    int32_t Save(BEngine& engine, const std::string& file, int32_t container, int32_t program, int32_t group = -1)
    {
        PatchSaverSettings s;
        s.engine = &engine;
        s.containerIndex = container;
        s.programIndex = program;
        s.groupIndex = group;
        s.target = PathOf(file);
        s.headerTime = 0x60000000;
        std::string error;
        const int32_t result = SavePatch(s, &error);
        EXPECT_EQ(result, PatchSaver::kSaved) << file << ": " << error;
        return result;
    }

    testing_support::TempFolder folder_;
    std::unique_ptr<BInstrument> engine_;
    std::vector<std::string> messages_;
    int32_t answer_ = OV::GP::kButtonYes;
};

// The names among candidates that the container at path holds, in the order
// of their bytes in the file.
inline std::vector<std::string> PackedNamesOf(const BPath& path, const std::vector<std::string>& candidates)
{
    std::vector<std::pair<uint64_t, std::string>> found;
    OV::GP::FileContainerStorage container;
    if (!container.open(OV::GP::utf8ToWide(path.ToFileSystemPath().string()), std::string(), OV::GP::kModeRead, 0,
                        OV::GP::FileContainerStorage::kUnlimited))
        return {};
    for (const std::string& name : candidates) {
        OV::GP::FileContainerContentInfo info;
        if (container.findContentByName(name, OV::GP::FileContainerParser::kAnyRevision, info))
            found.emplace_back(info.dataPosition, name);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (const auto& f : found)
        names.push_back(f.second);
    return names;
}

// A patch-file test that also plays through the host: a fresh rack at a
// rate, its samples read in the foreground so a first note never races them.
class HostedPatchFileTest : public PatchFileTest {
protected:
    void OpenHost(float rate)
    {
        foreground_.emplace();
        rack_ = engine_test::HostRack(host_, rate);
        ASSERT_NE(rack_, nullptr);
        ASSERT_TRUE(host_->open());
    }
    void TearDown() override
    {
        host_.reset();
        foreground_.reset();
        PatchFileTest::TearDown();
    }

    std::unique_ptr<OV::AB::InterfaceBase> host_;
    BInstrument* rack_ = nullptr;
    std::optional<ForegroundSampleReads> foreground_;
};

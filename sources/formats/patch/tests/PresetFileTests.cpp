// Preset files saved and applied through the engine's entry points, on a
// prepared engine with real files: where each kind may go, what it keeps,
// the bytes of the file, and what bad files and failed saves leave behind.

#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/patch/Preset.h"
#include "formats/patch/PresetFile.h"
#include "formats/patch/tests/PatchFileTestSupport.h"
#include "formats/patch/tests/Ts2PatchTestSupport.h"
#include "formats/serialization/BOVSRepository.h"
#include "formats/serialization/ContainerPatchData.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/FastLZ.h"
#include "gp/MemoryStream.h"
#include "testing/FileAccessCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace preset_file_tests {

namespace fs = std::filesystem;

using Chain = BParameterArraySer<BParFX, 8>;

std::vector<uint8_t> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint64_t U64(const std::vector<uint8_t>& b, size_t at)
{
    return uint64_t(U32(b, at)) | uint64_t(U32(b, at + 4)) << 32;
}

uint16_t U16(const std::vector<uint8_t>& b, size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}

// One item record of the container as its frame format lays it out: a
// 40-byte header, the class entries and payloads (the first entry's size),
// then the children block.
struct ItemRecord {
    size_t offset = 0;
    uint64_t size = 0;
    uint32_t domain = 0;
    uint32_t type = 0;
    size_t levelsEnd = 0; // where the children block starts
    std::vector<ItemRecord> children;
};

ItemRecord ParseItem(const std::vector<uint8_t>& b, size_t at)
{
    ItemRecord item;
    item.offset = at;
    item.size = U64(b, at);
    EXPECT_EQ(U32(b, at + 12), 0x6F767368u); // "hsvo"
    item.domain = U32(b, at + 48);
    item.type = U32(b, at + 52);
    item.levelsEnd = at + 40 + size_t(U64(b, at + 40));
    size_t p = item.levelsEnd;
    EXPECT_EQ(U32(b, p), 1u);
    const uint32_t count = U32(b, p + 4);
    p += 8;
    for (uint32_t i = 0; i < count && p + 12 < b.size(); ++i) {
        const uint32_t domain = U32(b, p + 4);
        const uint32_t type = U32(b, p + 8);
        ItemRecord child = ParseItem(b, p + 12);
        EXPECT_EQ(child.domain, domain);
        EXPECT_EQ(child.type, type);
        p = child.offset + size_t(child.size);
        item.children.push_back(child);
    }
    return item;
}

class PresetFileTest : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(engine_test::PrepareOneGroupEngine(*engine_, program_));
    }

    static BParFX& Put(Chain& chain, int32_t slot, int32_t type)
    {
        BParFX* block = chain.ResetSlot(slot);
        EXPECT_NE(block, nullptr);
        block->effectType = type;
        return *block;
    }

    int32_t Save(const std::string& file, int32_t program, int32_t group, int32_t slot, int32_t sub, int32_t kind,
                 int32_t mode = 0, bool absolute = false)
    {
        return SavePreset(*engine_, PathOf(file), program, group, slot, sub, kind, mode, absolute, false, nullptr);
    }
    int32_t Apply(const std::string& file, int32_t program, int32_t group, int32_t slot, int32_t sub, int32_t kind)
    {
        return ApplyPreset(*engine_, PathOf(file), program, group, slot, sub, kind);
    }

    // The object's record as a file would hold it: the state to compare.
    static std::vector<uint8_t> Record(SER::BSerializable& object)
    {
        OV::GP::MemoryStream stream;
        EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 4096, 1.0f));
        SER::WriteSerializable(stream, object, nullptr);
        return std::vector<uint8_t>(stream.memory().data(), stream.memory().data() + stream.memory().tell());
    }

    // The preset-chunk data of a saved file, as the container reader gives it.
    std::vector<uint8_t> ChunkData(const std::string& file)
    {
        BOVSRepository repository;
        if (!repository.Read(OV::GP::FilePath(folder_.file(file))))
            return {};
        const OV::SOUND::PresetChunk* chunk = repository.getPresetChunkData();
        if (chunk == nullptr || chunk->data() == nullptr)
            return {};
        return std::vector<uint8_t>(chunk->data(), chunk->data() + chunk->length());
    }

    BGroup& Group(int32_t g) { return *program_->GetGroup(g); }
    void AddGroups(int32_t total)
    {
        while (program_->GetGroupCount() < total)
            ASSERT_GE(program_->AddGroup(), 0);
    }

    BProgram* program_ = nullptr;
};

// The file as the container's frame format and the preset layout give it:
// root 118 > application item 117 > preset item 3 (the application's
// domain) > header item 4 with kind 3; the preset chunk data: chunk 48,
// tag 0, version 1, surround byte, mask, the effect record, then chunk 75.
TEST_F(PresetFileTest, SavedInsertPresetHasTheLayoutOfAPresetFile)
{
    BParFX& fx = Put(Group(0).insertEffects, 2, BParFX::kDistortion);
    fx.outputLevel = 0.25f;
    ASSERT_EQ(Save("drive.qzp", 0, 0, 2, 0, Preset::kInsertFX), 0);
    const std::vector<uint8_t> b = FileBytes(folder_.path() / "drive.qzp");
    ASSERT_GT(b.size(), 300u);

    size_t rootAt = 0;
    while (rootAt + 16 < b.size() && U32(b, rootAt + 12) != 0x6F767368u)
        ++rootAt;
    const ItemRecord root = ParseItem(b, rootAt);
    EXPECT_EQ(root.domain, 0x4F565344u);
    EXPECT_EQ(std::memcmp(&b[rootAt + 48], "DSVO", 4), 0);
    EXPECT_EQ(root.type, 118u);
    const ItemRecord* app = nullptr;
    for (const ItemRecord& c : root.children)
        if (c.type == 117 && c.domain == 0x4F565344u)
            app = &c;
    ASSERT_NE(app, nullptr);
    // The application item is a subtree: behind its three entries and the
    // Item payload, its own payload (version 1, the compressed flag) holds
    // the inner root's record, as it is or FastLZ-packed.
    const size_t subtree = app->offset + 40 + 3 * 20 + 4;
    ASSERT_EQ(U32(b, subtree), 1u);
    std::vector<uint8_t> t;
    size_t innerAt = 0;
    if (b[subtree + 4] == 0) {
        t = b;
        innerAt = subtree + 5;
    } else {
        ASSERT_EQ(b[subtree + 4], 1);
        t.resize(U32(b, subtree + 5));
        const uint32_t packed = U32(b, subtree + 9);
        ASSERT_EQ(OV::GP::FastLZ::decompress(&b[subtree + 13], packed, t.data(), t.size()), t.size());
    }
    const ItemRecord inner = ParseItem(t, innerAt);
    ASSERT_EQ(inner.children.size(), 1u);
    const ItemRecord& preset = inner.children[0];
    EXPECT_EQ(preset.type, 3u);
    EXPECT_EQ(preset.domain, kAppItemDomain);
    EXPECT_EQ(std::memcmp(&t[preset.offset + 48], "4TVO", 4), 0);

    const ItemRecord* headerItem = nullptr;
    for (const ItemRecord& c : preset.children)
        if (c.type == 4 && c.domain == kAppItemDomain)
            headerItem = &c;
    ASSERT_NE(headerItem, nullptr);
    // The 222 header bytes close the header item's levels.
    const size_t header = headerItem->levelsEnd - 222;
    EXPECT_EQ(U32(t, header + 10), BinPatchHeader::kFormatConstant);
    EXPECT_EQ(U16(t, header + 14), 3u);

    // The preset-chunk item (109) in the preset's chunk subtree: behind its two entries
    // and the Item payload, its payload version, the preset chunk record's
    // version, the binary chunk's version and u64 length, then the data.
    const ItemRecord* chunkItem = nullptr;
    for (const ItemRecord& c : preset.children)
        if (c.type == 115 && c.children.size() == 1 && c.children[0].type == 109)
            chunkItem = &c.children[0];
    ASSERT_NE(chunkItem, nullptr);
    const size_t payload = chunkItem->offset + 40 + 2 * 20 + 4;
    EXPECT_EQ(U32(t, payload), 1u);
    EXPECT_EQ(U32(t, payload + 4), 1u);
    EXPECT_EQ(U32(t, payload + 8), 1u);
    const uint64_t length = U64(t, payload + 12);
    const size_t data = payload + 20;
    ASSERT_LE(data + length, chunkItem->levelsEnd);
    EXPECT_EQ(U16(t, data), 48u);
    const uint32_t chunk48 = U32(t, data + 2);
    EXPECT_EQ(t[data + 6], 0);           // not structured
    EXPECT_EQ(U16(t, data + 7), 1u);     // version
    EXPECT_EQ(t[data + 9], 0);           // no surround panner
    EXPECT_EQ(t[data + 10], 11);         // a distortion goes to groups, instrument chains and outputs
    EXPECT_EQ(t[data + 11], 1);          // the effect's own record is structured
    EXPECT_EQ(U16(t, data + 12), BParFX::kVersion);
    const size_t next = data + 6 + chunk48;
    ASSERT_LT(next + 6, data + length);
    EXPECT_EQ(U16(t, next), 75u);
    EXPECT_EQ(next + 6 + U32(t, next + 2), data + length);
}

// Where the preset kinds may go and what applying them leaves.
TEST_F(PresetFileTest, PlacementRulesDecideWhereAnEffectPresetGoes)
{
    // An empty chain saves with mask 15 and clears the chain it is applied to.
    ASSERT_EQ(Save("empty.qzp", 0, 0, 0, 0, Preset::kInsertFXChain), 0);
    {
        const std::vector<uint8_t> data = ChunkData("empty.qzp");
        ASSERT_GT(data.size(), 11u);
        EXPECT_EQ(U16(data, 0), 48u);
        EXPECT_EQ(data[9], 0);
        EXPECT_EQ(data[10], 15);
    }
    Put(program_->mainBus.effects, 3, BParFX::kLimiter);
    EXPECT_EQ(Apply("empty.qzp", 0, -1, 0, Preset::kInsertChain, Preset::kInsertFXChain), 0);
    EXPECT_FALSE(program_->mainBus.effects.IsPresent(3));

    // A chain holding a send-type effect (mask 14): refused on a group,
    // taken by an instrument chain.
    Put(program_->mainBus.effects, 1, BParFX::kDelay);
    ASSERT_EQ(Save("delays.qzp", 0, -1, 0, Preset::kInsertChain, Preset::kInsertFXChain), 0);
    Group(0).selectedForEdit = 1;
    Put(Group(0).insertEffects, 0, BParFX::kLimiter);
    const std::vector<uint8_t> before = Record(Group(0).insertEffects);
    EXPECT_EQ(Apply("delays.qzp", 0, 0, 0, 0, Preset::kInsertFXChain), -1);
    EXPECT_EQ(messages_, std::vector<std::string>{"This preset is not allowed here!"});
    EXPECT_EQ(Record(Group(0).insertEffects), before);
    EXPECT_EQ(Apply("delays.qzp", 0, -1, 0, Preset::kMasterChain, Preset::kInsertFXChain), 0);
    ASSERT_TRUE(program_->auxBus.effects.IsPresent(1));
    EXPECT_EQ(program_->auxBus.effects.Get(1)->effectType, BParFX::kDelay);

    // The morph effect goes to group slots only.
    messages_.clear();
    Put(Group(0).insertEffects, 5, BParFX::kDYX);
    ASSERT_EQ(Save("morph.qzp", 0, 0, 5, 0, Preset::kInsertFX), 0);
    EXPECT_EQ(Apply("morph.qzp", 0, -1, 2, Preset::kInsertChain, Preset::kInsertFX), -1);
    EXPECT_FALSE(program_->mainBus.effects.IsPresent(2));
    EXPECT_EQ(Apply("morph.qzp", 0, 0, 6, 0, Preset::kInsertFX), 0);
    EXPECT_EQ(Group(0).insertEffects.Get(6)->effectType, BParFX::kDYX);
    EXPECT_EQ(messages_, std::vector<std::string>{"This preset is not allowed here!"});
}

TEST_F(PresetFileTest, OneSurroundPannerPerChain)
{
    Put(program_->mainBus.effects, 0, BParFX::kSurroundPanner);
    ASSERT_EQ(Save("panner.qzp", 0, -1, 0, Preset::kInsertChain, Preset::kInsertFX), 0);
    EXPECT_EQ(Apply("panner.qzp", 0, -1, 4, Preset::kInsertChain, Preset::kInsertFX), -1);
    EXPECT_FALSE(program_->mainBus.effects.IsPresent(4));
    // Into the slot that holds the panner itself it goes.
    EXPECT_EQ(Apply("panner.qzp", 0, -1, 0, Preset::kInsertChain, Preset::kInsertFX), 0);
    EXPECT_EQ(program_->mainBus.effects.Get(0)->effectType, BParFX::kSurroundPanner);
}

TEST_F(PresetFileTest, GroupPresetGoesToExactlyTheSelectedGroupsAndLinkedBusesAllTakeIt)
{
    AddGroups(5);
    Put(Group(0).insertEffects, 1, BParFX::kLoFi).outputLevel = 0.5f;
    ASSERT_EQ(Save("lofi.qzp", 0, 0, 1, 0, Preset::kInsertFX), 0);
    Group(0).insertEffects.Free(1);
    for (int32_t g : {1, 2, 4})
        Group(g).selectedForEdit = 1;
    // Started at group 0, which is not selected.
    EXPECT_EQ(Apply("lofi.qzp", 0, 0, 1, 0, Preset::kInsertFX), 0);
    for (int32_t g = 0; g < 5; ++g) {
        const bool selected = g == 1 || g == 2 || g == 4;
        ASSERT_EQ(Group(g).insertEffects.IsPresent(1), selected) << g;
        if (selected) {
            EXPECT_EQ(Group(g).insertEffects.Get(1)->outputLevel, 0.5f);
        }
    }

    // A refusal in one selected group changes none of them.
    Put(Group(3).insertEffects, 0, BParFX::kSurroundPanner);
    Put(Group(4).insertEffects, 0, BParFX::kSurroundPanner);
    ASSERT_EQ(Save("panner.qzp", 0, 3, 0, 0, Preset::kInsertFX), 0);
    Group(3).selectedForEdit = 1;
    const std::vector<uint8_t> group1 = Record(Group(1).insertEffects);
    EXPECT_EQ(Apply("panner.qzp", 0, 1, 7, 0, Preset::kInsertFX), -1);
    EXPECT_EQ(Record(Group(1).insertEffects), group1);

    program_->busLinkFlag = 1;
    EXPECT_EQ(Apply("lofi.qzp", 0, -1, 2, Preset::kFirstBusChain + 5, Preset::kInsertFX), 0);
    for (int32_t bus = 0; bus < 16; ++bus)
        EXPECT_TRUE(program_->buses[bus].effects.IsPresent(2)) << bus;
}

TEST_F(PresetFileTest, ModulatorPresetKeepsTheTargetsOfTheModulatorItReplaces)
{
    AddGroups(2);
    BParInternalMod* lfo = Group(0).internalModulators.ResetSlot(0);
    ASSERT_NE(lfo, nullptr);
    lfo->modulatorKind = BParInternalMod::kLFO;
    lfo->assignments[0].targetKind = 2;
    lfo->assignments[0].intensity = 0.3f;
    lfo->assignmentCount = 1;
    ASSERT_EQ(Save("lfo.qzp", 0, 0, 0, 0, Preset::kIntMod), 0);

    BParInternalMod* env = Group(1).internalModulators.ResetSlot(0);
    ASSERT_NE(env, nullptr);
    env->modulatorKind = BParInternalMod::kEnvelope;
    env->assignments[0].targetKind = 3;
    env->assignments[0].intensity = 0.8f;
    env->assignmentCount = 1;
    Group(1).selectedForEdit = 1;
    ASSERT_EQ(Apply("lfo.qzp", 0, 1, 0, 0, Preset::kIntMod), 0);
    const BParInternalMod* applied = Group(1).internalModulators.Get(0);
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->modulatorKind, BParInternalMod::kLFO);
    EXPECT_EQ(applied->assignmentCount, 1);
    EXPECT_EQ(applied->assignments[0].targetKind, 3);
    EXPECT_EQ(applied->assignments[0].intensity, 0.8f);

    // An unused slot gets the modulator without targets.
    ASSERT_EQ(Apply("lfo.qzp", 0, 1, 5, 0, Preset::kIntMod), 0);
    ASSERT_NE(Group(1).internalModulators.Get(5), nullptr);
    EXPECT_EQ(Group(1).internalModulators.Get(5)->modulatorKind, BParInternalMod::kLFO);
    EXPECT_EQ(Group(1).internalModulators.Get(5)->assignmentCount, 0);
}

// A table preset carries the shape of one assignment; a modulator without
// an active shape there has nothing to save.
TEST_F(PresetFileTest, TablePresetCarriesTheShapeOfOneAssignment)
{
    AddGroups(2);
    auto lfoWithTarget = [](BGroup& group) {
        BParInternalMod* lfo = group.internalModulators.ResetSlot(0);
        lfo->modulatorKind = BParInternalMod::kLFO;
        lfo->assignments[1].targetKind = 2;
        lfo->assignments[1].intensity = 0.5f;
        lfo->assignmentCount = 2;
        lfo->assignments[0].targetKind = 3;
        return lfo;
    };
    BParInternalMod* source = lfoWithTarget(Group(0));
    EXPECT_EQ(Save("none.qzp", 0, 0, 0, 1, Preset::kTable), 0);
    EXPECT_FALSE(fs::exists(folder_.path() / "none.qzp"));
    source->assignments[1].UseTable();
    auto* table = static_cast<BModTable*>(source->assignments[1].CurrentShape());
    for (int32_t i = 0; i < BModTable::kSize; ++i)
        table->values[i] = float(i) / 127.0f;
    ASSERT_EQ(Save("ramp.qzp", 0, 0, 0, 1, Preset::kTable), 0);

    BParInternalMod* target = lfoWithTarget(Group(1));
    Group(1).selectedForEdit = 1;
    ASSERT_EQ(Apply("ramp.qzp", 0, 1, 0, 1, Preset::kTable), 0);
    const BModTransformation* applied = target->assignments[1].CurrentShape();
    ASSERT_NE(applied, nullptr);
    ASSERT_TRUE(applied->IsTable());
    EXPECT_EQ(static_cast<const BModTable*>(applied)->values[127], 1.0f);
    EXPECT_EQ(static_cast<const BModTable*>(applied)->values[64], 64.0f / 127.0f);
    // An assignment index past the sixteen names nothing.
    EXPECT_EQ(Apply("ramp.qzp", 0, 1, 0, 16, Preset::kTable), -1);
}

// Into or out of streaming from disk the group's samples are read again
// (the file changed on disk meanwhile shows it); between two other modes not.
TEST_F(PresetFileTest, SourceModePresetReloadsSamplesOnlyAcrossDirectFromDisk)
{
    folder_.write("a.wav", Pcm16WavBytes(4000, 1, 44100, [](int, int) { return 1000; }));
    BProgram* loaded = AddOneZoneInstrument(*engine_, 1, "a.wav");
    ASSERT_NE(loaded, nullptr);
    loaded->GetGroup(0)->selectedForEdit = 1;
    BGroup& group = *loaded->GetGroup(0);
    auto firstValue = [&] { return loaded->GetZone(0)->GetSample()->ReadFrameValue(0, 0); };
    const float before = firstValue();
    ASSERT_GT(before, 0.0f);

    group.sourceMode.sourceMode = BParSrcMode::kToneMachine;
    ASSERT_EQ(Save("tone.qzp", 1, 0, 0, 0, Preset::kSrcMode), 0);
    group.sourceMode.sourceMode = BParSrcMode::kDFD;
    ASSERT_EQ(Save("dfd.qzp", 1, 0, 0, 0, Preset::kSrcMode), 0);
    group.sourceMode.sourceMode = BParSrcMode::kSampler;

    folder_.write("a.wav", Pcm16WavBytes(4000, 1, 44100, [](int, int) { return -3000; }));
    ASSERT_EQ(Apply("tone.qzp", 1, 0, 0, 0, Preset::kSrcMode), 0);
    EXPECT_EQ(group.sourceMode.sourceMode, BParSrcMode::kToneMachine);
    EXPECT_EQ(firstValue(), before);
    ASSERT_EQ(Apply("dfd.qzp", 1, 0, 0, 0, Preset::kSrcMode), 0);
    EXPECT_EQ(group.sourceMode.sourceMode, BParSrcMode::kDFD);
    EXPECT_LT(firstValue(), 0.0f);
}

TEST_F(PresetFileTest, ScriptPresetsAreRefusedWhileEditedAndForAnEmptySlot)
{
    BParScript* script = program_->GetStoredScriptSlot(1);
    script->text = BPoolString("on init\nend on\n");
    script->edited = true;
    EXPECT_EQ(Save("s.qzp", 0, -1, 1, 0, Preset::kScript), 0);
    BParScript* rackScript = engine_->GetRack()->GetScriptSlots().GetStored(0);
    rackScript->text = BPoolString("on init\nend on\n");
    rackScript->edited = true;
    EXPECT_EQ(Save("m.qzp", Preset::kOutputBase, -1, 0, 0, Preset::kMultiScript), 0);
    EXPECT_EQ(messages_, (std::vector<std::string>{"Could not save preset - please apply first",
                                                   "could not save preset - please apply first"}));
    // Slot 3 of the rack holds no instrument; slot 9 is no stored script.
    EXPECT_EQ(Save("e.qzp", 3 * 128, -1, 1, 0, Preset::kScript), 0);
    EXPECT_EQ(Save("e.qzp", 0, -1, 9, 0, Preset::kScript), 0);
    EXPECT_FALSE(fs::exists(folder_.path() / "s.qzp"));
    EXPECT_FALSE(fs::exists(folder_.path() / "m.qzp"));
    EXPECT_FALSE(fs::exists(folder_.path() / "e.qzp"));
    EXPECT_EQ(messages_.size(), 2u);
}

TEST_F(PresetFileTest, PasswordedScriptArrivesLocked)
{
    BParScript* script = program_->GetStoredScriptSlot(0);
    script->text = BPoolString("on init\nend on\n");
    script->SetPassword("secret");
    script->storedFlagC = true; // unlocked for editing when saved
    ASSERT_EQ(Save("locked.qzp", 0, -1, 0, 0, Preset::kScript), 0);
    ASSERT_EQ(Apply("locked.qzp", 0, -1, 2, 0, Preset::kScript), 0);
    const BParScript* applied = program_->GetStoredScriptSlot(2);
    EXPECT_EQ(std::string(applied->text.c_str()), "on init\nend on\n");
    EXPECT_TRUE(applied->IsLocked());
    EXPECT_FALSE(applied->storedFlagC);
}

// A multi script's preset saved on one thread while the multi's scripts are
// refreshed on another: the save takes the script's values from a whole
// script, and the preset carries its text.
TEST_F(PresetFileTest, AMultiScriptPresetSavedBesideARefreshReadsTheScriptWhole)
{
    const std::string text = "on init\n"
                             "declare ui_knob $depth(0, 100, 1)\n"
                             "make_persistent($depth)\n"
                             "$depth := 42\n"
                             "end on\n";
    ASSERT_TRUE(engine_->ScriptSlotEdits().SetScriptSource(-1, 0, text.c_str(), true));
    constexpr int32_t kRounds = 20;
    std::atomic<int32_t> failed{0};
    std::thread saver([&] {
        for (int32_t i = 0; i < kRounds; ++i)
            if (Save("m.qzp", Preset::kOutputBase, -1, 0, 0, Preset::kMultiScript) != 0)
                failed.fetch_add(1, std::memory_order_relaxed);
    });
    for (int32_t i = 0; i < kRounds; ++i)
        engine_->RefreshMultiScripts(1u);
    saver.join();
    EXPECT_EQ(failed.load(), 0);

    ASSERT_EQ(Apply("m.qzp", Preset::kOutputBase, -1, 1, 0, Preset::kMultiScript), 0);
    EXPECT_EQ(std::string(engine_->GetRack()->GetScriptSlots().GetStored(1)->text.c_str()), text);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(PresetFileTest, FilesThatAreNoPresetAreIgnoredQuietly)
{
    folder_.write("tone.wav", Pcm16WavBytes(64, 1, 44100, [](int i, int) { return i * 100; }));
    WriteOneZoneInstrument("inst.qzi", "tone.wav", "inst");
    EXPECT_EQ(Apply("inst.qzi", 0, -1, 0, Preset::kInsertChain, Preset::kInsertFX), -1);
    EXPECT_EQ(Apply("missing.qzp", 0, -1, 0, Preset::kInsertChain, Preset::kInsertFX), -1);
    EXPECT_TRUE(messages_.empty());
}

// A convolution's impulse response, stored relative to the preset's folder
// in save mode 1 and as it is in save mode 0 with absolute paths: moved with
// its preset, only the relative one follows.
TEST_F(PresetFileTest, SaveModeDecidesWhetherPathsFollowThePreset)
{
    fs::create_directories(folder_.path() / "a");
    fs::create_directories(folder_.path() / "b");
    const std::string ir = Pcm16WavBytes(32, 1, 44100, [](int i, int) { return i == 0 ? 20000 : 0; });
    folder_.write("a/ir.wav", ir);
    folder_.write("b/ir.wav", ir);
    BParFX& fx = Put(program_->mainBus.effects, 0, BParFX::kIRC);
    fx.irc.impulseResponse = PathOf("a/ir.wav");

    ASSERT_EQ(Save("a/rel.qzp", 0, -1, 0, Preset::kInsertChain, Preset::kInsertFX, 1), 0);
    ASSERT_EQ(Save("a/abs.qzp", 0, -1, 0, Preset::kInsertChain, Preset::kInsertFX, 0, true), 0);
    fs::copy_file(folder_.path() / "a/rel.qzp", folder_.path() / "b/rel.qzp");
    fs::copy_file(folder_.path() / "a/abs.qzp", folder_.path() / "b/abs.qzp");

    ASSERT_EQ(Apply("b/rel.qzp", 0, -1, 1, Preset::kInsertChain, Preset::kInsertFX), 0);
    ASSERT_EQ(Apply("b/abs.qzp", 0, -1, 2, Preset::kInsertChain, Preset::kInsertFX), 0);
    EXPECT_EQ(program_->mainBus.effects.Get(1)->irc.impulseResponse.ToFileSystemPath(), folder_.path() / "b/ir.wav");
    EXPECT_EQ(program_->mainBus.effects.Get(2)->irc.impulseResponse.ToFileSystemPath(), folder_.path() / "a/ir.wav");
}

TEST_F(PresetFileTest, SavingWithSamplesCopiesOnlyTheImpulseResponsesThatExist)
{
    const std::string ir = Pcm16WavBytes(32, 1, 44100, [](int i, int) { return i == 0 ? 20000 : 0; });
    folder_.write("hall.wav", ir);
    Put(program_->mainBus.effects, 0, BParFX::kIRC).irc.impulseResponse = PathOf("hall.wav");
    Put(program_->mainBus.effects, 1, BParFX::kIRC).irc.impulseResponse = PathOf("gone.wav");
    fs::create_directories(folder_.path() / "out");
    ASSERT_EQ(Save("out/chain.qzp", 0, -1, 0, Preset::kInsertChain, Preset::kInsertFXChain, 1), 0);
    EXPECT_EQ(FileBytes(folder_.path() / "out/IR Samples/hall.wav").size(), ir.size());
    EXPECT_FALSE(fs::exists(folder_.path() / "out/IR Samples/gone.wav"));

    Put(Group(0).insertEffects, 0, BParFX::kLoFi);
    fs::create_directories(folder_.path() / "plain");
    ASSERT_EQ(Save("plain/lofi.qzp", 0, 0, 0, 0, Preset::kInsertFX, 1), 0);
    EXPECT_FALSE(fs::exists(folder_.path() / "plain/IR Samples"));
}

TEST_F(PresetFileTest, FailedSaveLeavesTheEarlierFileAsItWas)
{
    Put(Group(0).insertEffects, 0, BParFX::kLoFi);
    ASSERT_EQ(Save("keep.qzp", 0, 0, 0, 0, Preset::kInsertFX), 0);
    const std::vector<uint8_t> earlier = FileBytes(folder_.path() / "keep.qzp");
    Put(Group(0).insertEffects, 0, BParFX::kDistortion);
    // The writer's temporary place is taken: the new file cannot be written.
    fs::create_directories(folder_.path() / ("keep.qzp" + std::string(PatchSaver::kTempSuffix)));
    EXPECT_EQ(Save("keep.qzp", 0, 0, 0, 0, Preset::kInsertFX), -1);
    EXPECT_EQ(messages_, std::vector<std::string>{"could not save preset"});
    EXPECT_EQ(FileBytes(folder_.path() / "keep.qzp"), earlier);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_.path()))
        ++entries;
    EXPECT_EQ(entries, 2u); // the preset and the blocked place, nothing else
}

// Every shortened chunk stream and every byte of it turned over, each in a
// container whose header matches it: the apply answers -1 and leaves the
// chain as it was, or takes what it read whole.
TEST_F(PresetFileTest, DamagedPresetDataChangesNothing)
{
    AddGroups(1);
    Put(Group(0).insertEffects, 0, BParFX::kDistortion).outputLevel = 0.7f;
    ASSERT_EQ(Save("good.qzp", 0, 0, 0, 0, Preset::kInsertFX), 0);
    const std::vector<uint8_t> data = ChunkData("good.qzp");
    ASSERT_GT(data.size(), 6u);
    const size_t bodyEnd = 6 + U32(data, 2);

    auto writeContainer = [&](const std::vector<uint8_t>& bytes) {
        BOVSRepository repository;
        OV::SOUND::Item* app = repository.CreateItem(nullptr, OV::SOUND::kTypeAppSpecific, OV::SOUND::kDomain);
        ASSERT_NE(repository.CreateItem(app, BOVSoundPreset::kType, kAppItemDomain), nullptr);
        OV::SOUND::PresetChunk* out = repository.getPresetChunkData();
        out->getWriteStream(false).writeBytes(bytes.data(), bytes.size());
        ASSERT_TRUE(out->updateLength());
        BinPatchHeader header;
        header.InitPreset();
        ASSERT_TRUE(SER::CompleteContainerHeader(engine_.get(), repository, header, nullptr));
        ASSERT_TRUE(repository.Write(OV::GP::FilePath(folder_.file("bad.qzp"))));
    };

    Group(0).selectedForEdit = 1;
    Put(Group(0).insertEffects, 0, BParFX::kLimiter);
    const std::vector<uint8_t> before = Record(Group(0).insertEffects);
    for (size_t n = 1; n < bodyEnd; ++n) {
        ASSERT_NO_FATAL_FAILURE(writeContainer(std::vector<uint8_t>(data.begin(), data.begin() + long(n))));
        messages_.clear();
        ASSERT_EQ(Apply("bad.qzp", 0, 0, 0, 0, Preset::kInsertFX), -1) << n;
        EXPECT_TRUE(messages_.empty() || messages_ == std::vector<std::string>{"Could not read preset"}) << n;
        ASSERT_EQ(Record(Group(0).insertEffects), before) << n;
    }
    for (size_t at = 0; at < data.size(); ++at) {
        std::vector<uint8_t> flipped = data;
        flipped[at] = uint8_t(~flipped[at]);
        ASSERT_NO_FATAL_FAILURE(writeContainer(flipped));
        if (Apply("bad.qzp", 0, 0, 0, 0, Preset::kInsertFX) != 0) {
            ASSERT_EQ(Record(Group(0).insertEffects), before) << at;
        } else {
            Put(Group(0).insertEffects, 0, BParFX::kLimiter);
        }
    }
}

} // namespace preset_file_tests

namespace preset_file_tests {

TEST_F(PresetFileTest, EveryKindHasItsTargetLevels)
{
    const int32_t levels[] = {7, 2, 1, 1, 1, 3, 2, 2, 4, 2};
    for (int32_t kind = 0; kind < 10; ++kind) {
        const auto preset = CreatePreset(engine_.get(), kind, 0, -1, 0, 0, false, false);
        ASSERT_NE(preset, nullptr) << kind;
        EXPECT_EQ(preset->GetTargetLevels(), levels[kind]) << kind;
        EXPECT_EQ(preset->GetChunkId(), 48) << kind;
    }
    EXPECT_EQ(CreatePreset(engine_.get(), 10, 0, -1, 0, 0, false, false), nullptr);
    EXPECT_EQ(CreatePreset(engine_.get(), -1, 0, -1, 0, 0, false, false), nullptr);
    // A snapshot preset without an instrument has one of its own to read into.
    const auto own = CreatePreset(engine_.get(), Preset::kSnapshot, -1, -1, 0, 0, false, false);
    EXPECT_NE(static_cast<BSerializablePreset&>(*own).GetTarget(), nullptr);
}

// Descriptors that address no object: nothing is written, nothing said.
TEST_F(PresetFileTest, SavesForDescriptorsOutsideTheirRangesAreRefused)
{
    AddGroups(1);
    Put(Group(0).insertEffects, 0, BParFX::kLoFi);
    struct Case {
        int32_t program, group, slot, sub, kind;
    } const cases[] = {
        {0, -1, 0, 2, Preset::kInsertFXChain},   // no chain selector 2
        {0, -1, 0, 19, Preset::kInsertFXChain},  // nor 19
        {0, 0, 8, 0, Preset::kInsertFX},         // eight insert slots
        {0, 0, 16, 0, Preset::kIntMod},          // sixteen internal modulators
        {0, 0, 48, 0, Preset::kTable},           // 48 modulators
        {0, 0, 0, 16, Preset::kTable},           // sixteen assignments
        {0, -1, 5, 0, Preset::kScript},          // five stored scripts
        {0, 3, 0, 0, Preset::kSrcMode},          // one group
        {128, -1, 0, 0, Preset::kSendFXChain},   // no instrument in slot 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 1000 + c.slot);
        EXPECT_EQ(Save("out.qzp", c.program, c.group, c.slot, c.sub, c.kind), 0);
        EXPECT_FALSE(fs::exists(folder_.path() / "out.qzp"));
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_F(PresetFileTest, OutputLevelApplySetsTheRacksOutputEffectTarget)
{
    Put(Group(0).insertEffects, 0, BParFX::kLoFi).outputLevel = 0.4f;
    ASSERT_EQ(Save("lofi.qzp", 0, 0, 0, 0, Preset::kInsertFX), 0);
    ASSERT_EQ(Apply("lofi.qzp", Preset::kOutputBase, -1, 2, 0, Preset::kInsertFX), 0);
    BParFX* fx = engine_->GetRack()->GetOutputConfiguration().GetPartition(0)->GetEffect(2);
    EXPECT_EQ(fx->effectType, BParFX::kLoFi);
    EXPECT_EQ(fx->outputLevel, 0.4f);
    EXPECT_EQ(engine_->GetRack()->outputEffectTarget, (0 << 8) | 2);
    // Output 7 has no channels: refused, but the register names it.
    EXPECT_EQ(Apply("lofi.qzp", Preset::kOutputBase + 7, -1, 1, 0, Preset::kInsertFX), -1);
    EXPECT_EQ(engine_->GetRack()->outputEffectTarget, (7 << 8) | 1);
    EXPECT_EQ(messages_, std::vector<std::string>{"This preset is not allowed here!"});
}

// Presets of the text formats go to the second-generation reader; the oldest
// form is not read here, and on a bus it is refused with its own message.
TEST_F(PresetFileTest, TextPresetsGoToTheTextReaders)
{
    const std::string decl = "<?xml version=\"1.0\"?>\n";
    const std::string effect = decl + "<Ts2_Preset version=\"1.2\"><Ts2_Effect index=\"2\" version=\"1.0\">" +
                               "<V name=\"a\" value=\"1\"/><Delay version=\"1.0\"><V name=\"t\" value=\"1\"/>" +
                               "</Delay></Ts2_Effect></Ts2_Preset>";
    const std::string program = decl + "<Ts2_Program index=\"0\" name=\"P\" version=\"1.0\">\n<Parameters/>\n" +
                                "<Scripts/>\n<Polyphony/>\n<ProgramInsertFX/>\n<ProgramSendFX></ProgramSendFX>\n" +
                                "<Groups>\n</Groups>\n<Zones>\n</Zones>\n</Ts2_Program>\n";
    Ts2FileOptions preset;
    preset.kind = 3;
    preset.magic = 0x10874353;
    folder_.write("delay.qzp", Ts2PatchFileBytes(effect, preset));
    folder_.write("program.qzp", Ts2PatchFileBytes(program, preset));
    std::string oldest = Ts2PatchFileBytes(effect, preset);
    oldest[8] = char(0xF0);
    oldest[9] = 0;
    folder_.write("oldest.qzp", oldest);

    EXPECT_EQ(Apply("delay.qzp", 0, -1, 4, Preset::kInsertChain, Preset::kInsertFX), 0);
    EXPECT_TRUE(messages_.empty());
    // The effect goes to the slot the preset is applied to, not its stored one.
    ASSERT_TRUE(program_->mainBus.effects.IsPresent(4));
    EXPECT_EQ(program_->mainBus.effects.Get(4)->effectType, BParFX::kDelay);
    EXPECT_FALSE(program_->mainBus.effects.IsPresent(2));

    Put(program_->mainBus.effects, 4, BParFX::kLimiter);
    EXPECT_NE(Apply("program.qzp", 0, -1, 4, Preset::kInsertChain, Preset::kInsertFX), 0);
    ASSERT_TRUE(program_->mainBus.effects.IsPresent(4));
    EXPECT_EQ(program_->mainBus.effects.Get(4)->effectType, BParFX::kLimiter);
    EXPECT_EQ(messages_, std::vector<std::string>{"this preset is not allowed here!"});

    messages_.clear();
    EXPECT_EQ(Apply("oldest.qzp", 0, -1, 0, Preset::kFirstBusChain + 2, Preset::kInsertFX), -1);
    // Elsewhere the first-generation reader takes it, and its magic is none of that generation's.
    EXPECT_EQ(Apply("oldest.qzp", 0, -1, 0, Preset::kInsertChain, Preset::kInsertFX), 4);
    EXPECT_FALSE(program_->mainBus.effects.IsPresent(0));
    EXPECT_EQ(messages_, std::vector<std::string>{
                             "This preset has been saved with a Tessaro 1 and cannot be applied to the buses. Please "
                             "re-save the preset with the current version and try again!"});
}

// The file is classified once and read from the bytes read then.
TEST_F(PresetFileTest, AnApplyOpensThePresetOnce)
{
    Put(Group(0).insertEffects, 2, BParFX::kDistortion).outputLevel = 0.25f;
    ASSERT_EQ(Save("one.qzp", 0, 0, 2, 0, Preset::kInsertFX), 0);
    Put(Group(0).insertEffects, 2, BParFX::kLoFi);
    Group(0).selectedForEdit = 1;
    const uint64_t size = std::filesystem::file_size(folder_.path() / "one.qzp");
    testing_support::FileAccessScope access(folder_.path() / "one.qzp");
    ASSERT_EQ(Apply("one.qzp", 0, 0, 2, 0, Preset::kInsertFX), 0);
    EXPECT_EQ(access.opens(), 1u);
    EXPECT_EQ(access.bytesRead(), size);
    EXPECT_EQ(Group(0).insertEffects.Get(2)->effectType, BParFX::kDistortion);
    EXPECT_EQ(Group(0).insertEffects.Get(2)->outputLevel, 0.25f);
}

} // namespace preset_file_tests

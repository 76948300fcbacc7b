#include "ParameterAccessTestSupport.h"

#include "engine/parameters/EngineQueries.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

std::string Names(const BPath& path)
{
    std::string text;
    for (int32_t i = 0; i < path.GetElementCount(); ++i)
        text += (i > 0 ? "/" : "") + path.GetElementName(i);
    return text;
}

BPath MakePath(std::initializer_list<const char*> folders, const char* file)
{
    BPath path;
    for (const char* folder : folders)
        path.AddElement(folder, kPathFolder);
    if (file != nullptr)
        path.AddElement(file, kPathFile);
    return path;
}

class EngineQueriesWithEngine : public ParameterAccessTest {};

TEST(EngineQueries, OutputsAreFoundByChannelCountAndOccurrence)
{
    const int16_t counts[] = {2, 1, 2, 6, 2, 1, 0, 2};
    const auto key = [](uint32_t channels, uint32_t n) { return (channels << 16) | n; };
    EXPECT_EQ(FindSlotByIdAndOccurrence(counts, 8, key(2, 0)), 0);
    EXPECT_EQ(FindSlotByIdAndOccurrence(counts, 8, key(2, 2)), 4);
    EXPECT_EQ(FindSlotByIdAndOccurrence(counts, 8, key(1, 1)), 5);
    EXPECT_EQ(FindSlotByIdAndOccurrence(counts, 8, key(6, 0)), 3);
    // The scan ends at the first unused entry; a count nobody has gives 0.
    EXPECT_EQ(FindSlotByIdAndOccurrence(counts, 8, key(2, 3)), 0);
    EXPECT_EQ(FindSlotByIdAndOccurrence(counts, 8, key(8, 0)), 0);

    // Buffers: the output's first record follows those of the entries before it.
    float buffers[6][4] = {};
    BOutputChannelRecord records[12];
    for (int32_t i = 0; i < 6; ++i)
        records[i] = {buffers[i], 4, 4};
    records[3].frames = 0;  // not usable
    const BOutputChannelRecord* sets[] = {records};
    const int16_t used[128] = {2, 1, 3};
    const BOutputChannelTable table{used, sets, 1, 12};
    float* out[8] = {};
    ASSERT_EQ(GetOutputChannelBuffers(table, 0, 2, out, 8), 3);
    EXPECT_EQ(out[0], nullptr);
    EXPECT_EQ(out[1], buffers[4]);
    EXPECT_EQ(out[2], buffers[5]);
    EXPECT_EQ(GetOutputChannelBuffers(table, 0, 3, out, 8), 0);
    EXPECT_EQ(GetOutputChannelBuffers(table, 1, 0, out, 8), 0);
    EXPECT_EQ(GetOutputChannelBuffers(table, 0, 128, out, 8), 0);
}

TEST(EngineQueries, CollectedInstrumentsMirrorTheLibraryTree)
{
    const BPath file = MakePath({"a", "b", "c"}, "x.qzi");
    EXPECT_EQ(Names(MakeCollectedInstrumentPath(MakePath({"a"}, nullptr), MakePath({"d"}, nullptr), file)),
              "d/Instruments/b/c/x.qzi");
    EXPECT_EQ(Names(MakeCollectedInstrumentPath(MakePath({"a", "b", "c"}, nullptr), MakePath({"d"}, nullptr), file)),
              "d/Instruments/x.qzi");
}

TEST_F(EngineQueriesWithEngine, SampleFormats)
{
    EXPECT_EQ(GetSampleFormatCode(32, true, false), 0);
    EXPECT_EQ(GetSampleFormatCode(32, false, false), 4);
    EXPECT_EQ(GetSampleFormatCode(24, true, false), -1);
    EXPECT_EQ(GetSampleFormatCode(8, false, true), 1);
    EXPECT_EQ(GetSampleFormatCode(8, false, false), 21);
    EXPECT_EQ(GetSampleFormatCode(12, false, false), -1);
    EXPECT_EQ(GetSampleFormatCode(12, true, false), -1);
    for (int32_t code : {0, 1, 2, 3, 4, 21})
        EXPECT_EQ(GetSampleFormatCode(GetSampleFormatBitDepth(code), code == 0, code == 1), code) << code;
    EXPECT_EQ(GetSampleFormatBitDepth(99), 0);

    // Blocks of 512 frames, cut to the blocks that exist.
    BSample sample(BPath("a.wav", false), BSample::kFileWav);
    sample.info.formatCode = 2;
    sample.info.channelCount = 2;
    sample.info.frameCount = 1000;
    EXPECT_EQ(GetSampleBlockBytes(sample, 1, 5), 2048);
    EXPECT_EQ(GetSampleBlockBytes(sample, 0, 2), 4096);
    EXPECT_EQ(GetSampleBlockBytes(sample, 2, 1), 0);
    EXPECT_EQ(GetSampleBlockBytes(sample, -1, 1), 0);
    // A compressed sample measures by its block offsets.
    sample.info.formatCode = 9;
    const int32_t offsets[] = {0, 700, 1500};
    ASSERT_NE(sample.info.InstallBlockOffsets(offsets, 3), nullptr);
    EXPECT_EQ(GetSampleBlockBytes(sample, 1, 5), 800);
    EXPECT_EQ(GetSampleBlockBytes(sample, 0, 2), 1500);
}

TEST(EngineQueries, FilterSlotsSwitchToTheEqualiserAndBack)
{
    BParFX fx;
    fx.SetDefaults();
    fx.effectType = BParFX::kFilter;
    EXPECT_TRUE(SetEffectFilterType(fx, 22));
    EXPECT_EQ(fx.filter.filterType, 22);
    EXPECT_FALSE(SetEffectFilterType(fx, 90));
    EXPECT_FALSE(SetEffectFilterType(fx, -3));
    EXPECT_EQ(fx.filter.filterType, 22);
    EXPECT_TRUE(SetEffectFilterType(fx, 91));
    EXPECT_EQ(fx.effectType, BParFX::kDIVOVA);
    EXPECT_TRUE(SetEffectFilterType(fx, 90));
    EXPECT_EQ(fx.effectType, BParFX::kFilter);
    EXPECT_EQ(fx.filter.filterType, 90);
    fx.effectType = BParFX::kDelay;
    EXPECT_FALSE(SetEffectFilterType(fx, 22));
}

TEST(EngineQueries, IdentityCodesAndOscillatorPhase)
{
    EXPECT_EQ(GetModuleIdentityCodeA(2, 7), 0x10207u);
    EXPECT_EQ(GetModuleIdentityCodeA(4, 7), 0x10400u);
    EXPECT_EQ(GetModuleIdentityCodeB(4, 1, 0x1234), 0x34020104u);
    EXPECT_EQ(GetModuleIdentityCodeC(3, true), 0x30301u);
    BParFX fx;
    fx.SetDefaults();
    fx.effectType = BParFX::kFilter;
    fx.filter.filterType = 22;
    EXPECT_EQ(GetModuleIdentityCodeD(fx), 0x40816u);

    EXPECT_FLOAT_EQ(GetQuadratureOscillatorPhase(0.0f, 1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(GetQuadratureOscillatorPhase(1.0f, -1.0f, 1.0f), 0.5f);
    EXPECT_NEAR(GetQuadratureOscillatorPhase(1.0f, 0.0f, 1.0f), 0.75f, 1e-6f);
    EXPECT_NEAR(GetQuadratureOscillatorPhase(-1.0f, 0.0f, 1.0f), 0.25f, 1e-6f);
}

} // namespace

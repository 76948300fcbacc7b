/*
 * Pins down the effect block: which values a reset gives, which sub-block a type number selects,
 * which input a write or read refuses, and how arrays of such blocks take their memory. One block
 * keeps the settings of its types side by side, and effectType picks the current one. SetDefaults
 * brings back the descriptor defaults, while OnAfterRead clamps loaded values and derives fields
 * from them. The slot tests draw blocks from a pool and watch its used byte count, so the pool has
 * to outlive the slots.
 */
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/SurroundLayouts.h"
#include "engine/parblocks/BParameterArraySer.h"

#include "formats/serialization/BSerError.h"
#include "gp/IStorage.h"
#include "gp/MemoryStream.h"
#include "memory/BPoolMem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

// Runs the reset on top of construction, since the callers compare against what SetDefaults leaves
// rather than against a merely constructed block.
std::unique_ptr<BParFX> MakeDefaultBlock()
{
    auto block = std::make_unique<BParFX>();
    block->SetDefaults();
    return block;
}

// One sub-block's parameter values in their stored order: the ids that
// address them and the defaults their descriptors give.
struct KindDefaults
{
    std::string name;
    // Takes the block as an argument, so one table row serves whichever block a test passes in.
    // The span points into that block and must not outlive it.
    std::function<std::span<float>(BParFX&)> values;
    // The sub-block's own id list, kept next to the hand-written ids so that a wrong order in the
    // class can be told from a wrong default.
    std::span<const int32_t> blockIds;
    std::vector<int32_t> ids;
    std::vector<float> defaults;
};

// Ties one sub-block to its expected ids and defaults through a pointer to member, so K is deduced
// and the values and kParameterIds come from the same class. The span only views kParameterIds,
// which works because the array is a static member and outlives the row.
template <class K>
KindDefaults Row(const char* name, K BParFX::*member, std::vector<int32_t> ids, std::vector<float> defaults)
{
    return {name, [member](BParFX& fx) { return std::span<float>((fx.*member).values); },
        std::span<const int32_t>(K::kParameterIds), std::move(ids), std::move(defaults)};
}

// The ids follow the stored order, not numeric order, and must not be sorted: Delay lists 396,
// 399, 397, 398, so its second value belongs to parameter 399 and has the default 0.4. A new value
// needs its id and its default at the same position in both lists. Rows of equal defaults use
// vector's count constructor in parentheses; with braces, 25 and 1.0f would become two elements
// instead of 25 ones.
std::vector<KindDefaults> KindDefaultsTable()
{
    return {
        Row("Delay", &BParFX::delay, {396, 399, 397, 398}, {500, 0.4f, 0.2f, 0.2f}),
        Row("Chorus", &BParFX::chorus, {333, 334, 335}, {0.75f, 0.85f, 0.85f}),
        Row("Flanger", &BParFX::flanger, {342, 338, 339, 340, 341}, {1.5f, 0.5f, 0.5f, 0.25f, 0.5f}),
        Row("Phaser", &BParFX::phaser, {345, 346, 347, 348}, {0.5f, 0.6f, 0.5f, 0.25f}),
        Row("Spirale", &BParFX::spirale, {234, 235, 236, 237, 238, 239, 240, 241, 242},
            {0.5f, 0.5f, 0.5f, 0, 1, 0, 1, 0.5f, 0}),
        Row("Zephlan", &BParFX::zephlan, {245, 246, 247, 248, 249, 250, 251, 252, 253, 254},
            {1, 0.5f, 0.5f, 0, 1, 0, 0, 0, 0, 0}),
        Row("Cantilo", &BParFX::cantilo, {257, 258, 259, 260, 261, 262, 263},
            {0.4949495f, 0, 0.18f, 0, 0.5f, 0, 1}),
        Row("CoreCell", &BParFX::coreCell, {275, 276, 277, 278, 279, 280, 281, 282, 283, 284},
            {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}),
        Row("Gainer", &BParFX::gainer, {351}, {1}),
        Row("HilbertLimiter", &BParFX::hilbertLimiter, {229, 230, 231}, {1, 0, 1}),
        Row("Torquon", &BParFX::torquon, {266, 267, 268, 269, 270, 271, 272},
            {0.5f, 0, 0, 0, 1, 0.36666667f, 0.44444445f}),
        Row("Reverb", &BParFX::reverb, {355, 356, 357, 358, 359}, {25, 0.75f, 0.5f, 0.8f, 0.5f}),
        Row("QuorinReverb", &BParFX::quorinReverb, {362, 363, 364, 365, 366, 367, 368, 369, 370},
            {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 1}),
        Row("PlateReverb", &BParFX::plateReverb, {389, 390, 391, 392, 393}, {0.5f, 0.16363636f, 0.5f, 0, 1}),
        Row("EchoraDelay", &BParFX::echoraDelay,
            {373, 374, 375, 376, 377, 378, 379, 380, 381, 382, 383, 384, 385, 386},
            {500, 0.46f, 0, 0.95f, 0.1f, 0.25f, 0.3f, 1, 0, 0.1f, 1, 0.5f, 0.5f, 0.5f}),
        Row("IRC", &BParFX::irc, {402, 403, 405, 404, 406, 408, 407}, {0, 1, 20, 20000, 1, 20, 20000}),
        Row("Limiter", &BParFX::limiter, {216, 217}, {0, 20}),
        Row("Compressor", &BParFX::compressor, {173, 174, 171, 172}, {-24, 0.25f, 50, 300}),
        Row("SurroundPanner", &BParFX::surroundPanner, {224, 225, 226, 220, 221, 222, 223},
            {0, 1, 0.75f, 0, 0, 0, 0}),
        Row("LoFi", &BParFX::lofi, {158, 159, 160, 161}, {0.5f, 0.1f, 0, 0.2f}),
        Row("Shaper", &BParFX::shaper, {168}, {0}),
        Row("StereoSpread", &BParFX::stereoSpread, {164, 165}, {0, 0}),
        Row("Distortion", &BParFX::distortion, {70, 71}, {0.25f, 0}),
        Row("Filter", &BParFX::filter,
            {25, 26, 27, 42, 45, 46, 47, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 61, 62, 50, 51, 52, 53,
                54, 55, 56, 57, 58},
            {0.4f, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 1, 0, 250, 0.5f, 0, 1450,
                0.5f, 0, 7500, 0.5f, 0}),
        Row("SendLevels", &BParFX::sendLevels,
            {287, 288, 289, 290, 291, 292, 293, 294, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314,
                315, 316, 317, 318, 319, 320},
            std::vector<float>(25, 1.0f)),
        Row("Grindle", &BParFX::grindle, {74, 75, 76, 77, 78}, {0.37f, 0.79f, 0.5f, 0.5f, 0}),
        Row("Rotator", &BParFX::rotator, {81, 82, 83, 84, 85, 86}, {0, 0.5f, 0.3f, 0.2f, 0.3f, 1}),
        Row("Chimer", &BParFX::chimer, {89, 90, 91, 92}, {0.75f, 0.3f, 0.5f, 0.4f}),
        Row("Bounder", &BParFX::bounder, {95, 96, 97, 98, 99, 100}, std::vector<float>(6, 0.5f)),
        Row("Mako62", &BParFX::mako62, {103, 104, 105, 106, 107, 108, 109, 110}, std::vector<float>(8, 0.5f)),
        Row("Crateon", &BParFX::crateon, {113, 114, 115, 116, 117, 118, 119}, std::vector<float>(7, 0.5f)),
        Row("Emberline", &BParFX::emberline, {122, 123, 124, 125, 126, 127, 128, 129},
            std::vector<float>(8, 0.5f)),
        Row("Lynxa", &BParFX::lynxa, {132, 133, 134, 135, 136, 137, 138}, std::vector<float>(7, 0.5f)),
        Row("Gnarlix", &BParFX::gnarlix, {141, 142, 143, 144, 145, 146}, std::vector<float>(6, 0.5f)),
        Row("Howlo", &BParFX::howlo, {149}, {0.5f}),
        Row("Cabinet", &BParFX::cabinet, {152, 153, 154, 155}, {0.75f, 0.3f, 0, 0}),
        Row("Tape", &BParFX::tape, {177, 178, 179}, {0, 0.5f, 1}),
        Row("Trans", &BParFX::trans, {182, 183, 184}, {0.5f, 0.5f, 0.5f}),
        Row("FBComp", &BParFX::fbComp, {187, 188, 189, 190, 191, 192, 193},
            {0.34f, 0.84f, 0.39875662f, 0.13043478f, 0.15789473f, 1, 0}),
        Row("DIVOVA", &BParFX::divova, {196, 197, 198, 199, 200, 201, 202, 203, 204, 205},
            std::vector<float>(10, 0.5f)),
        Row("SSLGBusComp", &BParFX::sslgBusComp, {208, 209, 210, 211, 212, 213}, {0.5f, 0.2f, 0.5f, 0.5f, 0.5f, 1}),
    };
}

TEST(BParFX, ResetGivesEveryParameterItsDescriptorDefault)
{
    auto fx = MakeDefaultBlock();
    // Dirty every value so that a value the reset misses shows.
    for (const KindDefaults& kind : KindDefaultsTable())
        for (float& value : kind.values(*fx))
            value = -1234.0f;
    fx->SetDefaults();

    for (const KindDefaults& kind : KindDefaultsTable())
    {
        SCOPED_TRACE(kind.name);
        const std::span<float> values = kind.values(*fx);
        // Sizes are asserted before the loop, because a mismatch would make it index past the end
        // of a shorter list. ASSERT leaves the test here, where EXPECT would carry on.
        ASSERT_EQ(values.size(), kind.ids.size());
        ASSERT_EQ(kind.defaults.size(), kind.ids.size());
        for (size_t i = 0; i < values.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "value " << i << ", parameter " << kind.ids[i]);
            EXPECT_EQ(kind.blockIds[i], kind.ids[i]);
            EXPECT_NE(GetParameterLabel(kind.ids[i]), nullptr);
            // Two separate comparisons: the literal in the table is matched to the descriptor
            // within a few float steps, while the value stored by the reset must equal the
            // descriptor's default exactly.
            EXPECT_FLOAT_EQ(GetParameterDefault(kind.ids[i]), kind.defaults[i]);
            EXPECT_EQ(values[i], GetParameterDefault(kind.ids[i]));
        }
    }
}

// Compares a sub-block's revision field with its class's kVersion. The type name in the message
// tells which sub-block failed, since the reported line is the same for all callers.
template <class K>
void ExpectCurrentRevision(const K& block)
{
    EXPECT_EQ(block.revision, K::kVersion) << typeid(K).name();
}

TEST(BParFX, ResetSetsTheSlotFieldsAndFixedValues)
{
    auto fx = MakeDefaultBlock();
    // These fields are changed after the first reset, so the second one has to bring them back.
    // The delay's own revision is changed too and is compared with kVersion further down.
    fx->effectType = BParFX::kDelay;
    fx->bypassed = true;
    fx->resetPending = true;
    fx->revision = 1;
    fx->delay.revision = 1;
    fx->delay.timeSync.SetUnitCode(3);
    fx->delay.timeSync.syncedValue = 7.0f;
    fx->SetDefaults();

    EXPECT_EQ(fx->effectType, BParFX::kNone);
    EXPECT_EQ(fx->storedValue, 0);
    EXPECT_EQ(fx->outputLevel, GetParameterDefault(21));
    EXPECT_EQ(fx->outputLevel, 1.0f);
    EXPECT_EQ(fx->dryLevel, 1.0f);
    EXPECT_EQ(fx->insertLevel, -1.0f);
    EXPECT_EQ(fx->processorLoad, -1.0f);
    EXPECT_EQ(fx->unstoredValueB, -1.0f);
    EXPECT_FALSE(fx->bypassed);
    EXPECT_FALSE(fx->resetPending);
    EXPECT_EQ(fx->selector, -1);
    EXPECT_FALSE(fx->modulationFlag);
    EXPECT_EQ(fx->revision, 80);
    // Note values are reset but remember their values.
    EXPECT_FALSE(fx->delay.timeSync.synced);
    EXPECT_EQ(fx->delay.timeSync.unit, 1.0f);
    EXPECT_EQ(fx->delay.timeSync.syncedValue, 7.0f);

    EXPECT_EQ(fx->chorus.delayTime, 20.0f);
    EXPECT_TRUE(fx->compressor.option562);
    EXPECT_EQ(fx->compressor.mode, 0);
    EXPECT_EQ(fx->dyx.mapId, -1);
    EXPECT_TRUE(fx->chimer.option577 && fx->chimer.option578);
    EXPECT_TRUE(fx->bounder.option579 && fx->bounder.option580);
    for (bool option : fx->mako62.options)
        EXPECT_TRUE(option);
    EXPECT_TRUE(fx->crateon.option587 && fx->emberline.option588 && fx->emberline.option589);
    EXPECT_TRUE(fx->lynxa.option590 && fx->gnarlix.option591 && fx->howlo.option592);
    EXPECT_TRUE(fx->fbComp.option566 && fx->fbComp.option567);
    EXPECT_FALSE(fx->fbComp.option568);
    EXPECT_TRUE(fx->sslgBusComp.option571);
    EXPECT_FALSE(fx->sslgBusComp.option572);
    // 4 to the power of -1/3 is about 0.63. This level lies outside the values array, whose ids
    // run from 208 to 213, so FindValue has to map id 321 to the separate field and return its
    // address.
    EXPECT_FLOAT_EQ(fx->sslgBusComp.sideChainLevel, std::pow(4.0f, -1.0f / 3.0f));
    EXPECT_EQ(fx->sslgBusComp.FindValue(321), &fx->sslgBusComp.sideChainLevel);

    const BParFXIRC& irc = fx->irc;
    EXPECT_EQ(irc.option654, -1.0f);
    EXPECT_EQ(irc.option650, -1.0f);
    EXPECT_EQ(irc.option655, 0);
    EXPECT_FALSE(irc.option649);
    EXPECT_TRUE(irc.option652 && irc.option656 && irc.option651);
    EXPECT_FALSE(irc.option653);
    // Each level halves the remaining distance to -80: 0, -40, -60, -70 and so on, down to -80 *
    // (1 - 1/128) = -79.375 at index 7. These numbers are exact in float, so plain equality works,
    // while the positions i / 7 need the tolerant compare. The loop runs to kEnvelopePoints, so
    // raising that constant means adding entries here.
    const float levels[] = {0, -40, -60, -70, -75, -77.5f, -78.75f, -79.375f};
    for (int i = 0; i < BParFXIRC::kEnvelopePoints; ++i)
    {
        EXPECT_FLOAT_EQ(irc.envelopePositions[i], i / 7.0f);
        EXPECT_EQ(irc.envelopeLevels[i], levels[i]);
    }

    const BParFXSurroundPanner& panner = fx->surroundPanner;
    EXPECT_EQ(panner.option600, 250.0f);
    EXPECT_TRUE(panner.option597);
    EXPECT_FALSE(panner.option598 || panner.option599);
    EXPECT_EQ(panner.option601, 0.5f);
    EXPECT_EQ(panner.option604, 1);
    EXPECT_EQ(panner.option605, 3);
    // Layout 16 is the preset that fills six speakers; the surround layout tests check its
    // positions.
    EXPECT_EQ(panner.layoutNumber, 16);

    ExpectCurrentRevision(fx->delay);
    ExpectCurrentRevision(fx->filter);
    ExpectCurrentRevision(fx->sslgBusComp);
    ExpectCurrentRevision(fx->echoraDelay);
    // Literal numbers beside the comparison with kVersion: raising kVersion alone keeps the checks
    // above passing but fails here, so a change of the stored format has to be made in this test
    // as well.
    EXPECT_EQ(fx->filter.revision, 146);
    EXPECT_EQ(fx->echoraDelay.revision, 17);
}

TEST(BParFX, EchoraDelayKeepsItsFourthSwitchAcrossResets)
{
    // Construction already applies defaults such as the time of 500 and turns option647 on.
    // SetDefaults leaves option647 as it finds it, so the false put there survives, while options
    // 644 to 646 and the mode return to their defaults.
    BParFXEchoraDelay echora;
    EXPECT_TRUE(echora.option647);
    EXPECT_EQ(echora.values[BParFXEchoraDelay::Time], 500.0f);
    echora.option647 = false;
    echora.option644 = false;
    echora.option645 = true;
    echora.mode = 3;
    echora.SetDefaults();
    EXPECT_FALSE(echora.option647);
    EXPECT_TRUE(echora.option644);
    EXPECT_FALSE(echora.option645 || echora.option646);
    EXPECT_EQ(echora.mode, 0);
}

TEST(BParFX, ConvolutionResetEmptiesOnlyTheImpulseResponsePath)
{
    BParFXIRC irc;
    // Both paths are filled so that the different treatment shows. Code that wants neither path
    // after a reset has to clear alternativePath itself.
    irc.impulseResponse = BPath("hall.wav", false);
    irc.alternativePath = BPath("hall copy.wav", false);
    irc.SetDefaults();
    EXPECT_TRUE(irc.impulseResponse.IsEmpty());
    EXPECT_FALSE(irc.alternativePath.IsEmpty());
}

TEST(BParFX, NoteValueRangesAreSetByConstruction)
{
    // No SetDefaults call here: the ranges have to be in place from the constructor on. The table
    // below holds references into this block, so the block must outlive it.
    BParFX fx;
    struct Range
    {
        const BNoteValueSpecialized& value;
        float minimum;
        float maximum;
    };
    const Range ranges[] = {{fx.delay.timeSync, 0, 5800}, {fx.chorus.speedSync, 0, 8},
        {fx.flanger.speedSync, 0, 8}, {fx.phaser.speedSync, 0, 8}, {fx.spirale.rateSync, 0, 8},
        {fx.zephlan.rateSync, 0, 8}, {fx.echoraDelay.timeSync, 0, 4000}};
    for (const Range& range : ranges)
    {
        EXPECT_EQ(range.value.minimum, range.minimum);
        EXPECT_EQ(range.value.maximum, range.maximum);
    }
    // A synced delay time at a slow tempo is held to its range.
    fx.delay.timeSync.SetUnitCode(1);
    EXPECT_EQ(fx.delay.timeSync.ToValue(1.0f, 60.0f), 5800.0f);
}

TEST(BParFX, EachTypeSelectsItsSubBlock)
{
    struct TypeCase
    {
        int32_t type;
        uint16_t chunkId;
        uint16_t version;
    };
    // Columns are type, chunk id and version. A chunk id does not identify a type by itself: types
    // 6 and 7 both use 29 and differ only in version, 112 against 128.
    const TypeCase cases[] = {{2, 25, 112}, {3, 28, 96}, {4, 26, 96}, {5, 27, 96}, {6, 29, 112}, {7, 29, 128},
        {8, 24, 146}, {9, 32, 112}, {10, 31, 112}, {11, 30, 96}, {12, 23, 81}, {13, 33, 80}, {14, 34, 80},
        {15, 35, 81}, {16, 77, 16}, {17, 82, 16}, {18, 83, 16}, {19, 84, 16}, {20, 85, 16}, {21, 86, 16},
        {22, 88, 16}, {23, 36, 80}, {24, 66, 16}, {25, 67, 16}, {26, 76, 16}, {27, 68, 16}, {28, 70, 18},
        {29, 91, 81}, {30, 92, 81}, {31, 93, 81}, {32, 94, 81}, {33, 95, 81}, {34, 96, 81}, {37, 20, 81},
        {38, 18, 81}, {39, 17, 81}, {40, 21, 80}, {41, 89, 16}, {42, 87, 16}, {43, 90, 17}, {44, 16, 81},
        {45, 22, 112}, {46, 19, 80}};
    BParFX fx;
    for (const TypeCase& c : cases)
    {
        const SER::BSerializable* block = fx.GetKindBlock(c.type);
        // Ends the test on a null block, which the next lines would dereference.
        ASSERT_NE(block, nullptr) << c.type;
        EXPECT_EQ(block->GetChunkId(), c.chunkId) << c.type;
        EXPECT_EQ(block->GetVersion(), c.version) << c.type;
        EXPECT_FALSE(block->IsStructured());
    }
    // Numbers without a sub-block give a null pointer, among them gaps between valid types such as
    // 35 and 36, so a caller has to test the result before using it.
    for (int32_t type : {0, 1, 35, 36, 47, -1})
        EXPECT_EQ(fx.GetKindBlock(type), nullptr) << type;
    // The effect block itself is structured, unlike the sub-blocks in the table.
    EXPECT_EQ(fx.GetChunkId(), 37);
    EXPECT_EQ(fx.GetVersion(), 80);
    EXPECT_TRUE(fx.IsStructured());
}

TEST(BParFX, SwitchingTypeKeepsTheOtherTypesSettings)
{
    auto fx = MakeDefaultBlock();
    // effectType is a plain field, so changing it moves no data: the delay's 1234 stays in
    // fx->delay while the reverb is current, and is in use again once the type returns to kDelay.
    fx->effectType = BParFX::kDelay;
    fx->delay.values[BParFXDelay::Time] = 1234.0f;
    fx->effectType = BParFX::kReverb;
    fx->reverb.values[BParFXReverb::Size] = 0.1f;
    fx->effectType = BParFX::kDelay;
    EXPECT_EQ(fx->delay.values[BParFXDelay::Time], 1234.0f);
    EXPECT_EQ(fx->GetCurrentKindBlock(), &fx->delay);
}

TEST(BParFX, DerivedFieldsFollowTheirParameter)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct NotchCase
    {
        float notches;
        float stored;
        int32_t count;
    };
    // The count is 2 + 10 * value once the value is held to 0..1: 0.5 gives 7, and 1.5 is first
    // stored as 1 and gives 12. NaN is stored as 0 and gives 2. It needs its own row because
    // comparisons with NaN are false, so a plain pair of range checks can let it through.
    for (const NotchCase& c : {NotchCase{1.0f, 1.0f, 12}, NotchCase{0.0f, 0.0f, 2}, NotchCase{0.5f, 0.5f, 7},
             NotchCase{1.5f, 1.0f, 12}, NotchCase{-0.2f, 0.0f, 2}, NotchCase{nan, 0.0f, 2}})
    {
        BParFXSpirale spirale;
        spirale.values[BParFXSpirale::Notches] = c.notches;
        // Assigning the value does not touch the count; this call clamps the value in place and
        // then derives notchCount from it.
        spirale.OnAfterRead(81, nullptr);
        EXPECT_EQ(spirale.values[BParFXSpirale::Notches], c.stored) << c.notches;
        EXPECT_EQ(spirale.notchCount, c.count) << c.notches;
    }
    struct PitchCase
    {
        float pitch;
        float stored;
        int32_t step;
    };
    // The step is 96 * value: 0.5 lands on 48, 2 is held to 1 and gives 96, and NaN counts as 0.
    for (const PitchCase& c : {PitchCase{1.0f, 1.0f, 96}, PitchCase{0.5f, 0.5f, 48}, PitchCase{0.0f, 0.0f, 0},
             PitchCase{2.0f, 1.0f, 96}, PitchCase{nan, 0.0f, 0}})
    {
        BParFXZephlan zephlan;
        zephlan.values[BParFXZephlan::Pitch] = c.pitch;
        zephlan.OnAfterRead(81, nullptr);
        EXPECT_EQ(zephlan.values[BParFXZephlan::Pitch], c.stored) << c.pitch;
        EXPECT_EQ(zephlan.pitchStep, c.step) << c.pitch;
    }
    // The reset derives them from the defaults as well.
    auto fx = MakeDefaultBlock();
    // By the formulas above, 2 belongs to a notch value of 0 and 48 to a pitch of 0.5.
    EXPECT_EQ(fx->spirale.notchCount, 2);
    EXPECT_EQ(fx->zephlan.pitchStep, 48);
}

TEST(BParFX, ReadValuesFromFilesAreClamped)
{
    // Out-of-range numbers are no error on this path but move to the nearest limit: cabinet types
    // run from 0 to 10, so 15 becomes 10 and -3 becomes 0. Writing an out-of-range mode, tested
    // further down, throws instead.
    BParFXCabinet cabinet;
    cabinet.cabinetType = 15;
    cabinet.OnAfterRead(80, nullptr);
    EXPECT_EQ(cabinet.cabinetType, 10);
    cabinet.cabinetType = -3;
    cabinet.OnAfterRead(80, nullptr);
    EXPECT_EQ(cabinet.cabinetType, 0);

    BParFXIRC irc;
    // The upper limit of this option is 1024, so 5000 comes back as that.
    irc.option655 = 5000;
    irc.OnAfterRead(112, nullptr);
    EXPECT_EQ(irc.option655, 1024);
}

// The built-in speaker layouts: the reset's "5.1 cinema", an unknown id that
// changes nothing, the reading of a preset after a load, and the labels.
TEST(BParFXSurroundLayout, PresetsFillTheListsAndAnUnknownIdChangesNothing)
{
    BParFXSurroundPanner panner;
    panner.SetDefaults();
    // Stops here if the count is wrong, as the entries at index 4 and 5 are only part of the
    // layout when six speakers were filled in.
    ASSERT_EQ(panner.speakerCount, 6);
    EXPECT_EQ(panner.speakers[4].x, 0.5f);
    EXPECT_EQ(panner.speakers[5].x, 0.0f);
    EXPECT_EQ(panner.speakers[5].y, 0.0f);
    EXPECT_TRUE(panner.speakers[5].flag);  // the LFE speaker
    EXPECT_EQ(panner.pointCount, 0);

    BParFXSurroundPanner::Speaker list[BParFXSurroundPanner::kMaxSpeakers] = {};
    // A recognisable entry with a count of 1, so a refused preset that still clears or overwrites
    // the start of the list is caught.
    list[0] = {0.125f, 0.375f, true};
    int32_t count = 1;
    for (int32_t unknown : {42, -1, 1000}) {
        EXPECT_FALSE(BParFXSurroundPanner::LoadSpeakerPreset(list, count, unknown));
        EXPECT_EQ(count, 1);
        EXPECT_EQ(list[0].x, 0.125f);
        EXPECT_EQ(list[0].y, 0.375f);
    }
    EXPECT_TRUE(BParFXSurroundPanner::LoadSpeakerPreset(list, count, 16));
    EXPECT_EQ(count, 6);

    // OnAfterRead fills the speaker list from the layout number, replacing the six speakers of the
    // reset by sixteen. Index 15 is the last of them.
    panner.layoutNumber = 41;
    panner.OnAfterRead(112, nullptr);
    EXPECT_EQ(panner.speakerCount, 16);
    EXPECT_EQ(panner.speakers[15].x, 0.5f);
    EXPECT_EQ(panner.speakers[15].y, 0.75f);
}

TEST(BParFXSurroundLayout, LayoutsHoldDistinctSpeakersAndLabels)
{
    namespace L = surround_layouts;
    for (int32_t index = 0; index < L::kLayoutCount; ++index) {
        SCOPED_TRACE(L::LayoutName(index));
        // Ids equal indexes, without gaps. Reordering the layouts would change which speakers an
        // existing layout number selects.
        ASSERT_EQ(L::LayoutId(index), index);
        const L::Layout* layout = L::Find(index);
        ASSERT_NE(layout, nullptr);
        ASSERT_GE(layout->speakerCount, 1);
        ASSERT_LE(layout->speakerCount, BParFXSurroundPanner::kMaxSpeakers);
        // The name's channel counts add up to the speakers: "5.1" holds six.
        const std::string name = layout->name;
        // For "5.1", stoi gives 5 mains and the character after the point gives 1, so six speakers
        // are expected. The LFE count is read as one character, so a layout name has to keep it to
        // a single digit.
        const int32_t mains = std::stoi(name.substr(0, name.find('.')));
        const int32_t lfes = name[name.find('.') + 1] - '0';
        EXPECT_EQ(layout->speakerCount, mains + lfes);
        for (int32_t a = 0; a < layout->speakerCount; ++a) {
            const L::Speaker& s = layout->speakers[a];
            // Mains come first and LFE speakers last: in a 5.1 layout, indexes 0 to 4 have other
            // roles and index 5 has kLfeRole.
            EXPECT_EQ(s.role == L::kLfeRole, a >= mains) << a;
            EXPECT_STRNE(L::SpeakerLabel(index, a), "?");
            for (int32_t b = a + 1; b < layout->speakerCount; ++b) {
                const L::Speaker& t = layout->speakers[b];
                // Only mains need positions of their own. A pair with an LFE speaker in it is
                // skipped, so an LFE may sit where another speaker is.
                if (s.role != L::kLfeRole && t.role != L::kLfeRole) {
                    EXPECT_FALSE(s.x == t.x && s.y == t.y) << a << " and " << b;
                }
            }
        }
    }
    // An unknown layout or a speaker index outside the layout gives a null pointer, while an
    // unknown speaker type gives the text "?". Code that prints a speaker label therefore needs a
    // null check.
    EXPECT_EQ(L::SpeakerLabel(1, 5), nullptr);
    EXPECT_EQ(L::SpeakerLabel(1, -1), nullptr);
    EXPECT_EQ(L::SpeakerLabel(42, 0), nullptr);
    EXPECT_STREQ(L::SpeakerLabel(16, 5), "LF");
    EXPECT_STREQ(L::SpeakerLabel(40, 15), "C3");
    EXPECT_STREQ(L::SpeakerTypeLabel(20), "?");
    EXPECT_EQ(L::LayoutName(42), nullptr);
}

TEST(BParFX, WritingOutOfRangeModesFails)
{
    struct ModeCase
    {
        std::string name;
        std::function<void(BParFX&, int32_t)> set;
        // The highest mode that can be written; the one above it must be refused.
        int32_t last;
    };
    const std::vector<ModeCase> cases = {
        {"Cantilo", [](BParFX& fx, int32_t v) { fx.cantilo.mode = v; }, 3},
        {"Zephlan", [](BParFX& fx, int32_t v) { fx.zephlan.chord = v; }, 23},
        {"Torquon", [](BParFX& fx, int32_t v) { fx.torquon.channelLinkMode = v; }, 2},
        {"Compressor", [](BParFX& fx, int32_t v) { fx.compressor.mode = v; }, 2},
        {"Echora", [](BParFX& fx, int32_t v) { fx.echoraDelay.mode = v; }, 4},
        {"Quorin", [](BParFX& fx, int32_t v) { fx.quorinReverb.mode = v; }, 1},
        {"Distortion", [](BParFX& fx, int32_t v) { fx.distortion.type = v; }, 1},
        {"Trans", [](BParFX& fx, int32_t v) { fx.trans.mode = v; }, 1},
        {"PannerCurve", [](BParFX& fx, int32_t v) { fx.surroundPanner.option604 = v; }, 2},
        {"PannerKind", [](BParFX& fx, int32_t v) { fx.surroundPanner.option605 = v; }, 6},
    };
    // Runs in parallel with cases by index, so a new case needs its type at the same position, or
    // the test writes a block the setter never touched. kSurroundPanner stands twice because two
    // of its fields are tested.
    const int32_t types[] = {BParFX::kCantilo, BParFX::kZephlan, BParFX::kTorquon, BParFX::kCompressor,
        BParFX::kEchoraDelay, BParFX::kQuorinReverb, BParFX::kDistortion, BParFX::kTrans,
        BParFX::kSurroundPanner, BParFX::kSurroundPanner};
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        // Both ends of the range and the first value beyond each: for Zephlan, 0 and 23 are
        // written while 24 and -1 throw.
        for (int32_t value : {0, cases[i].last, cases[i].last + 1, -1})
        {
            // Each value gets a new block and a new stream, so nothing left by a refused write
            // reaches the next pass.
            auto fx = MakeDefaultBlock();
            cases[i].set(*fx, value);
            OV::GP::MemoryStream stream;
            ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 256, 2.0f));
            SER::BSerializable* block = fx->GetKindBlock(types[i]);
            if (value >= 0 && value <= cases[i].last)
                EXPECT_NO_THROW(block->Write(stream, nullptr)) << value;
            else
                EXPECT_THROW(block->Write(stream, nullptr), SER::BWrongValue) << value;
        }
    }
}

TEST(BParFX, ReadingRefusesUnknownVersions)
{
    auto fx = MakeDefaultBlock();
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 16, 2.0f));
    // The filter's current revision is 146, so 147 is one too new, while 0 and 127 are too old.
    // The stream is empty and the error still has to be BUnknownVersion, so the version must be
    // judged before a missing body is reported.
    for (uint16_t version : {0, 127, 147})
        EXPECT_THROW(fx->filter.Read(stream, version, nullptr), SER::BUnknownVersion) << version;
    // 17 is this block's current revision, which makes 18 the first one above it.
    EXPECT_THROW(fx->echoraDelay.Read(stream, 18, nullptr), SER::BUnknownVersion);
    EXPECT_THROW(fx->irc.Read(stream, 97, nullptr), SER::BUnknownVersion);
    EXPECT_THROW(fx->gainer.Read(stream, 81, nullptr), SER::BUnknownVersion);
}

// ---------------------------------------------------------------------------
// Slot arrays

class BParFXSlots : public testing::Test
{
protected:
    // A fixture member, so it is destroyed after the slot arrays that live in the test bodies.
    // Those arrays hand their blocks back to it in their destructors.
    BPoolMemInstance<PMThreadSync::None> pool_;
};

TEST_F(BParFXSlots, ResetSlotAllocatesOnceAndResets)
{
    BParameterArraySer<BParFX, 8> slots(&pool_);
    EXPECT_EQ(slots.GetChunkId(), 58);
    EXPECT_EQ(slots.GetVersion(), 18);
    // The array starts without blocks; a slot gets one from ResetSlot.
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(slots[i], nullptr);

    BParFX* block = slots.ResetSlot(3);
    ASSERT_NE(block, nullptr);
    // Blocks have to start on a 64-byte boundary, from the pool here and without a pool in the
    // last test.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    EXPECT_EQ(slots[3], block);
    EXPECT_EQ(block->effectType, BParFX::kNone);
    EXPECT_EQ(block->delay.values[BParFXDelay::Time], 500.0f);
    // A freshly filled slot holds no effect and is written as absent.
    EXPECT_FALSE(slots.IsPresent(3));
    block->effectType = BParFX::kPhaser;
    EXPECT_TRUE(slots.IsPresent(3));

    // Noted after the first reset, so that the second can be shown to reuse the block. The check
    // asks for at least the block's size, which leaves room for any overhead of the pool.
    const uint64_t used = pool_.GetUsedBytes();
    EXPECT_GE(used, sizeof(BParFX));
    // Differs from the default of 0.5, so the second reset has to restore it along with
    // effectType.
    block->phaser.values[BParFXPhaser::Depth] = 0.0f;
    EXPECT_EQ(slots.ResetSlot(3), block);
    EXPECT_EQ(pool_.GetUsedBytes(), used);  // no second allocation
    EXPECT_EQ(block->effectType, BParFX::kNone);
    EXPECT_EQ(block->phaser.values[BParFXPhaser::Depth], 0.5f);

    // Empties the slot as well as returning the memory. The pointer kept in block is dangling from
    // here on.
    slots.Free(3);
    EXPECT_EQ(slots[3], nullptr);
    EXPECT_EQ(pool_.GetUsedBytes(), 0u);
}

TEST_F(BParFXSlots, OutOfRangeIndexesAreRefused)
{
    BParameterArraySer<BParFX, 8> slots(&pool_);
    // With eight slots, 8 is one past the last. Refused indexes give null or false, freeing one
    // does nothing, and the byte count at the end shows that no memory was taken.
    EXPECT_EQ(slots.ResetSlot(8), nullptr);
    EXPECT_EQ(slots.ResetSlot(-1), nullptr);
    EXPECT_EQ(slots[8], nullptr);
    EXPECT_FALSE(slots.IsPresent(-1));
    slots.Free(99);
    EXPECT_EQ(pool_.GetUsedBytes(), 0u);
}

TEST_F(BParFXSlots, DestructionReturnsEveryBlock)
{
    {
        // The inner scope runs the destructor before the final check. Filling slots 0, 2, 4 and 6
        // leaves empty ones between them, so the destructor has to cope with both kinds.
        BParameterArraySer<BParFX, 8> slots(&pool_);
        for (int32_t i = 0; i < 8; i += 2)
            ASSERT_NE(slots.ResetSlot(i), nullptr);
        EXPECT_GT(pool_.GetUsedBytes(), 0u);
    }
    EXPECT_EQ(pool_.GetUsedBytes(), 0u);
}

TEST_F(BParFXSlots, PoolExhaustionLeavesTheSlotEmpty)
{
    // A fixed pool without chunks cannot grow, so every request fails.
    pool_.SetFixed(true);
    BParameterArraySer<BParFX, 8> slots(&pool_);
    // A failed allocation is reported by a null pointer, not an exception, so the result needs a
    // check even when the index is valid.
    EXPECT_EQ(slots.ResetSlot(0), nullptr);
    EXPECT_EQ(slots[0], nullptr);
}

TEST(BParFXSlotsOnHeap, WorkWithoutAPool)
{
    // Without a pool the array still allocates by itself, with the same alignment and the same
    // reset of the new block.
    BParameterArraySer<BParFX, 8> slots(nullptr);
    BParFX* block = slots.ResetSlot(7);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    EXPECT_EQ(block->dryLevel, 1.0f);
}

} // namespace

/*
 * Checks how a group's routing codes are packed, what gain a code stands for, and how the voice
 * renderer reaches them. The first two tests need no instrument; the fixture builds one with a
 * two-group program. The renderer's calls take program index, group, voice channel and output, and
 * the program's outputChannelCount at the time of the call picks the matrix, so the last test's
 * steps depend on their order.
 */
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BGroupOutputRouting.h"
#include "engine/patch/BProgram.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(GroupOutputRouting, CodesSitInNibblesOfTheirRow)
{
    BGroupOutputRouting<2> routing;
    routing.Clear();
    EXPECT_TRUE(routing.SetCode(3, 0, 6));
    // Voice channel 3 takes bits 12 to 15: 6 << (4 * 3) = 0x6000. Channel 2's code 4 then adds
    // 0x400 without disturbing it.
    EXPECT_EQ(routing.GetRow(0), 0x6000u);
    EXPECT_EQ(routing.GetCode(3, 0), 6);
    EXPECT_TRUE(routing.SetCode(2, 0, 4));
    EXPECT_EQ(routing.GetRow(0), 0x6400u);
    EXPECT_EQ(routing.GetCode(2, 0), 4);
    EXPECT_EQ(routing.GetRow(1), 0u);
    // Voice channel 15 is the last the row holds; 16 has no code.
    EXPECT_TRUE(routing.SetCode(15, 1, 1));
    EXPECT_EQ(routing.GetRow(1), 0x1000000000000000u);
    EXPECT_FALSE(routing.SetCode(16, 1, 4));
    EXPECT_EQ(routing.GetCode(16, 1), 0);
    // Output 2 is past the two rows, so it reads as silent.
    EXPECT_EQ(routing.GetCode(0, 2), 0);
}

TEST(GroupOutputRouting, CodeGains)
{
    // The initializer names codes 0 to 6; the language zeroes the rest, so codes 7 to 15 are
    // expected to give 0, as are -1 and 16 outside the table.
    const float gains[16] = {0.0f, 0.015625f, 0.0625f, 0.25f, 1.0f, 2.0f, 4.0f};
    for (int32_t code = -1; code < 17; ++code)
        EXPECT_EQ(BGroupOutputRoutingBase::CodeGain(code), code >= 0 && code < 16 ? gains[code] : 0.0f) << code;
}

class EngineRouting : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine = std::make_unique<BInstrument>(nullptr);
        program = engine->GetRack()->CreateProgram(3 * 128 + 5);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->AddGroup(), 0);
        ASSERT_EQ(program->AddGroup(), 1);
    }
    void TearDown() override
    {
        engine.reset();
        EngineTest::TearDown();
    }

    // Must equal the index SetUp passes to CreateProgram, since the renderer finds the program by
    // it.
    static constexpr int32_t kIndex = 3 * 128 + 5;
    std::unique_ptr<BInstrument> engine;
    BProgram* program = nullptr;
};

TEST_F(EngineRouting, TheInstrumentsOutputWidthChoosesTheMatrix)
{
    program->outputChannelCount = 2;
    engine->GetVoiceRenderer().SetRoutingCode(kIndex, 1, 1, 0, 5);
    EXPECT_EQ(engine->GetVoiceRenderer().GetRoutingCode(kIndex, 1, 1, 0), 5);
    EXPECT_EQ(program->GetGroup(1)->outRouting2.GetCode(1, 0), 5);
    EXPECT_EQ(engine->GetVoiceRenderer().GetRoutingCode(kIndex, 0, 1, 0), 0) << "another group";

    program->outputChannelCount = 6;
    EXPECT_EQ(engine->GetVoiceRenderer().GetRoutingCode(kIndex, 1, 1, 0), 0);
    // Output 5 exists only in a wider matrix than outRouting2.
    engine->GetVoiceRenderer().SetRoutingCode(kIndex, 1, 0, 5, 3);
    EXPECT_EQ(engine->GetVoiceRenderer().GetRoutingCode(kIndex, 1, 0, 5), 3);

    program->outputChannelCount = 2;
    EXPECT_EQ(engine->GetVoiceRenderer().GetRoutingCode(kIndex, 1, 1, 0), 5) << "switching back keeps the matrix";

    // Cell (0, 0) is read first so that a 6 leaking from a bad width into the two-channel matrix
    // would show.
    const int32_t before = engine->GetVoiceRenderer().GetRoutingCode(kIndex, 1, 0, 0);
    for (int32_t count : {0, 17, -1}) {
        program->outputChannelCount = count;
        engine->GetVoiceRenderer().SetRoutingCode(kIndex, 1, 0, 0, 6);
        EXPECT_EQ(engine->GetVoiceRenderer().GetRoutingCode(kIndex, 1, 0, 0), 0) << count;
    }
    program->outputChannelCount = 2;
    EXPECT_EQ(engine->GetVoiceRenderer().GetRoutingCode(kIndex, 1, 0, 0), before) << "writes at a bad width change nothing";
    EXPECT_EQ(engine->GetVoiceRenderer().GetRoutingCode(kIndex, 7, 0, 0), 0);
    EXPECT_EQ(engine->GetVoiceRenderer().GetRoutingCode(kIndex + 1, 0, 0, 0), 0);
    EXPECT_EQ(engine->GetVoiceRenderer().GetRoutingCode(-1, 0, 0, 0), 0);
}

} // namespace

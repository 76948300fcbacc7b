#include "engine/parameters/ParameterNameRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(ParameterNameRegistry, BuiltRegistryHoldsEveryNameOnce)
{
    auto registry = std::make_unique<BParameterNameRegistry>();
    registry->RegisterEngineNames();
    EXPECT_EQ(registry->GetNameCount(), 8013u);
    EXPECT_EQ(registry->GetAliasCount(), 16u);
    int32_t named = 0;
    for (int32_t id = -1; id <= BParameterNameRegistry::kIdCount; ++id) {
        if (const char* name = registry->LookupName(id)) {
            ++named;
            EXPECT_EQ(registry->LookupId(name), id) << name;
        }
    }
    EXPECT_EQ(named, 8013);

    BModTargetNameRegistry targets;
    targets.RegisterEngineNames();
    EXPECT_EQ(targets.GetNameCount(), 147u);
    for (int32_t id = -1; id <= BModTargetNameRegistry::kKindCount; ++id) {
        if (const char* name = targets.LookupName(id)) {
            int32_t found = 0;
            bool additive = false;
            EXPECT_TRUE(targets.LookupId(name, found, additive));
            EXPECT_EQ(found, id) << name;
            EXPECT_TRUE(additive);
        }
    }
}

TEST(ParameterNameRegistry, EngineParameterNamesAliasesAndScriptControls)
{
    const struct {
        const char* name;
        int32_t id;
    } byName[] = {{"cutoff", 25}, {"atk_curve", 433}, {"atkCurve", 433}, {"sendlevel_0", 287}, {"dl_send", 287},
                  {"rv_return", 327}, {"dist_output", 21}, {"dynamic_param", 415}, {"volume", 411},
                  {"noiseLevel", 160}, {"zezeded_knob10", 284}, {"pts_script_knob_0_0", 712},
                  {"pts_script_slider_2_300", 4598}, {"pts_script_switch_4_511", 8395},
                  // Exact matches only: labels, case, blanks and indexes past the last.
                  {"Cutoff", 0}, {"", 0}, {"atk_Curve", 0}, {"intmod_intensity ", 0}, {"sendlevel_8", 0},
                  {"sclevel_bus16", 0}, {"container_aux_level_4", 0}, {"pts_script_knob_0_512", 0},
                  {"pts_script_knob_5_0", 0}};
    for (const auto& c : byName)
        EXPECT_EQ(LookupParameterId(c.name), c.id) << c.name;

    const struct {
        int32_t id;
        const char* name;
    } byId[] = {{25, "cutoff"}, {433, "atk_curve"}, {287, "sendlevel_0"}, {21, "insert_effect_output_gain"},
                {327, "send_effect_output_gain"}, {712, "pts_script_knob_0_0"}, {8395, "pts_script_switch_4_511"}};
    for (const auto& c : byId) {
        ASSERT_NE(LookupParameterName(c.id), nullptr) << c.id;
        EXPECT_EQ(std::string(LookupParameterName(c.id)), c.name);
    }
    for (int32_t id : {0, 1, 16, 22, 296, 330, 424, 3272, 8396, 8398, 10958, 10959, -1})
        EXPECT_EQ(LookupParameterName(id), nullptr) << id;
}

TEST(ParameterNameRegistry, RegisteringAgainKeepsTheFirstIdAndTheLastName)
{
    auto registry = std::make_unique<BParameterNameRegistry>();
    static const char first[] = "cutoff";
    static const char again[] = "cutoff";
    registry->Register(first, 25);
    registry->Register(again, 26);
    EXPECT_EQ(registry->LookupId("cutoff"), 25);
    EXPECT_EQ(registry->LookupName(26), again);
    registry->RegisterAlias("old", 3);
    registry->RegisterAlias("old", 4);
    EXPECT_EQ(registry->LookupId("old"), 4);
    // A primary name hides an alias of the same text.
    registry->RegisterAlias("cutoff", 99);
    EXPECT_EQ(registry->LookupId("cutoff"), 25);
}

TEST(ModTargetNameRegistry, OlderNamesAndTheAdditiveFlag)
{
    const struct {
        const char* name;
        int32_t id;
        bool found;
        bool additive;
    } cases[] = {{"intensity", 21, true, true}, {"intensity_nc", 21, true, true},
                 {"intensity_upper", 21, true, false}, {"sendLevelReverb", 107, true, true},
                 {"sendLevelDelay", 103, true, true}, {"legacyAddIntensity", 224, true, true},
                 {"grd_tone", 65, true, true}, {"filterQ", 28, true, true},
                 {"Volume", 0, false, true}, {"volume ", 0, false, true}, {"INTENSITY_UPPER", 0, false, true},
                 {"", 0, false, true}, {"sendLevel8", 0, false, true}, {"scLevelB16", 0, false, true}};
    for (const auto& c : cases) {
        int32_t id = -5;
        bool additive = false;
        EXPECT_EQ(LookupModTargetId(c.name, id, additive), c.found) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
        EXPECT_EQ(additive, c.additive) << c.name;
    }
    EXPECT_EQ(std::string(LookupModTargetName(107)), "sendLevel4");
    EXPECT_EQ(std::string(LookupModTargetName(224)), "legacyAddIntensity");
    for (int32_t id : {0, 1, 26, 128, 204, 223, 225, 10000, -1})
        EXPECT_EQ(LookupModTargetName(id), nullptr) << id;
}

TEST(ParameterNameRegistry, FindIdSearchesEngineParametersThenModulationTargets)
{
    // Each registry keeps its own ids: "volume" is 411 here, 2 as a target.
    EXPECT_EQ(ParameterNameRegistry::FindId("volume"), 411);
    EXPECT_EQ(ParameterNameRegistry::FindId("cutoff"), 25);
    EXPECT_EQ(ParameterNameRegistry::FindId("filterCutoff"), 27);
    EXPECT_EQ(ParameterNameRegistry::FindId("sendLevelReverb"), 107);
    EXPECT_EQ(ParameterNameRegistry::FindId("no_such_parameter"), 0);
    EXPECT_EQ(ParameterNameRegistry::FindId(""), 0);
    EXPECT_EQ(std::string(ParameterNameRegistry::GetEngineParameterName(326)), "send_effect_on");
    EXPECT_EQ(ParameterNameRegistry::GetEngineParameterName(10960), nullptr);
}

TEST(ParameterNameRegistry, BuildPublishesAndDestroyClearsBothRegistries)
{
    ASSERT_EQ(gParameterNameRegistry, nullptr);
    ASSERT_EQ(gModTargetNameRegistry, nullptr);
    BuildParameterNameRegistry();
    BuildModTargetNameRegistry();
    ASSERT_NE(gParameterNameRegistry, nullptr);
    ASSERT_NE(gModTargetNameRegistry, nullptr);
    EXPECT_EQ(gParameterNameRegistry->GetNameCount(), 8013u);
    EXPECT_EQ(LookupParameterId("rv_send"), 291);
    int32_t id = 0;
    bool additive = false;
    EXPECT_TRUE(LookupModTargetId("arp32step_v32", id, additive));
    EXPECT_EQ(id, 162);
    DestroyModTargetNameRegistry();
    DestroyParameterNameRegistry();
    EXPECT_EQ(gModTargetNameRegistry, nullptr);
    EXPECT_EQ(gParameterNameRegistry, nullptr);
    // A second destroy does nothing; lookups still answer.
    DestroyModTargetNameRegistry();
    DestroyParameterNameRegistry();
    EXPECT_EQ(LookupParameterId("rv_send"), 291);
}

} // namespace

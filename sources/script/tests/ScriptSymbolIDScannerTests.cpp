#include "script/ScriptConstants.h"
#include "script/ScriptSymbolIDScanner.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The built-in variables keep these ids: the runtime numbers them by id - 956.
TEST(ScriptSymbolIDScanner, BuiltInVariablesHaveTheirFixedIds)
{
    const struct {
        const char* name;
        int32_t id;
    } variables[] = {
        {"%CC", 956}, {"%CC_TOUCHED", 957}, {"$EVENT_NOTE", 958}, {"$EVENT_VELOCITY", 959},
        {"$CC_NUM", 960}, {"$EVENT_ID", 961}, {"%EVENT_PAR", 962}, {"%GROUPS_AFFECTED", 963},
        {"%SLOTS_AFFECTED", 964}, {"%GROUPS_SELECTED", 965}, {"$NOTE_HELD", 966}, {"%KEY_DOWN", 967},
        {"%KEY_DOWN_OCT", 968}, {"%NOTE_DURATION", 969}, {"$DISTANCE_BAR_START", 970},
        {"$DURATION_BAR", 971}, {"$SIGNATURE_NUM", 972}, {"$SIGNATURE_DENOM", 973},
        {"$DURATION_QUARTER", 974}, {"$DURATION_EIGHTH", 975}, {"$DURATION_SIXTEENTH", 976},
        {"$DURATION_QUARTER_TRIPLET", 977}, {"$DURATION_EIGHTH_TRIPLET", 978},
        {"$DURATION_SIXTEENTH_TRIPLET", 979}, {"$OV_SONG_POSITION", 980},
        {"$OV_BAR_START_POSITION", 981}, {"$OV_SIGNAL_TYPE", 982}, {"$OV_CALLBACK_ID", 983},
        {"$OV_CALLBACK_TYPE", 984}, {"$OV_TRANSPORT_ACTIVE", 985}, {"$OV_TRANSPORT_RUNNING", 986},
        {"$ENGINE_UPTIME", 987}, {"$MIDI_CHANNEL", 988}, {"$MIDI_COMMAND", 989}, {"$MIDI_BYTE_1", 990},
        {"$MIDI_BYTE_2", 991}, {"$RPN_ADDRESS", 992}, {"$RPN_VALUE", 993}, {"%SLOT_TYPE", 994},
        {"$NUM_GROUPS", 995}, {"$NUM_ZONES", 996}, {"$NUM_OUTPUT_CHANNELS", 997},
        {"$REF_GROUP_IDX", 998}, {"$REF_SLOT_IDX", 999}, {"$PLAYED_VOICES_TOTAL", 1000},
        {"$PLAYED_VOICES_INST", 1001}, {"$VZT_TIMER", 1002}, {"$CURRENT_SCRIPT_SLOT", 1003},
        {"%POLY_AT", 1004}, {"$POLY_AT_NUM", 1005}, {"$OV_ASYNC_ID", 1006},
        {"$OV_ASYNC_EXIT_STATUS", 1007}, {"$OV_CONTROL_PAR_IDX", 1008},
        {"$OV_MOUSE_EVENT_TYPE", 1009}, {"$OV_MOUSE_OVER_CONTROL", 1011},
        {"!OV_DND_ITEMS_AUDIO", 1012}, {"!OV_DND_ITEMS_MIDI", 1013}, {"!OV_DND_ITEMS_ARRAY", 1014},
        {"%OV_USER_ZONE_IDS", 1015},
    };
    ScriptSymbolIDScanner scanner;
    std::set<int32_t> seen;
    for (const auto& variable : variables) {
        EXPECT_EQ(scanner.GetSymbolId(variable.name), variable.id) << variable.name;
        seen.insert(variable.id);
    }
    // 956 to 1015 with 1010 left without a name.
    EXPECT_EQ(seen.size(), 59u);
    EXPECT_EQ(seen.count(1010), 0u);
    EXPECT_EQ(*seen.begin(), ScriptSymbolIDScanner::kFirstVariableId);
    EXPECT_EQ(*seen.rbegin(),
              ScriptSymbolIDScanner::kFirstVariableId + ScriptSymbolIDScanner::kVariableCount - 1);
}

TEST(ScriptSymbolIDScanner, OnlyWholeExactNamesAreBuiltIn)
{
    ScriptSymbolIDScanner scanner;
    EXPECT_EQ(scanner.GetSymbolId("%CC"), 956);
    EXPECT_EQ(scanner.GetSymbolId("~OV_MATH_PI"), 0);
    const int32_t sampler = scanner.GetSymbolId("$SAMPLER_MODE");
    EXPECT_GE(sampler, 0);
    EXPECT_LT(sampler, kScriptIntegerConstantCount);

    using namespace std::string_view_literals;
    for (std::string_view name :
         {""sv, "$"sv, "%"sv, "!"sv, "~"sv, "?"sv, "@"sv, "$event_note"sv, "$Event_Note"sv,
          "$EVENT_NOTES"sv, "$EVENT_NOTE_2"sv, "$EVENT_NOTE "sv, " $EVENT_NOTE"sv, "EVENT_NOTE"sv,
          "%EVENT_NOTE"sv, "@EVENT_NOTE"sv, "?EVENT_NOTE"sv, "$CC"sv, "%cc"sv, "$ENGINE_PAR_"sv,
          "$ENGINE_PAR_VOLUMEX"sv, "~OV_MATH"sv, "~OV_MATH_PIE"sv, "$EVENT_NOTE\0"sv,
          "$EVENT\0_NOTE"sv, "$EVENT_NOTE\n"sv, "$\xC4VENT_NOTE"sv})
        EXPECT_EQ(scanner.GetSymbolId(name), ScriptSymbolIDScanner::kNotBuiltIn)
            << std::string(name);
}

// Each lookup stands alone: a failed or longer lookup leaves nothing behind,
// and every scanner answers alike.
TEST(ScriptSymbolIDScanner, LookupsAreIndependent)
{
    ScriptSymbolIDScanner first;
    const int32_t note = first.GetSymbolId("$EVENT_NOTE");
    EXPECT_EQ(first.GetSymbolId(std::string(200, 'A').insert(0, "$EVENT_NOTE")),
              ScriptSymbolIDScanner::kNotBuiltIn);
    EXPECT_EQ(first.GetSymbolId("$EVENT_NOT"), ScriptSymbolIDScanner::kNotBuiltIn);
    EXPECT_EQ(first.GetSymbolId("$EVENT_NOTE"), note);
    ScriptSymbolIDScanner second;
    EXPECT_EQ(second.GetSymbolId("$EVENT_NOTE"), note);
    EXPECT_EQ(second.GetSymbolId("$MARK_10"), first.GetSymbolId("$MARK_10"));
}

// Every name the constant tables give maps back to its own index, so no name
// is listed twice and none hides another.
TEST(ScriptSymbolIDScanner, EveryConstantNameFindsItsOwnIndex)
{
    ScriptSymbolIDScanner scanner;
    for (const ScriptConstantName& constant : ScriptIntegerConstantNames())
        EXPECT_EQ(scanner.GetSymbolId(constant.name), constant.index) << std::string(constant.name);
    for (const ScriptConstantName& constant : ScriptRealConstantNames())
        EXPECT_EQ(scanner.GetSymbolId(constant.name), constant.index) << std::string(constant.name);
}

} // namespace

// The effect and filter lists the menus offer and the engine checks slots
// against: their sizes, the group list exactly, and which types each
// instrument-level and group chain takes.

#include "engine/parameters/EffectTypeMenuLists.h"

#include <gtest/gtest.h>

#include <set>

namespace effect_type_menu_lists_test {

TEST(EffectTypeMenuLists, EachChainOffersItsTypes)
{
    const std::pair<EffectChainKind, size_t> sizes[] = {{EffectChainKind::InstrumentInsert, 40},
                                                         {EffectChainKind::GroupInsert, 25},
                                                         {EffectChainKind::MasterInsert, 39},
                                                         {EffectChainKind::FrontEndSlot, 36},
                                                         {EffectChainKind::Send, 10}};
    for (const auto& [kind, size] : sizes) {
        const EffectTypeMenuList& list = GetEffectTypeMenuList(kind);
        EXPECT_EQ(list.size(), size) << int(kind);
        // Ordered by category, each type once.
        std::set<int32_t> types;
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_TRUE(types.insert(list[i].second).second) << int(kind) << " type " << list[i].second;
            if (i > 0) {
                EXPECT_LE(list[i - 1].first, list[i].first) << int(kind) << " entry " << i;
            }
        }
    }
    const EffectTypeMenuList group = {{0, 2},  {0, 26}, {0, 3},  {0, 28}, {0, 25}, {1, 18}, {1, 23},
                                      {1, 19}, {1, 16}, {1, 15}, {1, 17}, {2, 20}, {2, 22}, {2, 11},
                                      {2, 21}, {2, 9},  {2, 7},  {2, 13}, {2, 24}, {5, 14}, {6, 5},
                                      {6, 4},  {6, 12}, {6, 10}, {6, 6}};
    EXPECT_EQ(GetEffectTypeMenuList(EffectChainKind::GroupInsert), group);
    const EffectTypeMenuList& send = GetEffectTypeMenuList(EffectChainKind::Send);
    EXPECT_EQ(send.front(), std::make_pair(3, 43));
    EXPECT_EQ(send.back(), std::make_pair(6, 46));
}

// Types 8 and 27 pass in both chains though neither list holds them; the
// morph effect only in a group, 35 and 36 nowhere.
TEST(EffectTypeMenuLists, TheEngineCheckTakesTheListsAndTheFilterKinds)
{
    struct Row {
        int32_t type;
        bool instrument;
        bool group;
    };
    const Row rows[] = {{0, true, true},   {2, true, true},    {5, false, true},  {8, true, true},
                        {27, true, true},  {29, true, false},  {32, true, false}, {33, true, false},
                        {35, false, false}, {36, false, false}, {45, true, false}, {46, true, false},
                        {47, false, false}, {-1, false, false}};
    for (const Row& row : rows) {
        EXPECT_EQ(IsEffectTypeAllowedIn(EffectChainKind::InstrumentInsert, row.type), row.instrument) << row.type;
        EXPECT_EQ(IsEffectTypeAllowedIn(EffectChainKind::GroupInsert, row.type), row.group) << row.type;
    }
    // The send chain is no insert chain: neither the filter nor the console
    // equaliser goes there.
    for (const int32_t type : {2, 8, 27, 36})
        EXPECT_FALSE(IsEffectTypeAllowedIn(EffectChainKind::Send, type)) << type;
    for (const int32_t type : {0, 37, 44, 46})
        EXPECT_TRUE(IsEffectTypeAllowedIn(EffectChainKind::Send, type)) << type;
}

TEST(EffectTypeMenuLists, SevenFilterListsOfferNoSixPoleFilter)
{
    const size_t sizes[kFilterTypeMenuListCount] = {17, 14, 9, 4, 5, 5, 4};
    for (int32_t c = 0; c < kFilterTypeMenuListCount; ++c) {
        EXPECT_EQ(GetFilterTypeMenuList(c).size(), sizes[c]) << c;
        for (const int32_t subtype : GetFilterTypeMenuList(c))
            EXPECT_TRUE(subtype < 51 || subtype > 54) << c << " " << subtype;
    }
    EXPECT_TRUE(GetFilterTypeMenuList(7).empty());
    EXPECT_EQ(GetFilterTypeMenuList(6).front(), 91);
}

} // namespace effect_type_menu_lists_test

/*
 * Checks that script names map to fixed numeric ids: in any letter case, with no result for
 * unknown names, and with the id ranges complete.
 */
#include "script/ControlParameterNames.h"

#include "platform/AsciiCase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ControlParameterNames, NamesResolveInAnyCaseToTheirIds)
{
    struct Case {
        const char* name;
        std::optional<int32_t> id;
    };
    const Case cases[] = {
        {"$control_par_pos_x", 1},
        {"$CONTROL_PAR_VALUE", 12},
        {"$Control_Par_Text_Alignment", 23},
        {"$control_par_help", 28},
        {"$control_par_file_path", 54},
        {"$control_par_filepath", 55},
        {"$control_par_item_visible", 89},
        {"$control_par_panel_id", 90},
        {"$control_par_midi_export_area_idx", 104},
        // The dotted capital I has no ASCII lower case: no match, whatever the locale.
        {"$control_par_h\xC4\xB0" "de", std::nullopt},
        {"$control_par_none", std::nullopt},
        {"", std::nullopt},
        {"$inst_icon_id", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LookupControlParameterId(c.name), c.id);
    }
    // A name far longer than any in the table must simply find nothing.
    EXPECT_EQ(LookupControlParameterId(std::string(100000, 'A')), std::nullopt);
}

TEST(ControlParameterNames, TheIdsRunFromOneToOneHundredAndFourWithoutAGap)
{
    const NameIdTable& table = ControlParameterIdTable();
    ASSERT_EQ(table.size(), 104u);
    // Slot 0 stays unused, so an id is its own index. 104 entries, ids from 1 to 104 and no
    // repeats together leave no room for a gap.
    std::vector<bool> seen(105, false);
    for (const auto& [name, id] : table) {
        // These two stop the test before a bad id could index outside the vector.
        ASSERT_GE(id, 1) << name;
        ASSERT_LE(id, 104) << name;
        EXPECT_FALSE(seen[size_t(id)]) << name;
        seen[size_t(id)] = true;
        EXPECT_EQ(name, platform::toLowerASCII(name)) << "every name is lower case";
    }
}

// Seven entries fill 16385 to 16391 exactly. The lookup is separate from that of the control
// parameters, so a name from the other table finds nothing.
TEST(ControlParameterNames, InstrumentElementsAreTheScriptsPseudoControlIds)
{
    EXPECT_EQ(InstrumentElementIdTable().size(), 7u);
    EXPECT_EQ(LookupInstrumentElementId("$inst_icon_id"), 16385);
    EXPECT_EQ(LookupInstrumentElementId("$INST_WALLPAPER_ID"), 16386);
    EXPECT_EQ(LookupInstrumentElementId("$inst_perfview_id"), 16391);
    EXPECT_EQ(LookupInstrumentElementId("$control_par_value"), std::nullopt);
    EXPECT_EQ(LookupInstrumentElementId(""), std::nullopt);
}

} // namespace

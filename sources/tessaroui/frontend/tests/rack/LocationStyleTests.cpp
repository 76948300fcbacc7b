// The looks an effect panel takes from where it sits: the compressor's own
// panel made for each chain of the edit view and for the output section,
// its knobs, buttons and ground checked and pictured.

#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "testing/GoldenPicture.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "uia/Picture.h"
#include "vux/core/src/controls/SwitchControl.h"

namespace editor_panel_test {
namespace {

constexpr int32_t kCompressorForm = 24;
// MakePanel gives this id to its host, and the tests use it to find the host again and to delete
// it, so only one such host should be in the edit view at a time.
constexpr int32_t kPanelId = 990000;
constexpr int32_t kKnobIds[] = {2, 3, 4, 5, 12};
// LooksOf reads the switches in this order, so position i here is also position i in its fonts and
// highlights.
constexpr int32_t kSwitchIds[] = {9, 11, 21};

// One row of the table: panelClass and locationKind are what MakePanel puts into the host, while
// style and the fields after it are the expected results.
struct LocationCase {
    const char* name;
    const char* panelClass;
    int32_t locationKind;
    int32_t style;
    int32_t knobForm;
    uint32_t switchFont;
    int32_t switchTopInset;
    bool highlightWhileOn;
};

class LocationStyleTest : public EditorPanelTest {
protected:
    // Hands the host to the edit view by raw pointer and returns the panel the host holds, not the
    // host. The location, slot, form and type name are set before addControl, so they are in place
    // whenever the panel is created. Callers end with deleteControl(kPanelId).
    InstEditModule* MakePanel(const LocationCase& row)
    {
        auto* host = new InstEditSubFormCtrl();
        host->SetLocationKind(row.locationKind);
        host->SetSlotIndex(0);
        host->setId(kPanelId);
        host->setFormId(kCompressorForm);
        host->setFormTypeName(row.panelClass);
        host->setRect({0, 0, 633, 1});
        multi->GetHost()->BeginModuleCreation();
        edit->addControl(host);
        multi->GetHost()->EndModuleCreation();
        InstEditModule* panel = host->GetPanel();
        // A null panel is returned as it is, because a gtest ASSERT cannot be used in a function
        // that returns a value; each caller asserts on the result.
        if (panel != nullptr) panel->UpdateAppearance();
        return panel;
    }

    // A snapshot that can be compared as a whole: the defaulted equality covers every member, so
    // one differing font or position makes two snapshots unequal.
    struct Looks {
        std::vector<int32_t> knobForms;
        std::vector<uint32_t> fonts;
        std::vector<int32_t> insets;
        std::vector<bool> highlights;
        std::vector<int32_t> lefts;
        uint32_t background = 0;
        bool operator==(const Looks&) const = default;
    };
    static Looks LooksOf(InstEditModule& panel)
    {
        Looks looks;
        for (const int32_t id : kKnobIds)
            looks.knobForms.push_back(dynamic_cast<ComboKnob&>(*panel.findControl(id)).getFormId());
        for (const int32_t id : kSwitchIds) {
            auto& button = dynamic_cast<VUX::SwitchControl&>(*panel.findControl(id));
            looks.fonts.push_back(button.getFontId());
            // Two entries go in for each switch, top then left, so switch i has its top inset at 2
            // * i and its left inset at 2 * i + 1.
            looks.insets.push_back(button.getTextInsetTop());
            looks.insets.push_back(button.getTextInsetLeft());
            looks.highlights.push_back(button.getOnTextHighlight());
        }
        // Covers all of the panel's controls, not just the listed ids. No table row states these
        // positions; they matter when snapshots taken before and after a restyling are compared.
        for (VUX::Control* control : panel.controls()) looks.lefts.push_back(control->getRect().left);
        looks.background = panel.background().colour();
        return looks;
    }

    // An ASSERT in here leaves only this helper, so the caller wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void ExpectPicture(const std::string& name)
    {
        VUX::Control* host = edit->findControl(kPanelId);
        ASSERT_NE(host, nullptr);
        ExpectControlPicture(*host, name);
    }
};

TEST_F(LocationStyleTest, EachLocationGivesThePanelItsKnobsButtonsAndGround)
{
    // "group" and "send" share kSendChain yet expect styles 0 and 3, so the chain alone does not
    // decide the style; the panel's class and group index differ too.
    const LocationCase cases[] = {
        {"group", "CompModuleGroup", InstEditModule::kSendChain, 0, 1, 26, -1, true},
        {"insert", "CompModuleInst", InstEditModule::kInsertChain, 2, 194, 70, 1, false},
        {"send", "CompModuleInst", InstEditModule::kSendChain, 3, 194, 70, 1, false},
        {"bus", "CompModuleInst", InstEditModule::kFirstBusChain + 4, 1, 194, 70, 1, false},
        {"main", "CompModuleInst", InstEditModule::kMainChain, 4, 194, 70, 1, false},
        {"output", "CompModuleInst", InstEditModule::kOutputChain, 5, 111, 26, -1, true},
    };
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    for (const LocationCase& row : cases) {
        SCOPED_TRACE(row.name);
        InstEditModule* panel = MakePanel(row);
        ASSERT_NE(panel, nullptr);
        // The style is worked out from what the finished panel reports, which also shows that the
        // host's location arrived there.
        EXPECT_EQ(InstEditModule::StyleOfLocation(panel->GetGroupIndex(), panel->GetLocationKind()), row.style);
        const Looks looks = LooksOf(*panel);
        EXPECT_EQ(looks.background, InstEditModule::StyleBackground(row.style));
        for (const int32_t form : looks.knobForms) EXPECT_EQ(form, row.knobForm);
        for (size_t i = 0; i < std::size(kSwitchIds); ++i) {
            EXPECT_EQ(looks.fonts[i], row.switchFont) << kSwitchIds[i];
            // For the last switch, id 21 at i = 2, this reads insets[4] and the left inset below
            // is insets[5].
            EXPECT_EQ(looks.insets[2 * i], row.switchTopInset) << kSwitchIds[i];
            EXPECT_EQ(looks.insets[2 * i + 1], 5) << kSwitchIds[i];
            EXPECT_EQ(looks.highlights[i], row.highlightWhileOn) << kSwitchIds[i];
        }
        // A restyled knob keeps its parameter and its value on the new form.
        auto& output = dynamic_cast<ComboKnob&>(*panel->findControl(EffectBaseModule::kOutputKnobId));
        EXPECT_EQ(output.parameterId, 21);
        ASSERT_NE(output.subForm(), nullptr);
        EXPECT_EQ(output.subForm()->getResourceId(), row.knobForm);

        // Restyling again with the same style changes nothing.
        if (row.style != 5) {
            panel->ApplyLocationStyle(row.style);
            EXPECT_EQ(LooksOf(*panel), looks);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectPicture(std::string("location-style-") + row.name));
        // Frees kPanelId for the next row; otherwise findControl could meet two hosts with the
        // same id.
        edit->deleteControl(kPanelId);
    }
}

TEST_F(LocationStyleTest, AKnobAlreadyOnTheInstrumentFormIsNotChangedBack)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    InstEditModule* panel = MakePanel({"insert", "CompModuleInst", InstEditModule::kInsertChain, 2, 194, 70, 1, false});
    ASSERT_NE(panel, nullptr);
    // These are the two styles that give other knob forms in the table above, 1 and 111. They are
    // applied in turn to one panel whose knobs already have form 194, and 194 has to survive both.
    for (const int32_t style : {0, 5}) {
        panel->ApplyLocationStyle(style);
        for (const int32_t id : kKnobIds)
            EXPECT_EQ(dynamic_cast<ComboKnob&>(*panel->findControl(id)).getFormId(), 194) << style << " knob " << id;
    }
    edit->deleteControl(kPanelId);
}

// The place's address written after the panel exists reaches the panel at
// once: its chain, its slot in the chain and whether it follows the bus.
TEST_F(LocationStyleTest, AnAddressSetOnTheHostReachesAPanelThatExists)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    InstEditModule* panel = MakePanel({"insert", "CompModuleInst", InstEditModule::kInsertChain, 2, 194, 70, 1, false});
    ASSERT_NE(panel, nullptr);
    auto* host = dynamic_cast<InstEditSubFormCtrl*>(edit->findControl(kPanelId));
    ASSERT_NE(host, nullptr);
    // Pins the starting chain, so that the kMainChain read below can only come from the setter.
    ASSERT_EQ(panel->GetLocationKind(), InstEditModule::kInsertChain);
    host->SetLocationKind(InstEditModule::kMainChain);
    host->SetSlotIndex(3);
    // Read straight after the setters, with no UpdateAppearance and no new panel in between.
    EXPECT_EQ(panel->GetLocationKind(), InstEditModule::kMainChain);
    EXPECT_EQ(panel->GetSlotIndex(), 3);
    EXPECT_EQ(host->GetLocationKind(), InstEditModule::kMainChain);
    EXPECT_FALSE(panel->FollowsSelectedBus());
    host->SetFollowsSelectedBus(true);
    EXPECT_TRUE(panel->FollowsSelectedBus());
    edit->deleteControl(kPanelId);
}

// Both rules are static functions of their arguments, so a plain TEST does without the fixture and
// an open editor.
TEST(LocationStyleRules, KnobFormsAndPicturePairsByStyle)
{
    struct KnobCase {
        int32_t form, style, styled;
    };
    // Forms 9 and 111 swap with the style: 111 in style 0 gives 9, and 9 in style 5 gives 111.
    // Form 1 stays 1 in style 0 although 2 becomes 9. Form 194 is kept in styles 0 and 5, and form
    // 10 is outside the rule and comes back unchanged.
    const KnobCase knobs[] = {
        {1, 0, 1},   {2, 0, 9},   {9, 0, 9},   {111, 0, 9}, {1, 2, 194}, {9, 4, 194},
        {1, 5, 111}, {9, 5, 111}, {194, 0, 194}, {194, 5, 194}, {10, 1, 10}, {10, 5, 10},
    };
    for (const KnobCase& row : knobs)
        EXPECT_EQ(InstEditModule::StyledKnobForm(row.form, row.style), row.styled) << row.form << " in " << row.style;

    struct PictureCase {
        uint32_t picture;
        bool isMenu, toGroup;
        uint32_t styled;
    };
    // Switches and menus have separate pairs, each working in both directions: switch picture 892
    // becomes 891 to group, and 891 becomes 892 to instrument. A picture already on the wanted
    // side stays, as 891 to group does. So does one asked for as the wrong kind, such as 892 as a
    // menu, or one in no pair, such as 790.
    const PictureCase pictures[] = {
        {892, false, true, 891}, {895, false, true, 896}, {898, false, true, 897}, {891, false, false, 892},
        {896, false, false, 895}, {897, false, false, 898}, {891, false, true, 891}, {894, true, true, 893},
        {948, true, true, 303},  {973, true, true, 833},  {893, true, false, 894}, {303, true, false, 948},
        {833, true, false, 973}, {892, true, true, 892},  {790, false, true, 790}, {8, true, false, 8},
    };
    for (const PictureCase& row : pictures)
        EXPECT_EQ(InstEditModule::StyledPicture(row.picture, row.isMenu, row.toGroup), row.styled)
            << row.picture << (row.isMenu ? " menu" : " switch") << (row.toGroup ? " to group" : " to instrument");
}

} // namespace
} // namespace editor_panel_test

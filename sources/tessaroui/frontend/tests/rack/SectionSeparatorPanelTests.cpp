// The title bars of the edit view's sections: a click on a bar opens or
// closes its section, kept in the instrument; the bars below move up to
// what stays shown, and a closed section still plays.

#include "tessaroui/editor/InstSeparatorModule.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "vux/core/src/controls/LabelControl.h"

namespace editor_panel_test {
namespace {

// Gnarlix, a stomp box whose drive is heard.
constexpr int32_t kHeardInsertType = 21;

class SectionSeparatorTest : public EditorPanelTest {
protected:
    InstSeparatorModule* Bar(int32_t kind)
    {
        InstEditSubFormCtrl* host = edit->GetSeparator(kind);
        return host != nullptr ? dynamic_cast<InstSeparatorModule*>(host->getSubForm()) : nullptr;
    }
    // A click on the bar's title, as a user does, then the notice's tick.
    void ClickBar(int32_t kind)
    {
        InstSeparatorModule* bar = Bar(kind);
        ASSERT_NE(bar, nullptr) << kind;
        ASSERT_NO_FATAL_FAILURE(ClickControl(*bar, InstSeparatorModule::kTitleId));
        Tick();
        rack->UpdateLayout();
    }
    int32_t SwitchState(int32_t kind)
    {
        auto* toggle = dynamic_cast<VUX::SwitchControl*>(Bar(kind)->findControl(InstSeparatorModule::kToggleId));
        return toggle != nullptr ? toggle->getState() : -1;
    }
};

TEST_F(SectionSeparatorTest, EachBarTogglesItsOwnSectionFlagAndShowsItsTitle)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    struct Case {
        int32_t kind;
        int32_t form;
        const char* title;
        uint8_t BProgram::*flag;
        uint8_t initially;
    };
    const Case cases[] = {
        {1, 113, "Instrument  Buses", &BProgram::busSectionFlag, 0},
        {2, 48, "Insert  Effects", &BProgram::ifxVisible, 1},
        {3, 53, "Send  Effects", &BProgram::sfxVisible, 1},
        {4, 255, "Main  Effects", &BProgram::mainSectionFlag, 1},
        {5, 47, "Modulation", &BProgram::modVisible, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(InstSeparatorModule::KindOfForm(c.form), c.kind);
        InstSeparatorModule* bar = Bar(c.kind);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetSectionKind(), c.kind);
        auto* title = dynamic_cast<VUX::LabelControl*>(bar->findControl(InstSeparatorModule::kTitleId));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->getText(), c.title);
        EXPECT_EQ(Program().*c.flag, c.initially) << "a new instrument's section";
        EXPECT_EQ(SwitchState(c.kind), c.initially);
        ASSERT_NO_FATAL_FAILURE(ClickBar(c.kind));
        EXPECT_EQ(Program().*c.flag, c.initially ^ 1);
        EXPECT_EQ(SwitchState(c.kind), c.initially ^ 1);
        for (const Case& other : cases) {
            if (other.kind == c.kind) continue;
            EXPECT_EQ(Program().*other.flag, other.initially) << other.title;
        }
        ASSERT_NO_FATAL_FAILURE(ClickBar(c.kind));
        EXPECT_EQ(Program().*c.flag, c.initially);
    }
    // Any other form makes a bar of no section.
    for (int32_t form : {0, -1, 187, 145}) EXPECT_EQ(InstSeparatorModule::KindOfForm(form), 0) << form;
}

// A flag set elsewhere (a loaded file, another panel) reaches the bar's
// switch with the instrument's notice.
TEST_F(SectionSeparatorTest, TheSwitchFollowsTheFlagTheInstrumentHolds)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    Program().modVisible = 1;
    Program().sfxVisible = 0;
    NotifyInstrument();
    EXPECT_EQ(SwitchState(5), 1);
    EXPECT_EQ(SwitchState(3), 0);
    rack->UpdateLayout();
    EXPECT_FALSE(edit->GetSendChainHost()->isVisible());
}

TEST_F(SectionSeparatorTest, AClosedSectionHidesItsChainAndTheNextBarFollowsDirectly)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    InstEditSubFormCtrl* send = edit->GetSeparator(3);
    InstEditSubFormCtrl* main = edit->GetSeparator(4);
    ASSERT_NE(send, nullptr);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(edit->GetSendChainHost()->isVisible());
    EXPECT_EQ(edit->GetSendChainHost()->getRect().top, send->getRect().bottom);
    EXPECT_EQ(main->getRect().top, edit->GetSendChainHost()->getRect().bottom - 1) << "a bar overlaps by one row";
    const int32_t openHeight = edit->getBaseSize().height;

    ASSERT_NO_FATAL_FAILURE(ClickBar(3));
    EXPECT_EQ(Program().sfxVisible, 0);
    EXPECT_FALSE(edit->GetSendChainHost()->isVisible());
    EXPECT_FALSE(edit->GetSendChainHost()->isEnabled());
    EXPECT_EQ(main->getRect().top, send->getRect().bottom - 1) << "the main bar right under the send bar";
    EXPECT_EQ(edit->getBaseSize().height, openHeight - edit->GetSendChainHost()->getRect().height());

    // The buses open between the group chain and the insert bar.
    ASSERT_NO_FATAL_FAILURE(ClickBar(1));
    EXPECT_TRUE(edit->GetBusSectionHost()->isVisible());
    EXPECT_EQ(edit->GetBusSectionHost()->getRect().top, edit->GetSeparator(1)->getRect().bottom);
    EXPECT_EQ(edit->GetSeparator(2)->getRect().top, edit->GetBusAmpHost()->getRect().bottom - 1);
    ASSERT_NO_FATAL_FAILURE(ClickBar(1));
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("sections-send-closed", 626));

    ASSERT_NO_FATAL_FAILURE(ClickBar(3));
    EXPECT_TRUE(edit->GetSendChainHost()->isVisible());
    EXPECT_EQ(edit->getBaseSize().height, openHeight);
}

// Only the view closes: the effects of a closed section keep playing, and
// a closed insert section takes its effect panel away.
TEST_F(SectionSeparatorTest, AClosedInsertSectionStillPlaysItsEffect)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    const double dry = RmsDb(PlayNote(33));
    auto* chain = dynamic_cast<IFXChainModule*>(edit->GetInsertChainHost()->getSubForm());
    ASSERT_NE(chain, nullptr);
    chain->ApplySlotChoice(0, IFXChainModule::EffectCode(kHeardInsertType, 0));
    Tick();
    ASSERT_NE(Program().GetMainBus().effects[0], nullptr);
    Program().ifxBeingEdited = 1;
    Program().idxIFXBeingEdited = 0;
    NotifyInstrument();
    ASSERT_NE(edit->GetInsertEffectPanel(), nullptr);
    const double wet = RmsDb(PlayNote(100));
    ASSERT_LT(wet, dry - 6.0) << "the effect is heard";

    ASSERT_NO_FATAL_FAILURE(ClickBar(2));
    EXPECT_EQ(edit->GetInsertEffectPanel(), nullptr);
    EXPECT_FALSE(edit->GetInsertChainHost()->isVisible());
    for (uint32_t length : {1u, 17u, 441u}) EXPECT_NEAR(RmsDb(PlayNote(length)), wet, 0.5) << length;
    ASSERT_NO_FATAL_FAILURE(ClickBar(2));
    EXPECT_NE(edit->GetInsertEffectPanel(), nullptr) << "its editor comes back with the section";
}

} // namespace
} // namespace editor_panel_test

// The auto-mapping setup on the program's own form 211, driven through its
// controls: only the template's tokens show, right-aligned; a meaning taken
// by one token leaves the others; a single key and a low or high key
// exclude each other; the sample root switch renames the root key entry in
// every menu; Apply runs the mapping each time, Undo takes back the last;
// names that are not UTF-8 show as valid text.

#include "tessaroui/dialogs/AutoMappingDialog.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"

#include "formats/files/BAppSettings.h"
#include "gp/TextEncoding.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace auto_mapping_dialog_tests {

using Form = AutoMappingDialogForm;

class AutoMappingDialogRun : public dialog_test_support::DialogTestEnvironment {
protected:
    void SetUp() override
    {
        DialogTestEnvironment::SetUp();
        BAppSettings& settings = BAppSettings::Get();
        kept_ = settings.automapToken;
        keptRoot_ = settings.useMetaRootKey;
        settings.automapToken.fill(0);
        settings.useMetaRootKey = false;
    }
    void TearDown() override
    {
        dialog.reset();
        BAppSettings::Get().automapToken = kept_;
        BAppSettings::Get().useMetaRootKey = keptRoot_;
        DialogTestEnvironment::TearDown();
    }
    // "Piano_C3_v80.wav": three tokens, the last first.
    void Open(const std::string& name = "Piano_C3_v80.wav", std::vector<std::string> tokens = {"v80", "C3", "Piano"})
    {
        dialog = std::make_unique<AutoMappingDialog>(
            &resources_, name, std::move(tokens),
            [this] {
                ++applied;
                return true;
            },
            [this] {
                ++undone;
                return true;
            });
        ASSERT_TRUE(dialog->IsReady());
    }
    void Press(int32_t id) { form().onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr); }
    Form& form() { return dialog->form(); }
    // Entry `choice` taken in the menu of `column`, as the menu reports it.
    void Take(int32_t column, int32_t choice)
    {
        ButtonMenuControlWrapper* menu = form().Menu(column);
        ASSERT_NE(menu, nullptr);
        menu->SetValue(choice);
        form().onControlEvent(Form::kMenuIds[size_t(column)], OV::VUX::ControlNotice::kValueChanged, nullptr);
    }
    std::vector<int32_t> Choices() const
    {
        const auto& c = BAppSettings::Get().automapToken;
        return {c.begin(), c.end()};
    }

    std::unique_ptr<AutoMappingDialog> dialog;
    int32_t applied = 0;
    int32_t undone = 0;
    std::array<int32_t, BAppSettings::kAutomapTokens> kept_{};
    bool keptRoot_ = false;
};

TEST_F(AutoMappingDialogRun, OnlyTheTemplatesTokensShowInTheRightHandColumns)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const auto* name = dynamic_cast<const OV::VUX::LabelControl*>(form().findControl(Form::kTemplateLabelId));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getText(), "Piano_C3_v80.wav");
    const char* shown[3] = {"v80", "C3", "Piano"};
    int32_t previousLeft = 1 << 20;
    for (int32_t c = 0; c < Form::kColumns; ++c) {
        SCOPED_TRACE(c);
        const auto* label = dynamic_cast<const OV::VUX::LabelControl*>(form().findControl(Form::kTokenLabelIds[size_t(c)]));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->isVisible(), c < 3);
        EXPECT_EQ(form().Menu(c)->isVisible(), c < 3);
        if (c < 3) {
            EXPECT_EQ(label->getText(), shown[c]);
            EXPECT_EQ(form().Menu(c)->getText(), "Ignore me");
        }
        // Token 1 rightmost, each later token left of it.
        EXPECT_LT(label->getRect().left, previousLeft);
        previousLeft = label->getRect().left;
    }
}

TEST_F(AutoMappingDialogRun, AMeaningIsHeldByOneTokenAndASingleKeyExcludesLowAndHighKeys)
{
    BAppSettings::Get().automapToken = {0, 0, 0, 0, 0, 6};
    ASSERT_NO_FATAL_FAILURE(Open());
    Take(1, 2);
    EXPECT_EQ(Choices(), (std::vector<int32_t>{0, 2, 0, 0, 0, 0})) << "a column beyond the tokens is reset";
    Take(0, 3);
    EXPECT_EQ(Choices(), (std::vector<int32_t>{3, 0, 0, 0, 0, 0})) << "a low key leaves no single key";
    Take(2, 7);
    Take(1, 7);
    EXPECT_EQ(Choices(), (std::vector<int32_t>{3, 7, 0, 0, 0, 0})) << "the group name moved";
    Take(2, 2);
    EXPECT_EQ(Choices(), (std::vector<int32_t>{0, 7, 2, 0, 0, 0}));
    EXPECT_EQ(form().Menu(2)->getText(), "Set to Single Key");
    EXPECT_EQ(form().Menu(1)->getText(), "Make Group Name");
    EXPECT_EQ(form().Menu(0)->getText(), "Ignore me");
}

TEST_F(AutoMappingDialogRun, TheSampleRootSwitchRenamesTheRootKeyEntryAndApplyRunsEachTime)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Take(0, 1);
    EXPECT_EQ(form().Menu(0)->getText(), "Make Root Key");
    auto* root = dynamic_cast<OV::VUX::SwitchControl*>(form().findControl(Form::kSampleRootId));
    ASSERT_NE(root, nullptr);
    root->setState(1);
    form().onControlEvent(Form::kSampleRootId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_TRUE(BAppSettings::Get().useMetaRootKey);
    EXPECT_EQ(form().Menu(0)->getText(), "Using Sample Root");
    for (int32_t c = 0; c < 3; ++c) {
        const auto* entry = form().Menu(c)->GetPopupMenu().getItem(1);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->label, "Using Sample Root") << c;
    }
    Press(Form::kApplyId);
    Press(Form::kApplyId);
    EXPECT_EQ(applied, 2);
}

// Undo takes back the last mapping applied, once: a second press, or one
// before any Apply, does nothing.
TEST_F(AutoMappingDialogRun, UndoTakesBackTheLastAppliedMappingOnce)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(form().findControl(Form::kUndoId)->isVisible());
    Press(Form::kUndoId);
    EXPECT_EQ(undone, 0) << "nothing applied yet";
    Press(Form::kApplyId);
    Press(Form::kApplyId);
    EXPECT_EQ(form().AppliedCount(), 2);
    Press(Form::kUndoId);
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(form().AppliedCount(), 0);
    Press(Form::kUndoId);
    EXPECT_EQ(undone, 1) << "only the last mapping";
    Press(Form::kApplyId);
    Press(Form::kUndoId);
    EXPECT_EQ(undone, 2);
}

// A file name that is not UTF-8 (Latin-1 bytes, a cut sequence) shows as
// valid text in the template label and the token columns.
TEST_F(AutoMappingDialogRun, ANameThatIsNotUtf8ShowsAsValidText)
{
    ASSERT_NO_FATAL_FAILURE(Open("Pian\xe9_C3_\xc3.wav", {"\xc3", "C3", "Pian\xe9"}));
    const auto valid = [](const std::string& text) { return OV::GP::sanitizeUTF8(text) == text; };
    const auto* label = dynamic_cast<const OV::VUX::LabelControl*>(form().findControl(Form::kTemplateLabelId));
    EXPECT_TRUE(valid(label->getText())) << label->getText();
    EXPECT_NE(label->getText(), "Pian\xe9_C3_\xc3.wav") << "shown as it came";
    EXPECT_NE(label->getText().find("_C3_"), std::string::npos);
    for (int32_t c = 0; c < 3; ++c) {
        const auto* shown = dynamic_cast<const OV::VUX::LabelControl*>(form().findControl(Form::kTokenLabelIds[size_t(c)]));
        EXPECT_TRUE(valid(shown->getText())) << c;
    }
    EXPECT_EQ(dynamic_cast<const OV::VUX::LabelControl*>(form().findControl(Form::kTokenLabelIds[1]))->getText(), "C3");
}

} // namespace auto_mapping_dialog_tests

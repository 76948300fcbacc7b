// The script password dialog on the program's own form 110: both modes,
// every way out and the bytes a typed password is hashed from.

#include "engine/parblocks/BParScript.h"
#include "tessaroui/dialogs/PasswordDialog.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"
#include "gp/MessageBox.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace password_dialog_tests {

using Form = PasswordDialogForm;

class PasswordDialogTest : public dialog_test_support::DialogTestEnvironment {
protected:
    void SetUp() override
    {
        DialogTestEnvironment::SetUp();
        // Reads answer_ when a box appears, so a test can change the reply between two presses. It
        // captures this and is therefore removed in TearDown.
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            asked_.emplace_back(text);
            return answer_;
        });
    }
    void TearDown() override
    {
        OV::GP::setMessageBoxHandler({});
        dialog_.reset();
        DialogTestEnvironment::TearDown();
    }
    // Each call replaces the dialog, so controls found earlier with Edit are no longer valid. The
    // dialog is never run here, which is why its form is initialized by hand.
    PasswordDialog& Open(bool checkMode)
    {
        dialog_ = std::make_unique<PasswordDialog>(&resources_, checkMode);
        EXPECT_TRUE(dialog_->IsReady());
        dialog_->form().initialize();
        return *dialog_;
    }
    OV::VUX::TextEditControl* Edit(int32_t id)
    {
        return dynamic_cast<OV::VUX::TextEditControl*>(dialog_->form().findControl(id));
    }
    void Type(const std::string& first, const std::string& second)
    {
        Edit(Form::kPasswordId)->setText(first);
        Edit(Form::kRetypeId)->setText(second);
    }
    // Hands the button's notice straight to the dialog, without going through the control.
    void Press(int32_t id) { dialog_->onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr); }

    std::unique_ptr<PasswordDialog> dialog_;
    std::vector<std::string> asked_;
    int32_t answer_ = OV::GP::kButtonNo;
};

TEST_F(PasswordDialogTest, SetModeAsksTwiceRefusesAMismatchAndAsksBeforeRemoving)
{
    Open(false);
    ASSERT_NE(Edit(Form::kRetypeId), nullptr);
    EXPECT_TRUE(Edit(Form::kRetypeId)->isVisible());
    EXPECT_TRUE(Edit(Form::kPasswordId)->password());

    // A mismatch must keep the dialog open, with result 0, and leave both entries as typed.
    Type("secret", "secrez");
    Press(Form::kOkId);
    EXPECT_EQ(asked_, (std::vector<std::string>{PasswordDialog::kMismatchText}));
    EXPECT_EQ(dialog_->GetResult(), 0);
    EXPECT_EQ(Edit(Form::kPasswordId)->getText(), "secret");
    EXPECT_EQ(Edit(Form::kRetypeId)->getText(), "secrez");

    asked_.clear();
    // Two empty entries match, which means removing the password, so the dialog asks first. The
    // reply No keeps the result at 0; after Yes the same press ends with kOk and an empty
    // password.
    Type("", "");
    Press(Form::kOkId);
    EXPECT_EQ(asked_, (std::vector<std::string>{PasswordDialog::kRemoveText}));
    EXPECT_EQ(dialog_->GetResult(), 0);
    answer_ = OV::GP::kButtonYes;
    Press(Form::kOkId);
    EXPECT_EQ(dialog_->GetResult(), PasswordDialog::kOk);
    EXPECT_EQ(dialog_->GetPassword(), "");

    Open(false);
    Type("secret", "secret");
    Press(Form::kOkId);
    EXPECT_EQ(dialog_->GetResult(), PasswordDialog::kOk);
    EXPECT_EQ(dialog_->GetPassword(), "secret");
}

TEST_F(PasswordDialogTest, CheckModeAsksOnceAndHandsBackAnyEntryOrCancel)
{
    Open(true);
    // Hidden is not enough: the retype controls have to be disabled too.
    for (int32_t id : {Form::kRetypeId, Form::kRetypeFrameId, Form::kRetypeCaptionIds[0], Form::kRetypeCaptionIds[1]}) {
        ASSERT_NE(dialog_->form().findControl(id), nullptr) << id;
        EXPECT_FALSE(dialog_->form().findControl(id)->isVisible()) << id;
        EXPECT_FALSE(dialog_->form().findControl(id)->isEnabled()) << id;
    }
    // An empty entry is handed back without a question, unlike in set mode, where it would remove
    // the password.
    Press(Form::kOkId);
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(dialog_->GetResult(), PasswordDialog::kOk);
    EXPECT_EQ(dialog_->GetPassword(), "");

    Open(true);
    Edit(Form::kPasswordId)->setText("secret");
    Press(Form::kCancelId);
    EXPECT_EQ(dialog_->GetResult(), PasswordDialog::kCancel);
}

TEST(PasswordBytesTest, CodePageTextIsHashedInTheCodePageAndTheRestAsUtf8)
{
    EXPECT_EQ(PasswordBytes("plain"), "plain");
    // The accented letter is U+00E9: two bytes, C3 A9, in UTF-8, but the single byte E9 in the
    // code page.
    EXPECT_EQ(PasswordBytes("caf\xC3\xA9"), "caf\xE9");
    // Neither maps: the UTF-8 bytes keep the two apart.
    const std::string first = "\xE5\xAF\x86";
    const std::string second = "\xE7\xA0\x81";
    EXPECT_EQ(PasswordBytes(first), first);
    BParScript slot;
    // If characters outside the code page were all replaced by one substitute, the second password
    // would match the first one's hash.
    slot.SetPassword(PasswordBytes(first).c_str());
    EXPECT_TRUE(slot.MatchesPassword(PasswordBytes(first).c_str()));
    EXPECT_FALSE(slot.MatchesPassword(PasswordBytes(second).c_str()));
}

} // namespace password_dialog_tests

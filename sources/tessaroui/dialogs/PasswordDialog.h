#pragma once
// "Enter Password": asks for a script slot's password, twice when it is set
// (an empty pair removes it, after a question), once when a locked slot is
// opened. It only collects the text; the slot keeps and compares the digest.
// UI thread.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"

#include <cstdint>
#include <optional>
#include <string>

namespace OV::VUX {
class ResourceManager;
}

// The bytes a typed password is hashed from: the project's code page where
// it holds every character, else the UTF-8 itself, so that passwords which
// differ only in characters the code page lacks stay different.
std::string PasswordBytes(const std::string& utf8);

class PasswordDialog;

class PasswordDialogForm : public OV::VUX::Form {
public:
    static constexpr int32_t kFormId = 110;
    static constexpr int32_t kPasswordId = 16;
    static constexpr int32_t kRetypeId = 17;
    static constexpr int32_t kRetypeFrameId = 19;
    static constexpr int32_t kRetypeCaptionIds[] = {27, 28};
    static constexpr int32_t kOkId = 29;
    static constexpr int32_t kCancelId = 30;

    explicit PasswordDialogForm(PasswordDialog& dialog) : dialog_(dialog) {}
    // The second edit and its captions only in set mode.
    void initialize() override;

private:
    PasswordDialog& dialog_;
};

class PasswordDialog : public OV::VUX::Dialog, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTitle = "Enter Password";
    static constexpr const char* kMismatchText = "The two passwords do not match!";
    static constexpr const char* kRemoveText = "Leaving this empty will remove your password.\nReally remove the password?";
    static constexpr int32_t kOk = 1;
    static constexpr int32_t kCancel = 2;

    PasswordDialog(OV::VUX::ResourceManager* resources, bool checkMode);
    ~PasswordDialog() override;

    bool IsReady() const { return formLoaded_; }
    bool IsCheckMode() const { return checkMode_; }
    PasswordDialogForm& form() { return form_; }
    // 0 while open or closed by its close box; then kOk or kCancel.
    int32_t GetResult() const { return result_; }
    // What OK handed back, as PasswordBytes gives it.
    const std::string& GetPassword() const { return password_; }
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    std::string editText(int32_t id) const;
    void End(int32_t result);

    bool checkMode_;
    int32_t result_ = 0;
    std::string password_;
    PasswordDialogForm form_;
    bool formLoaded_ = false;
};

// Runs the dialog modally. Set mode: the new password, empty to remove it;
// nothing when cancelled or closed. Check mode: the typed text, also after
// the close box (an empty text); nothing after Cancel or when the dialog
// could not open.
std::optional<std::string> AskPassword(OV::VUX::ResourceManager* resources, bool checkMode);
// The dialog AskPassword runs now; null while none is open.
PasswordDialog* OpenPasswordDialog();

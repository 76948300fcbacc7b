#pragma once
// "Enter Name": the name of a group's modulator, edited in one line; OK and
// Cancel. The caller's name comes in and goes out in the project's code
// page; the edit shows it in UTF-8. UI thread.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"

#include <cstdint>
#include <optional>
#include <string>

namespace OV::VUX {
class ResourceManager;
}

class ModNameDialogForm : public OV::VUX::Form {
public:
    static constexpr int32_t kFormId = 213;
    static constexpr int32_t kNameId = 16;
    static constexpr int32_t kOkId = 29;
    static constexpr int32_t kCancelId = 30;
};

class ModNameDialog : public OV::VUX::Dialog, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTitle = "Enter Name";
    static constexpr int32_t kOk = 1;
    static constexpr int32_t kCancel = 2;

    // A null name leaves the edit empty.
    ModNameDialog(OV::VUX::ResourceManager* resources, const char* currentName);
    ~ModNameDialog() override;

    bool IsReady() const { return formLoaded_; }
    ModNameDialogForm& form() { return form_; }
    // 0 while open or closed by its close box; then kOk or kCancel.
    int32_t GetResult() const { return result_; }
    // The edit's text in the project's code page.
    std::string GetName() const;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    int32_t result_ = 0;
    ModNameDialogForm form_;
    bool formLoaded_ = false;
};

// Runs the dialog modally over the current name: the new name after OK (an
// empty one too), nothing after Cancel, the close box or a dialog that could
// not open.
std::optional<std::string> AskModulatorName(OV::VUX::ResourceManager* resources, const std::string& currentName);
// The dialog AskModulatorName runs now; null while none is open.
ModNameDialog* OpenModNameDialog();

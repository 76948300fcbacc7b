#pragma once
// "Zone Auto Mapping": the template file's name tokens, each with the menu of
// what it means (root key, single key, low or high key, lowest or highest
// velocity, group name, or nothing). A meaning is held by one token at most,
// and a single key excludes a low or high key. The choices and the sample
// root key switch are the stored settings; Apply hands them to the mapping
// as often as wanted, Undo takes back the last mapping applied, Close ends
// the dialog. UI thread.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ButtonMenuControlWrapper;

namespace OV::VUX {
class ResourceManager;
}

class AutoMappingDialogForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kFormId = 211;
    static constexpr int32_t kTemplateLabelId = 4;
    static constexpr int32_t kSampleRootId = 27;
    static constexpr int32_t kUndoId = 7030;
    static constexpr int32_t kCloseId = 7031;
    static constexpr int32_t kApplyId = 7032;
    static constexpr int32_t kColumns = 6;
    // Token 1 (the name's last) to token 6.
    static constexpr std::array<int32_t, kColumns> kTokenLabelIds{11, 15, 14, 13, 12, 10};
    static constexpr std::array<int32_t, kColumns> kMenuIds{17, 21, 20, 19, 18, 16};

    // `apply` maps the selected zones, true when it ran; `undo` takes the
    // last step back, true when it did.
    AutoMappingDialogForm(std::string templateName, std::vector<std::string> tokens, std::function<bool()> apply,
                          std::function<bool()> undo);

    void initialize() override;
    void release() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The columns from the stored choices and the tokens.
    void Refresh();
    // What the menu of `column` does when entry `choice` is taken.
    void Choose(int32_t column, int32_t choice);
    void SetSampleRoot(bool on);
    ButtonMenuControlWrapper* Menu(int32_t column) const { return menus_[size_t(column)]; }
    // Mappings applied since the last undo; Undo acts while one is.
    int32_t AppliedCount() const { return applied_; }

private:
    void fillMenus();

    std::string templateName_;
    std::vector<std::string> tokens_;
    std::function<bool()> apply_;
    std::function<bool()> undo_;
    int32_t applied_ = 0;
    std::array<ButtonMenuControlWrapper*, kColumns> menus_{};
};

class AutoMappingDialog : public OV::VUX::Dialog, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTitle = "Zone Auto Mapping";

    AutoMappingDialog(OV::VUX::ResourceManager* resources, std::string templateName, std::vector<std::string> tokens,
                      std::function<bool()> apply, std::function<bool()> undo);
    ~AutoMappingDialog() override;

    bool IsReady() const { return formLoaded_; }
    AutoMappingDialogForm& form() { return form_; }
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    AutoMappingDialogForm form_;
    bool formLoaded_ = false;
};

// The meanings of the menus' entries, in their order.
const std::array<const char*, 8>& AutoMappingChoiceTexts(bool sampleRoot);

#pragma once
// The results area's page for editing one database item: its vendor, author,
// bank, comment and tempo, with its name and path shown read-only. The item's
// values are loaded when the page is shown and written back only when editing
// ends with the changes kept, and then only the fields that held a value or
// were edited, so that a value the form never showed is not overwritten.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/forms/ScrollableForm.h"

#include <cstdint>
#include <set>
#include <string>

namespace OV::VUX {
class Control;
class SwitchControl;
class TextEditControl;
class ValueEditControl;
} // namespace OV::VUX

namespace BRWS {

class BrowserSingleSaveForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "BrowserSingleSaveForm";
    static constexpr int32_t kFormId = 239;
    static constexpr int32_t kTempoId = 4;
    static constexpr int32_t kTempoClearId = 5;
    static constexpr int32_t kVendorId = 10;
    static constexpr int32_t kNameId = 26;
    static constexpr int32_t kAuthorId = 27;
    static constexpr int32_t kBankId = 28;
    static constexpr int32_t kCommentId = 30;
    static constexpr int32_t kPathId = 31;

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    void LoadItemInfo(int32_t item);
    void SaveItemInfo(int32_t item);
    void SaveIfChanged();

    bool IsChanged() const { return changed; }
    int32_t GetItem() const { return item_; }
    // What the field of that id shows.
    std::string FieldText(int32_t id) const;
    double Tempo() const;

private:
    OV::VUX::TextEditControl* vendorEdit = nullptr;
    OV::VUX::TextEditControl* nameEdit = nullptr;
    OV::VUX::TextEditControl* authorEdit = nullptr;
    OV::VUX::TextEditControl* bankEdit = nullptr;
    OV::VUX::TextEditControl* pathEdit = nullptr;
    OV::VUX::TextEditControl* commentEdit = nullptr;
    OV::VUX::ValueEditControl* tempoEdit = nullptr;
    OV::VUX::SwitchControl* tempoClearSwitch = nullptr;
    bool changed = false;
    bool found = false;
    int32_t item_ = -1;
    // The property keys that held a value when loaded, or were edited since.
    std::set<std::string> keptKeys;
};

// The scrolled page that holds the single item form at the full width.
class SingleEditScrollForm : public OV::VUX::ScrollableForm {
public:
    static constexpr const char* kTypeName = "SingleEditScrollForm";
    static constexpr int32_t kFormId = 229;

    void initialize() override;
    void setViewSize(OV::UIA::Size size) override;

    BrowserSingleSaveForm* GetEditForm() const;

private:
    OV::VUX::Control* editControl = nullptr;
    int32_t editHeight = 0;
};

} // namespace BRWS

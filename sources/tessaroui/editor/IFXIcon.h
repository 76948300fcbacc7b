#pragma once
// An effect chain's slot icon: the effect's name on a plate that is lit
// while its slot is the selected one. `IFXIcon` is the sub-form control a
// chain panel holds; it shows an `IFXIconForm` (form 43). The chain panels
// also use one as the icon that follows the pointer while an effect is
// dragged. UI thread only.

#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>
#include <string>

namespace OV::VUX {
class LabelControl;
}

class IFXIconForm : public OV::VUX::Form {
public:
    static constexpr const char* kTypeName = "IFXIconForm";
    static constexpr int32_t kFormId = 43;
    static constexpr int32_t kBackgroundId = 42;
    static constexpr int32_t kNameId = 44;
    static constexpr uint32_t kActiveColour = 0xFFBCAE9E;
    static constexpr uint32_t kInactiveColour = 0xFF5A514D;

    void initialize() override;
    // The effect code of the slot (kind 4 in bits 16-23, the type in bits
    // 8-15, a filter's type in bits 0-7); negative for an empty slot.
    void SetEffectType(int32_t moduleType);
    void SetActive(bool active);
    // The name and the plate of another icon.
    void CopyLookFrom(const IFXIconForm& other);
    int32_t GetEffectType() const { return moduleType_; }
    bool IsActive() const { return active_; }
    const std::string& GetName() const { return name_; }

private:
    void redraw();

    int32_t moduleType_ = -1;
    bool active_ = false;
    std::string name_;
    OV::VUX::LabelControl* background_ = nullptr;
    OV::VUX::LabelControl* nameLabel_ = nullptr;
};

class IFXIcon : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "IFXIcon";
    IFXIcon();
    // Null until the control is attached to a form.
    IFXIconForm* GetIconForm() const;
};

// The slot icon's control and form types, before the first chain form loads.
void RegisterEffectSlotIconTypes();

#pragma once
// An effect chain's slot icon: the effect's name on a plate that is lit
// while its slot is the selected one, and a switch in its corner that takes
// the effect out of the chain. `IFXIcon` is the sub-form control of the
// chain forms; it shows an `IFXIconForm` (form 43). The chain panels also
// use one as the icon that follows the pointer while an effect is dragged.
// UI thread only.

#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>
#include <string>

class IFXChainModule;

namespace OV::VUX {
class LabelControl;
class SwitchControl;
} // namespace OV::VUX

class IFXIconForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "IFXIconForm";
    static constexpr int32_t kFormId = 43;
    static constexpr int32_t kBackgroundId = 42;
    static constexpr int32_t kNameId = 44;
    static constexpr int32_t kRemoveSwitchId = 1;
    static constexpr uint32_t kActiveColour = 0xFFBCAE9E;
    static constexpr uint32_t kInactiveColour = 0xFF5A514D;

    // The remove switch hidden until the chain shows an effect in the slot.
    void initialize() override;
    // The remove switch: the slot's effect leaves its chain, one undo step.
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // The chain panel and the slot the icon stands for; a null owner for
    // the drag icon, which removes nothing.
    void SetPlace(IFXChainModule* owner, int32_t effectSlot);
    // The effect code of the slot (kind 4 in bits 16-23, the type in bits
    // 8-15, a filter's type in bits 0-7); negative for an empty slot, which
    // shows no name and no remove switch.
    void SetEffectType(int32_t moduleType);
    void SetActive(bool active);
    // The name and the plate of another icon.
    void CopyLookFrom(const IFXIconForm& other);
    int32_t GetEffectType() const { return moduleType_; }
    bool IsActive() const { return active_; }
    const std::string& GetName() const { return name_; }
    // Null before the form was initialised.
    OV::VUX::SwitchControl* GetRemoveSwitch() const { return removeSwitch_; }

private:
    void redraw();

    IFXChainModule* owner_ = nullptr;
    int32_t effectSlot_ = -1;
    int32_t moduleType_ = -1;
    bool active_ = false;
    std::string name_;
    OV::VUX::LabelControl* background_ = nullptr;
    OV::VUX::LabelControl* nameLabel_ = nullptr;
    OV::VUX::SwitchControl* removeSwitch_ = nullptr;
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

/*
 * Keeps the look of one effect slot in step with a few stored values: the effect code, the active
 * flag and the owner. The setters store their value, and those that change the name or the plate
 * end in redraw(), which works out the text, the plate colour and the remove switch afresh. A
 * click on that switch goes back to the owning chain panel as a remove choice for the stored slot.
 * The form types have to be registered before a form that uses them is built by name.
 */
#include "tessaroui/editor/IFXIcon.h"

#include "engine/parameters/ModuleShortCode.h"
#include "engine/parameters/ModuleTypeNames.h"
#include "tessaroui/editor/IFXChainModule.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/resource/Font.h"

namespace {

// Compared with bits 8-15 of an effect code: 0x040803 has 8 there, so it is a filter, of type 3.
constexpr int32_t kFilterEffectType = 8;

OV::VUX::Form* makeIconForm()
{
    return new IFXIconForm();
}

OV::VUX::Control* makeIcon()
{
    return new IFXIcon();
}

} // namespace

void RegisterEffectSlotIconTypes()
{
    OV::VUX::registerFormType(IFXIconForm::kTypeName, &makeIconForm);
    OV::VUX::registerControlType(IFXIcon::kTypeName, &makeIcon);
}

void IFXIconForm::initialize()
{
    // A second pass would add this form to the remove switch as a listener once more.
    if (isInitialised()) return;
    OV::VUX::Form::initialize();
    background_ = dynamic_cast<OV::VUX::LabelControl*>(findControl(kBackgroundId));
    nameLabel_ = dynamic_cast<OV::VUX::LabelControl*>(findControl(kNameId));
    removeSwitch_ = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kRemoveSwitchId));
    if (removeSwitch_ != nullptr) removeSwitch_->addListener(this);
    redraw();
}

bool IFXIconForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (controlId != kRemoveSwitchId || code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (owner_ != nullptr && moduleType_ >= 0) owner_->ApplySlotChoice(effectSlot_, IFXChainModule::kRemoveEntry);
    return true;
}

// Does not redraw, so the remove switch follows a new owner only at the next SetEffectType(),
// SetActive() or CopyLookFrom().
void IFXIconForm::SetPlace(IFXChainModule* owner, int32_t effectSlot)
{
    owner_ = owner;
    effectSlot_ = effectSlot;
}

void IFXIconForm::SetEffectType(int32_t moduleType)
{
    moduleType_ = moduleType;
    redraw();
}

void IFXIconForm::SetActive(bool active)
{
    active_ = active;
    redraw();
}

void IFXIconForm::CopyLookFrom(const IFXIconForm& other)
{
    // Owner and slot stay as they are: a drag icon without an owner copies the look but gets no
    // remove switch.
    moduleType_ = other.moduleType_;
    active_ = other.active_;
    redraw();
}

void IFXIconForm::redraw()
{
    const char* name = nullptr;
    if (moduleType_ >= 0) {
        // A filter is known by its own type's name.
        if (((moduleType_ >> 8) & 0xFF) == kFilterEffectType) name = GetModuleSubtypeName(moduleType_, true);
        // Clearing bits 0-7 leaves the plain type, 0x040803 becoming 0x040800. A filter whose own
        // type has no name ends up here too.
        if (name == nullptr) name = GetModuleTypeName(moduleType_ & ~0xFF, true);
    }
    // A name wider than the label gives way to the type's letter code.
    if (name != nullptr && nameLabel_ != nullptr) {
        const OV::VUX::Font* font = nameLabel_->getFont();
        const char* code = GetModuleShortCode(moduleType_);
        if (font != nullptr && code != nullptr && font->getTextWidth(name) > nameLabel_->getRect().width())
            name = code;
    }
    // Holds the text as shown, so GetName() returns the letter code when the full name was too
    // wide.
    name_ = name != nullptr ? name : "";
    if (nameLabel_ != nullptr) nameLabel_->setText(name_);
    if (background_ != nullptr) background_->setBackgroundColor(active_ ? kActiveColour : kInactiveColour);
    if (removeSwitch_ != nullptr) {
        // Only a chain's own icon of an effect removes it.
        const bool removable = owner_ != nullptr && moduleType_ >= 0;
        removeSwitch_->setVisible(removable);
        removeSwitch_->setEnabled(removable);
    }
    invalidateAll();
}

IFXIcon::IFXIcon()
{
    setFormTypeName(IFXIconForm::kTypeName);
    setFormId(IFXIconForm::kFormId);
}

IFXIconForm* IFXIcon::GetIconForm() const
{
    return dynamic_cast<IFXIconForm*>(getSubForm());
}

/*
 * Shared helpers between the option pages and their controls. Controls are found by id and cast to
 * the expected type, and a missing or different control is passed over, so a page works with a
 * form that lacks some of them. The OptListenTo functions prepare a control before they register
 * the page, while the others show a value or read one back without touching the listeners.
 */
#include "tessaroui/dialogs/OptPageControls.h"

#include "formats/files/BPath.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/menus/MenuHost.h"

#include <string>

namespace {

OV::VUX::ControlListener* optListenerOf(OV::VUX::Form& page)
{
    // Form is not itself taken as a listener, so the cast looks for that side of the page's actual
    // class. Casting a pointer gives null for a page without one, where a reference cast would
    // throw.
    return dynamic_cast<OV::VUX::ControlListener*>(&page);
}

} // namespace

OV::VUX::SwitchControl* OptListenToSwitch(OV::VUX::Form& page, int32_t id, bool state)
{
    auto* box = dynamic_cast<OV::VUX::SwitchControl*>(page.findControl(id));
    if (box == nullptr) return nullptr;
    // Set before the listener is added, so that showing the stored state cannot reach the page as
    // a user's change.
    box->setState(state ? 1 : 0);
    if (OV::VUX::ControlListener* listener = optListenerOf(page)) box->addListener(listener);
    return box;
}

bool OptSwitchIsOn(const OV::VUX::Form& page, int32_t id)
{
    const auto* box = dynamic_cast<const OV::VUX::SwitchControl*>(page.findControl(id));
    return box != nullptr && box->getState() != 0;
}

void OptShowSwitch(const OV::VUX::Form& page, int32_t id, bool on)
{
    if (auto* box = dynamic_cast<OV::VUX::SwitchControl*>(page.findControl(id))) box->setState(on ? 1 : 0);
}

BasicValueEdit* OptListenToValueEdit(OV::VUX::Form& page, int32_t id, int32_t minimum, int32_t maximum,
                                     int32_t value)
{
    auto* edit = dynamic_cast<BasicValueEdit*>(page.findControl(id));
    if (edit == nullptr) return nullptr;
    // The range with its step of 1 is set before the value, which is then shown within the right
    // limits.
    edit->SetRange(nullptr, minimum, maximum, 1);
    if (edit->subForm != nullptr && edit->subForm->valueEdit != nullptr)
        edit->subForm->valueEdit->setValue(OV::VUX::AlphaNumericalValue::fromInt(value), false, 0, nullptr, false);
    if (OV::VUX::ControlListener* listener = optListenerOf(page)) edit->addListener(listener);
    return edit;
}

int32_t OptValueOf(const OV::VUX::Form& page, int32_t id, int32_t fallback)
{
    const auto* edit = dynamic_cast<const BasicValueEdit*>(page.findControl(id));
    // The cast cuts towards zero, so half a unit is added away from zero first: 63.6 becomes 64.1
    // and then 64, -2.5 becomes -3.
    return edit != nullptr ? int32_t(edit->GetValue() + (edit->GetValue() < 0 ? -0.5 : 0.5)) : fallback;
}

ButtonMenuControlWrapper* OptMenu(const OV::VUX::Form& page, int32_t id)
{
    return dynamic_cast<ButtonMenuControlWrapper*>(page.findControl(id));
}

ButtonMenuControlWrapper* OptListenToMenu(OV::VUX::Form& page, int32_t id)
{
    ButtonMenuControlWrapper* menu = OptMenu(page, id);
    if (menu == nullptr) return nullptr;
    // Emptying lets the page add its entries from index 0, whatever the form's menu held before.
    menu->GetPopupMenu().clear();
    menu->SetCaptionFollowsSelection(true);
    if (OV::VUX::ControlListener* listener = optListenerOf(page)) menu->addListener(listener);
    return menu;
}

void OptShowMenuChoice(ButtonMenuControlWrapper* menu, int32_t commandId)
{
    if (menu == nullptr) return;
    OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
    // A stored value without an entry ends here, before the button is touched.
    if (!popup.selectItemById(commandId)) return;
    menu->SyncFromMenu();
    // The entry's caption is set after the sync so that it has the last word; it can be shorter
    // than the menu text, as with "relaxed".
    menu->setText(popup.getItemCaption(popup.selectedIndex()));
    menu->invalidate(OV::VUX::Control::kAllDirty);
}

int32_t OptChosenCommand(ButtonMenuControlWrapper* menu)
{
    const OV::VUX::PopupMenu::Item* item = menu != nullptr ? menu->ChosenItem() : nullptr;
    return item != nullptr ? int32_t(item->id) : -1;
}

BPath OptChoosePath(OV::VUX::Form& page, int32_t kind, const char* title, const BPath& start)
{
    OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(&page);
    // A page without a form manager still gets its dialog, only without an owner window.
    CustomFileDialog dialog(manager != nullptr ? manager->getWindowingFrame() : nullptr, page.getResourceManager());
    dialog.SetKind(kind);
    if (!start.IsEmpty()) dialog.SetInitialPath(start);
    // Show takes its heading as a BPath, so the title is wrapped in one; it is text and not a
    // location.
    const BPath heading = title != nullptr ? BPath(title, false) : BPath();
    // A cancelled dialog and one without results look the same to the caller, who takes the empty
    // path as "keep what is stored".
    if (!dialog.Show(heading) || dialog.GetResultCount() == 0) return BPath();
    return dialog.GetResultPath(0);
}

void OptShowPath(const OV::VUX::Form& page, int32_t fieldId, const BPath& path)
{
    auto* field = dynamic_cast<OV::VUX::TextEditControl*>(page.findControl(fieldId));
    if (field == nullptr) return;
    std::string text;
    if (!path.IsEmpty()) path.FormatPlain(text, BPath::kStyleNative);
    // Tests the text and not the path, so a path that formats to nothing also shows as not set.
    field->setText(text.empty() ? std::string(kOptNotSet) : text);
    field->invalidate(OV::VUX::Control::kAllDirty);
}

#pragma once
// A button menu whose content is a drawn popup menu that the owner fills: the
// list-based menu is rebuilt from it whenever it is about to open, and a
// choice is written back into it (selection, check marks) and reported as the
// chosen item's index. This is the control GUI resources call a popup menu.
// UI thread only.

#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <cstdint>

class ButtonMenuControlWrapper : public ButtonMenuControl2 {
public:
    static constexpr const char* kTypeName = "ButtonMenuControlWrapper";
    static constexpr int32_t kLevelDestroyedNotice = 100102;

    ButtonMenuControlWrapper();
    ~ButtonMenuControlWrapper() override;

    void attach(OV::VUX::ControlParent* parent) override;
    // The switch record, then the menu's entries; a version above 1 of the
    // entry list is fatal. False leaves the entries read so far.
    bool load(OV::GP::Stream& stream) override;
    // The record load reads: a form resource may carry the control.
    bool save(OV::GP::Stream& stream) override;
    bool notifyListeners(int32_t code, void* data, bool stopAtFirst) override;

    OV::VUX::PopupMenu& GetPopupMenu() { return popup_; }
    // The entry chosen last, in whichever sub-menu it sits; null for none.
    const OV::VUX::PopupMenu::Item* ChosenItem();
    // The entries again from the popup, and the caption from its selection.
    void SyncFromMenu();
    void SetValue(int32_t value);
    int32_t GetValue() const { return value_; }
    // Rebuilt from the popup, for owners that open it themselves.
    EasyPopupMenuControl& GetMenuControl();

private:
    bool takeChoice(ButtonMenuChoiceRecord& choice);

    OV::VUX::PopupMenu popup_;
    int32_t value_ = 0;
};

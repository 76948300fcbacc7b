#include "tessaroui/frontend/FrontEndFormTypes.h"

#include "gp/ResourceRegistry.h"
#include "tessaroui/dialogs/InstPropertiesDialog.h"
#include "tessaroui/dialogs/OptDialog.h"
#include "tessaroui/browser/BrowserTypes.h"
#include "tessaroui/frontend/InstHeaderTypes.h"
#include "tessaroui/frontend/MainFrameTypes.h"
#include "tessaroui/frontend/RackTypes.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/DropFormats.h"
#include "tessaroui/widgets/WidgetTypes.h"

#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <stdexcept>

namespace {

// Font 56, while the program's resources have it; else the toolkit's font
// stays, so that no menu (nor the menu bar) is drawn without one.
uint32_t popupMenuFont()
{
    constexpr int32_t kPopupMenuFont = 56;
    try {
        OV::GP::lookupIndexedResource("FNT", kPopupMenuFont);
        return kPopupMenuFont;
    } catch (const std::runtime_error&) {
        return OV::VUX::PopupMenu::defaultFontId();
    }
}

} // namespace

void RegisterFrontEndFormTypes()
{
    OV::VUX::registerListControl();
    OV::VUX::PopupMenu::setDefaultStyle(popupMenuFont(), 0xFFF8F8F8, 0xFFCFCFCF, 0x73000000, 0xFF000000, false);
    // The classes that exist of the registry's list, in its order: the header
    // and info bars, the widget library, the rack's forms, the instrument
    // headers and containers, then the options dialog's page holder and pages
    // with the audio host's sound-card and MIDI forms.
    RegisterMainFrameTypes();
    RegisterWidgetTypes();
    RegisterBrowserTypes();
    RegisterRackTypes();
    RegisterInstHeaderTypes();
    RegisterInstPropertyTypes();
    RegisterOptionsDialogTypes();
    ButtonMenuControl2::menuPlacement = ButtonMenuControl2::kAtBottomLeft;
    RegisterDropFormats();
}

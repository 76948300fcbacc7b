#include "tessaroui/browser/BrowserViewMonitor.h"

#include "gp/FeatureSwitches.h"
#include "tessaroui/browser/BrowserCreateLib.h"
#include "vux/core/src/controls/SwitchControl.h"

void BrowserViewMonitor::initialize()
{
    if (isInitialised()) return;
    BrowserView::initialize();
    const bool offered = OV::GP::isFeatureSwitchOn(kCreateLibSwitch);
    for (const int32_t id : {kCreateLibPageId, kCreateLibButtonId})
        if (OV::VUX::Control* control = findControl(id)) {
            control->setVisible(offered);
            control->setEnabled(offered);
        }
    // The one page there is stays chosen.
    if (auto* button = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kCreateLibButtonId))) button->setState(1);
}

BrowserCreateLib* BrowserViewMonitor::GetCreateLibPage() const
{
    auto* page = dynamic_cast<OV::VUX::SubFormControl*>(findControl(kCreateLibPageId));
    return page != nullptr && page->isVisible() ? dynamic_cast<BrowserCreateLib*>(page->getSubForm()) : nullptr;
}

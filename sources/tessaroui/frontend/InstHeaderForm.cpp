#include "tessaroui/frontend/InstHeaderForm.h"

#include "tessaroui/frontend/InstHeaderBase.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/detail/PanelItem.h"

void InstHeaderForm::initialize()
{
    if (isInitialised()) return;
    OV::VUX::Form::initialize();
    setBackgroundMode(OV::VUX::DETAIL::PanelItem::kColourFill);
    setBackgroundColor(0xFFFF0000);
    if (auto* background = dynamic_cast<OV::VUX::LabelControl*>(findControl(kBackgroundLabelId))) {
        background->setBackgroundColor(InstHeaderBase::kHeaderColour);
        const OV::UIA::Size size = getSize();
        background->setRect({0, 0, size.width, size.height});
    }
    for (const int32_t id : {kProgressTrackId, kProgressFillId})
        if (OV::VUX::Control* bar = findControl(id)) bar->setVisible(false);
    if (const OV::VUX::Control* fill = findControl(kProgressFillId)) progressFullWidth_ = fill->getRect().width();
}

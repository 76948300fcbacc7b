/*
 * Runs a row of tab switches over a set of views, showing one at a time. initialize finds the
 * controls and records their design geometry, from which setSize later stretches the tabs.
 * SelectView activates a view when it is first chosen, and activated remembers which are done.
 * Controls that are not found stay null and are stepped over.
 */
#include "tessaroui/browser/BrowserContainerForm.h"

#include "formats/files/BAppSettings.h"
#include "tessaroui/browser/BrowserView.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <algorithm>

void BrowserContainerForm::initialize()
{
    if (isInitialised()) return;
    Form::initialize();
    for (int32_t i = 0; i < kViewCount; ++i) {
        viewControls[i] = dynamic_cast<BrowserViewSubFormControl*>(findControl(kViewControlIds[i]));
        tabSwitches[i] = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kTabSwitchIds[i]));
        if (tabSwitches[i] == nullptr) continue;
        // setSize scales these recorded widths, not the current ones, so rounding does not pile up
        // over repeated resizes.
        tabWidths[i] = tabSwitches[i]->getRect().width();
        tabSwitches[i]->addListener(this);
        tabSwitches[i]->invalidate(OV::VUX::Control::kAllDirty);
    }
    designWidth = getSize().width;
    firstTabLeft = tabSwitches[0] != nullptr ? tabSwitches[0]->getRect().left : 0;
    rightMargin = tabSwitches[4] != nullptr ? designWidth - tabSwitches[4]->getRect().right - 3 : 3;
    // Comes last because SelectView works on the arrays filled above.
    SelectView(std::clamp(BAppSettings::Get().lastBrowserView, 0, kViewCount - 1));
}

BrowserViewSubFormControl* BrowserContainerForm::GetViewControl(int32_t index) const
{
    return index >= 0 && index < kViewCount ? viewControls[index] : nullptr;
}

OV::VUX::SwitchControl* BrowserContainerForm::GetTabSwitch(int32_t index) const
{
    return index >= 0 && index < kViewCount ? tabSwitches[index] : nullptr;
}

// A deferred view borrows the first host found among the other views, or gets null. The index is
// marked even without a control, so SelectView does not retry it.
void BrowserContainerForm::activate(int32_t index)
{
    BrowserViewSubFormControl* control = viewControls[index];
    if (control != nullptr) {
        ModuleHost* host = nullptr;
        for (BrowserViewSubFormControl* other : viewControls)
            if (host == nullptr && other != nullptr && other->GetView() != nullptr) host = other->GetView()->GetHost();
        control->BuildDeferredView(host);
    }
    if (control != nullptr && control->GetView() != nullptr) control->GetView()->Activate();
    activated[index] = 1;
}

void BrowserContainerForm::SelectView(int32_t index)
{
    index = std::clamp(index, 0, kViewCount - 1);
    if (activated[index] == 0) activate(index);
    BAppSettings::Get().lastBrowserView = index;
    selected = index;
    for (int32_t i = 0; i < kViewCount; ++i) {
        if (tabSwitches[i] == nullptr) continue;
        const bool shown = i == index;
        if (viewControls[i] != nullptr) {
            viewControls[i]->setVisible(shown);
            viewControls[i]->setEnabled(shown);
        }
        tabSwitches[i]->setState(shown ? 1 : 0);
    }
}

// An index out of range activates the views not yet done; a valid one is activated even if it was
// before.
void BrowserContainerForm::ActivateViews(int32_t index)
{
    if (index < 0 || index >= kViewCount) {
        for (int32_t i = 0; i < kViewCount; ++i)
            if (activated[i] == 0) activate(i);
        return;
    }
    activate(index);
}

void BrowserContainerForm::setSize(OV::UIA::Size size)
{
    Form::setSize(size);
    const int32_t c = firstTabLeft + rightMargin + 4;
    // With margins c = 10, a design width of 500 and a new width of 745, the scale is 735 / 490 =
    // 1.5, so an 80 wide tab takes 120. f keeps the fractions between tabs, and the last tab ends
    // at the right margin.
    const double scale = designWidth - c != 0 ? static_cast<double>(size.width - c) / (designWidth - c) : 1.0;
    int32_t x = tabSwitches[0] != nullptr ? tabSwitches[0]->getRect().left : firstTabLeft;
    double f = x;
    for (int32_t i = 0; i < kViewCount; ++i) {
        if (tabSwitches[i] == nullptr) continue;
        if (viewControls[i] != nullptr) viewControls[i]->setRect({0, 0, size.width, size.height});
        f += tabWidths[i] * scale;
        OV::GP::Rect rect = tabSwitches[i]->getRect();
        rect.left = x;
        rect.right = i == kViewCount - 1 ? size.width - rightMargin : static_cast<int32_t>(f + 0.5);
        tabSwitches[i]->setRect(rect);
        x = rect.right + 1;
    }
}

bool BrowserContainerForm::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (code == 100004 || code == 100005) return false;
    for (int32_t i = 0; i < kViewCount; ++i) {
        if (kTabSwitchIds[i] != controlId) continue;
        SelectView(i);
        return true;
    }
    return false;
}

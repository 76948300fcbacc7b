/*
 * Shows a title and six text lines in columns and slides the lines sideways when some lie out of
 * view. setSize puts everything in its starting place and drops a slide under way; SetLines
 * changes the texts without moving them. A button sets direction_, and ticks then move the lines
 * until one column width is covered. Which button is live depends on both texts and positions, so
 * UpdateScrollButtons runs after a layout, after new texts and at the end of a slide.
 */
#include "tessaroui/frontend/InfoBarFileInfo.h"

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <algorithm>

namespace {

const std::string& noText()
{
    // The getters return references, so the empty result needs an object that outlives the call.
    static const std::string empty;
    return empty;
}

// Moves only horizontally, keeping top and bottom, and accepts null so that callers can pass
// controls that were not found.
void moveTo(OV::VUX::Control* control, int32_t left, int32_t width)
{
    if (control == nullptr) return;
    const OV::GP::Rect& rect = control->getRect();
    control->setRect({left, rect.top, left + width, rect.bottom});
}

} // namespace

void InfoBarFileInfo::initialize()
{
    if (isInitialised()) return;
    Module::initialize();
    getControlAs(scrollOn_, kScrollOnId);
    getControlAs(scrollBack_, kScrollBackId);
    getControlAs(title_, kTitleId);
    getControlAs(buttonBackground_, kButtonBackgroundId);
    for (OV::VUX::SwitchControl* button : {scrollOn_, scrollBack_})
        if (button != nullptr) button->addListener(this);
    if (title_ != nullptr) title_->setEnabled(false);
    for (size_t i = 0; i < lines_.size(); ++i) {
        getControlAs(lines_[i], kLineIds[i]);
        if (lines_[i] == nullptr) continue;
        lines_[i]->setEnabled(false);
        lines_[i]->setVisible(true);
        lines_[i]->setHasFocusFrame(false);
        lines_[i]->setHasDisabledFrame(false);
        moveTo(lines_[i], lines_[i]->getRect().left, kColumnWidth);
    }
}

void InfoBarFileInfo::setSize(OV::UIA::Size size)
{
    Module::setSize(size);
    const int32_t width = size.width;
    int32_t buttonsLeft = width;
    // Both buttons take the same place, 6 short of the right edge. With width 400 and buttons 20
    // wide they start at 374, which becomes the limit for title and columns; without buttons the
    // limit is the full width.
    for (OV::VUX::SwitchControl* button : {scrollOn_, scrollBack_}) {
        if (button == nullptr) continue;
        const int32_t buttonWidth = button->getRect().width();
        moveTo(button, width - 6 - buttonWidth, buttonWidth);
        buttonsLeft = width - 6 - buttonWidth;
    }
    moveTo(buttonBackground_, buttonsLeft - 1, width - (buttonsLeft - 1));
    if (title_ != nullptr) moveTo(title_, title_->getRect().left, buttonsLeft - title_->getRect().left);
    const int32_t columns = std::clamp(width / kColumnWidth, 1, 3);
    const int32_t columnWidth = buttonsLeft / columns;
    if (columnWidth > 0)
        for (size_t i = 0; i < lines_.size(); ++i) moveTo(lines_[i], static_cast<int32_t>(i / 2) * columnWidth, columnWidth);
    // The lines are back at their starting places, so a remaining slide would carry them off the
    // column grid.
    direction_ = 0;
    scrolled_ = 0;
    UpdateScrollButtons();
}

void InfoBarFileInfo::SetLines(const std::string& title, const std::array<std::string, 6>& lines)
{
    if (title_ != nullptr) title_->setText(title);
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i] != nullptr) lines_[i]->setText(lines[i]);
    UpdateScrollButtons();
    invalidateAll();
}

const std::string& InfoBarFileInfo::GetTitle() const
{
    return title_ != nullptr ? title_->getText() : noText();
}

const std::string& InfoBarFileInfo::GetLine(size_t index) const
{
    return index < lines_.size() && lines_[index] != nullptr ? lines_[index]->getText() : noText();
}

void InfoBarFileInfo::UpdateScrollButtons()
{
    // Both go off first; a line out of view then turns its button on again. Empty lines do not
    // count, so a blank last column offers no scrolling.
    for (OV::VUX::SwitchControl* button : {scrollOn_, scrollBack_})
        if (button != nullptr) button->setEnabled(false);
    for (OV::VUX::TextEditControl* line : lines_) {
        if (line == nullptr || line->getText().empty()) continue;
        OV::VUX::SwitchControl* button = line->getRect().left < 0 ? scrollBack_
                                         : line->getRect().right > getSize().width ? scrollOn_
                                                                                   : nullptr;
        if (button == nullptr) continue;
        button->setState(0);
        button->setEnabled(true);
    }
}

bool InfoBarFileInfo::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (code == OV::VUX::ControlNotice::kGestureBegan || code == OV::VUX::ControlNotice::kGestureEnded) return true;
    // Scrolling back moves the lines right, scrolling on moves them left and so brings later
    // columns into view.
    if (controlId == kScrollBackId) startScroll(+1);
    else if (controlId == kScrollOnId) startScroll(-1);
    return true;
}

void InfoBarFileInfo::startScroll(int32_t direction)
{
    // A click during a slide is ignored, so direction and distance cannot change halfway through a
    // column.
    if (direction_ != 0) return;
    direction_ = direction;
    scrolled_ = 0;
    invalidateAll();
}

bool InfoBarFileInfo::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick && direction_ != 0) scrollStep();
    return Module::onEvent(event, record, extra);
}

void InfoBarFileInfo::scrollStep()
{
    const int32_t columnWidth = lines_[0] != nullptr ? lines_[0]->getRect().width() : 0;
    // The last step is cut to what remains: a column of 187 takes nine steps of 20 and one of 7.
    // Without a first line the width is 0, and the slide ends on its first tick.
    const int32_t step = std::min(kScrollStep, columnWidth - scrolled_);
    for (OV::VUX::TextEditControl* line : lines_)
        if (line != nullptr) moveTo(line, line->getRect().left + step * direction_, line->getRect().width());
    scrolled_ += step;
    if (scrolled_ >= columnWidth) {
        direction_ = 0;
        scrolled_ = 0;
        UpdateScrollButtons();
    }
    invalidateAll();
}

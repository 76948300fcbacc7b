/*
 * Shows a loop's number with a play switch and a remove button, and passes their clicks on to the
 * owning editor module together with the loop's index. The form finds its controls by id in
 * initialize and copes with missing ones. The owner sets the index and the playing state from
 * outside, while setSize decides from the width which parts fit. Clicks have no effect until
 * SetOwner was called.
 */
#include "tessaroui/editor/SampleLoopTransport.h"

#include "tessaroui/editor/SampleEditorModule.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <fmt/format.h>

// Returns at once when called again, which keeps this form from being added twice as a listener.
// The closing SetLoopIndex writes the label's text, as an index set earlier had no label to go to.
void SampleLoopTransport::initialize()
{
    if (isInitialised()) return;
    OV::VUX::Form::initialize();
    label_ = dynamic_cast<OV::VUX::LabelControl*>(findControl(kLabelId));
    playSwitch_ = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kPlayId));
    removeButton_ = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kRemoveId));
    for (OV::VUX::Control* control : {static_cast<OV::VUX::Control*>(playSwitch_),
                                      static_cast<OV::VUX::Control*>(removeButton_)})
        if (control != nullptr) control->addListener(this);
    SetLoopIndex(loopIndex_);
}

void SampleLoopTransport::show(OV::VUX::Control* control, bool shown)
{
    if (control == nullptr) return;
    control->setVisible(shown);
    control->setEnabled(shown);
}

// With a label 40 wide and both switches 12, all three show from width 66 on. At 60 the remove
// button is gone, at 54 the label too, and the play switch moves to 0; below 12 nothing is left.
// Only the x positions change, so the measured widths stay the same from call to call.
void SampleLoopTransport::setSize(OV::UIA::Size size)
{
    OV::VUX::Form::setSize(size);
    const int32_t w = size.width;
    const int32_t labelWidth = label_ != nullptr ? label_->getRect().width() : 0;
    const int32_t playWidth = playSwitch_ != nullptr ? playSwitch_->getRect().width() : 0;
    const int32_t removeWidth = removeButton_ != nullptr ? removeButton_->getRect().width() : 0;
    show(label_, w >= playWidth + labelWidth + 4);
    show(playSwitch_, w >= playWidth);
    show(removeButton_, w >= labelWidth + playWidth + removeWidth + 2);
    auto place = [](OV::VUX::Control* control, int32_t x) {
        if (control == nullptr) return;
        const OV::GP::Rect r = control->getRect();
        control->setRect({x, r.top, x + r.width(), r.bottom});
    };
    // Without room for the label the switch takes the left; the remove
    // button keeps to the right edge.
    place(playSwitch_, w >= labelWidth + playWidth + 4 ? labelWidth + 2 : 0);
    place(removeButton_, w - removeWidth);
}

// An index outside the range leaves both the former index and the label's text as they were.
void SampleLoopTransport::SetLoopIndex(int32_t index)
{
    if (index < 0 || index > 7) return;
    loopIndex_ = index;
    if (label_ != nullptr) label_->setText(fmt::format("Loop {}", index + 1));
}

void SampleLoopTransport::SetPlaying(bool playing)
{
    if (playing == playing_) return;
    playing_ = playing;
    if (playSwitch_ != nullptr) playSwitch_->setState(playing ? 1 : 0);
}

// Returns false even after acting on a click. The owner's calls use the index at the time of the
// click.
bool SampleLoopTransport::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (code != OV::VUX::ControlNotice::kValueChanged || owner_ == nullptr) return false;
    if (controlId == kPlayId) owner_->ToggleLoopPreview(loopIndex_);
    if (controlId == kRemoveId) owner_->RemoveLoop(loopIndex_);
    return false;
}

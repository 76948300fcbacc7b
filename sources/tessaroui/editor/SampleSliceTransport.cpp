/*
 * Passes clicks on the play, remove and lock controls to the owning editor module with the index
 * of the slice, and fits the controls to the slice's width. The three share one array whose order
 * initialize, setSize and SetPlaying all rely on.
 */
#include "tessaroui/editor/SampleSliceTransport.h"

#include "tessaroui/editor/SampleEditorModule.h"
#include "vux/core/src/controls/SwitchControl.h"

void SampleSliceTransport::initialize()
{
    if (isInitialised()) return;
    OV::VUX::Form::initialize();
    // This order must match the flags in setSize, and play must stay first because SetPlaying uses
    // entry 0.
    const std::array<int32_t, 3> ids{kPlayId, kRemoveId, kLockId};
    for (size_t i = 0; i < ids.size(); ++i) {
        controls_[i] = dynamic_cast<OV::VUX::SwitchControl*>(findControl(ids[i]));
        if (controls_[i] != nullptr) controls_[i]->addListener(this);
    }
}

void SampleSliceTransport::setSize(OV::UIA::Size size)
{
    OV::VUX::Form::setSize(size);
    const int32_t w = size.width;
    // At width 20 play and remove show; at 10 only remove does, moved to x 0; at 0 none.
    const std::array<bool, 3> shown{w >= kPlayWidth, w > 0, w >= kLockWidth};
    // The shown controls close up from the left, so the remove button of a
    // narrow slice stays over it.
    int32_t x = 0;
    for (size_t i = 0; i < controls_.size(); ++i) {
        OV::VUX::SwitchControl* control = controls_[i];
        if (control == nullptr) continue;
        control->setVisible(shown[i]);
        control->setEnabled(shown[i]);
        if (!shown[i]) continue;
        const OV::GP::Rect r = control->getRect();
        control->setRect({x, r.top, x + r.width(), r.bottom});
        x += r.width();
    }
}

void SampleSliceTransport::SetPlaying(bool playing)
{
    OV::VUX::SwitchControl* play = controls_[0];
    // Compares with the switch's own state, which a click may have changed already, and sets it
    // only if it differs.
    if (play != nullptr && play->getState() != (playing ? 1 : 0)) play->setState(playing ? 1 : 0);
}

bool SampleSliceTransport::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (code != OV::VUX::ControlNotice::kValueChanged || owner_ == nullptr) return false;
    if (controlId == kPlayId) owner_->ToggleSlicePreview(sliceIndex_);
    if (controlId == kRemoveId) owner_->RemoveSlice(sliceIndex_);
    if (controlId == kLockId) owner_->ToggleSliceLock(sliceIndex_);
    return false;
}

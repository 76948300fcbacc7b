/*
 * Keeps a row of icon switches in step with the icon index stored in one program of the engine.
 * The hosting control remembers engine and program index and hands them to the strip, whether it
 * exists already or is created later. A click writes the icon into the program, and the switches
 * are then set from what the program holds. Setting the instrument only stores the pair, so
 * showing and scrolling to its icon are separate calls to make afterwards.
 */
#include "tessaroui/dialogs/ZurIconListSubForm.h"

#include "engine/face/BEngineOperations.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/patch/BProgram.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <algorithm>

namespace {

// The strip scrolls sideways only, its bar shown while the icons do not fit.
constexpr int32_t kBarWhenNeeded = 1;
constexpr int32_t kNoBar = 0;
// An icon's frame reaches this far past it.
constexpr int32_t kFrameMargin = 3;

} // namespace

void ZurIconListSubForm::initialize()
{
    if (isInitialised()) return;
    OV::VUX::ScrollableForm::initialize();
    setBackgroundMode(1);
    setBackgroundColor(kBackgroundColour);
    setHorizontalBarColor(kBackgroundColour);
    setHorizontalScrollBarMode(kBarWhenNeeded);
    setVerticalScrollBarMode(kNoBar);
    // Shown in its host's rectangle, rather than the host taking the strip's size.
    setMinimumSize(true, {1, 1});
    const OV::VUX::Control* last = findControl(IconSwitchId(kIconCount - 1));
    // Height and width both come from the last icon, which stands for the whole row; without that
    // switch the base size is 0 by 0.
    setBaseSize({ContentWidth(), last != nullptr ? last->getRect().bottom + kFrameMargin : 0});
    for (int32_t icon = 0; icon < kIconCount; ++icon)
        if (OV::VUX::Control* button = findControl(IconSwitchId(icon))) button->addListener(this);
}

int32_t ZurIconListSubForm::ContentWidth() const
{
    const OV::VUX::Control* last = findControl(IconSwitchId(kIconCount - 1));
    return last != nullptr ? last->getRect().right + kFrameMargin : 0;
}

void ZurIconListSubForm::SetInstrument(BEngine* engine, int32_t programIndex)
{
    engine_ = engine;
    programIndex_ = programIndex;
}

// Gives -1 without an engine, with a negative index or when the engine has no such program.
int32_t ZurIconListSubForm::SelectedIcon() const
{
    const BProgram* program = engine_ != nullptr && programIndex_ >= 0 ? FaceOf(engine_)->GetProgram(programIndex_) : nullptr;
    return program != nullptr ? program->zurIconIdx : -1;
}

void ZurIconListSubForm::ShowSelectedIcon()
{
    // Without an instrument the switches stay as they are; a program that can't be found turns
    // them all off.
    if (engine_ == nullptr || programIndex_ < 0) return;
    const int32_t selected = SelectedIcon();
    for (int32_t icon = 0; icon < kIconCount; ++icon)
        if (auto* button = dynamic_cast<OV::VUX::SwitchControl*>(findControl(IconSwitchId(icon))))
            button->setState(icon == selected ? 1 : 0);
}

void ZurIconListSubForm::ScrollToSelectedIcon()
{
    const int32_t selected = SelectedIcon();
    if (selected < 0 || selected >= kIconCount) return;
    const OV::VUX::Control* button = findControl(IconSwitchId(selected));
    // In a view 400 wide, an icon at left 200 stays put, while one at 201 scrolls the strip to x =
    // -201.
    if (button == nullptr || button->getRect().left <= getViewRect().width() / 2) return;
    setScrollPosition({-button->getRect().left, getScrollOffset().y}, false);
}

bool ZurIconListSubForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged || engine_ == nullptr || programIndex_ < 0) return false;
    // The ids can't simply be halved back to an icon: 56 is icon 27, but 57 is icon 28.
    for (int32_t icon = 0; icon < kIconCount; ++icon)
        if (controlId == IconSwitchId(icon)) {
            SetInstrumentIcon(*engine_, programIndex_, icon);
            // Reads the icon back from the program, so it has to follow the edit.
            ShowSelectedIcon();
            return true;
        }
    return false;
}

OV::VUX::Form* ZurIconListSubFormControl::createForm()
{
    OV::VUX::Form* form = OV::VUX::SubFormControl::createForm();
    // Passes on an instrument that was set before the strip existed.
    if (auto* strip = dynamic_cast<ZurIconListSubForm*>(form)) strip->SetInstrument(engine_, programIndex_);
    return form;
}

void ZurIconListSubFormControl::SetInstrument(BEngine* engine, int32_t programIndex)
{
    engine_ = engine;
    programIndex_ = programIndex;
    if (ZurIconListSubForm* strip = GetStrip()) strip->SetInstrument(engine, programIndex);
}

/*
 * Keeps a fader's value bar in step with its selector and shows a value hint while the handle is
 * dragged. The full length of the bar is held in barRect, and UpdateBar cuts the visible bar from
 * it, so the full rectangle must be restored before a layout and saved again after it. A change
 * notice from the selector redraws the bar, is passed on through the owner's listeners and then
 * shows or hides the panel's hint. The hint text comes from the engine for a bound parameter and
 * from the owner for an unbound one.
 */
#include "tessaroui/widgets/ComboFaderSubForm.h"

#include "tessaroui/widgets/ParameterPanel.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/KnobEventInfo.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterDescriptorTable.h"

#include "uia/Picture.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/detail/PanelItem.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/ResourceRef.h"

#include <cmath>

namespace {

// The group router's source-mode parameter: mode 6 shows semitones.
constexpr int32_t kSourceModeParameter = 697;
constexpr int32_t kSemitoneSourceMode = 6;
constexpr OV::UIA::Size kOverlayMinimum{56, 22};

// Rounds to the nearest pixel for coordinates from zero up: 41.4 gives 41 and 41.5 gives 42.
int32_t roundedBarEdge(float x)
{
    return static_cast<int32_t>(std::trunc(x + 0.5f));
}

} // namespace

void ComboFaderSubFormBase::SetLabelPicture(uint32_t pictureId)
{
    if (bar == nullptr) return;
    bar->setPictureId(pictureId);
    bar->setBackgroundMode(OV::VUX::DETAIL::PanelItem::kStretchedPictureFill);
    bar->invalidate(0);
}

void ComboFaderSubFormBase::initialize()
{
    Form::initialize();
    // A control that is absent or of another type leaves the pointer null, and the code that uses
    // fader or bar tests for that.
    fader = dynamic_cast<OV::VUX::SelectorControl*>(findControl(kFaderId));
    bar = dynamic_cast<OV::VUX::LabelControl*>(findControl(kBarId));
    if (fader != nullptr) {
        fader->setCanFocus(false);
        fader->addListener(this);
        // Only the width is wanted: the picture is given back at once.
        OV::VUX::DETAIL::ResourceRef<OV::UIA::Picture, OV::VUX::PictureManager> handle;
        handle.set(fader->getHandle().id(), getPictureManager());
        // Without a handle picture the width is 0, and the hint then travels over the selector's
        // whole width.
        handleWidth = handle.get() != nullptr ? handle.get()->width() : 0;
        handle.release();
    }
    // Must run before the first UpdateBar, while the bar still has its full length.
    saveBarRect();
    // Sized by its control from now on, down to the handle's width.
    setMinimumSize(true, {handleWidth, getSize().height});
}

// Call this only while the bar stands at full length. Saved after UpdateBar, a half-filled bar
// would become the new full length and each later update would shrink it further.
void ComboFaderSubFormBase::saveBarRect()
{
    if (bar == nullptr) return;
    const OV::GP::Rect& rect = bar->getRect();
    barRect[0] = rect.left;
    barRect[1] = rect.top;
    barRect[2] = rect.right;
    barRect[3] = rect.bottom;
}

void ComboFaderSubFormBase::layoutControls(OV::UIA::Size oldSize)
{
    // The bar's anchors stretch its whole length, not the part the value shows.
    placeBar(barRect[0], barRect[1], barRect[2], barRect[3]);
    Form::layoutControls(oldSize);
    // The stretched rectangle is the new full length; it has to be saved before UpdateBar shortens
    // the bar again.
    saveBarRect();
    UpdateBar();
}

float ComboFaderSubFormBase::faderValue() const
{
    return fader != nullptr ? fader->getValue() : 0.0f;
}

void ComboFaderSubFormBase::placeBar(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (bar != nullptr) bar->setRect({left, top, right, bottom});
}

// The bar grows from one fixed edge. With a range of 10 to 110 and a value of 0.25, the horizontal
// bar ends at 10 + 25 = 35, and the vertical one starts at 110 - 25 = 85 because y runs downwards.
void ComboFaderSubFormUni::UpdateBar()
{
    const float v = faderValue();
    const auto [L, T, R, B] = barRect;
    if (vertical != 0)
        placeBar(L, roundedBarEdge(static_cast<float>(B) - static_cast<float>(B - T) * v), R, B);
    else
        placeBar(L, T, roundedBarEdge(static_cast<float>(L) + static_cast<float>(R - L) * v), B);
}

// One end stays at the centre and the other follows the value. From 10 to 110 the centre is 60:
// 0.75 gives 60 to 85, 0.25 gives 35 to 60, and 0.5 gives an empty bar. The vertical flag is not
// read here.
void ComboFaderSubFormBi::UpdateBar()
{
    const float v = faderValue();
    const auto [L, T, R, B] = barRect;
    const float span = static_cast<float>(R - L);
    const float half = span * 0.5f;
    const float left = static_cast<float>(L) + (v >= 0.5f ? half : span * v);
    const float right = static_cast<float>(L) + (v >= 0.5f ? span * v : half);
    placeBar(roundedBarEdge(left), T, roundedBarEdge(right), B);
}

std::string ComboFaderSubFormBase::ValueOverlayText() const
{
    if (owner == nullptr) return {};
    // Tested before the panel, so an unbound fader gets its text even without one.
    if (owner->parameterId == 0) return owner->GetValueText();
    if (owner->owner == nullptr) return {};
    return ValueOverlayText(*owner->owner, owner->parameterId);
}

std::string ComboFaderSubFormBase::ValueOverlayText(ParameterPanel& panel, int32_t parameterId)
{
    BEngineOperations* engine = panel.GetEngine();
    if (engine == nullptr || parameterId == 0) return {};
    const int32_t instrument = panel.GetProgramIndex();
    const int32_t group = panel.GetGroupIndex();
    const int32_t slot = panel.GetSlotIndex();
    const int32_t location = panel.GetLocationKind();
    BParameterCell cell;
    engine->GetEngineParameter(&cell, instrument, parameterId, kValueText, slot, group, location);
    std::string text = cell.GetText() != nullptr ? cell.GetText() : "";
    text += ' ';
    // The unit depends on another parameter here, so that one is read with the same instrument,
    // slot, group and location. In semitone mode a text of "12" becomes "12 st"; any other mode
    // falls through to the descriptor's unit.
    if (panel.UsesSourceModeUnits()) {
        BParameterCell mode;
        engine->GetEngineParameter(&mode, instrument, kSourceModeParameter, kValuePlain, slot, group, location);
        if (mode.GetInt() == kSemitoneSourceMode) return text + "st";
    }
    return text + ParameterDescriptorTable::Get(parameterId).unit;
}

bool ComboFaderSubFormBase::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (controlId != kFaderId || code != OV::VUX::ControlNotice::kValueChanged || owner == nullptr || data == nullptr)
        return false;
    UpdateBar();
    const auto* notice = static_cast<const OV::VUX::NoticeTrigger*>(data);
    const KnobSourceEvent source = KnobSourceEvent::Read(notice->code, notice->event);
    FaderEventInfo info;
    info.sourceCode = notice->code;
    info.sourceEvent = notice->event;
    info.point[0] = source.x;
    info.point[1] = source.y;
    info.sender = owner;
    info.released = source.released ? 1 : 0;
    info.fromButton = notice->code == 1000 && !source.released ? 1 : 0;
    // Listeners run before the hint is built, so a text the owner stores during this call is the
    // one shown.
    owner->notifyListeners(OV::VUX::ControlNotice::kValueChanged, &info, false);

    ParameterPanel* panel = owner->owner;
    if (panel == nullptr || fader == nullptr) return true;
    if (source.released) {
        panel->HideValueHint();
        return true;
    }
    const OV::GP::Rect& rect = fader->getRect();
    // The handle's centre travels over the width less the handle. With left 10, width 120, handle
    // 20 and value 0.5 it is at 10 + 10 + 50 = 70, and the hint starts 26 to the left, at 44.
    OV::UIA::Point point{rect.left + handleWidth / 2 +
                             static_cast<int32_t>(std::trunc(faderValue() * static_cast<float>(rect.width() - handleWidth) + 0.5f)) -
                             26,
                         rect.top};
    formPointToPopup(point);
    point.y -= 22;
    const std::string text = ValueOverlayText();
    panel->ShowValueHint(point, kOverlayMinimum, text.c_str());
    return true;
}

/*
 * Fetches the impulse response from the engine as columns of values, scales it to full height and
 * passes it to the display control, with the volume envelope laid over it. View size and zoom both
 * go through applyZoom, which sets the form's width, and with it the two controls' widths, before
 * UpdateWaveform asks for that many columns. A changed envelope travels the other way:
 * onControlEvent stores the handles and then reads the response again. The host control creates
 * the pane and hands it a new view size whenever its own rectangle is set.
 */
#include "tessaroui/editor/IRWaveFormForm.h"

#include "engine/editing/EffectSlotHelpers.h"
#include "engine/face/BEngineOperations.h"
#include "tessaroui/panels/Module.h"
#include "tessaroui/widgets/IREnvelope.h"
#include "tessaroui/widgets/SimpleWaveFormDisplay.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/detail/PanelItem.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kBackgroundColour = 0xFF2E3436;
constexpr int32_t kAlwaysShown = 2;

} // namespace

void IRWaveFormForm::initialize()
{
    OV::VUX::ScrollableForm::initialize();
    setBackgroundMode(OV::VUX::DETAIL::PanelItem::kColourFill);
    setBackgroundColor(kBackgroundColour);
    setHorizontalBarColor(kBackgroundColour);
    setHorizontalScrollBarMode(kAlwaysShown);
    setVerticalScrollBarMode(0);
    wave_ = dynamic_cast<SimpleWaveFormDisplay*>(findControl(kWaveId));
    envelope_ = dynamic_cast<IREnvelope*>(findControl(kEnvelopeId));
    if (wave_ != nullptr) wave_->addListener(this);
    if (envelope_ != nullptr) envelope_->addListener(this);
    // Runs after the lookups because it sizes both controls and fills the display through these
    // pointers.
    applyZoom(zoom_);
}

void IRWaveFormForm::setSize(OV::UIA::Size size)
{
    OV::VUX::ScrollableForm::setSize(size);
    for (OV::VUX::Control* control : {static_cast<OV::VUX::Control*>(wave_), static_cast<OV::VUX::Control*>(envelope_)})
        if (control != nullptr) control->setRect({0, 0, size.width, size.height});
}

void IRWaveFormForm::setViewSize(OV::UIA::Size size)
{
    OV::VUX::ScrollableForm::setViewSize(size);
    // The base class takes the new size first, since applyZoom works from the view rectangle.
    applyZoom(zoom_);
}

// The form is as wide as the view times the zoom and as high as the view: a 300 pixel view at zoom
// 4 gives a 1200 pixel form, of which the view shows a quarter. Negative view sizes count as 0.
void IRWaveFormForm::applyZoom(int32_t zoom)
{
    zoom_ = zoom;
    const OV::GP::Rect& view = getViewRect();
    setSize({std::max(view.width(), 0) * zoom_, std::max(view.height(), 0)});
    UpdateWaveform();
}

bool IRWaveFormForm::ZoomIn()
{
    if (zoom_ >= kMaxZoom) return false;
    applyZoom(zoom_ * 2);
    return true;
}

bool IRWaveFormForm::ZoomOut()
{
    // Zoom doubles and halves from 1, so it stays a power of two between 1 and kMaxZoom, and
    // halving leaves no remainder.
    if (zoom_ < 2) return false;
    applyZoom(zoom_ / 2);
    return true;
}

void IRWaveFormForm::UpdateWaveform()
{
    if (wave_ == nullptr) return;
    BEngineOperations* face = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const int32_t columns = std::max(wave_->getRect().width(), 0);
    // Two floats per column, zeroed beforehand, so without an engine or a program the picture is a
    // flat line and the length is -1.
    std::vector<float> values(2 * static_cast<size_t>(columns), 0.0f);
    impulseLength_ = face != nullptr && owner_->GetProgramIndex() >= 0
                         ? GetImpulseWaveform(*face->GetOwnerEngine(), owner_->GetProgramIndex(), values.data(),
                                              columns, owner_->GetSlotIndex(), owner_->GetLocationKind())
                         : -1;
    // The picture shows the response's shape: its peak fills the height.
    float peak = 0.0f;
    for (float v : values) peak = std::max(peak, std::fabs(v));
    // With a peak of 0.25 a value of 0.1 becomes 0.4. A silent response is left alone, which
    // avoids a division by zero.
    if (peak > 0.0f)
        for (float& v : values) v /= peak;
    wave_->columnValues = std::move(values);
    wave_->invalidate(0);
}

void IRWaveFormForm::ShowEnvelope(const float (&positions)[8], const float (&levelsDb)[8], bool on)
{
    if (envelope_ == nullptr) return;
    for (int32_t i = 0; i < IREnvelope::kHandles; ++i) {
        envelope_->positions[size_t(i)] = std::clamp(positions[i], 0.0f, 1.0f);
        // Maps decibels to handle height: 0 dB is 1, -48 dB is 0.5, and -96 dB or lower is 0.
        // writeEnvelope applies the inverse, so a change to one formula needs the same change in
        // the other.
        envelope_->levels[size_t(i)] = std::clamp(levelsDb[i] / kEnvelopeRangeDb + 1.0f, 0.0f, 1.0f);
    }
    envelope_->setVisible(on);
    envelope_->setEnabled(on);
    envelope_->invalidate(0);
}

void IRWaveFormForm::writeEnvelope()
{
    BEngineOperations* face = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (face == nullptr || envelope_ == nullptr || owner_->GetProgramIndex() < 0) return;
    float positions[kImpulseEnvelopePoints];
    float levelsDb[kImpulseEnvelopePoints];
    for (int32_t i = 0; i < kImpulseEnvelopePoints; ++i) {
        positions[i] = envelope_->positions[size_t(i)];
        levelsDb[i] = (envelope_->levels[size_t(i)] - 1.0f) * kEnvelopeRangeDb;
    }
    SetImpulseEnvelope(*face->GetOwnerEngine(), owner_->GetProgramIndex(), owner_->GetSlotIndex(),
                       owner_->GetLocationKind(), positions, levelsDb);
}

bool IRWaveFormForm::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (code != OV::VUX::ControlNotice::kValueChanged || controlId != kEnvelopeId) return false;
    writeEnvelope();
    UpdateWaveform();
    return true;
}

OV::VUX::Form* IRWaveFormSubFormCtrl::createForm()
{
    // Keeps the rectangle the control has before attaching changes it; RestorePlacedRect goes back
    // to this one.
    placed_ = getRect();
    pane_ = new IRWaveFormForm();
    return pane_;
}

void IRWaveFormSubFormCtrl::setRect(const OV::GP::Rect& rect)
{
    // No pane exists until createForm has run; until then only the control itself is moved.
    // Afterwards a new rectangle also makes the pane read its waveform again at the new width.
    if (pane_ != nullptr) pane_->setViewSize({rect.width(), rect.height()});
    OV::VUX::SubFormControl::setRect(rect);
}

namespace {

OV::VUX::Form* makeImpulsePane()
{
    return new IRWaveFormForm();
}

OV::VUX::Control* makeImpulsePaneHost()
{
    return new IRWaveFormSubFormCtrl();
}

} // namespace

void RegisterImpulseWaveformTypes()
{
    OV::VUX::registerFormType(IRWaveFormForm::kTypeName, &makeImpulsePane);
    OV::VUX::registerControlType(IRWaveFormSubFormCtrl::kTypeName, &makeImpulsePaneHost);
}

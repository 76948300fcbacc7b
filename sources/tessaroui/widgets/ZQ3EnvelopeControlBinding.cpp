#include "tessaroui/widgets/ZQ3EnvelopeControlBinding.h"

#include "engine/editing/MultiStageEnvelopeEdits.h"
#include "engine/face/BEngineOperations.h"
#include "tessaroui/widgets/ZQ3EnvelopeControl.h"

#include <algorithm>
#include <cmath>

namespace {

// The change of unit below which a zoom leaves the stored counts alone.
constexpr float kUnitTolerance = 0.000001f;

} // namespace

ZQ3EnvelopeControlBinding::~ZQ3EnvelopeControlBinding()
{
    Unbind();
}

void ZQ3EnvelopeControlBinding::Configure(ZQ3EnvelopeControl& control)
{
    control.SetFlags(kFlags);
    control.SetMoveFollowing(true);
    control.SetStageCountRange(kMinStages, kMaxStages);
    control.SetLevelRange(0.0f, 1.0f);
    control.SetCurveRange(kMinCurve, kMaxCurve);
    control.SetNewStageCurve(0.5f);
    control.SetFontId(kRulerFontId);
    control.UpdateLayout();
}

void ZQ3EnvelopeControlBinding::Bind(ZQ3EnvelopeControl& control)
{
    Unbind();
    control_ = &control;
    Configure(control);
    control.addListener(this);
}

void ZQ3EnvelopeControlBinding::Unbind()
{
    if (control_ != nullptr)
        control_->removeListener(this);
    control_ = nullptr;
}

void ZQ3EnvelopeControlBinding::SetEnvelope(BEngineOperations* engine, int32_t programIndex, int32_t groupIndex,
                                            int32_t slot)
{
    engine_ = engine;
    programIndex_ = programIndex;
    groupIndex_ = groupIndex;
    slot_ = slot;
    Refresh();
}

bool ZQ3EnvelopeControlBinding::Refresh()
{
    BMultiStageEnvelope envelope;
    if (control_ == nullptr || engine_ == nullptr ||
        !GetMultiStageEnvelope(*engine_->GetOwnerEngine(), programIndex_, groupIndex_, slot_, envelope))
        return false;
    if (!control_->BeginUpdate())
        return false;
    ZQ3EnvelopeControl& control = *control_;
    synced_ = envelope.tempoSynced;
    // A damaged file's unit counts as one beat, as the engine counts it.
    unit_ = envelope.syncUnit > 0.0f && std::isfinite(envelope.syncUnit) ? envelope.syncUnit : 1.0f;
    control.SetTempoSync(synced_);
    // Counts to the editor's milliseconds at 500 ms a beat.
    const float scale = synced_ ? ZQ3EnvelopeControl::kBeatLength * unit_ : 1.0f;
    while (int32_t(control.GetStages().size()) > envelope.stageCount)
        control.RemoveStage(int32_t(control.GetStages().size()) - 1, false);
    while (int32_t(control.GetStages().size()) < envelope.stageCount)
        control.AddStage({});
    for (int32_t i = 0; i < envelope.stageCount; ++i)
        control.SetStage(i, {envelope.times[i] * scale, envelope.levels[i], envelope.curves[i], 0});
    control.SetLoopStart(envelope.loopStart);
    control.SetLoopEnd(envelope.loopEnd);
    control.EndUpdate();
    return true;
}

bool ZQ3EnvelopeControlBinding::onControlEvent(int32_t /*controlId*/, int32_t code, void* /*data*/)
{
    if (code == OV::VUX::ControlNotice::kValueChanged || code == ZQ3EnvelopeControl::kLoopChanged)
        writeBack();
    else if (code == ZQ3EnvelopeControl::kViewChanged)
        FollowGrid();
    return false;
}

float ZQ3EnvelopeControlBinding::GridUnit(const ZQ3EnvelopeControl& control)
{
    const float division = control.GetGridDivision();
    return division > 0.0f ? 4.0f / division : 1.0f;
}

bool ZQ3EnvelopeControlBinding::SetTempoSync(bool on)
{
    if (control_ == nullptr)
        return false;
    const bool was = synced_;
    const float wasUnit = unit_;
    synced_ = on;
    if (on)
        unit_ = GridUnit(*control_);
    control_->SetTempoSync(on);
    if (writeBack())
        return true;
    synced_ = was;
    unit_ = wasUnit;
    control_->SetTempoSync(was);
    return false;
}

bool ZQ3EnvelopeControlBinding::FollowGrid()
{
    if (control_ == nullptr || !synced_)
        return false;
    const float unit = GridUnit(*control_);
    if (std::fabs(unit - unit_) < kUnitTolerance)
        return false;
    const float was = unit_;
    unit_ = unit;
    if (writeBack())
        return true;
    unit_ = was;
    return false;
}

bool ZQ3EnvelopeControlBinding::writeBack()
{
    if (control_ == nullptr || engine_ == nullptr)
        return false;
    const auto& stages = control_->GetStages();
    BMultiStageEnvelope envelope;
    envelope.stageCount = std::min(int32_t(stages.size()), BMultiStageEnvelope::kMaxStages);
    // The block's own unit, which the counts were shown in.
    const float scale = synced_ ? 1.0f / (ZQ3EnvelopeControl::kBeatLength * unit_) : 1.0f;
    for (int32_t i = 0; i < envelope.stageCount; ++i) {
        envelope.times[i] = stages[size_t(i)].time * scale;
        envelope.levels[i] = stages[size_t(i)].level;
        envelope.curves[i] = stages[size_t(i)].curve;
    }
    envelope.loopStart = control_->GetLoopStart();
    envelope.loopEnd = control_->GetLoopEnd();
    envelope.tempoSynced = synced_;
    envelope.syncUnit = unit_;
    return SetMultiStageEnvelope(*engine_->GetOwnerEngine(), programIndex_, groupIndex_, slot_, envelope) == 0;
}

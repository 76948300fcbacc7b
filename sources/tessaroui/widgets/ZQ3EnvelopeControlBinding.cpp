#include "tessaroui/widgets/ZQ3EnvelopeControlBinding.h"

#include "engine/editing/MultiStageEnvelopeEdits.h"
#include "engine/face/BEngineOperations.h"
#include "tessaroui/widgets/ZQ3EnvelopeControl.h"

#include <algorithm>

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
    while (int32_t(control.GetStages().size()) > envelope.stageCount)
        control.RemoveStage(int32_t(control.GetStages().size()) - 1, false);
    while (int32_t(control.GetStages().size()) < envelope.stageCount)
        control.AddStage({});
    for (int32_t i = 0; i < envelope.stageCount; ++i)
        control.SetStage(i, {envelope.times[i], envelope.levels[i], envelope.curves[i], 0});
    control.SetLoopStart(envelope.loopStart);
    control.SetLoopEnd(envelope.loopEnd);
    control.EndUpdate();
    return true;
}

bool ZQ3EnvelopeControlBinding::onControlEvent(int32_t /*controlId*/, int32_t code, void* /*data*/)
{
    if (code == OV::VUX::ControlNotice::kValueChanged || code == ZQ3EnvelopeControl::kLoopChanged)
        writeBack();
    return false;
}

void ZQ3EnvelopeControlBinding::writeBack()
{
    if (control_ == nullptr || engine_ == nullptr)
        return;
    const auto& stages = control_->GetStages();
    BMultiStageEnvelope envelope;
    envelope.stageCount = std::min(int32_t(stages.size()), BMultiStageEnvelope::kMaxStages);
    for (int32_t i = 0; i < envelope.stageCount; ++i) {
        envelope.times[i] = stages[size_t(i)].time;
        envelope.levels[i] = stages[size_t(i)].level;
        envelope.curves[i] = stages[size_t(i)].curve;
    }
    envelope.loopStart = control_->GetLoopStart();
    envelope.loopEnd = control_->GetLoopEnd();
    SetMultiStageEnvelope(*engine_->GetOwnerEngine(), programIndex_, groupIndex_, slot_, envelope);
}

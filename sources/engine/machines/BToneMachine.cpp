#include "engine/machines/BToneMachine.h"

#include "engine/filters/BFilterChebychev.h"
#include "engine/parblocks/BParSrcMode.h"

#include <algorithm>
#include <cmath>
#include <limits>

BMachineBase* BToneMachine::CloneInto(void* memory) const
{
    return new (memory) BToneMachine(*this);
}

void BToneMachine::SetValue(float value)
{
    BMachineBase::SetValue(value);
    dcFilter.SetValue(value);
    DesignDcFilter();
}

void BToneMachine::SetValueDirect(float value)
{
    BMachineBase::SetValueDirect(value);
    dcFilter.SetValueDirect(value);
    DesignDcFilter();
}

void BToneMachine::DesignDcFilter()
{
    // Without a rate there is nothing to design for (a zero rate would give
    // an infinite angle).
    if (!(dcFilter.rate > 0.0f))
        return;
    float w = static_cast<float>(23.561944901923447 / static_cast<double>(static_cast<float>(0.5 * dcFilter.rate)));
    w = static_cast<float>(static_cast<double>(w) * 0.99713317384107);
    const double k = LegacyFilterMath::HighPassFactor(w);
    const BBiquadPrototype<float>& p = dcFilter.prototypes[0];
    BBiquadCoefficients<float> h;
    BFilter2PoleHP::FrequencyTransformBiquad(p.X0, p.X1, p.X2, p.Y1, p.Y2, h, k);
    h.b1 = -h.b1;
    h.a1 = -h.a1;
    // Unity gain at half the rate.
    const float feedback = h.a2 - h.a1;
    const float feedForward = h.b0 - h.b1 + h.b2;
    const double s = (1.0 - static_cast<double>(feedback)) / static_cast<double>(feedForward);
    h.b0 = static_cast<float>(h.b0 * s);
    h.b1 = static_cast<float>(h.b1 * s);
    h.b2 = static_cast<float>(h.b2 * s);
    dcFilter.ApplyCoefficients(h);
}

void BToneMachine::CopyState(const BSoundObj& other)
{
    BMachineBase::CopyState(other);
    const auto& source = static_cast<const BToneMachine&>(other);
    fadeFactor = source.fadeFactor;
    dcFilter.CopyState(source.dcFilter);
    formantFactor = source.formantFactor;
    period = source.period;
}

void BToneMachine::ApplySourceParameters(const BParSrcMode& block, float)
{
    fadeFactor = GrainFadeFactor(block.smooth);
    formantFactor = std::exp2(block.formant);
    dcFilterOn = block.dcFilter ? 1 : 0;
}

void BToneMachine::StartNote(double start)
{
    Start(start);
    streamBMarker = -1;
    referencePosition = std::numeric_limits<int32_t>::max();
    periodSounded = 0;
    for (int32_t s = 0; s < 2; ++s) {
        grainPosition[s] = 0;
        fadingPosition[s] = 0;
        grainFramesLeft[s] = 0.0f;
        fadeFramesLeft[s] = 0.0f;
    }
    dcFilter.Reset();
}

void BToneMachine::RunDcFilter(BRenderThreadArea& area, int32_t frames, int32_t channels, float* const* outputs)
{
    if (dcFilterOn == 0 || frames <= 0)
        return;
    const int32_t n = std::min(channels, static_cast<int32_t>(BEffectBase::kMaxChannels));
    for (int32_t c = 0; c < n; ++c) {
        dcFilter.SetInputBuffer(outputs[c], c);
        // In place: the filter writes where it reads.
        dcFilter.SetOutputBuffer(outputs[c], c);
    }
    dcFilter.SetChannelCount(n);
    dcFilter.SetBlockSize(frames);
    dcFilter.ProcessBlock(area, true);
}

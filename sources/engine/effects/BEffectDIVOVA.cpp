/*
 * Passes the band values of a block to the equaliser core and computes the response curve from the
 * filter sections that the core exports. The curve is calculated from the core, not from the
 * block, so it follows what ApplyTransfer has handed over.
 */
#include "engine/effects/BEffectDIVOVA.h"

#include "dsp/BiquadBlockRoutines.h"

#include <cmath>
#include <complex>
#include <numbers>

void BEffectDIVOVA::ApplyTransfer(const effect_transfer::PlainValues<BParFXDIVOVA>& values)
{
    using B = BParFXDIVOVA;
    using Core = OV::DSP::CSL::G_EQ;
    const float* v = values.values;
    const BParFXDIVOVA& block = *values.block;
    // Low band first, as the console's own bulk update sets them.
    SetCoreParameter(Core::LFGain, v[B::LFGain]);
    SetCoreParameter(Core::LFFreq, v[B::LFFreq]);
    // The bell switches are flags of the block and not entries of the value array, so they are
    // sent as 1 or 0.
    SetCoreParameter(Core::LFBell, block.option569 ? 1.0f : 0.0f);
    SetCoreParameter(Core::LMFGain, v[B::LMFGain]);
    SetCoreParameter(Core::LMFFreq, v[B::LMFFreq]);
    SetCoreParameter(Core::LMFQ, v[B::LMFQ]);
    SetCoreParameter(Core::HMFGain, v[B::HMFGain]);
    SetCoreParameter(Core::HMFFreq, v[B::HMFFreq]);
    SetCoreParameter(Core::HMFQ, v[B::HMFQ]);
    SetCoreParameter(Core::HFGain, v[B::HFGain]);
    SetCoreParameter(Core::HFFreq, v[B::HFFreq]);
    SetCoreParameter(Core::HFBell, block.option570 ? 1.0f : 0.0f);
}

int32_t BEffectDIVOVA::GetMagnitudeResponse(double* values, int32_t count) const
{
    if (values == nullptr || count <= 0)
        return 0;
    // One is the neutral start for a product; without any sections the curve stays flat at 1.
    for (int32_t k = 0; k < count; ++k)
        values[k] = 1.0;
    OV::DSP::CSL::BiquadSection sections[OV::DSP::CSL::G_EQ::kMaxChainLength];
    const int32_t n = OV::DSP::CSL::exportEqualiserSections(core, 0, sections);
    const double sampleRate = core.section(0, 0).sampleRate;
    for (int32_t i = 0; i < n; ++i) {
        const OV::DSP::CSL::BiquadSection& s = sections[i];
        for (int32_t k = 0; k < count; ++k) {
            // Points lie evenly in octaves: with a count of 100, k = 50 gives 2^9.4285, about 689
            // Hz.
            const double f = std::exp2(double(k) / count * 10.0 + 4.4285);
            const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * f / sampleRate);
            // std::abs scales against overflow.
            values[k] *= std::abs((s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z));
        }
    }
    return n;
}

// The equaliser's kernels: one per chain of stages, so a sample loop holds no
// test of bands, switches or types. Block kernels run the channels in pairs
// through the block routines; ramped kernels redesign the gliding bands at
// every frame and run each channel through the whole chain.

#include "dsp/BiquadBlockRoutines.h"
#include "dsp/G_EQ.h"

#include <array>
#include <cstddef>
#include <utility>

namespace OV::DSP::CSL {
namespace {

using Kernel = void (*)(G_EQ&, const float* const*, float* const*, uint32_t, int32_t);

struct Chain {
    std::array<int32_t, G_EQ::kMaxChainLength> stages{};
    int32_t length = 0;
};

// The stages of a key: bit 0 high-pass, 1 low-pass, 2 HF bell, 3 LF bell, 4 type B.
constexpr Chain chainOf(int32_t key)
{
    Chain c;
    auto add = [&c](int32_t s) { c.stages[static_cast<std::size_t>(c.length++)] = s; };
    const bool typeB = (key & 16) != 0;
    if (key & 1) {
        add(G_EQ::HPFSecondOrder);
        add(G_EQ::HPFFirstOrder);
    }
    if (key & 2) {
        add(G_EQ::LPFShelf);
        add(G_EQ::LPFSecond);
    }
    if (key & 4) {
        add(G_EQ::HFBellStage);
    } else {
        add(G_EQ::HFShelfStage);
        if (!typeB)
            add(G_EQ::HFShelfBump);
    }
    add(G_EQ::HMFStage);
    add(G_EQ::LMFStage);
    if (key & 8) {
        add(G_EQ::LFBellStage);
    } else {
        add(G_EQ::LFShelfStage);
        if (!typeB) {
            add(G_EQ::LFShelfBump1);
            add(G_EQ::LFShelfBump2);
        }
    }
    return c;
}

template <int32_t Key>
void blockKernel(G_EQ& core, const float* const* inputs, float* const* outputs, uint32_t frames, int32_t n)
{
    static constexpr Chain kChain = chainOf(Key);
    constexpr int32_t L = kChain.length;
    auto& sec = core.sections;
    for (int32_t c = 0; c + 1 < n; c += 2) {
        processStereoCascade(inputs[c], inputs[c + 1], outputs[c], outputs[c + 1], sec[kChain.stages[0]][c],
                             sec[kChain.stages[0]][c + 1], sec[kChain.stages[1]][c], sec[kChain.stages[1]][c + 1],
                             frames);
        for (int32_t j = 2; j + 1 < L; j += 2)
            processStereoCascade(outputs[c], outputs[c + 1], outputs[c], outputs[c + 1], sec[kChain.stages[j]][c],
                                 sec[kChain.stages[j]][c + 1], sec[kChain.stages[j + 1]][c],
                                 sec[kChain.stages[j + 1]][c + 1], frames);
        if constexpr (L % 2 == 1)
            processStereoSection(outputs[c], outputs[c + 1], outputs[c], outputs[c + 1], sec[kChain.stages[L - 1]][c],
                                 sec[kChain.stages[L - 1]][c + 1], frames);
    }
    // An odd last channel alone, rounded where the pairs are, so it equals
    // its twin to the last bit.
    if (n % 2 == 1) {
        const int32_t c = n - 1;
        const float* in = inputs[c];
        float* out = outputs[c];
        for (uint32_t i = 0; i < frames; ++i) {
            float x = in[i];
            for (int32_t j = 0; j + 1 < L; j += 2)
                x = static_cast<float>(sec[kChain.stages[j + 1]][c].process(sec[kChain.stages[j]][c].process(x)));
            if constexpr (L % 2 == 1)
                x = static_cast<float>(sec[kChain.stages[L - 1]][c].process(x));
            out[i] = x;
        }
    }
    const float gain = core.outputLevel();
    for (int32_t c = 0; c < n; ++c)
        for (uint32_t i = 0; i < frames; ++i)
            outputs[c][i] *= gain;
}

template <int32_t Key>
void rampedKernel(G_EQ& core, const float* const* inputs, float* const* outputs, uint32_t frames, int32_t n)
{
    static constexpr Chain kChain = chainOf(Key);
    constexpr int32_t L = kChain.length;
    auto& sec = core.sections;
    for (uint32_t i = 0; i < frames; ++i) {
        core.advanceFrame();
        // The gain of each frame, not of the block's end: the output is the
        // same however a host cuts its calls.
        const float gain = core.outputLevel();
        for (int32_t c = 0; c < n; ++c) {
            double x = inputs[c][i];
            for (int32_t j = 0; j < L; ++j)
                x = sec[kChain.stages[j]][c].process(x);
            outputs[c][i] = static_cast<float>(x) * gain;
        }
    }
}

template <std::size_t... Keys>
constexpr std::array<Kernel, sizeof...(Keys)> kernelTable(std::index_sequence<Keys...>)
{
    return {{(Keys < 32 ? &blockKernel<static_cast<int32_t>(Keys % 32)>
                        : &rampedKernel<static_cast<int32_t>(Keys % 32)>)...}};
}

constexpr std::array<Kernel, 64> kKernels = kernelTable(std::make_index_sequence<64>{});

} // namespace

void G_EQ::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*, int32_t)
{
    const int32_t n = channelCount();
    if (numFrames == 0 || n == 0 || inputs == nullptr || outputs == nullptr)
        return;
    kKernels[static_cast<std::size_t>(kernelKey())](*this, inputs, outputs, numFrames, n);
}

} // namespace OV::DSP::CSL

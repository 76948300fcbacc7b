#include "dsp/Convolver.h"

#include "dsp/SplitRadixFft.h"

#include <algorithm>
#include <cstring>

namespace OV::DSP {

struct Convolver::Stage {
    int size = 0;        // partition size P; the transforms have 2·P points
    int count = 0;       // partitions C
    int64_t start = 0;   // first IR frame of the stage
    int progress = 0;    // samples of the current period already taken in
    int writeSlot = 0;   // delay-line slot of the newest input spectrum
    const SplitRadixFft* fft = nullptr;
};

struct Convolver::Channel {
    std::vector<float> head;                  // direct taps
    std::vector<float> input;                 // ring of recent input
    std::vector<float> output;                // ring of future output sums
    std::vector<std::vector<float>> irRe;     // per stage: C spectra of P bins
    std::vector<std::vector<float>> irIm;
    std::vector<std::vector<float>> lineRe;   // per stage: delay line of C spectra
    std::vector<std::vector<float>> lineIm;
    std::vector<float> workRe, workIm, outRe, outIm;
};

Convolver::Convolver() { setImpulseResponse(nullptr, 1, 0); }
Convolver::~Convolver() = default;

bool Convolver::setImpulseResponse(const float* const* irChannels, int channelCount, int64_t length) {
    if (channelCount < 1 || channelCount > 2 || length < 0 || (length > 0 && irChannels == nullptr)) return false;
    const PartitionScheme& row = selectScheme(zeroLatencySchemes(), std::min<int64_t>(length, kConvolverMaxLength));
    const int64_t used = std::min<int64_t>(length, row.maxLength);

    std::vector<Stage> stages(static_cast<size_t>(row.stageCount));
    std::vector<std::unique_ptr<SplitRadixFft>> transforms;
    int64_t start = kDirectHeadLength;
    int maxSize = 0;
    for (int j = 0; j < row.stageCount; ++j) {
        Stage& stage = stages[static_cast<size_t>(j)];
        stage.size = row.partitionSize(j);
        stage.count = row.partitionCount(j);
        stage.start = start;
        start += int64_t{stage.size} * stage.count;
        maxSize = std::max(maxSize, stage.size);
        // Stages of one size share the transform's tables.
        if (transforms.empty() || transforms.back()->size() != 2 * stage.size)
            transforms.push_back(std::make_unique<SplitRadixFft>(2 * stage.size));
        stage.fft = transforms.back().get();
    }
    const int ringLength = 4 * maxSize;
    const size_t transformLength = static_cast<size_t>(2 * maxSize);

    std::vector<Channel> channels(static_cast<size_t>(channelCount));
    for (int c = 0; c < channelCount; ++c) {
        Channel& ch = channels[static_cast<size_t>(c)];
        const float* ir = irChannels != nullptr ? irChannels[c] : nullptr;
        auto tap = [&](int64_t frame) { return frame < used ? ir[frame] : 0.0f; };
        ch.head.resize(kDirectHeadLength);
        for (int k = 0; k < kDirectHeadLength; ++k) ch.head[static_cast<size_t>(k)] = tap(k);
        ch.input.assign(static_cast<size_t>(ringLength), 0.0f);
        ch.output.assign(static_cast<size_t>(ringLength), 0.0f);
        ch.workRe.assign(transformLength, 0.0f);
        ch.workIm.assign(transformLength, 0.0f);
        ch.outRe.assign(transformLength, 0.0f);
        ch.outIm.assign(transformLength, 0.0f);
        for (const Stage& stage : stages) {
            const size_t P = static_cast<size_t>(stage.size);
            const size_t spectra = P * static_cast<size_t>(stage.count);
            std::vector<float> re(spectra), im(spectra);
            for (int p = 0; p < stage.count; ++p) {
                std::fill(ch.workRe.begin(), ch.workRe.end(), 0.0f);
                std::fill(ch.workIm.begin(), ch.workIm.end(), 0.0f);
                const int64_t first = stage.start + int64_t{p} * stage.size;
                for (int k = 0; k < stage.size; ++k) ch.workRe[static_cast<size_t>(k)] = tap(first + k);
                transformPartition(*stage.fft, ch.workRe.data(), ch.workIm.data(), ch.outRe.data(), ch.outIm.data());
                std::copy_n(ch.workRe.begin(), P, re.begin() + static_cast<ptrdiff_t>(P * static_cast<size_t>(p)));
                std::copy_n(ch.workIm.begin(), P, im.begin() + static_cast<ptrdiff_t>(P * static_cast<size_t>(p)));
            }
            ch.irRe.push_back(std::move(re));
            ch.irIm.push_back(std::move(im));
            ch.lineRe.emplace_back(spectra, 0.0f);
            ch.lineIm.emplace_back(spectra, 0.0f);
        }
    }

    scheme_ = row;
    channelCount_ = channelCount;
    ringLength_ = ringLength;
    stages_ = std::move(stages);
    channels_ = std::move(channels);
    transforms_ = std::move(transforms);
    onReset();
    return true;
}

void Convolver::onReset() {
    ringIndex_ = 0;
    for (Stage& stage : stages_) {
        stage.progress = 0;
        stage.writeSlot = 0;
    }
    for (Channel& ch : channels_) {
        std::fill(ch.input.begin(), ch.input.end(), 0.0f);
        std::fill(ch.output.begin(), ch.output.end(), 0.0f);
        for (auto& line : ch.lineRe) std::fill(line.begin(), line.end(), 0.0f);
        for (auto& line : ch.lineIm) std::fill(line.begin(), line.end(), 0.0f);
    }
}

// Transforms the 2·P input samples ending at `ringIndex`, enters the spectrum
// into the delay line, and adds the valid half of the inverse of
// Σ H[p]·X[now − p] to the output sums it belongs to.
void Convolver::runStage(Stage& stage, int64_t ringIndex) {
    const int P = stage.size;
    const int N = 2 * P;
    const int mask = ringLength_ - 1;
    for (Channel& ch : channels_) {
        float* workRe = ch.workRe.data();
        float* workIm = ch.workIm.data();
        float* outRe = ch.outRe.data();
        float* outIm = ch.outIm.data();
        const int oldest = static_cast<int>(ringIndex) - N + 1;
        for (int k = 0; k < N; ++k) {
            workRe[k] = ch.input[static_cast<size_t>((oldest + k) & mask)];
            workIm[k] = 0.0f;
        }
        stage.fft->transform(workRe, workIm, outRe, outIm);
        const size_t stageIndex = static_cast<size_t>(&stage - stages_.data());
        float* lineRe = ch.lineRe[stageIndex].data();
        float* lineIm = ch.lineIm[stageIndex].data();
        float* slotRe = lineRe + static_cast<ptrdiff_t>(stage.writeSlot) * P;
        float* slotIm = lineIm + static_cast<ptrdiff_t>(stage.writeSlot) * P;
        std::memcpy(slotRe, outRe, sizeof(float) * static_cast<size_t>(P));
        std::memcpy(slotIm, outIm, sizeof(float) * static_cast<size_t>(P));
        slotIm[0] = outRe[P];  // bin P is real: it rides in bin 0's imaginary slot

        // Accumulate the product spectrum in outRe/outIm (bins 0 … P−1, bin P at outIm[0]).
        std::fill(outRe, outRe + P, 0.0f);
        std::fill(outIm, outIm + P, 0.0f);
        const float* irRe = ch.irRe[stageIndex].data();
        const float* irIm = ch.irIm[stageIndex].data();
        for (int p = 0; p < stage.count; ++p) {
            const int slot = (stage.writeSlot - p + stage.count) % stage.count;
            const float* xr = lineRe + static_cast<ptrdiff_t>(slot) * P;
            const float* xi = lineIm + static_cast<ptrdiff_t>(slot) * P;
            const float* hr = irRe + static_cast<ptrdiff_t>(p) * P;
            const float* hi = irIm + static_cast<ptrdiff_t>(p) * P;
            const float dc = outRe[0] + xr[0] * hr[0];
            const float nyquist = outIm[0] + xi[0] * hi[0];
            for (int k = 0; k < P; ++k) {
                outRe[k] += xr[k] * hr[k] - xi[k] * hi[k];
                outIm[k] += xr[k] * hi[k] + xi[k] * hr[k];
            }
            outRe[0] = dc;
            outIm[0] = nyquist;
        }

        // Inverse through the forward transform with real and imaginary parts
        // exchanged; the spectra carry the 1/N already.
        workIm[0] = outRe[0];
        workRe[0] = 0.0f;
        workIm[P] = outIm[0];
        workRe[P] = 0.0f;
        for (int k = 1; k < P; ++k) {
            workIm[k] = outRe[k];
            workRe[k] = outIm[k];
            workIm[N - k] = outRe[k];
            workRe[N - k] = -outIm[k];
        }
        stage.fft->transform(workRe, workIm, outRe, outIm);
        const int64_t first = ringIndex + 1 + (stage.start - P);
        for (int k = 0; k < P; ++k)
            ch.output[static_cast<size_t>((first + k) & mask)] += outIm[P + k];
    }
    stage.writeSlot = (stage.writeSlot + 1) % stage.count;
}

void Convolver::convolve(const float* const* inputs, float* const* outputs, int frames) {
    const int mask = ringLength_ - 1;
    for (int n = 0; n < frames; ++n) {
        const int i = ringIndex_;
        for (int c = 0; c < channelCount_; ++c) channels_[static_cast<size_t>(c)].input[static_cast<size_t>(i)] = inputs[c][n];
        for (Stage& stage : stages_) {
            if (++stage.progress == stage.size) {
                stage.progress = 0;
                runStage(stage, i);
            }
        }
        for (int c = 0; c < channelCount_; ++c) {
            Channel& ch = channels_[static_cast<size_t>(c)];
            float head = 0.0f;
            for (int k = 0; k < kDirectHeadLength; ++k)
                head += ch.head[static_cast<size_t>(k)] * ch.input[static_cast<size_t>((i - k) & mask)];
            outputs[c][n] = head + ch.output[static_cast<size_t>(i)];
            ch.output[static_cast<size_t>(i)] = 0.0f;
        }
        if (channelCount_ == 1 && outputs[1] != nullptr) outputs[1][n] = outputs[0][n];
        ringIndex_ = (i + 1) & mask;
    }
}

}  // namespace OV::DSP

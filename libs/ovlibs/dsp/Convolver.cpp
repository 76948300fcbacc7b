#include "dsp/Convolver.h"

#include "dsp/SplitRadixFft.h"
#include "platform/FftwLock.h"

#include <fftw3.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>
#include <stdexcept>

namespace OV::DSP {

// A stage's transform work for one period is a job of fixed size, run a
// quota of units per sample so that no sample carries a whole transform.
enum class StageJobPhase : uint8_t { Idle, Gather, Forward, Store, Multiply, Unpack, Inverse, Scatter };

namespace {

int checkedLatency(int latency) {
    if (!isConvolverLatency(latency)) throw std::invalid_argument("convolver latency must be a power of two from 128 to 4096");
    return latency;
}

int checkedBlockSize(int blockSize) {
    if (!isConvolverBlockSize(blockSize))
        throw std::invalid_argument("convolver block size must be 0 or a power of two from 64 to 4096");
    return blockSize;
}

}  // namespace

// A complex split-array transform of one size, planned once per stage and
// executed on every channel's buffers.
class ConvolverFftwPlan {
public:
    ConvolverFftwPlan(int n, float* re, float* im, float* outRe, float* outIm) {
        fftwf_iodim dim{n, 1, 1};
        const std::lock_guard lock(platform::fftwPlannerMutex());
        plan_ = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, outRe, outIm, FFTW_ESTIMATE | FFTW_UNALIGNED);
        if (plan_ == nullptr) throw std::runtime_error("FFTW could not plan a convolver transform");
    }
    ~ConvolverFftwPlan() {
        const std::lock_guard lock(platform::fftwPlannerMutex());
        fftwf_destroy_plan(plan_);
    }
    ConvolverFftwPlan(const ConvolverFftwPlan&) = delete;
    ConvolverFftwPlan& operator=(const ConvolverFftwPlan&) = delete;

    void execute(float* re, float* im, float* outRe, float* outIm) const {
        fftwf_execute_split_dft(plan_, re, im, outRe, outIm);
    }

private:
    fftwf_plan plan_ = nullptr;
};

struct Convolver::Stage {
    int size = 0;        // partition size P; the transforms have 2·P points
    int count = 0;       // partitions C
    int64_t start = 0;   // first IR frame of the stage
    int progress = 0;    // samples of the current period already taken in
    int writeSlot = 0;   // delay-line slot of the newest input spectrum
    int quota = 0;       // job units per sample
    const SplitRadixFft* fft = nullptr;
    std::shared_ptr<const ConvolverFftwPlan> plan;  // runs the transforms in the FFTW variant
    // The job in progress.
    StageJobPhase phase = StageJobPhase::Idle;
    int cursor = 0;
    int windowEnd = 0;   // ring index of the window's newest sample
    FftProgress transform;
};

struct Convolver::Channel {
    std::vector<float> head;                  // direct taps
    std::vector<float> input;                 // ring of recent input
    std::vector<float> output;                // ring of future output sums
    std::vector<std::vector<float>> irRe;     // per stage: C spectra of P bins
    std::vector<std::vector<float>> irIm;
    std::vector<std::vector<float>> lineRe;   // per stage: delay line of C spectra
    std::vector<std::vector<float>> lineIm;
    std::vector<std::vector<float>> workRe, workIm, outRe, outIm;  // per stage, 2·P each
    std::vector<std::vector<float>> sumRe, sumIm;                  // per stage, P bins
};

Convolver::Convolver() { setImpulseResponse(nullptr, 1, 0); }

Convolver::Convolver(Variant variant)
    : headLength_(variant.headLength), latency_(variant.latency), fftw_(variant.fftw) {
    setImpulseResponse(nullptr, 1, 0);
}

Convolver_with_Latency::Convolver_with_Latency(int latency) : Convolver(Variant{0, checkedLatency(latency), false}) {}

Convolver_FFTW::Convolver_FFTW(int blockSize)
    : Convolver(Variant{checkedBlockSize(blockSize) == 0 ? 64 : 0, blockSize, true}) {}

Convolver::~Convolver() = default;

bool Convolver::setImpulseResponse(const float* const* irChannels, int channelCount, int64_t length) {
    if (channelCount < 1 || channelCount > 2 || length < 0 || (length > 0 && irChannels == nullptr)) return false;
    const auto& table = fftw_ ? blockSchemes(latency_) : latency_ > 0 ? latencySchemes(latency_) : zeroLatencySchemes();
    // Past the longest row every variant takes the longest row.
    const PartitionScheme& row = selectScheme(table, std::min<int64_t>(length, kConvolverMaxLength));
    const int64_t used = std::min<int64_t>(length, row.maxLength);

    std::vector<Stage> stages(static_cast<size_t>(row.stageCount));
    std::vector<std::unique_ptr<SplitRadixFft>> transforms;
    int64_t start = headLength_;
    int maxSize = 0;
    int64_t reach = 0;  // furthest output sum ahead of the newest input
    for (int j = 0; j < row.stageCount; ++j) {
        Stage& stage = stages[static_cast<size_t>(j)];
        stage.size = row.partitionSize(j);
        stage.count = row.partitionCount(j);
        stage.start = start;
        start += int64_t{stage.size} * stage.count;
        maxSize = std::max(maxSize, stage.size);
        reach = std::max(reach, stage.start + latency_);
        // Stages of one size share the transform's tables; the FFTW variant
        // takes its IR spectra from them too.
        if (transforms.empty() || transforms.back()->size() != 2 * stage.size)
            transforms.push_back(std::make_unique<SplitRadixFft>(2 * stage.size));
        stage.fft = transforms.back().get();
        if (fftw_) {
            stage.quota = INT_MAX;
            continue;
        }
        const int64_t units = 4 * int64_t{stage.size} + 2 * int64_t{stage.fft->totalEntries()} +
                              int64_t{stage.count} * stage.size + 2 * int64_t{stage.size};
        // The job must end within the period: the first output it feeds is
        // read one period after the window's newest sample.
        stage.quota = static_cast<int>((units + stage.size - 1) / stage.size);
    }
    int ringLength = 4 * maxSize;
    while (ringLength <= reach) ringLength *= 2;
    const size_t transformLength = static_cast<size_t>(2 * maxSize);
    std::vector<float> partRe(transformLength), partIm(transformLength), scratchRe(transformLength),
        scratchIm(transformLength);

    std::vector<Channel> channels(static_cast<size_t>(channelCount));
    for (int c = 0; c < channelCount; ++c) {
        Channel& ch = channels[static_cast<size_t>(c)];
        const float* ir = irChannels != nullptr ? irChannels[c] : nullptr;
        auto tap = [&](int64_t frame) { return frame < used ? ir[frame] : 0.0f; };
        ch.head.resize(static_cast<size_t>(headLength_));
        for (int k = 0; k < headLength_; ++k) ch.head[static_cast<size_t>(k)] = tap(k);
        ch.input.assign(static_cast<size_t>(ringLength), 0.0f);
        ch.output.assign(static_cast<size_t>(ringLength), 0.0f);
        for (const Stage& stage : stages) {
            const size_t P = static_cast<size_t>(stage.size);
            const size_t spectra = P * static_cast<size_t>(stage.count);
            std::vector<float> re(spectra), im(spectra);
            for (int p = 0; p < stage.count; ++p) {
                std::fill(partRe.begin(), partRe.end(), 0.0f);
                std::fill(partIm.begin(), partIm.end(), 0.0f);
                const int64_t first = stage.start + int64_t{p} * stage.size;
                for (int k = 0; k < stage.size; ++k) partRe[static_cast<size_t>(k)] = tap(first + k);
                transformPartition(*stage.fft, partRe.data(), partIm.data(), scratchRe.data(), scratchIm.data());
                std::copy_n(partRe.begin(), P, re.begin() + static_cast<ptrdiff_t>(P * static_cast<size_t>(p)));
                std::copy_n(partIm.begin(), P, im.begin() + static_cast<ptrdiff_t>(P * static_cast<size_t>(p)));
            }
            for (auto* buffer : {&ch.workRe, &ch.workIm, &ch.outRe, &ch.outIm}) buffer->emplace_back(2 * P, 0.0f);
            ch.sumRe.emplace_back(P, 0.0f);
            ch.sumIm.emplace_back(P, 0.0f);
            ch.irRe.push_back(std::move(re));
            ch.irIm.push_back(std::move(im));
            ch.lineRe.emplace_back(spectra, 0.0f);
            ch.lineIm.emplace_back(spectra, 0.0f);
        }
    }

    if (fftw_)
        for (size_t j = 0; j < stages.size(); ++j) {
            Channel& ch = channels.front();
            stages[j].plan = std::make_shared<const ConvolverFftwPlan>(2 * stages[j].size, ch.workRe[j].data(),
                                                                   ch.workIm[j].data(), ch.outRe[j].data(),
                                                                   ch.outIm[j].data());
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
        stage.phase = StageJobPhase::Idle;
    }
    for (Channel& ch : channels_) {
        std::fill(ch.input.begin(), ch.input.end(), 0.0f);
        std::fill(ch.output.begin(), ch.output.end(), 0.0f);
        for (auto& line : ch.lineRe) std::fill(line.begin(), line.end(), 0.0f);
        for (auto& line : ch.lineIm) std::fill(line.begin(), line.end(), 0.0f);
        for (auto& sum : ch.sumRe) std::fill(sum.begin(), sum.end(), 0.0f);
        for (auto& sum : ch.sumIm) std::fill(sum.begin(), sum.end(), 0.0f);
    }
}

// One sample's share of a stage's job: transform the 2·P input samples ending
// at the window's end, enter the spectrum into the delay line, and add the
// valid half of the inverse of Σ H[p]·X[now − p] to the output sums it belongs
// to. The inverse is the forward transform with real and imaginary parts
// exchanged; the stored spectra carry the 1/N already.
void Convolver::runStage(Stage& stage) {
    const int P = stage.size;
    const int N = 2 * P;
    const int mask = ringLength_ - 1;
    const size_t j = static_cast<size_t>(&stage - stages_.data());
    int units = stage.quota;
    while (units > 0 && stage.phase != StageJobPhase::Idle) {
        const int cursor = stage.cursor;
        switch (stage.phase) {
        case StageJobPhase::Idle:
            break;
        case StageJobPhase::Gather: {
            const int end = std::min(N, cursor + units);
            const int oldest = stage.windowEnd - N + 1;
            for (Channel& ch : channels_)
                for (int k = cursor; k < end; ++k) {
                    ch.workRe[j][static_cast<size_t>(k)] = ch.input[static_cast<size_t>((oldest + k) & mask)];
                    ch.workIm[j][static_cast<size_t>(k)] = 0.0f;
                }
            units -= end - cursor;
            stage.cursor = end;
            if (end == N) {
                stage.phase = StageJobPhase::Forward;
                stage.fft->start(stage.transform);
            }
            break;
        }
        case StageJobPhase::Forward:
        case StageJobPhase::Inverse: {
            if (stage.plan) {
                for (Channel& ch : channels_)
                    stage.plan->execute(ch.workRe[j].data(), ch.workIm[j].data(), ch.outRe[j].data(), ch.outIm[j].data());
                units -= 1;
                stage.phase = stage.phase == StageJobPhase::Forward ? StageJobPhase::Store : StageJobPhase::Scatter;
                stage.cursor = 0;
                break;
            }
            FftProgress progress;
            int ran = 0;
            for (Channel& ch : channels_) {
                progress = stage.transform;
                ran = stage.fft->advance(progress, ch.workRe[j].data(), ch.workIm[j].data(), ch.outRe[j].data(),
                                         ch.outIm[j].data(), units);
            }
            stage.transform = progress;
            units -= std::max(ran, 1);
            if (stage.fft->finished(stage.transform)) {
                stage.phase = stage.phase == StageJobPhase::Forward ? StageJobPhase::Store : StageJobPhase::Scatter;
                stage.cursor = 0;
            }
            break;
        }
        case StageJobPhase::Store: {
            const int end = std::min(P, cursor + units);
            const size_t slot = static_cast<size_t>(stage.writeSlot) * static_cast<size_t>(P);
            for (Channel& ch : channels_) {
                std::copy(ch.outRe[j].begin() + cursor, ch.outRe[j].begin() + end, ch.lineRe[j].begin() + static_cast<ptrdiff_t>(slot) + cursor);
                std::copy(ch.outIm[j].begin() + cursor, ch.outIm[j].begin() + end, ch.lineIm[j].begin() + static_cast<ptrdiff_t>(slot) + cursor);
                // Bin P is real: it rides in bin 0's imaginary slot.
                if (cursor == 0) ch.lineIm[j][slot] = ch.outRe[j][static_cast<size_t>(P)];
            }
            units -= end - cursor;
            stage.cursor = end;
            if (end == P) {
                stage.phase = StageJobPhase::Multiply;
                stage.cursor = 0;
            }
            break;
        }
        case StageJobPhase::Multiply: {
            // The cursor runs over partition p and bin k, p·P + k.
            const int total = stage.count * P;
            const int end = std::min(total, cursor + units);
            for (Channel& ch : channels_) {
                float* sumRe = ch.sumRe[j].data();
                float* sumIm = ch.sumIm[j].data();
                for (int at = cursor; at < end;) {
                    const int p = at / P;
                    const int from = at % P;
                    const int to = std::min(P, from + (end - at));
                    const size_t slot = static_cast<size_t>((stage.writeSlot - p + stage.count) % stage.count);
                    const float* xr = ch.lineRe[j].data() + slot * static_cast<size_t>(P);
                    const float* xi = ch.lineIm[j].data() + slot * static_cast<size_t>(P);
                    const float* hr = ch.irRe[j].data() + static_cast<size_t>(p) * static_cast<size_t>(P);
                    const float* hi = ch.irIm[j].data() + static_cast<size_t>(p) * static_cast<size_t>(P);
                    int k = from;
                    if (k == 0) {
                        sumRe[0] += xr[0] * hr[0];
                        sumIm[0] += xi[0] * hi[0];
                        k = 1;
                    }
                    for (; k < to; ++k) {
                        sumRe[k] += xr[k] * hr[k] - xi[k] * hi[k];
                        sumIm[k] += xr[k] * hi[k] + xi[k] * hr[k];
                    }
                    at += to - from;
                }
            }
            units -= end - cursor;
            stage.cursor = end;
            if (end == total) {
                stage.phase = StageJobPhase::Unpack;
                stage.cursor = 0;
            }
            break;
        }
        case StageJobPhase::Unpack: {
            const int end = std::min(P, cursor + units);
            for (Channel& ch : channels_) {
                float* workRe = ch.workRe[j].data();
                float* workIm = ch.workIm[j].data();
                float* sumRe = ch.sumRe[j].data();
                float* sumIm = ch.sumIm[j].data();
                for (int k = cursor; k < end; ++k) {
                    if (k == 0) {
                        workIm[0] = sumRe[0];
                        workRe[0] = 0.0f;
                        workIm[P] = sumIm[0];
                        workRe[P] = 0.0f;
                    } else {
                        workIm[k] = sumRe[k];
                        workRe[k] = sumIm[k];
                        workIm[N - k] = sumRe[k];
                        workRe[N - k] = -sumIm[k];
                    }
                    sumRe[k] = 0.0f;
                    sumIm[k] = 0.0f;
                }
            }
            units -= end - cursor;
            stage.cursor = end;
            if (end == P) {
                stage.phase = StageJobPhase::Inverse;
                stage.fft->start(stage.transform);
            }
            break;
        }
        case StageJobPhase::Scatter: {
            const int end = std::min(P, cursor + units);
            const int64_t first = stage.windowEnd + 1 + (stage.start + latency_ - P);
            for (Channel& ch : channels_)
                for (int k = cursor; k < end; ++k)
                    ch.output[static_cast<size_t>((first + k) & mask)] += ch.outIm[j][static_cast<size_t>(P + k)];
            units -= end - cursor;
            stage.cursor = end;
            if (end == P) {
                stage.phase = StageJobPhase::Idle;
                stage.writeSlot = (stage.writeSlot + 1) % stage.count;
            }
            break;
        }
        }
    }
}

void Convolver::convolve(const float* const* inputs, float* const* outputs, int frames) {
    const int mask = ringLength_ - 1;
    for (int n = 0; n < frames; ++n) {
        const int i = ringIndex_;
        for (int c = 0; c < channelCount_; ++c) channels_[static_cast<size_t>(c)].input[static_cast<size_t>(i)] = inputs[c][n];
        for (Stage& stage : stages_) {
            if (++stage.progress == stage.size) {
                stage.progress = 0;
                stage.phase = StageJobPhase::Gather;
                stage.cursor = 0;
                stage.windowEnd = i;
            }
            runStage(stage);
        }
        for (int c = 0; c < channelCount_; ++c) {
            Channel& ch = channels_[static_cast<size_t>(c)];
            float head = 0.0f;
            for (int k = 0; k < headLength_; ++k)
                head += ch.head[static_cast<size_t>(k)] * ch.input[static_cast<size_t>((i - k) & mask)];
            outputs[c][n] = head + ch.output[static_cast<size_t>(i)];
            ch.output[static_cast<size_t>(i)] = 0.0f;
        }
        if (channelCount_ == 1 && outputs[1] != nullptr) outputs[1][n] = outputs[0][n];
        ringIndex_ = (i + 1) & mask;
    }
}

}  // namespace OV::DSP

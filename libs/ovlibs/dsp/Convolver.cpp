#include "dsp/Convolver.h"

#include "dsp/SplitRadixFft.h"
#include "platform/FftwLock.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace OV::DSP {

namespace {

constexpr size_t kConvolverArenaAlignment = 64;
// The sliced variants render in sub-steps that never cross a multiple of this
// many stream samples, so no stage enters a new period inside a sub-step (its
// window would hold samples not yet stored).
constexpr int kConvolverSubStep = 64;
// Taps of the transposed head, in accumulator vectors of four.
constexpr int kConvolverHeadVectors = 32;

int checkedLatency(int latency) {
    if (!isConvolverLatency(latency)) throw std::invalid_argument("convolver latency must be a power of two from 128 to 4096");
    return latency;
}

int checkedBlockSize(int blockSize) {
    if (!isConvolverBlockSize(blockSize))
        throw std::invalid_argument("convolver block size must be 0 or a power of two from 64 to 4096");
    return blockSize;
}

int convolverCeilDivision(int64_t numerator, int64_t denominator) {
    return static_cast<int>((numerator + denominator - 1) / denominator);
}

// Ring lengths are powers of two so that indices wrap with a mask.
int ringLengthFor(int64_t atLeast, int64_t reach) {
    int64_t length = atLeast;
    while (length <= reach) length *= 2;
    return static_cast<int>(length);
}

// Calls `use(bin)` for every bin that the finishing entries among [from, to)
// wrote to the transform's output.
template <class Use>
void forFinishedBins(const SplitRadixFft& fft, int from, int to, Use use) {
    const FftSchedule& schedule = fft.schedule();
    const int32_t* reversed = fft.bitReversal().data();
    for (int e = std::max(from, schedule.listEntries); e < to; ++e) {
        const int begin = schedule.operations[static_cast<size_t>(e)];
        const int length = schedule.flags[static_cast<size_t>(e)] == kFftFinish8 ? 8 : 4;
        for (int at = begin; at < begin + length; ++at) use(reversed[at]);
    }
}

}  // namespace

// Split real-input transforms of one stage: real window → half spectrum, and
// back. FFTW executes a split plan only on arrays whose real and imaginary
// parts lie as far apart as those it was planned with: each stage plans on
// its own delay line and inverse spectrum, which every channel lays out alike.
class ConvolverFftwPlans {
public:
    ConvolverFftwPlans(int n, float* real, float* spectrumRe, float* spectrumIm, float* inverseRe, float* inverseIm) {
        fftwf_iodim dim{n, 1, 1};
        const std::lock_guard lock(platform::fftwPlannerMutex());
        forward_ = fftwf_plan_guru_split_dft_r2c(1, &dim, 0, nullptr, real, spectrumRe, spectrumIm,
                                                 FFTW_ESTIMATE | FFTW_UNALIGNED);
        inverse_ = fftwf_plan_guru_split_dft_c2r(1, &dim, 0, nullptr, inverseRe, inverseIm, real,
                                                 FFTW_ESTIMATE | FFTW_UNALIGNED | FFTW_DESTROY_INPUT);
        if (forward_ == nullptr || inverse_ == nullptr) {
            destroy();
            throw std::runtime_error("FFTW could not plan a convolver transform");
        }
    }
    ~ConvolverFftwPlans() {
        const std::lock_guard lock(platform::fftwPlannerMutex());
        destroy();
    }
    ConvolverFftwPlans(const ConvolverFftwPlans&) = delete;
    ConvolverFftwPlans& operator=(const ConvolverFftwPlans&) = delete;

    // Writes bins 0 … n/2 (n/2 + 1 values into each array).
    void forward(const float* real, float* re, float* im) const {
        fftwf_execute_split_dft_r2c(forward_, const_cast<float*>(real), re, im);
    }
    // Unscaled; overwrites the spectrum.
    void inverse(float* re, float* im, float* real) const { fftwf_execute_split_dft_c2r(inverse_, re, im, real); }

private:
    void destroy() {
        if (forward_ != nullptr) fftwf_destroy_plan(forward_);
        if (inverse_ != nullptr) fftwf_destroy_plan(inverse_);
        forward_ = inverse_ = nullptr;
    }

    fftwf_plan forward_ = nullptr;
    fftwf_plan inverse_ = nullptr;
};

struct Convolver::Stage {
    int size = 0;           // partition size P; the transforms have 2·P points
    int count = 0;          // partitions C
    int64_t irOffset = 0;   // partition 0's place in the IR spectrum store
    int64_t start = 0;      // first IR frame of the stage
    const SplitRadixFft* fft = nullptr;
    const ConvolverFftwPlans* plans = nullptr;
    // The sliced schedule, fixed at preparation: the forward transform runs
    // while K < readyAt, the multiply until P/2, the inverse until P.
    int entries = 0;        // schedule list length (forward and inverse)
    int listEntries = 0;    // entries before the passes that finish blocks
    int readyAt = 0;
    // Work units per sample: a list entry is one unit, an entry that finishes
    // a block (its last passes, with the bins' scattered writes) two.
    int forwardQuota = 0;
    int multiplyQuota = 0;  // four-bin vectors per sample
    int inverseQuota = 0;
    int olderQuota = 0;     // older-partition vector products per sample
    // Where the stage stands.
    int progress = 0;       // K: samples of the current period
    int forwardEntry = 0;
    int multiplyVector = 0;
    int inverseEntry = 0;
    FftProgress forward;
    FftProgress inverse;
    int olderDone = 0;      // older-partition vector products of this period
    int writeSlot = 0;      // delay-line slot of this period's spectrum
    int macSlot = 0;        // FFTW variant: the older products' cursor
    int macPartition = 0;
    int inputPosition = 0;  // ring index of the oldest sample of the window
    int outputPosition = 0; // ring index of the first valid output sample
};

// A stage's arrays for one channel. Spectra are P real and P imaginary values,
// bin P (real) riding in bin 0's imaginary slot.
struct Convolver::StageBuffers {
    const float* irRe = nullptr;  // partition 0 of the stage; partition p at p·P
    const float* irIm = nullptr;
    float* lineRe = nullptr;      // delay line: C spectra
    float* lineIm = nullptr;
    float* workRe = nullptr;      // transform work, 2·P
    float* workIm = nullptr;
    float* outRe = nullptr;       // transform output; the spectrum to invert in its first P bins
    float* outIm = nullptr;
    float* sumRe = nullptr;       // older-partition products being summed
    float* sumIm = nullptr;
    float* readyRe = nullptr;     // the finished sum the next period adds
    float* readyIm = nullptr;
    // Bin 0 and bin P of the older products, summed apart as real values:
    // working bin 0, working bin P, ready bin 0, ready bin P.
    float* scalars = nullptr;
};

struct Convolver::Channel {
    float* input = nullptr;
    float* output = nullptr;
    float* head = nullptr;      // zero-latency: 32 vectors (h[v], h[v+32], h[v+64], h[v+96]); FFTW: h[2…63], 0, 0
    float* headSums = nullptr;  // zero-latency: the transposed head's 32 accumulator vectors
    float* irRe = nullptr;
    float* irIm = nullptr;
    // Taps 0 and 1 as halved sum and difference.
    float headSum = 0.0f;
    float headDifference = 0.0f;
};

void Convolver::ArenaRelease::operator()(float* arena) const {
    if (owned) ::operator delete[](arena, std::align_val_t{kConvolverArenaAlignment});
}

Convolver::Convolver() { setImpulseResponse(nullptr, 1, 0); }

Convolver::Convolver(Variant variant)
    : headLength_(variant.headLength), latency_(variant.latency), fftw_(variant.fftw) {
    setImpulseResponse(nullptr, 1, 0);
}

Convolver_with_Latency::Convolver_with_Latency(int latency) : Convolver(Variant{0, checkedLatency(latency), false}) {}

Convolver_FFTW::Convolver_FFTW(int blockSize)
    : Convolver(Variant{checkedBlockSize(blockSize) == 0 ? 64 : 0, blockSize, true}) {}

Convolver::~Convolver() = default;

// Every IR is laid out afresh, so there is no layout to forget.
bool Convolver::init() { return true; }

void Convolver::release() {
    plans_.clear();
    transforms_.clear();
    stages_.clear();
    channels_.clear();
    stageBuffers_.clear();
    arena_.reset();
    arenaLength_ = stateOffset_ = 0;
    channelCount_ = 0;
}

int32_t Convolver::applySampleRate() {
    if (fftw_) return 0;
    // 20 ms of blocks; a block size below 1 (the owner's "any length") counts
    // as single frames.
    const float block = static_cast<float>(std::max(blockSize, 1));
    gainRampBlocks_ = std::max(1, static_cast<int32_t>(std::floor(sampleRate * 0.02f / block + 0.5f)));
    gainRampStep_ = 1.0f / (block * static_cast<float>(gainRampBlocks_));
    return gainRampBlocks_;
}

void Convolver::settleGains(bool keepRamp) {
    if (fftw_) return;
    if (!keepRamp) std::copy(std::begin(targetGains_), std::end(targetGains_), std::begin(currentGains_));
    gainsChanged_ = true;
    gainRampCounter_ = 1;
}

void Convolver::openGains(bool keepRamp) {
    if (fftw_) return;
    targetGains_[0] = targetGains_[1] = 1.0f;
    gainsChanged_ = true;
    gainRampCounter_ = 1;
    if (!keepRamp) std::copy(std::begin(targetGains_), std::end(targetGains_), std::begin(currentGains_));
}

Convolver::StageBuffers& Convolver::buffers(const Stage& stage, int channel) {
    const auto j = static_cast<size_t>(&stage - stages_.data());
    return stageBuffers_[j * static_cast<size_t>(channelCount_) + static_cast<size_t>(channel)];
}

// The row and stage sizes an IR length selects, and the ring lengths.
struct Convolver::Plan {
    PartitionScheme row{};
    std::vector<Stage> stages;
    int64_t stored = 0;  // spectra floats per array
    int maxSize = 0;
    int inputLength = 0;
    int outputLength = 0;
};

// Where each buffer lies in the arena, and the arena's length in floats; from
// stateOffset on it holds the stream state onReset clears.
struct Convolver::Layout {
    std::vector<std::pair<float**, size_t>> places;
    size_t floats = 0;
    size_t stateOffset = 0;
};

Convolver::Plan Convolver::planFor(int64_t length) const {
    Plan plan;
    const auto& table = fftw_ ? blockSchemes(latency_) : latency_ > 0 ? latencySchemes(latency_) : zeroLatencySchemes();
    // Past the longest row every variant takes the longest row.
    plan.row = selectScheme(table, std::min<int64_t>(length, kConvolverMaxLength));
    plan.stages.resize(static_cast<size_t>(plan.row.stageCount));
    int64_t reach = 0;  // furthest output sum ahead of the sample being read
    for (int j = 0; j < plan.row.stageCount; ++j) {
        Stage& stage = plan.stages[static_cast<size_t>(j)];
        stage.size = plan.row.partitionSize(j);
        stage.count = plan.row.partitionCount(j);
        stage.irOffset = plan.stored;
        stage.start = headLength_ + plan.stored;
        plan.stored += int64_t{stage.size} * stage.count;
        plan.maxSize = std::max(plan.maxSize, stage.size);
        reach = std::max(reach, stage.start + latency_);
    }
    plan.inputLength = fftw_ ? 2 * plan.maxSize : ringLengthFor(4 * int64_t{plan.maxSize}, reach);
    plan.outputLength = fftw_ ? ringLengthFor(8 * int64_t{plan.maxSize}, reach) : plan.inputLength;
    return plan;
}

Convolver::Layout Convolver::layOut(const Plan& plan, int channelCount, bool fftw, std::vector<Channel>& channels,
                                    std::vector<StageBuffers>& stageBuffers) {
    channels.assign(static_cast<size_t>(channelCount), Channel{});
    stageBuffers.assign(plan.stages.size() * static_cast<size_t>(channelCount), StageBuffers{});
    Layout layout;
    auto place = [&](float*& pointer, int64_t floats) {
        layout.places.emplace_back(&pointer, layout.floats);
        layout.floats += (static_cast<size_t>(floats) + 15) / 16 * 16;
    };
    // The IR and head taps first, then the stream state.
    for (Channel& ch : channels) {
        place(ch.head, fftw ? 64 : kConvolverHeadVectors * 4);
        place(ch.irRe, plan.stored);
        place(ch.irIm, plan.stored);
    }
    layout.stateOffset = layout.floats;
    for (Channel& ch : channels) {
        place(ch.input, plan.inputLength);
        place(ch.output, plan.outputLength);
        place(ch.headSums, kConvolverHeadVectors * 4);
    }
    for (size_t j = 0; j < plan.stages.size(); ++j)
        for (int c = 0; c < channelCount; ++c) {
            const int64_t P = plan.stages[j].size;
            StageBuffers& b = stageBuffers[j * static_cast<size_t>(channelCount) + static_cast<size_t>(c)];
            // FFTW writes bin P one past a slot: spare floats behind the last.
            place(b.lineRe, P * plan.stages[j].count + 4);
            place(b.lineIm, P * plan.stages[j].count + 4);
            place(b.workRe, 2 * P);
            place(b.workIm, 2 * P);
            place(b.outRe, fftw ? P + 1 : 2 * P);
            place(b.outIm, fftw ? P + 1 : 2 * P);
            place(b.sumRe, P);
            place(b.sumIm, P);
            if (!fftw) {
                place(b.readyRe, P);
                place(b.readyIm, P);
            }
            place(b.scalars, 4);
        }
    return layout;
}

size_t Convolver::requiredArenaBytes(int64_t length, int channelCount) const {
    if (channelCount < 1 || channelCount > 2 || length < 0) return 0;
    std::vector<Channel> channels;
    std::vector<StageBuffers> stageBuffers;
    return layOut(planFor(length), channelCount, fftw_, channels, stageBuffers).floats * sizeof(float);
}

bool Convolver::setImpulseResponse(const float* const* irChannels, int channelCount, int64_t length, float* supplied,
                                   size_t suppliedBytes) {
    if (channelCount < 1 || channelCount > 2 || length < 0 || (length > 0 && irChannels == nullptr)) return false;
    Plan plan = planFor(length);
    const PartitionScheme& row = plan.row;
    const int64_t used = std::min<int64_t>(length, row.maxLength);
    for (int c = 0; c < channelCount && used > 0; ++c)
        if (irChannels[c] == nullptr ||
            !std::all_of(irChannels[c], irChannels[c] + used, [](float v) { return std::isfinite(v); }))
            return false;

    std::vector<Stage>& stages = plan.stages;
    std::vector<std::unique_ptr<SplitRadixFft>> transforms;
    std::vector<std::unique_ptr<ConvolverFftwPlans>> plans;
    const int maxSize = plan.maxSize;
    const int inputLength = plan.inputLength;
    const int outputLength = plan.outputLength;

    // The sliced IR transforms work in these.
    const size_t transformLength = fftw_ ? 0 : static_cast<size_t>(2 * maxSize);
    std::vector<float> partRe(transformLength), partIm(transformLength), scratchRe(transformLength),
        scratchIm(transformLength);

    for (Stage& stage : stages) {
        const int P = stage.size;
        if (fftw_) {
            stage.olderQuota = convolverCeilDivision(stage.count - 1, 4);
            continue;
        }
        // Stages of one size share the transform's tables.
        if (transforms.empty() || transforms.back()->size() != 2 * P)
            transforms.push_back(std::make_unique<SplitRadixFft>(2 * P));
        stage.fft = transforms.back().get();
        stage.entries = stage.fft->totalEntries();
        stage.listEntries = stage.fft->schedule().listEntries;
        // The multiply gets a few samples before P/2, more for larger partitions;
        // the forward transform has the rest of the first half.
        const bool first = &stage == &stages.front();
        const double logTerm = std::log(static_cast<double>(P)) - 2.0;
        const int multiplySamples = std::clamp(first ? 2 : static_cast<int>(logTerm * logTerm), 1, P / 2 - 1);
        stage.readyAt = P / 2 - multiplySamples;
        const int units = 2 * stage.entries - stage.listEntries;
        stage.forwardQuota = convolverCeilDivision(units, stage.readyAt);
        stage.multiplyQuota = convolverCeilDivision(P / 4, multiplySamples);
        stage.inverseQuota = convolverCeilDivision(units, P / 2);
        int older = 1;
        while (older < convolverCeilDivision(stage.count - 1, 4)) older *= 2;
        stage.olderQuota = older;
    }

    // One block for everything the stream touches.
    std::vector<Channel> channels;
    std::vector<StageBuffers> stageBuffers;
    const Layout layout = layOut(plan, channelCount, fftw_, channels, stageBuffers);
    const size_t cursor = layout.floats;
    std::unique_ptr<float[], ArenaRelease> arena;
    if (supplied != nullptr) {
        // A short or misaligned arena would be written past or read unaligned.
        if (suppliedBytes < cursor * sizeof(float) ||
            reinterpret_cast<uintptr_t>(supplied) % kConvolverArenaAlignment != 0)
            return false;
        arena = std::unique_ptr<float[], ArenaRelease>(supplied, ArenaRelease{false});
    } else {
        arena = std::unique_ptr<float[], ArenaRelease>(
            static_cast<float*>(::operator new[](cursor * sizeof(float), std::align_val_t{kConvolverArenaAlignment})),
            ArenaRelease{true});
    }
    for (const auto& [pointer, offset] : layout.places) *pointer = arena.get() + offset;
    std::fill_n(arena.get(), cursor, 0.0f);
    if (fftw_)
        for (size_t j = 0; j < stages.size(); ++j) {
            StageBuffers& b = stageBuffers[j * static_cast<size_t>(channelCount)];
            plans.push_back(std::make_unique<ConvolverFftwPlans>(2 * stages[j].size, b.workRe, b.lineRe, b.lineIm,
                                                                 b.outRe, b.outIm));
            stages[j].plans = plans.back().get();
        }

    for (int c = 0; c < channelCount; ++c) {
        Channel& ch = channels[static_cast<size_t>(c)];
        const float* ir = irChannels != nullptr ? irChannels[c] : nullptr;
        auto tap = [&](int64_t frame) { return frame < used ? ir[frame] : 0.0f; };
        ch.headSum = (tap(0) + tap(1)) / 2.0f;
        ch.headDifference = (tap(0) - tap(1)) / 2.0f;
        if (fftw_) {
            for (int k = 2; k < headLength_; ++k) ch.head[k - 2] = tap(k);
        } else if (headLength_ > 0) {
            // Taps 0 and 1 are added apart, at output time.
            for (int v = 0; v < kConvolverHeadVectors; ++v)
                for (int lane = 0; lane < 4; ++lane) {
                    const int k = v + kConvolverHeadVectors * lane;
                    ch.head[4 * v + lane] = k < 2 ? 0.0f : tap(k);
                }
        }
        for (size_t j = 0; j < stages.size(); ++j) {
            const Stage& stage = stages[j];
            const int P = stage.size;
            StageBuffers& b = stageBuffers[j * static_cast<size_t>(channelCount) + static_cast<size_t>(c)];
            b.irRe = ch.irRe + stage.irOffset;
            b.irIm = ch.irIm + stage.irOffset;
            for (int p = 0; p < stage.count; ++p) {
                std::fill(partRe.begin(), partRe.end(), 0.0f);
                std::fill(partIm.begin(), partIm.end(), 0.0f);
                const int64_t first = stage.start + int64_t{p} * P;
                float* re = ch.irRe + stage.irOffset + int64_t{p} * P;
                float* im = ch.irIm + stage.irOffset + int64_t{p} * P;
                if (fftw_) {
                    // Transformed in the delay line's first slot, which onReset clears.
                    for (int k = 0; k < P; ++k) b.workRe[k] = tap(first + k);
                    std::fill_n(b.workRe + P, P, 0.0f);
                    stage.plans->forward(b.workRe, b.lineRe, b.lineIm);
                    const float scale = 1.0f / static_cast<float>(2 * P);
                    for (int k = 0; k < P; ++k) {
                        re[k] = b.lineRe[k] * scale;
                        im[k] = b.lineIm[k] * scale;
                    }
                    im[0] = b.lineRe[P] * scale;
                } else {
                    for (int k = 0; k < P; ++k) partRe[static_cast<size_t>(k)] = tap(first + k);
                    transformPartition(*stage.fft, partRe.data(), partIm.data(), scratchRe.data(), scratchIm.data());
                    std::copy_n(partRe.begin(), P, re);
                    std::copy_n(partIm.begin(), P, im);
                }
            }
        }
    }

    scheme_ = row;
    channelCount_ = channelCount;
    inputLength_ = inputLength;
    outputLength_ = outputLength;
    arena_ = std::move(arena);
    arenaLength_ = cursor;
    stateOffset_ = layout.stateOffset;
    stages_ = std::move(stages);
    channels_ = std::move(channels);
    stageBuffers_ = std::move(stageBuffers);
    transforms_ = std::move(transforms);
    plans_ = std::move(plans);
    onReset();
    return true;
}

void Convolver::onReset() {
    if (arena_ == nullptr) return;
    std::fill(arena_.get() + stateOffset_, arena_.get() + arenaLength_, 0.0f);
    inputIndex_ = 0;
    outputIndex_ = 0;
    headPosition_ = 0;
    for (Stage& stage : stages_) {
        stage.progress = 0;
        stage.forwardEntry = stage.multiplyVector = stage.inverseEntry = stage.olderDone = 0;
        stage.writeSlot = fftw_ ? 0 : stage.count - 1;
        stage.macSlot = stage.count - 1;
        stage.macPartition = 0;
        stage.inputPosition = inputLength_ - 2 * stage.size;
        stage.outputPosition = static_cast<int>(stage.start + latency_ - stage.size);
    }
}

void Convolver::convolve(const float* const* inputs, float* const* outputs, int frames) {
    if (arena_ == nullptr) {
        for (int c = 0; c < 2; ++c)
            if (outputs[c] != nullptr) std::fill_n(outputs[c], frames, 0.0f);
        return;
    }
    if (fftw_)
        convolveFftw(inputs, outputs, frames);
    else
        convolveSliced(inputs, outputs, frames);
}

// --- The sliced variants ------------------------------------------------------
//
// Stage period k takes in the 2·P samples before stream sample k·P. While K <
// readyAt it transforms them into the delay line; until P/2 it multiplies the
// new spectrum by partition 0 and adds the older partitions' sum that the
// previous period readied; until P it inverts that and adds the valid half to
// the output sums, which are read from the next period on. Alongside, it sums
// the older partitions' products for the next period.

void Convolver::convolveSliced(const float* const* inputs, float* const* outputs, int frames) {
    const int mask = inputLength_ - 1;
    int done = 0;
    while (done < frames) {
        const int n = std::min(frames - done, kConvolverSubStep - (inputIndex_ & (kConvolverSubStep - 1)));
        for (Stage& stage : stages_) advanceStage(stage, n);
        for (int f = done; f < done + n; ++f) {
            const int i = inputIndex_;
            for (int c = 0; c < channelCount_; ++c) {
                Channel& ch = channels_[static_cast<size_t>(c)];
                const float x = inputs[c][f];
                ch.input[i] = x;
                float y = 0.0f;
                if (headLength_ > 0) {
                    // Transposed: each input adds into the sums of the next 128
                    // outputs, vector v into accumulator (position + v) mod 32, two
                    // contiguous runs; lane k of an accumulator is output 32·k
                    // samples later.
                    float* sums = ch.headSums;
                    const float* taps = ch.head;
                    float* due = sums + 4 * headPosition_;
                    const int split = 4 * (kConvolverHeadVectors - headPosition_);
                    for (int k = 0; k < split; ++k) due[k] += taps[k] * x;
                    for (int k = split; k < 4 * kConvolverHeadVectors; ++k) sums[k - split] += taps[k] * x;
                    const float far = due[0];
                    due[0] = due[1];
                    due[1] = due[2];
                    due[2] = due[3];
                    due[3] = 0.0f;
                    const float before = ch.input[(i - 1) & mask];
                    y = (ch.headSum * (x + before) - ch.headDifference * (before - x)) + far;
                }
                outputs[c][f] = y + ch.output[i];
                ch.output[i] = 0.0f;
            }
            if (channelCount_ == 1 && outputs[1] != nullptr) outputs[1][f] = outputs[0][f];
            headPosition_ = (headPosition_ + 1) & (kConvolverHeadVectors - 1);
            inputIndex_ = (i + 1) & mask;
        }
        done += n;
    }
}

void Convolver::advanceStage(Stage& stage, int samples) {
    const int P = stage.size;
    const int half = P / 2;
    const int quarter = P / 4;
    // The product with this period's spectrum rewrites the ready sums: it
    // waits until the multiply has read them.
    const int olderBeforeNewest = std::max(0, stage.count - 2) * quarter;
    const int olderAll = (stage.count - 1) * quarter;
    int k = stage.progress;
    const int end = k + samples;
    while (k < end) {
        const int until = k < stage.readyAt ? std::min(end, stage.readyAt) : k < half ? std::min(end, half) : end;
        const int taken = until - k;
        if (k < stage.readyAt) {
            runForward(stage, taken * stage.forwardQuota);
        } else if (k < half) {
            runMultiply(stage, taken * stage.multiplyQuota);
        } else {
            if (k == half) {
                // Bin 0 and bin P are real: their products were summed apart.
                for (int c = 0; c < channelCount_; ++c) {
                    StageBuffers& b = buffers(stage, c);
                    const size_t slot = static_cast<size_t>(stage.writeSlot) * static_cast<size_t>(P);
                    b.outRe[0] = b.scalars[2] + b.irRe[0] * b.lineRe[slot];
                    b.outIm[0] = b.scalars[3] + b.irIm[0] * b.lineIm[slot];
                }
            }
            runInverse(stage, taken * stage.inverseQuota);
        }
        runOlderProducts(stage, taken * stage.olderQuota, k < half ? olderBeforeNewest : olderAll);
        k = until;
    }
    if (k == P) {
        k = 0;
        stage.forwardEntry = stage.multiplyVector = stage.inverseEntry = stage.olderDone = 0;
        stage.inputPosition = (stage.inputPosition + P) & (inputLength_ - 1);
        stage.outputPosition = (stage.outputPosition + P) & (outputLength_ - 1);
        stage.writeSlot = (stage.writeSlot + 1) % stage.count;
    }
    stage.progress = k;
}

// Where `units` of work take a transform standing at `entry`.
int Convolver::scheduleTarget(const Stage& stage, int entry, int units) {
    const int list = std::max(0, stage.listEntries - entry);
    if (units <= list) return entry + units;
    return std::min(stage.entries, std::max(entry, stage.listEntries) + (units - list + 1) / 2);
}

// Gathers the window with the first radix-2 pass (the window is real), runs
// the list, and lets the entries that finish blocks write their bins straight
// into the delay line's new slot.
void Convolver::runForward(Stage& stage, int budget) {
    const int P = stage.size;
    const int quarter = P / 4;
    int entry = stage.forwardEntry;
    const int target = scheduleTarget(stage, entry, budget);
    if (entry >= target) return;
    work_ += target - entry;
    const size_t slot = static_cast<size_t>(stage.writeSlot) * static_cast<size_t>(P);
    if (entry < quarter) {
        const int to = std::min(target, quarter);
        const int mask = inputLength_ - 1;
        for (int c = 0; c < channelCount_; ++c) {
            StageBuffers& b = buffers(stage, c);
            const float* x = channels_[static_cast<size_t>(c)].input;
            for (int k = 4 * entry; k < 4 * to; ++k) {
                const float early = x[(stage.inputPosition + k) & mask];
                const float late = x[(stage.inputPosition + k + P) & mask];
                b.workRe[k] = early + late;
                b.workRe[k + P] = early - late;
                b.workIm[k] = 0.0f;
                b.workIm[k + P] = 0.0f;
            }
        }
        entry = to;
        stage.forward = FftProgress{quarter, P, 0, 0};
    }
    if (entry < target) {
        FftProgress progress;
        for (int c = 0; c < channelCount_; ++c) {
            StageBuffers& b = buffers(stage, c);
            progress = stage.forward;
            stage.fft->advance(progress, b.workRe, b.workIm, b.outRe, b.outIm, target - entry);
            forFinishedBins(*stage.fft, entry, target, [&](int bin) {
                if (bin >= P) return;
                b.lineRe[slot + static_cast<size_t>(bin)] = b.outRe[bin];
                b.lineIm[slot + static_cast<size_t>(bin)] = b.outIm[bin];
            });
        }
        stage.forward = progress;
    }
    stage.forwardEntry = target;
    if (target == stage.entries)
        for (int c = 0; c < channelCount_; ++c) {
            StageBuffers& b = buffers(stage, c);
            b.lineIm[slot] = b.outRe[P];
        }
}

// The spectrum to invert, in the first P bins of the output arrays: the new
// spectrum times partition 0 plus the ready older-partition sum.
void Convolver::runMultiply(Stage& stage, int budget) {
    const int P = stage.size;
    const int from = stage.multiplyVector;
    const int to = std::min(P / 4, from + budget);
    if (from >= to) return;
    work_ += to - from;
    const size_t slot = static_cast<size_t>(stage.writeSlot) * static_cast<size_t>(P);
    for (int c = 0; c < channelCount_; ++c) {
        StageBuffers& b = buffers(stage, c);
        const float* xr = b.lineRe + slot;
        const float* xi = b.lineIm + slot;
        for (int k = 4 * from; k < 4 * to; ++k) {
            b.outRe[k] = b.readyRe[k] + (b.irRe[k] * xr[k] - b.irIm[k] * xi[k]);
            b.outIm[k] = b.readyIm[k] + (b.irRe[k] * xi[k] + b.irIm[k] * xr[k]);
        }
    }
    stage.multiplyVector = to;
}

// The inverse is the forward transform with real and imaginary parts swapped.
// Its first pass starts from the stored half spectrum, mirrored into the full
// conjugate-symmetric one; the entries that finish blocks add the valid half
// (time indices P … 2·P−1, the result's imaginary part) to the output sums.
void Convolver::runInverse(Stage& stage, int budget) {
    const int P = stage.size;
    const int quarter = P / 4;
    int entry = stage.inverseEntry;
    const int target = scheduleTarget(stage, entry, budget);
    if (entry >= target) return;
    work_ += target - entry;
    if (entry < quarter) {
        const int to = std::min(target, quarter);
        for (int c = 0; c < channelCount_; ++c) {
            StageBuffers& b = buffers(stage, c);
            const float* re = b.outRe;
            const float* im = b.outIm;
            for (int k = 4 * entry; k < 4 * to; ++k) {
                // Bin k and bin k + P = conj(bin P − k); bins 0 and P are real.
                const float lowRe = re[k];
                const float lowIm = k == 0 ? 0.0f : im[k];
                const float highRe = k == 0 ? im[0] : re[P - k];
                const float highIm = k == 0 ? 0.0f : -im[P - k];
                b.workRe[k] = lowIm + highIm;
                b.workIm[k] = lowRe + highRe;
                b.workRe[k + P] = lowIm - highIm;
                b.workIm[k + P] = lowRe - highRe;
            }
        }
        entry = to;
        stage.inverse = FftProgress{quarter, P, 0, 0};
    }
    if (entry < target) {
        const int mask = outputLength_ - 1;
        FftProgress progress;
        for (int c = 0; c < channelCount_; ++c) {
            StageBuffers& b = buffers(stage, c);
            float* output = channels_[static_cast<size_t>(c)].output;
            progress = stage.inverse;
            stage.fft->advance(progress, b.workRe, b.workIm, b.outRe, b.outIm, target - entry);
            forFinishedBins(*stage.fft, entry, target, [&](int time) {
                if (time >= P) output[(stage.outputPosition + time - P) & mask] += b.outIm[time];
            });
        }
        stage.inverse = progress;
    }
    stage.inverseEntry = target;
}

// Period k sums H[p]·X[k+1−p] for p = C−1 down to 1, X[m] being the spectrum
// period m writes; the last product (p = 1, this period's own spectrum) moves
// the sum into the ready arrays for period k+1.
void Convolver::runOlderProducts(Stage& stage, int budget, int limit) {
    const int P = stage.size;
    const int quarter = P / 4;
    int done = stage.olderDone;
    const int target = std::min(limit, done + budget);
    if (done >= target) return;
    work_ += target - done;
    while (done < target) {
        const int p = stage.count - 1 - done / quarter;
        const int from = done % quarter;
        const int to = std::min(quarter, from + (target - done));
        const int slot = (stage.writeSlot - p + 1 + stage.count) % stage.count;
        for (int c = 0; c < channelCount_; ++c) {
            StageBuffers& b = buffers(stage, c);
            const float* hr = b.irRe + static_cast<size_t>(p) * static_cast<size_t>(P);
            const float* hi = b.irIm + static_cast<size_t>(p) * static_cast<size_t>(P);
            const float* xr = b.lineRe + static_cast<size_t>(slot) * static_cast<size_t>(P);
            const float* xi = b.lineIm + static_cast<size_t>(slot) * static_cast<size_t>(P);
            float* sumRe = b.sumRe;
            float* sumIm = b.sumIm;
            if (p > 1) {
                for (int k = 4 * from; k < 4 * to; ++k) {
                    sumRe[k] += hr[k] * xr[k] - hi[k] * xi[k];
                    sumIm[k] += hr[k] * xi[k] + hi[k] * xr[k];
                }
            } else {
                float* readyRe = b.readyRe;
                float* readyIm = b.readyIm;
                for (int k = 4 * from; k < 4 * to; ++k) {
                    readyRe[k] = sumRe[k] + (hr[k] * xr[k] - hi[k] * xi[k]);
                    readyIm[k] = sumIm[k] + (hr[k] * xi[k] + hi[k] * xr[k]);
                    sumRe[k] = 0.0f;
                    sumIm[k] = 0.0f;
                }
            }
            if (to == quarter) {
                b.scalars[0] += hr[0] * xr[0];
                b.scalars[1] += hi[0] * xi[0];
                if (p == 1) {
                    b.scalars[2] = b.scalars[0];
                    b.scalars[3] = b.scalars[1];
                    b.scalars[0] = b.scalars[1] = 0.0f;
                }
            }
        }
        done += to - from;
    }
    stage.olderDone = done;
}

// --- The FFTW variant -----------------------------------------------------------
//
// Per sample: the older-partition products a little at a time, and in the
// sample that completes a partition the whole forward transform, the product
// with partition 0 and the inverse.

void Convolver::convolveFftw(const float* const* inputs, float* const* outputs, int frames) {
    const int inMask = inputLength_ - 1;
    const int outMask = outputLength_ - 1;
    for (int f = 0; f < frames; ++f) {
        const int w = inputIndex_;
        const int q = outputIndex_;
        for (int c = 0; c < channelCount_; ++c) channels_[static_cast<size_t>(c)].input[w] = inputs[c][f];
        if (headLength_ > 0)
            for (int c = 0; c < channelCount_; ++c) {
                Channel& ch = channels_[static_cast<size_t>(c)];
                const float* x = ch.input;
                const float now = x[w];
                const float before = x[(w - 1) & inMask];
                ch.output[q] += ch.headSum * (now + before) - ch.headDifference * (before - now);
                // Taps 2 … 63 on the inputs so far give the sum two samples on.
                float lanes[4] = {};
                for (int m = 0; m < 64; m += 4)
                    for (int lane = 0; lane < 4; ++lane) lanes[lane] += ch.head[m + lane] * x[(w - m - lane) & inMask];
                ch.output[(q + 2) & outMask] += (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
            }
        for (Stage& stage : stages_) {
            fftwOlderProducts(stage);
            if (((w + 1) & (stage.size - 1)) == 0) fftwClosePartition(stage, q);
        }
        for (int c = 0; c < channelCount_; ++c) {
            Channel& ch = channels_[static_cast<size_t>(c)];
            outputs[c][f] = ch.output[q];
            ch.output[q] = 0.0f;
        }
        if (channelCount_ == 1 && outputs[1] != nullptr) outputs[1][f] = outputs[0][f];
        inputIndex_ = (w + 1) & inMask;
        outputIndex_ = (q + 1) & outMask;
    }
}

// H[p]·X[period−p] for p = 1 … C−1, spread over the period: the cursor steps
// the delay line backwards and the partitions forwards.
void Convolver::fftwOlderProducts(Stage& stage) {
    const int P = stage.size;
    const int quarter = P / 4;
    const int total = (stage.count - 1) * quarter;
    int budget = std::min(stage.olderQuota, total - stage.olderDone);
    if (budget <= 0) return;
    work_ += budget;
    while (budget > 0) {
        const int from = stage.olderDone % quarter;
        const int to = std::min(quarter, from + budget);
        const size_t partition = static_cast<size_t>(stage.macPartition + 1) * static_cast<size_t>(P);
        const size_t slot = static_cast<size_t>(stage.macSlot) * static_cast<size_t>(P);
        for (int c = 0; c < channelCount_; ++c) {
            StageBuffers& b = buffers(stage, c);
            const float* hr = b.irRe + partition;
            const float* hi = b.irIm + partition;
            const float* xr = b.lineRe + slot;
            const float* xi = b.lineIm + slot;
            for (int k = 4 * from; k < 4 * to; ++k) {
                b.sumRe[k] += hr[k] * xr[k] - hi[k] * xi[k];
                b.sumIm[k] += hr[k] * xi[k] + hi[k] * xr[k];
            }
            if (to == quarter) {
                b.scalars[0] += hr[0] * xr[0];
                b.scalars[1] += hi[0] * xi[0];
            }
        }
        budget -= to - from;
        stage.olderDone += to - from;
        if (to == quarter) {
            stage.macSlot = (stage.macSlot - 1 + stage.count) % stage.count;
            stage.macPartition = (stage.macPartition + 1) % (stage.count - 1);
        }
    }
}

void Convolver::fftwClosePartition(Stage& stage, int outputIndex) {
    const int P = stage.size;
    const int N = 2 * P;
    const int inMask = inputLength_ - 1;
    const int outMask = outputLength_ - 1;
    const int oldest = (inputIndex_ - N + 1) & inMask;
    const size_t slot = static_cast<size_t>(stage.writeSlot) * static_cast<size_t>(P);
    const int first = outputIndex + 1 + static_cast<int>(stage.start + latency_ - P);
    for (int c = 0; c < channelCount_; ++c) {
        StageBuffers& b = buffers(stage, c);
        const float* input = channels_[static_cast<size_t>(c)].input;
        const float* window = input + oldest;
        if (oldest + N > inputLength_) {
            const int tail = inputLength_ - oldest;
            std::copy_n(input + oldest, tail, b.workRe);
            std::copy_n(input, N - tail, b.workRe + tail);
            window = b.workRe;
        }
        float* xr = b.lineRe + slot;
        float* xi = b.lineIm + slot;
        // Bin P lands one past the slot, in the oldest spectrum's place (no
        // longer needed) or the spare floats behind the last slot.
        stage.plans->forward(window, xr, xi);
        xi[0] = xr[P];
        for (int k = 0; k < P; ++k) {
            b.outRe[k] = b.sumRe[k] + (b.irRe[k] * xr[k] - b.irIm[k] * xi[k]);
            b.outIm[k] = b.sumIm[k] + (b.irRe[k] * xi[k] + b.irIm[k] * xr[k]);
            b.sumRe[k] = 0.0f;
            b.sumIm[k] = 0.0f;
        }
        b.outRe[0] = b.scalars[0] + b.irRe[0] * xr[0];
        b.outRe[P] = b.scalars[1] + b.irIm[0] * xi[0];
        b.outIm[0] = 0.0f;
        b.outIm[P] = 0.0f;
        b.scalars[0] = b.scalars[1] = 0.0f;
        stage.plans->inverse(b.outRe, b.outIm, b.workIm);
        float* output = channels_[static_cast<size_t>(c)].output;
        for (int n = 0; n < P; ++n) output[(first + n) & outMask] += b.workIm[P + n];
    }
    work_ += 2 * int64_t{N} + P;
    stage.writeSlot = (stage.writeSlot + 1) % stage.count;
    stage.olderDone = 0;
}

}  // namespace OV::DSP

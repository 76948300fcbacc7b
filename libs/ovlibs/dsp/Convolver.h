#pragma once
// Zero-latency convolution of a stream with a long impulse response: the first
// taps run directly, the rest in stages of uniform partitions whose sizes grow
// along the IR, each an overlap-save FFT convolution with a frequency-domain
// delay line. Each stage spreads its work over the samples of its partition
// period, so that no block carries a whole large transform.

#include "dsp/EffectBase.h"
#include "dsp/PartitionScheme.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace OV::DSP {

class SplitRadixFft;
class ConvolverFftwPlans;

// Its owner drives the lifecycle: initialize, setImpulseResponse (into an
// arena of requiredArenaBytes it may supply itself), prepare, start; convolve;
// stop and close before destruction. All of it except convolve runs off the
// audio thread.
class Convolver : public EffectBase {
public:
    Convolver();
    ~Convolver() override;
    Convolver(const Convolver&) = delete;
    Convolver& operator=(const Convolver&) = delete;

    // The bytes of the arena setImpulseResponse lays out for an IR of `length`
    // frames and `channelCount` channels; 0 for a count other than 1 or 2 or a
    // negative length.
    size_t requiredArenaBytes(int64_t length, int channelCount) const;
    // Takes one or two IR channels of `length` frames (0 gives silence); the IR
    // is cut to the selected row's length. Allocates: call it off the audio
    // thread. A supplied arena (64-byte aligned, `arenaBytes` long) is used and
    // never freed here; without one the convolver allocates its own. Returns
    // false, keeping the previous IR, for a channel count other than 1 or 2, a
    // negative length, a missing channel, a sample that is not finite (it would
    // make every later output NaN), or a supplied arena that is misaligned or
    // shorter than requiredArenaBytes.
    bool setImpulseResponse(const float* const* channels, int channelCount, int64_t length, float* arena = nullptr,
                            size_t arenaBytes = 0);
    // Clears the stream history; the next input is sample 0.
    void onReset();

    // Overwrites `frames` output frames. With a one-channel IR output 0 gets the
    // result and a non-null output 1 a copy; with two, each input channel is
    // convolved with its own IR channel. After close the outputs are silent.
    void convolve(const float* const* inputs, float* const* outputs, int frames);

    // The lifecycle steps. The output gains are kept for the lifecycle only:
    // the rendering applies none.
    bool init() override;
    void release() override;
    int32_t applySampleRate() override;
    void reset() override { onReset(); }
    void settleGains(bool keepRamp) override;
    void openGains(bool keepRamp) override;
    bool ownsArena() const { return arena_ != nullptr && arena_.get_deleter().owned; }
    const float* arena() const { return arena_.get(); }
    int32_t gainRampBlocks() const { return gainRampBlocks_; }

    const PartitionScheme& scheme() const { return scheme_; }
    int channelCount() const { return channelCount_; }
    int latency() const { return latency_; }
    int headLength() const { return headLength_; }
    // Elementary operations run so far (transform entries, spectral vector
    // products, gathered vectors; two channels count once): shows how evenly
    // the stages spread their work over the samples.
    int64_t workDone() const { return work_; }

protected:
    struct Variant {
        int headLength;  // taps run directly
        int latency;     // frames the stages' output comes late
        bool fftw;       // FFTW transforms, each done whole in one sample
    };
    explicit Convolver(Variant variant);

private:
    struct Stage;
    struct StageBuffers;
    struct Channel;
    struct ArenaRelease {
        bool owned;  // false: the owner's arena, never freed here
        void operator()(float* arena) const;
    };
    struct Plan;
    struct Layout;

    Plan planFor(int64_t length) const;
    static Layout layOut(const Plan& plan, int channelCount, bool fftw, std::vector<Channel>& channels,
                         std::vector<StageBuffers>& stageBuffers);

    void convolveSliced(const float* const* inputs, float* const* outputs, int frames);
    void convolveFftw(const float* const* inputs, float* const* outputs, int frames);
    void advanceStage(Stage& stage, int samples);
    static int scheduleTarget(const Stage& stage, int entry, int units);
    void runForward(Stage& stage, int budget);
    void runMultiply(Stage& stage, int budget);
    void runInverse(Stage& stage, int budget);
    void runOlderProducts(Stage& stage, int budget, int limit);
    void fftwOlderProducts(Stage& stage);
    void fftwClosePartition(Stage& stage, int outputIndex);
    StageBuffers& buffers(const Stage& stage, int channel);

    int headLength_ = kDirectHeadLength;
    int latency_ = 0;
    bool fftw_ = false;
    PartitionScheme scheme_{};
    int channelCount_ = 0;
    int inputLength_ = 0;   // ring lengths, powers of two
    int outputLength_ = 0;
    int inputIndex_ = 0;
    int outputIndex_ = 0;
    int headPosition_ = 0;  // transposed head's current accumulator
    int64_t work_ = 0;
    // Everything the stream touches lives in one aligned block; the part from
    // stateOffset_ on is cleared by onReset.
    std::unique_ptr<float[], ArenaRelease> arena_;
    size_t arenaLength_ = 0;
    size_t stateOffset_ = 0;
    std::vector<Stage> stages_;
    std::vector<Channel> channels_;
    std::vector<StageBuffers> stageBuffers_;  // stage-major, one per channel
    std::vector<std::unique_ptr<SplitRadixFft>> transforms_;
    std::vector<std::unique_ptr<ConvolverFftwPlans>> plans_;
    // Lifecycle gains of the sliced variants: current and target, the ramp's
    // length in blocks, its step and counter.
    float currentGains_[4] = {};
    float targetGains_[4] = {};
    bool gainsChanged_ = false;
    int32_t gainRampBlocks_ = 0;
    float gainRampStep_ = 0.0f;
    int32_t gainRampCounter_ = 0;
};

// The same convolution without the direct head, its output delayed by a fixed
// latency (a power of two from 128 to 4096) in exchange for less work.
class Convolver_with_Latency : public Convolver {
public:
    // Throws std::invalid_argument for any other latency.
    explicit Convolver_with_Latency(int latency);
};

// The convolution for hosts with a fixed block size B: partitions of B through
// FFTW, output B frames late; B = 0 runs 64 taps directly and has no delay.
class Convolver_FFTW : public Convolver {
public:
    // Throws std::invalid_argument for a block size other than 0 or a power of
    // two from 64 to 4096.
    explicit Convolver_FFTW(int blockSize);
};

}  // namespace OV::DSP

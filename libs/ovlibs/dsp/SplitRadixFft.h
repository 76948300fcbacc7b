#pragma once
// Complex split-radix FFT whose work is recorded once per size as a flat list
// of elementary operations, so that a transform can be run a few operations at
// a time between audio samples and resumed at any entry.

#include <cstdint>
#include <vector>

namespace OV::DSP {

// Entry kinds of a schedule list.
enum FftOperation : uint8_t {
    kFftPlain = 0,     // radix-2 sum and difference on four consecutive indices
    kFftLShaped = 1,   // twiddled quarter pair on four consecutive indices
    kFftFinish8 = 2,   // completes a block of 8 and writes it in bin order
    kFftFinish4 = 3,   // completes a block of 4 and writes it in bin order
};

// Operation lists of one transform size. A list is a sequence of passes; every
// pass starts with index 0, so an entry 0 after another entry starts the next
// pass. The entries from listEntries on finish the small blocks.
struct FftSchedule {
    std::vector<int32_t> operations;
    std::vector<uint8_t> flags;
    std::vector<int32_t> twiddleIndices;  // one per L-shaped entry, in order
    int32_t listEntries = 0;
};

// Where a transform in progress stands.
struct FftProgress {
    int32_t entry = 0;
    int32_t span = 0;
    int32_t pass = 0;
    int32_t twiddle = 0;
};

// cos[k] = cos(2πk/n), msin[k] = −sin(2πk/n) for k < n.
void fillTwiddles(float* cosTable, float* msinTable, int n);
void fillBitReversal(int32_t* table, int n);
// Records the operations of an n-point transform into `schedule`.
void buildFftSchedule(int n, FftSchedule& schedule);

// One L-shaped operation at `index` with quarter size q and twiddle index k;
// `stride` maps k onto the n-entry tables.
void lButterfly(float* re, float* im, const float* cosTable, const float* msinTable, int index, int q, int k,
                int stride);

class SplitRadixFft {
public:
    static constexpr int kMinSize = 128;
    static constexpr int kMaxSize = 4194304;

    static bool isValidSize(int n);

    // n is a power of two from kMinSize to kMaxSize; any other size throws
    // std::invalid_argument. Allocates: build it off the audio thread.
    explicit SplitRadixFft(int n);

    int size() const { return n_; }
    const FftSchedule& schedule() const { return schedule_; }
    int totalEntries() const { return static_cast<int>(schedule_.operations.size()); }
    // Where each work index lands in the spectrum: a finishing entry writes
    // bin bitReversal()[p] from index p.
    const std::vector<int32_t>& bitReversal() const { return bitReverse_; }

    void start(FftProgress& progress) const;
    bool finished(const FftProgress& progress) const { return progress.entry >= totalEntries(); }
    // Runs at most maxEntries further entries of the forward transform of the
    // work arrays (overwritten) and returns how many ran. The spectrum lands in
    // bin order in out, which must not overlap the work arrays. The inverse is
    // this transform with real and imaginary parts exchanged on input and output.
    int advance(FftProgress& progress, float* workRe, float* workIm, float* outRe, float* outIm,
                int maxEntries) const;
    // The whole transform at once.
    void transform(float* workRe, float* workIm, float* outRe, float* outIm) const;

private:
    void finishBlock(float* re, float* im, int begin, int length) const;

    int n_;
    std::vector<float> cos_;
    std::vector<float> msin_;
    std::vector<int32_t> bitReverse_;
    FftSchedule schedule_;
};

// Forward transform of one real partition of n/2 frames, zero-padded to n in re
// (im must be zero): afterwards re/im hold bins 0 … n/2−1 scaled by 1/n, and
// im[0] holds the scaled real value of bin n/2. The scratch arrays take n
// values each.
void transformPartition(const SplitRadixFft& fft, float* re, float* im, float* scratchRe, float* scratchIm);

}  // namespace OV::DSP

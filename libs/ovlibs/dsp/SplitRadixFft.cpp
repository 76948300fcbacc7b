/*
 * Computes a forward complex FFT of power-of-two size as a flat list of small operations, so a
 * caller can run it whole or a few entries at a time. The constructor builds the twiddle tables,
 * the bit-reversal table and the schedule, which the const methods then just read. A run's
 * position lives in the caller's FftProgress: start sets it and advance moves it, working in place
 * in the work arrays and scattering finished bins to the output arrays.
 */
#include "dsp/SplitRadixFft.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace OV::DSP {

// Entry k holds e^(-2*pi*i*k/n), the sine already negated for the forward direction: at n = 128, k
// = 32 gives about (0, -1).
void fillTwiddles(float* cosTable, float* msinTable, int n) {
    const float step = 1.0f / static_cast<float>(n);
    for (int k = 0; k < n; ++k) {
        const float angle = static_cast<float>(k) * 6.2831855f * step;
        cosTable[k] = std::cos(angle);
        msinTable[k] = -std::sin(angle);
    }
}

// Each index reuses the reversal of its upper bits, already in the table, and puts its low bit on
// top: for n = 8, i = 3 takes table[1] = 4, halves it to 2 and adds 4, giving 6.
void fillBitReversal(int32_t* table, int n) {
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    table[0] = 0;
    for (int i = 1; i < n; ++i) table[i] = (table[i >> 1] >> 1) | ((i & 1) << (bits - 1));
}

void buildFftSchedule(int n, FftSchedule& schedule) {
    schedule.operations.clear();
    schedule.flags.clear();
    schedule.twiddleIndices.clear();
    int passes = 0;
    while ((1 << passes) < n) ++passes;
    // Block starts per pass; a block of size m at pass p leaves its even half
    // to pass p+1 and its two odd quarters to pass p+2.
    std::vector<std::vector<int32_t>> blocks(static_cast<size_t>(passes) + 2);
    std::vector<std::pair<int32_t, uint8_t>> small;
    blocks[0].push_back(0);
    for (int pass = 0; pass < passes; ++pass) {
        const int m = n >> pass;
        auto& starts = blocks[static_cast<size_t>(pass)];
        // Brings block 0 to the front, so operation 0 opens the pass; advance recognises a new
        // pass by it.
        std::sort(starts.begin(), starts.end());
        for (const int32_t b : starts) {
            if (m <= 8) {
                small.emplace_back(b, m == 8 ? kFftFinish8 : kFftFinish4);
                continue;
            }
            const int s = m / 2;
            const int q = m / 4;
            // Entries cover four neighbouring butterflies. Blocks here have at least 16 points, so
            // s and q divide by 4; for m = 128 that makes 16 plain and 8 L-shaped entries. The
            // plain ones come first because the L-shaped ones read their differences.
            for (int t = 0; t < s; t += 4) {
                schedule.operations.push_back(b + t);
                schedule.flags.push_back(kFftPlain);
            }
            for (int t = 0; t < q; t += 4) {
                schedule.operations.push_back(b + s + t);
                schedule.flags.push_back(kFftLShaped);
                schedule.twiddleIndices.push_back(t);
            }
            blocks[static_cast<size_t>(pass) + 1].push_back(b);
            blocks[static_cast<size_t>(pass) + 2].push_back(b + s);
            blocks[static_cast<size_t>(pass) + 2].push_back(b + s + q);
        }
    }
    schedule.listEntries = static_cast<int32_t>(schedule.operations.size());
    std::sort(small.begin(), small.end());
    for (const auto& [b, kind] : small) {
        schedule.operations.push_back(b);
        schedule.flags.push_back(kind);
    }
}

void lButterfly(float* re, float* im, const float* cosTable, const float* msinTable, int index, int q, int k,
                int stride) {
    // k stays below a quarter of the block, so the tripled index stays below 3n/4 and needs no
    // wrap: with n = 128 and a block of 32, stride is 4 and the largest index 3 * 7 * 4 = 84.
    const float c1 = cosTable[k * stride];
    const float s1 = msinTable[k * stride];
    const float c3 = cosTable[3 * k * stride];
    const float s3 = msinTable[3 * k * stride];
    const float z1re = re[index];
    const float z1im = im[index];
    const float z3re = re[index + q];
    const float z3im = im[index + q];
    // a is z1 - i*z3 and b is z1 + i*z3; turned by the single and triple twiddle they feed bins
    // 4j+1 and 4j+3 of the block.
    const float ar = z1re + z3im;
    const float ai = z1im - z3re;
    const float br = z1re - z3im;
    const float bi = z3re + z1im;
    re[index] = c1 * ar - s1 * ai;
    im[index] = s1 * ar + c1 * ai;
    re[index + q] = c3 * br - s3 * bi;
    im[index + q] = s3 * br + c3 * bi;
}

namespace {

inline void fftPlainButterfly(float* re, float* im, int i, int span) {
    const float ar = re[i] + re[i + span];
    const float ai = im[i] + im[i + span];
    re[i + span] = re[i] - re[i + span];
    im[i + span] = im[i] - im[i + span];
    re[i] = ar;
    im[i] = ai;
}

}  // namespace

// The range test also rejects zero, which the bit test alone would pass; 192 fails the latter, as
// 192 & 191 is 128.
bool SplitRadixFft::isValidSize(int n) {
    return n >= kMinSize && n <= kMaxSize && (n & (n - 1)) == 0;
}

// The lists index the data by n: any other size would read and write past it.
static int checkedFftSize(int n) {
    if (!SplitRadixFft::isValidSize(n))
        throw std::invalid_argument("FFT size " + std::to_string(n) + " is not a power of two from 128 to 4194304");
    return n;
}

// Members initialise in declaration order, so n_ must stay declared before the tables sized from
// it.
SplitRadixFft::SplitRadixFft(int n)
    : n_(checkedFftSize(n)), cos_(static_cast<size_t>(n_)), msin_(static_cast<size_t>(n_)),
      bitReverse_(static_cast<size_t>(n_)) {
    fillTwiddles(cos_.data(), msin_.data(), n);
    fillBitReversal(bitReverse_.data(), n);
    buildFftSchedule(n, schedule_);
}

void SplitRadixFft::start(FftProgress& progress) const {
    progress = FftProgress{0, n_ / 2, 0, 0};
}

// Same split as the schedule, done recursively down to single points; n_ / length is the twiddle
// stride for the current block size.
void SplitRadixFft::finishBlock(float* re, float* im, int begin, int length) const {
    if (length == 1) return;
    if (length == 2) {
        fftPlainButterfly(re, im, begin, 1);
        return;
    }
    const int s = length / 2;
    const int q = length / 4;
    for (int t = 0; t < s; ++t) fftPlainButterfly(re, im, begin + t, s);
    for (int t = 0; t < q; ++t) lButterfly(re, im, cos_.data(), msin_.data(), begin + s + t, q, t, n_ / length);
    finishBlock(re, im, begin, s);
    finishBlock(re, im, begin + s, q);
    finishBlock(re, im, begin + s + q, q);
}

// Runs at most maxEntries entries and returns how many ran, 0 once the list is done. Between calls
// the work arrays and progress must stay untouched, and the output is complete only after the last
// entry. Output must not overlap work, since scattered bins would overwrite blocks still waiting.
int SplitRadixFft::advance(FftProgress& progress, float* workRe, float* workIm, float* outRe, float* outIm,
                           int maxEntries) const {
    const int total = totalEntries();
    const int32_t* operations = schedule_.operations.data();
    const uint8_t* flags = schedule_.flags.data();
    int ran = 0;
    while (ran < maxEntries && progress.entry < total) {
        const int i = operations[progress.entry];
        // Block 0 starts every pass, so a later operation 0 means the blocks have halved.
        if (i == 0 && progress.entry > 0) {
            progress.span >>= 1;
            ++progress.pass;
        }
        switch (flags[progress.entry]) {
        case kFftPlain:
            for (int lane = 0; lane < 4; ++lane) fftPlainButterfly(workRe, workIm, i + lane, progress.span);
            break;
        case kFftLShaped: {
            // Plain entries have no twiddle index, so this cursor advances separately from entry.
            const int k = schedule_.twiddleIndices[static_cast<size_t>(progress.twiddle++)];
            for (int lane = 0; lane < 4; ++lane)
                lButterfly(workRe, workIm, cos_.data(), msin_.data(), i + lane, progress.span / 2, k + lane,
                           1 << progress.pass);
            break;
        }
        default: {
            // A finished block holds its bins in bit-reversed order.
            const int length = flags[progress.entry] == kFftFinish8 ? 8 : 4;
            finishBlock(workRe, workIm, i, length);
            for (int p = i; p < i + length; ++p) {
                outRe[bitReverse_[static_cast<size_t>(p)]] = workRe[p];
                outIm[bitReverse_[static_cast<size_t>(p)]] = workIm[p];
            }
            break;
        }
        }
        ++progress.entry;
        ++ran;
    }
    return ran;
}

void SplitRadixFft::transform(float* workRe, float* workIm, float* outRe, float* outIm) const {
    FftProgress progress;
    start(progress);
    advance(progress, workRe, workIm, outRe, outIm, totalEntries());
}

// Leaves bins 0 to n/2 - 1, scaled by 1/n, in the lower halves of re and im; the upper halves keep
// leftovers of the transform. Each scratch array needs n floats.
void transformPartition(const SplitRadixFft& fft, float* re, float* im, float* scratchRe, float* scratchIm) {
    fft.transform(re, im, scratchRe, scratchIm);
    const int half = fft.size() / 2;
    const float scale = 1.0f / static_cast<float>(fft.size());
    for (int k = 0; k < half; ++k) {
        re[k] = scratchRe[k] * scale;
        im[k] = scratchIm[k] * scale;
    }
    // Must follow the loop, which writes im[0] too. The real part of bin n/2 takes the place of
    // bin 0's imaginary part, which is zero for real input.
    im[0] = scratchRe[half] * scale;
}

}  // namespace OV::DSP

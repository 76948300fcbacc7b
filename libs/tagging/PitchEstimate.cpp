/*
 * Finds a note in two passes over the same frames. The first pass stores a spectrum, a semitone
 * profile and a level for each frame; the loud frames' profiles are then summed, sharpened and
 * correlated with the template to choose a whole note. The second pass looks for the spectral peak
 * within a semitone of that note in each loud frame and converts the mean peak position back to a
 * fractional note.
 */
#include "tagging/PitchEstimate.h"

#include "tagging/Correlation.h"
#include "tagging/FastDb.h"
#include "tagging/HarmonicTemplate.h"
#include "tagging/MagnitudeBins.h"
#include "tagging/SemitoneFilterbank.h"
#include "tagging/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ov::tagging {

namespace {

constexpr uint64_t kPitchFftSize = 32768;
// Half the FFT size, not one more, because the spectrum is taken without its DC bin.
constexpr uint64_t kPitchBins = kPitchFftSize / 2;
constexpr float kPitchBinSpacing = 0.67291259765625f; // 22050 / 32768
constexpr int64_t kLowestNote = 15;
constexpr int64_t kHighestNote = 120;
constexpr float kLevelFloor = 0.001f;
constexpr float kLoudnessWindowDb = 40.0f;

// The spectrum position of a (fractional) MIDI note; position k holds bin k + 1.
float notePosition(float note)
{
    // Note 69 is 440 Hz, or 653.87 bins, hence position 652.87.
    return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f) / kPitchBinSpacing - 1.0f;
}

// Cube root, each band less the mean of its neighbours, no edges, no negatives, centred.
ov::dsp::aligned_vector shapeProfile(ov::dsp::aligned_vector profile)
{
    for (float& v : profile)
        v = std::pow(v, 0.33333334f);
    const ov::dsp::aligned_vector kernel = {-0.5f, 1.0f, -0.5f};
    ov::dsp::aligned_vector shaped = ov::dsp::convolve_same(profile, kernel);
    // An edge band has only one neighbour, so its result is no true difference and could pass for
    // a peak.
    shaped.front() = 0.0f;
    shaped.back() = 0.0f;
    for (float& v : shaped)
        v = std::max(v, 0.0f);
    // The mean goes last, after the clamp, so that the correlation gets a profile that sums to
    // about zero.
    const float mean = ov::dsp::vec::mean(shaped.data(), shaped.size());
    ov::dsp::vec::sub_scalar(shaped.data(), mean, shaped.data(), shaped.size());
    return shaped;
}

// The peak position near note `position` in one spectrum, parabolically refined;
// `expected` when the range holds no local peak.
float peakPosition(const ov::dsp::aligned_vector& s, int64_t lo, int64_t hi, float expected)
{
    const int64_t last = int64_t(s.size()) - 1;
    float best = 0.0f;
    float u = expected;
    // Starting at 1 and stopping before the last position keeps both neighbours in range; hi
    // itself is not searched.
    for (int64_t i = std::max<int64_t>(lo, 1); i < std::min(hi, last); ++i) {
        // Strict on the left only, so a flat top of two equal bins counts once, at its lower bin.
        if (s[i] > s[i - 1] && s[i] >= s[i + 1] && s[i] > best) {
            best = s[i];
            u = float(i);
        }
    }
    const int64_t i0 = int64_t(u);
    // best is still 0 when no peak was found, and the expected position is then returned
    // unrefined.
    if (best != 0.0f && i0 > 0 && i0 < last) {
        const float a = s[i0 - 1];
        const float b = s[i0];
        const float c = s[i0 + 1];
        const float d = a - 2.0f * b + c;
        // A nearly straight triple has no usable vertex. With a = 1, b = 3, c = 2, d is -3 and the
        // peak moves 0.17 towards the larger neighbour c.
        if (std::fabs(d) > 1e-6f)
            u += 0.5f * (a - c) / d;
    }
    return u;
}

} // namespace

int64_t pitchFrameCount(int64_t samples)
{
    if (samples < frameLength)
        return 1;
    // Rounded up, so each frame starts inside the signal: 22050 samples give 4 frames, the last
    // starting at 16539.
    return (samples + frameHop - 1) / frameHop;
}

bool isLoudPitchFrame(float level, float loudest)
{
    return !(level < loudest - kLoudnessWindowDb);
}

float estimatePitch(std::span<const float> signal)
{
    if (signal.empty())
        return 0.0f;
    ov::dsp::magnitude_spectrum spectrum(frameLength, kPitchFftSize, ov::dsp::window::hann_gen{},
                                         ov::dsp::bin_range::no_dc);
    ov::dsp::semitone_filterbank bands(kPitchBinSpacing, kPitchBins, kLowestNote, kHighestNote, 440.0f, true, true,
                                       0.25f);

    // Frames past the end read zeros; the count is kept in integers, exact at any length.
    const int64_t n = int64_t(signal.size());
    const int64_t frames = pitchFrameCount(n);
    std::vector<ov::dsp::aligned_vector> spectra;
    std::vector<ov::dsp::aligned_vector> profiles;
    std::vector<float> levels;
    spectra.reserve(size_t(frames));
    profiles.reserve(size_t(frames));
    levels.reserve(size_t(frames));
    ov::dsp::aligned_vector frame(frameLength, 0.0f);
    for (int64_t k = 0; k < frames; ++k) {
        const int64_t start = k * frameHop;
        const int64_t available = std::clamp<int64_t>(n - start, 0, frameLength);
        std::copy_n(signal.data() + start, available, frame.begin());
        // The buffer is reused, so a short frame would otherwise keep samples of the one before.
        std::fill(frame.begin() + available, frame.end(), 0.0f);
        spectrum.process(frame.data());
        const ov::dsp::aligned_vector& magnitudes = spectrum.magnitudes();
        profiles.push_back(bands.apply(magnitudes.data()));
        // The floor keeps the logarithm's argument above zero for a silent frame.
        levels.push_back(ov::dsp::fast_db(ov::dsp::vec::sum(magnitudes.data(), magnitudes.size()) + kLevelFloor));
        // A copy is needed: the next process call overwrites the magnitudes, and the peak search
        // reads them later.
        spectra.push_back(magnitudes);
    }

    const float loudest = *std::max_element(levels.begin(), levels.end());
    ov::dsp::aligned_vector profileSum(kTemplateBands, 0.0f);
    // Points into spectra, which no longer grows. The loudest frame passes its own test, so this
    // list is never empty and the mean below is defined.
    std::vector<const ov::dsp::aligned_vector*> kept;
    for (int64_t k = frames - 1; k >= 0; --k) {
        if (!isLoudPitchFrame(levels[size_t(k)], loudest))
            continue;
        ov::dsp::vec::add(profileSum.data(), profiles[size_t(k)].data(), profileSum.data(), kTemplateBands);
        kept.push_back(&spectra[size_t(k)]);
    }
    // Back to time order after the backward walk; float sums depend on the order of their terms.
    std::reverse(kept.begin(), kept.end());

    // Lag k meets the template's fundamental with the band of MIDI note 160 - k.
    const ov::dsp::aligned_vector r = ov::dsp::correlate(harmonicTemplate(), shapeProfile(profileSum), true);
    // The first maximum wins, so a tie goes to the higher note. An all-zero correlation gives lag
    // 0, hence note 160, which the range check turns into 0.
    const int64_t lag = std::max_element(r.begin(), r.end()) - r.begin();
    const int64_t note = int64_t(kTemplateBands) - 1 + int64_t(kTemplateRoot) + kLowestNote - lag;
    if (note < kLowestNote || note > kHighestNote)
        return 0.0f;

    const float expected = notePosition(float(note));
    // One semitone to each side, rounded outwards: note 69 gives lo 616 and hi 692.
    int64_t lo = int64_t(std::floor(notePosition(float(note - 1))));
    int64_t hi = int64_t(std::ceil(notePosition(float(note + 1))));
    if (hi - lo < 4) {
        lo = int64_t(std::floor(expected)) - 2;
        hi = int64_t(std::ceil(expected)) + 2;
    }
    float positions = 0.0f;
    for (const ov::dsp::aligned_vector* s : kept)
        positions += peakPosition(*s, lo, hi, expected);
    const float mean = positions / float(kept.size());
    // Inverts notePosition: adding 1 restores the bin number before it becomes a frequency.
    return 12.0f * std::log2((mean + 1.0f) * kPitchBinSpacing / 440.0f) + 69.0f;
}

} // namespace ov::tagging

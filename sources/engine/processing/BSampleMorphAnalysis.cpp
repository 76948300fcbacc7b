// The morph analysis of a sample: the analysed part of every channel, at
// 44.1 kHz and 16 bits, through the morph effect's response analysis into
// the 3200-point spectra of its two filters.

#include "ab/SampleRateConverter.h"
#include "engine/effects/BDyxAnalysis.h"
#include "engine/effects/BDyxFilterDesign.h"
#include "engine/patch/BSample.h"
#include "tagging/RealFft.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace sample_morph_analysis {

constexpr float kAnalysisRate = 44100.0f;
constexpr uint32_t kSpectrumSize = 3200;
constexpr int64_t kReadChunk = 4096;

// Frames first .. first + count - 1 of the channel; a frame that cannot be
// read counts as 0.
std::vector<float> ReadChannel(BSample& sample, int64_t first, int64_t count, int32_t channel)
{
    std::vector<float> values(size_t(count), 0.0f);
    for (int64_t at = 0; at < count; at += kReadChunk) {
        const int64_t end = std::min(at + kReadChunk, count);
        float* out[1] = {values.data() + at};
        if (sample.ReadFrames(first + at, first + end, channel, channel + 1, out))
            continue;
        for (int64_t f = at; f < end; ++f) {
            float* one[1] = {values.data() + f};
            if (!sample.ReadFrames(first + f, first + f + 1, channel, channel + 1, one))
                values[size_t(f)] = 0.0f;
        }
    }
    return values;
}

// The values at 44.1 kHz through the host's converter, its delay taken off;
// false (values kept) for a rate the converter refuses.
bool ToAnalysisRate(std::vector<float>& values, float rate)
{
    OV::AB::SampleRateConverter converter;
    if (!converter.setRates(rate, kAnalysisRate, 1, 2))
        return false;
    const auto wanted = int32_t(double(values.size()) * double(kAnalysisRate) / double(rate));
    const int32_t delay = std::max(converter.getLatency(), 0);
    const auto inputFrames = int32_t(values.size()) + int32_t(std::ceil(double(delay) * rate / kAnalysisRate)) + 64;
    std::vector<float> input(values);
    input.resize(size_t(inputFrames), 0.0f);
    std::vector<float> output(size_t(wanted + delay), 0.0f);
    const float* in[1] = {input.data()};
    float* out[1] = {output.data()};
    converter.process(in, inputFrames, out, int32_t(output.size()), 1);
    output.erase(output.begin(), output.begin() + delay);
    values = std::move(output);
    return true;
}

// The spectrum of the 1536 taps zero-padded to 3200, bins 0 .. 1600.
void StoreSpectrum(ov::dsp::real_fft& transform, const float* taps, std::complex<float>* row)
{
    std::vector<float> input(kSpectrumSize, 0.0f);
    std::copy(taps, taps + BDyxFilterDesign::kFilterLength, input.begin());
    std::vector<float> re(kSpectrumSize / 2 + 1);
    std::vector<float> im(kSpectrumSize / 2 + 1);
    transform.forward(input.data(), re.data(), im.data());
    for (int32_t k = 0; k < BSampleMorphTracks::kUsedEntries; ++k)
        row[k] = {re[size_t(k)], im[size_t(k)]};
}

} // namespace sample_morph_analysis

int32_t BSample::AnalyzeForMorph(bool force, const MorphSettings& settings)
{
    using namespace sample_morph_analysis;
    ReleaseMorphAnalysis();
    const int32_t channels = std::max(info.channelCount, 0);
    if (!force && !MorphAnalysisFileIsStale(settings) && ReadMorphAnalysisFile() == 0)
        return 0;
    auto tracks = std::make_shared<BSampleMorphTracks>(channels);
    const int64_t frames = std::max<int64_t>(info.frameCount, 0);
    const auto first = int64_t(float(frames) * settings.start);
    const int64_t count = frames - int64_t((1.0f - settings.end) * float(frames)) - first;
    // A start past the end leaves nothing to analyse, not a negative count.
    if (count <= 0 || first < 0 || first + count > frames) {
        morphTracks = std::move(tracks);
        return 0;
    }
    const auto rate = float(info.sampleRate > 0 ? info.sampleRate : int32_t(sampleRate));
    const bool wantsConversion = std::fabs(rate - kAnalysisRate) > 0.1f;
    ov::dsp::real_fft transform(kSpectrumSize);
    std::vector<float> inverse(BDyxFilterDesign::kFilterLength, 0.0f);
    std::vector<float> forward(BDyxFilterDesign::kFilterLength, 0.0f);
    for (int32_t c = 0; c < channels; ++c) {
        std::vector<float> values = ReadChannel(*this, first, count, c);
        const bool converted = wantsConversion && ToAnalysisRate(values, rate);
        for (float& v : values)
            v = std::trunc(v * 32768.0f) / 32768.0f;
        std::fill(inverse.begin(), inverse.end(), 0.0f);
        std::fill(forward.begin(), forward.end(), 0.0f);
        // A failed analysis stores what the outputs hold, as the effect expects.
        DyxAnalyzeSample(values.data(), uint32_t(values.size()), uint8_t(settings.setting),
                         converted ? int32_t(kAnalysisRate) : int32_t(std::lround(rate)), inverse.data(),
                         forward.data(), double(settings.parameter));
        StoreSpectrum(transform, inverse.data(), tracks->Inverse(c));
        StoreSpectrum(transform, forward.data(), tracks->Forward(c));
    }
    morphTracks = std::move(tracks);
    WriteMorphAnalysisFile(settings);
    return 0;
}

#pragma once
// Sample data for tests that play real voices: a stereo signal, exact in 16
// bits, held as a loaded WAV file's plain data or as a compressed file written
// by the format's encoder and loaded into memory.

#include "engine/patch/BLoop.h"
#include "engine/patch/BSample.h"
#include "formats/codec/BCompressedSampleWriter.h"
#include "formats/files/BFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <complex>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace sample_signals {

using Signal = std::vector<std::vector<float>>;

constexpr int32_t kTime = 1024; // event time units per frame

// Both channels of the first `frames` frames bit for bit, failing at the
// first frame that differs (callers wrap it in ASSERT_NO_FATAL_FAILURE).
inline void ExpectSameBits(const Signal& heard, const Signal& reference, int32_t frames)
{
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t f = 0; f < size_t(frames); ++f)
            ASSERT_EQ(heard[ch][f], reference[ch][f]) << "channel " << ch << " frame " << f;
}

// A stereo signal holding `value` in every frame.
inline Signal Constant(int64_t frames, float value)
{
    return Signal(2, std::vector<float>(size_t(frames), value));
}

// A mono sine of `frequency` Hz at `level`, from phase 0.
inline Signal Sine(int64_t frames, double rate, double frequency, double level)
{
    Signal signal(1, std::vector<float>(size_t(frames)));
    for (size_t f = 0; f < signal[0].size(); ++f)
        signal[0][f] = float(level * std::sin(2.0 * M_PI * frequency * double(f) / rate));
    return signal;
}

// One channel of tones one after another, `framesEach` frames each, every
// tone's phase running on from the start of the signal (no click between).
template <typename Frequencies>
inline Signal ToneSequence(const Frequencies& frequencies, int64_t framesEach, double rate, double level)
{
    Signal signal(1);
    for (const double hz : frequencies) {
        const int64_t from = int64_t(signal[0].size());
        for (int64_t f = from; f < from + framesEach; ++f)
            signal[0].push_back(float(level * std::sin(2.0 * M_PI * hz * double(f) / rate)));
    }
    return signal;
}

// The peak of frames [first, last) in dB below full scale.
inline double PeakDb(const std::vector<float>& channel, size_t first, size_t last)
{
    float peak = 0.0f;
    for (size_t f = first; f < last; ++f)
        peak = std::max(peak, std::fabs(channel[f]));
    return 20.0 * std::log10(double(peak));
}

// The RMS level of frames [first, last) in dB below full scale; silence
// reads about -300 dB rather than minus infinity.
inline double RmsDb(const std::vector<float>& channel, size_t first, size_t last)
{
    double sum = 0.0;
    for (size_t f = first; f < last; ++f)
        sum += double(channel[f]) * double(channel[f]);
    return 10.0 * std::log10(sum / double(last - first) + 1e-30);
}

// The RMS a sine of peak `level` reads, 3.01 dB below its peak.
inline double SineRmsDb(double level)
{
    return 20.0 * std::log10(level) - 3.0103;
}

// The largest step change of the slope: a sine of peak A at w radians a frame
// reaches A (2 - 2 cos w); a frame read from the wrong side of a loop seam
// stands out above it.
inline double LargestCurvature(const std::vector<float>& channel, size_t first, size_t last)
{
    double largest = 0.0;
    for (size_t f = first + 1; f + 1 < last; ++f)
        largest = std::max(largest, std::fabs(double(channel[f - 1]) - 2.0 * double(channel[f]) + double(channel[f + 1])));
    return largest;
}

// Mono, eight harmonics of `fundamental` Hz falling as 1/h at 0.3: a low-pass
// takes the upper ones away.
inline Signal Harmonics(int64_t frames, double rate, double fundamental = 220.0)
{
    // The heard tests make the same tone for every buffer length: it is summed once.
    static std::mutex made;
    static std::map<std::tuple<int64_t, double, double>, Signal> tones;
    const std::lock_guard<std::mutex> hold(made);
    Signal& signal = tones[{frames, rate, fundamental}];
    if (signal.empty()) {
        signal.assign(1, std::vector<float>(size_t(frames)));
        for (size_t f = 0; f < signal[0].size(); ++f) {
            double x = 0.0;
            for (int32_t h = 1; h <= 8; ++h)
                x += std::sin(2.0 * M_PI * fundamental * h * double(f) / rate) / h;
            signal[0][f] = float(0.3 * x);
        }
    }
    return signal;
}

// A slow sine left, a faster one right, so a pitched voice's output can be told
// from any other pitch.
inline Signal MakeSignal(int64_t frames, double level = 0.5)
{
    Signal ch(2, std::vector<float>(size_t(frames)));
    for (int64_t f = 0; f < frames; ++f) {
        ch[0][size_t(f)] = float(std::lrint(level * 32767.0 * std::sin(0.011 * double(f)))) / 32768.0f;
        ch[1][size_t(f)] = float(std::lrint(level * 0.5 * 32767.0 * std::sin(0.029 * double(f)))) / 32768.0f;
    }
    return ch;
}

// The channel at a fractional position as the voices read it: 4-point
// Lagrange, frames outside the channel silent.
inline double LagrangeAt(const std::vector<float>& channel, double position)
{
    const auto n = int64_t(channel.size());
    const auto i = int64_t(std::floor(position));
    const auto at = [&](int64_t k) { return k >= 0 && k < n ? double(channel[size_t(k)]) : 0.0; };
    const double t = position - double(i);
    return -t * (t - 1) * (t - 2) / 6 * at(i - 1) + (t + 1) * (t - 1) * (t - 2) / 2 * at(i) -
           (t + 1) * t * (t - 2) / 2 * at(i + 1) + (t + 1) * t * (t - 1) / 6 * at(i + 2);
}

// Magnitudes of bins 0 .. frames / 2 of `frames` values from `first` on (a
// power of two), Hann-windowed.
inline std::vector<double> MagnitudeSpectrum(const std::vector<float>& channel, size_t first, size_t frames)
{
    // Real and imaginary parts apart: std::complex's products unoptimised cost
    // the heard tests much of their time.
    std::vector<double> re(frames);
    std::vector<double> im(frames, 0.0);
    double* xr = re.data();
    double* xi = im.data();
    for (size_t i = 0; i < frames; ++i)
        xr[i] = channel[first + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(frames)));
    for (size_t i = 1, j = 0; i < frames; ++i) {
        size_t bit = frames >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(xr[i], xr[j]);
    }
    for (size_t length = 2; length <= frames; length <<= 1) {
        const double turn = -2.0 * M_PI / double(length);
        const double c = std::cos(turn);
        const double s = std::sin(turn);
        const size_t half = length / 2;
        for (size_t start = 0; start < frames; start += length) {
            double wr = 1.0;
            double wi = 0.0;
            for (size_t k = 0; k < half; ++k) {
                const size_t top = start + k;
                const size_t bottom = top + half;
                const double oddR = xr[bottom] * wr - xi[bottom] * wi;
                const double oddI = xr[bottom] * wi + xi[bottom] * wr;
                xr[bottom] = xr[top] - oddR;
                xi[bottom] = xi[top] - oddI;
                xr[top] += oddR;
                xi[top] += oddI;
                const double next = wr * c - wi * s;
                wi = wr * s + wi * c;
                wr = next;
            }
        }
    }
    std::vector<double> magnitudes(frames / 2 + 1);
    for (size_t k = 0; k < magnitudes.size(); ++k)
        magnitudes[k] = std::hypot(xr[k], xi[k]);
    return magnitudes;
}

// The frequency of the strongest partial of `frames` values from `first` on
// (a power of two), with the peak interpolated between bins.
inline double PeakFrequency(const std::vector<float>& channel, size_t first, size_t frames, double rate)
{
    const std::vector<double> x = MagnitudeSpectrum(channel, first, frames);
    size_t peak = 1;
    for (size_t k = 1; k < frames / 2; ++k)
        if (x[k] > x[peak])
            peak = k;
    const double a = std::log(x[peak - 1]);
    const double b = std::log(x[peak]);
    const double c = std::log(x[peak + 1]);
    return (double(peak) + 0.5 * (a - c) / (a - 2.0 * b + c)) * rate / double(frames);
}

// A 16-bit PCM WAV file of the signal.
// A file of the running test's own in the temporary folder: test names repeat
// across suites and the shards run at once, so the suite and the process are
// part of the name.
inline std::filesystem::path TestWavPath()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::path(::testing::TempDir()) /
           (std::string(test->test_suite_name()) + "." + test->name() + "." + std::to_string(::getpid()) + ".wav");
}

inline void WriteWav(const std::filesystem::path& path, const Signal& signal, int32_t rate)
{
    const auto channels = uint16_t(signal.size());
    const auto frames = uint32_t(signal[0].size());
    const uint32_t dataBytes = frames * channels * 2;
    std::vector<uint8_t> bytes;
    const auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    };
    const auto tag = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    tag("RIFF");
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(uint32_t(rate), 4);
    put(uint32_t(rate) * channels * 2, 4);
    put(channels * 2u, 2);
    put(16, 2);
    tag("data");
    put(dataBytes, 4);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint16_t c = 0; c < channels; ++c)
            put(uint16_t(int16_t(std::clamp(std::lrint(signal[c][f] * 32768.0f), -32768L, 32767L))), 2);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
}

// The frames and rate of a 16-bit PCM WAV file, found by walking its chunks.
inline void ReadWav(const std::filesystem::path& path, Signal& signal, int32_t& rate)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    const auto get = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint32_t(bytes[at + size_t(i)]) << (8 * i);
        return v;
    };
    ASSERT_GE(bytes.size(), 12u);
    ASSERT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    ASSERT_EQ(std::memcmp(bytes.data() + 8, "WAVE", 4), 0);
    int32_t channels = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = get(at + 4, 4);
        ASSERT_LE(at + 8 + size, bytes.size());
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0) {
            ASSERT_EQ(get(at + 8, 2), 1u) << "PCM";
            channels = int32_t(get(at + 10, 2));
            rate = int32_t(get(at + 12, 4));
            ASSERT_EQ(get(at + 22, 2), 16u);
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            ASSERT_GT(channels, 0);
            const size_t frames = size / size_t(2 * channels);
            signal.assign(size_t(channels), std::vector<float>(frames));
            for (size_t f = 0; f < frames; ++f)
                for (int32_t c = 0; c < channels; ++c)
                    signal[size_t(c)][f] = float(int16_t(get(at + 8 + (f * size_t(channels) + size_t(c)) * 2, 2))) / 32768.0f;
            return;
        }
        at += 8 + size + (size & 1);
    }
    FAIL() << "no data chunk in " << path;
}

// Plain interleaved 16-bit data resident in memory, as a loaded WAV file's.
inline void FillPlain(BSample& sample, const Signal& signal)
{
    const int32_t channels = int32_t(signal.size());
    const int64_t frames = int64_t(signal[0].size());
    sample.info.formatCode = 2;
    sample.info.channelCount = channels;
    sample.info.frameCount = frames;
    sample.info.sampleRate = 44100;
    ASSERT_EQ(sample.audioMemory.Allocate(uint32_t(frames * channels * 2)), 0);
    auto* data = static_cast<int16_t*>(sample.audioMemory.GetData());
    for (int64_t f = 0; f < frames; ++f)
        for (int32_t c = 0; c < channels; ++c)
            data[f * channels + c] = int16_t(std::lrint(signal[size_t(c)][size_t(f)] * 32768.0f));
    sample.flags |= BSample::kFlagDataResident;
}

struct SignalSource : BCompressedSampleSource {
    const Signal* signal = nullptr;
    int32_t GetChannelCount() const override { return int32_t(signal->size()); }
    int64_t GetFrameCount() const override { return int64_t((*signal)[0].size()); }
    int32_t GetSampleRate() const override { return 44100; }
    int32_t GetBitDepth() const override { return 16; }
    bool IsFloat() const override { return false; }
    bool ReadFrames(int64_t first, int64_t end, int32_t c, float* out) const override
    {
        std::memcpy(out, (*signal)[size_t(c)].data() + first, size_t(end - first) * sizeof(float));
        return true;
    }
};

// Written by the format's encoder to `path`, its header read back and its
// records loaded into memory. The sample should be of the compressed type.
inline void FillCompressed(BSample& sample, const Signal& signal, const std::filesystem::path& path)
{
    {
        BFile file;
        ASSERT_EQ(file.Open(BPath::FromFileSystemPath(path), true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        SignalSource source;
        source.signal = &signal;
        BCompressedSampleWriter writer;
        ASSERT_EQ(writer.Prepare(source), 0);
        ASSERT_EQ(writer.Write(file), 0);
    }
    sample.path = BPath::FromFileSystemPath(path);
    BFile file;
    ASSERT_EQ(file.Open(sample.path, false, false, BFileBase::kAnyType, nullptr, nullptr), 0);
    BLoopArray loops;
    ASSERT_EQ(sample.info.ReadCompressedInfo(file, &loops), 0);
    ASSERT_EQ(sample.audioMemory.Allocate(uint32_t(sample.info.dataLength)), 0);
    file.Seek(sample.info.dataOffset + sample.info.blockDataOffset, kFileSeekBegin);
    ASSERT_EQ(file.Read(sample.audioMemory.GetData(), uint64_t(sample.info.dataLength)),
              uint64_t(sample.info.dataLength));
    sample.flags |= BSample::kFlagDataResident;
}

// A plucked low A string (110 Hz): a burst of noise circulating in a
// damped delay line, 1.2 s long, the same on both channels.
inline Signal PluckedString()
{
    const int32_t frames = 52920;
    const size_t period = size_t(44100 / 110);
    std::mt19937 noise(7);
    std::uniform_real_distribution<float> burst(-0.5f, 0.5f);
    std::vector<float> line(period);
    for (float& v : line)
        v = burst(noise);
    Signal signal(2, std::vector<float>(size_t(frames)));
    for (size_t i = 0; i < size_t(frames); ++i) {
        const size_t at = i % period;
        const float next = line[(at + 1) % period];
        signal[0][i] = signal[1][i] = line[at];
        line[at] = 0.497f * (line[at] + next);
    }
    return signal;
}

// The level in dB of the line at `frequency` over `count` frames from `first`.
inline double ToneLevelDb(const std::vector<float>& x, double frequency, size_t first, size_t count, double rate)
{
    std::complex<double> sum;
    for (size_t i = first; i < first + count; ++i)
        sum += double(x[i]) * std::polar(1.0, -2.0 * std::numbers::pi * frequency * double(i) / rate);
    return 20.0 * std::log10(2.0 * std::abs(sum) / double(count));
}

} // namespace sample_signals

#pragma once
// Sample data for tests that play real voices: a stereo signal, exact in 16
// bits, held as a loaded WAV file's plain data or as a compressed file written
// by the format's encoder and loaded into memory.

#include "engine/patch/BLoop.h"
#include "engine/patch/BSample.h"
#include "formats/codec/BCompressedSampleWriter.h"
#include "formats/files/BFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace sample_signals {

using Signal = std::vector<std::vector<float>>;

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

} // namespace sample_signals

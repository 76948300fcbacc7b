#pragma once
// What the WAV-file device recorded, decoded by sox (an independent reader)
// into floats of one channel, with the pitch and level of a sine in it.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SineMeasure.h"

namespace app_test {

struct Recording {
    uint32_t rate = 0;
    std::vector<float> frames;
};

// [start, end) of each run of frames above -60 dBFS that follows at least
// 1000 quieter ones: the notes of a recording.
inline std::vector<std::pair<size_t, size_t>> Sounds(const std::vector<float>& frames)
{
    std::vector<std::pair<size_t, size_t>> sounds;
    size_t quiet = 1000;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (std::fabs(frames[i]) <= 1e-3f) {
            ++quiet;
            continue;
        }
        if (quiet >= 1000)
            sounds.emplace_back(i, i + 1);
        else
            sounds.back().second = i + 1;
        quiet = 0;
    }
    return sounds;
}

// The WAV-file device writes floats of two channels after a 58-byte header
// as it plays.
constexpr size_t kRecordingHeaderBytes = 58;
constexpr size_t kRecordedFrameBytes = 8;

// Whole frames the WAV-file device has recorded so far.
inline size_t RecordedFrames(const std::filesystem::path& wav)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(wav, error);
    return error || size < kRecordingHeaderBytes ? 0 : size_t(size - kRecordingHeaderBytes) / kRecordedFrameBytes;
}

// Channel 1 of what the device has recorded so far. Tests poll it while the
// file grows, so it is read in one piece.
inline std::vector<float> RecordedSoFar(const std::filesystem::path& wav)
{
    std::ifstream in(wav, std::ios::binary);
    std::vector<char> bytes(RecordedFrames(wav) * kRecordedFrameBytes);
    in.seekg(std::streamoff(kRecordingHeaderBytes));
    in.read(bytes.data(), std::streamsize(bytes.size()));
    std::vector<float> left(size_t(in.gcount()) / kRecordedFrameBytes);
    for (size_t f = 0; f < left.size(); ++f)
        std::memcpy(&left[f], bytes.data() + f * kRecordedFrameBytes, sizeof(float));
    return left;
}

inline bool HaveSox() { return std::system("sox --version >/dev/null 2>&1") == 0; }

// Channel `channel` (from 1) of the file; nothing when sox cannot read it.
inline std::optional<Recording> DecodeWithSox(const std::filesystem::path& wav, int channel = 1)
{
    const std::filesystem::path raw = std::filesystem::path(wav).replace_extension(".f32");
    const std::string command = "sox '" + wav.string() + "' -t raw -e floating-point -b 32 -L '" + raw.string() +
                                "' remix " + std::to_string(channel) + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    Recording recording;
    const std::string rateCommand = "soxi -r '" + wav.string() + "'";
    std::FILE* pipe = popen(rateCommand.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    if (std::fscanf(pipe, "%u", &recording.rate) != 1)
        recording.rate = 0;
    pclose(pipe);
    std::ifstream in(raw, std::ios::binary);
    float value = 0.0f;
    while (in.read(reinterpret_cast<char*>(&value), sizeof value))
        recording.frames.push_back(value);
    return recording;
}

using testing_support::SineMeasure;

// Rising zero crossings, placed between frames, over [from, to).
inline SineMeasure MeasureSine(const Recording& recording, size_t from, size_t to = SIZE_MAX)
{
    return testing_support::MeasureSine(recording.frames, recording.rate, from, to);
}

// The level of `count` frames from `from`, in dB.
inline double LevelDb(const std::vector<float>& frames, size_t from, size_t count = 9600)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) sum += double(frames[from + i]) * double(frames[from + i]);
    return 10.0 * std::log10(sum / double(count) + 1e-30);
}

} // namespace app_test

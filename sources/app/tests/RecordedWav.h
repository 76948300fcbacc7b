#pragma once
// What the WAV-file device recorded, decoded by sox (an independent reader)
// into floats of one channel, with the pitch and level of a sine in it.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace app_test {

struct Recording {
    uint32_t rate = 0;
    std::vector<float> frames;
};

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

struct SineMeasure {
    double frequency = 0.0;
    double peak = 0.0;
    double rmsLevel = 0.0; // RMS x sqrt(2): the amplitude of a pure sine
};

// Rising zero crossings, placed between frames, from `from` on.
inline SineMeasure MeasureSine(const Recording& recording, size_t from)
{
    SineMeasure measure;
    double first = -1.0, last = -1.0, sum = 0.0;
    int64_t crossings = 0;
    const std::vector<float>& x = recording.frames;
    for (size_t i = from + 1; i < x.size(); ++i) {
        measure.peak = std::max(measure.peak, std::fabs(double(x[i])));
        sum += double(x[i]) * x[i];
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings > 1 && last > first)
        measure.frequency = double(crossings - 1) / (last - first) * recording.rate;
    if (x.size() > from + 1)
        measure.rmsLevel = std::sqrt(sum / double(x.size() - from - 1)) * std::sqrt(2.0);
    return measure;
}

} // namespace app_test

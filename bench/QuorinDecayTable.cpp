// The Quorin reverb's decay time measured against the one asked for, at every
// step of the decay control, in both voicings and at host rates with and
// without the internal rate: the impulse response of the wet signal, its
// Schroeder energy-decay curve, a line fitted between -5 and -35 dB and
// extrapolated to -60 dB. Also the frames after the input stops until the
// output is exactly 0.
//
// quorin_decay_table [damping=x] [size=x] [mod=x] [highcut=x] [silence=seconds] [noflush]
// with control values 0..1 (see Settings), seconds of silence run after the
// response, and denormals flushed as on the render threads unless noflush.

#include "DecayTime.h"
#include "dsp/QuorinReverb.h"
#include "platform/FloatingPointMode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kControlFrames = 32;

// Control values 0..1 of the core's parameters; the defaults are the core's
// own except for the damping, so that the decay asked holds across the band.
struct Settings {
    float damping = 0.0f;
    float size = 0.0f;
    float modulation = 0.5f;
    float highCut = 1.0f;
    float silenceSeconds = 0.0f;
};

struct Measurement {
    double seconds = 0.0;
    // Host frames from the impulse until every output sample stays 0, or -1.
    int64_t silentAfter = -1;
};

Measurement measure(int32_t voicing, float rate, float decay, const Settings& settings, double askedSeconds)
{
    OV::DSP::QuorinReverb core(voicing);
    core.init();
    core.setSampleRate(rate, kControlFrames);
    core.reset();
    core.setParameter(0, decay);
    core.setParameter(1, settings.size);
    core.setParameter(2, settings.damping);
    core.setParameter(3, settings.modulation);
    core.setParameter(6, settings.highCut);
    core.setParameter(8, 1.0f);
    core.resume();

    const auto frames = static_cast<int64_t>(1.2 * askedSeconds * rate);
    const auto total = frames + static_cast<int64_t>(settings.silenceSeconds * rate);
    std::vector<double> power(static_cast<std::size_t>(frames));
    float left[kControlFrames], right[kControlFrames];
    const float* in[2] = {left, right};
    float* out[2] = {left, right};
    Measurement result;
    int64_t lastSound = 0;
    for (int64_t start = 0; start < total; start += kControlFrames) {
        std::fill_n(left, kControlFrames, 0.0f);
        std::fill_n(right, kControlFrames, 0.0f);
        if (start == 0)
            left[0] = right[0] = 1.0f;
        core.updateParameters();
        core.process(in, out, kControlFrames, nullptr, 0);
        for (int32_t i = 0; i < kControlFrames; ++i) {
            const int64_t n = start + i;
            if (left[i] != 0.0f || right[i] != 0.0f)
                lastSound = n;
            if (n > 0 && n < frames)
                power[std::size_t(n)] = double(left[i]) * left[i] + double(right[i]) * right[i];
        }
    }
    result.seconds = testing_support::SchroederDecaySeconds(power, rate);
    if (lastSound + 1 < total)
        result.silentAfter = lastSound + 1;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    bool flush = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = std::strchr(arg, '=');
        const float number = value != nullptr ? std::strtof(value + 1, nullptr) : 0.0f;
        if (std::strncmp(arg, "damping=", 8) == 0)
            settings.damping = number;
        else if (std::strncmp(arg, "size=", 5) == 0)
            settings.size = number;
        else if (std::strncmp(arg, "mod=", 4) == 0)
            settings.modulation = number;
        else if (std::strncmp(arg, "highcut=", 8) == 0)
            settings.highCut = number;
        else if (std::strncmp(arg, "silence=", 8) == 0)
            settings.silenceSeconds = number;
        else if (std::strcmp(arg, "noflush") == 0)
            flush = false;
        else {
            std::fprintf(stderr, "usage: %s [damping=x] [size=x] [mod=x] [highcut=x] [silence=seconds] [noflush]\n",
                         argv[0]);
            return 2;
        }
    }
    // As every render thread of the program runs, unless asked otherwise.
    if (flush)
        platform::enableDenormalFlushing();
    std::printf("damping %.2f size %.2f modulation %.2f high cut %.2f (control values), denormals %s\n",
                double(settings.damping), double(settings.size), double(settings.modulation),
                double(settings.highCut), flush ? "flushed" : "kept");
    std::printf("%-5s %-6s %-7s %-8s %-8s %-7s %s\n", "voice", "rate", "decay", "asked s", "got s", "error",
                "silent from frame");
    double worst = 0.0;
    for (const int32_t voicing : {0, 1}) {
        for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
            for (int32_t step = 0; step <= 10; ++step) {
                const float decay = 0.1f * float(step);
                const double asked = 0.5 * std::exp(3.7 * double(decay));
                const Measurement m = measure(voicing, rate, decay, settings, asked);
                const double error = m.seconds / asked - 1.0;
                worst = std::max(worst, std::fabs(error));
                std::printf("%-5s %-6.0f %-7.1f %-8.3f %-8.3f %+6.1f%% %lld\n", voicing == 0 ? "Room" : "Hall",
                            double(rate), double(decay), asked, m.seconds, 100.0 * error,
                            static_cast<long long>(m.silentAfter));
                std::fflush(stdout);
            }
        }
    }
    std::printf("worst error %.1f%%\n", 100.0 * worst);
    return 0;
}

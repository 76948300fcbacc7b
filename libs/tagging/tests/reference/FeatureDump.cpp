// Prints a feature vector of mono float32 samples at 22050 Hz read from standard
// input, one value a line, for the independent reference to compare against.
//
//   tagging_feature_dump drum|instrument|twoclass < samples.f32

#include "tagging/DrumFeatures.h"
#include "tagging/InstrumentFeatures.h"
#include "tagging/TwoClassFeatures.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tagging_feature_dump drum|instrument|twoclass < samples.f32\n");
        return 2;
    }
    ov::dsp::aligned_vector samples;
    float buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, sizeof(float), 4096, stdin)) > 0)
        samples.insert(samples.end(), buffer, buffer + read);
    ov::dsp::aligned_vector features;
    if (std::strcmp(argv[1], "drum") == 0)
        features = ov::tagging::drumFeatures(samples);
    else if (std::strcmp(argv[1], "instrument") == 0)
        features = ov::tagging::instrumentFeatures(samples);
    else if (std::strcmp(argv[1], "twoclass") == 0)
        features = ov::tagging::twoClassFeatures(samples);
    else {
        std::fprintf(stderr, "tagging_feature_dump: unknown vector %s\n", argv[1]);
        return 2;
    }
    for (float v : features)
        std::printf("%.9g\n", double(v));
    return 0;
}

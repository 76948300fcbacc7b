#pragma once
// Request 517's classifier: one of twelve instrument families for a mono
// signal at 22050 Hz, scored one model per family. Built, used once and
// destroyed by one request on any thread.

#include "tagging/TaggingModel.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ov::tagging {

inline constexpr std::array<const char*, 12> kInstrumentClassNames = {
    "Bass",   "Bowed String", "Brass",          "Flute", "Guitar", "Keyboard",
    "Mallet", "Organ",        "Plucked String", "Reed",  "Synth",  "Vocal"};

class InstrumentClassifier {
public:
    // Loads the twelve embedded models, registering their texts on the first
    // construction in the process. A corrupt text throws dlib's error.
    InstrumentClassifier();
    // Models in class order, for models made elsewhere.
    explicit InstrumentClassifier(std::vector<TaggingModel> models);

    // False for a silent signal or one whose features are not all finite; the
    // class index then stays -1.
    bool classify(std::span<const float> signal);
    int32_t classIndex() const { return classIndex_; }
    float bestProbability() const { return bestProbability_; }

private:
    int32_t classIndex_ = -1;
    float bestProbability_ = 0.0f;
    std::vector<TaggingModel> models_;
};

} // namespace ov::tagging

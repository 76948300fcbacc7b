#pragma once
// Request 518's classifier: one of ten drum types for a mono signal at
// 22050 Hz, scored one model per type. Built, used once and destroyed by one
// request on any thread.

#include "tagging/TaggingModel.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ov::tagging {

inline constexpr std::array<const char*, 10> kDrumClassNames = {
    "Kick", "Snare", "ClosedHH", "OpenHH", "Tom", "Cymbal", "Clap", "Shaker", "PercDrum", "PercOther"};

class DrumClassifier {
public:
    // Loads the ten embedded models. A corrupt text throws dlib's error.
    DrumClassifier();
    // Serialised models in class order.
    explicit DrumClassifier(const std::vector<std::string>& modelBytes);
    // Models in class order, for models made elsewhere.
    explicit DrumClassifier(std::vector<TaggingModel> models);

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

#pragma once
// Request 519's classifier: a yes-or-no decision (1 or 0) for a mono signal at
// 22050 Hz from one model's probability. Built, used once and destroyed by one
// request on any thread.

#include "tagging/TaggingModel.h"

#include <cstdint>
#include <span>
#include <string>

namespace ov::tagging {

class TwoClassClassifier {
public:
    // Loads the embedded model. A corrupt text throws dlib's error.
    TwoClassClassifier();
    // A serialised model.
    explicit TwoClassClassifier(const std::string& modelBytes);
    explicit TwoClassClassifier(TaggingModel model);

    // False for a silent signal or one whose features are not all finite; the
    // class index then stays -1. Otherwise 1 when the probability exceeds 0.5,
    // else 0 (0.5 and NaN included).
    bool classify(std::span<const float> signal);
    int32_t classIndex() const { return classIndex_; }

private:
    int32_t classIndex_ = -1;
    TaggingModel model_;
};

} // namespace ov::tagging

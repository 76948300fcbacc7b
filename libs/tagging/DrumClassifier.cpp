/*
 * Turns a signal into the drum feature vector and, if isScorable accepts it, has pickBestClass
 * write the result from the models, which must be in class order. A rejected signal leaves both
 * result fields as they were.
 */
#include "tagging/DrumClassifier.h"

#include "tagging/DrumFeatures.h"
#include "tagging/ModelTexts.h"
#include "tagging/ScorableFeatures.h"

namespace ov::tagging {

DrumClassifier::DrumClassifier() : DrumClassifier(drumModelTexts()) {}

DrumClassifier::DrumClassifier(const std::vector<std::string>& modelBytes)
{
    models_.reserve(modelBytes.size());
    for (const std::string& bytes : modelBytes)
        models_.push_back(deserializeModel(bytes));
}

DrumClassifier::DrumClassifier(std::vector<TaggingModel> models) : models_(std::move(models)) {}

bool DrumClassifier::classify(std::span<const float> signal)
{
    const ov::dsp::aligned_vector features = drumFeatures(signal);
    if (!isScorable(features))
        return false;
    pickBestClass(models_, toModelSample(features), bestProbability_, classIndex_);
    return true;
}

} // namespace ov::tagging

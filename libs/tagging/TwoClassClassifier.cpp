/*
 * Loads one model and turns its probability for a signal's features into class 1 or 0. The
 * constructors taking no argument or bytes end in the same model_ member.
 */
#include "tagging/TwoClassClassifier.h"

#include "tagging/ModelTexts.h"
#include "tagging/ScorableFeatures.h"
#include "tagging/TwoClassFeatures.h"

namespace ov::tagging {

TwoClassClassifier::TwoClassClassifier() : TwoClassClassifier(twoClassModelText()) {}

TwoClassClassifier::TwoClassClassifier(const std::string& modelBytes) : model_(deserializeModel(modelBytes)) {}

TwoClassClassifier::TwoClassClassifier(TaggingModel model) : model_(std::move(model)) {}

bool TwoClassClassifier::classify(std::span<const float> signal)
{
    const ov::dsp::aligned_vector features = twoClassFeatures(ov::dsp::aligned_vector(signal.begin(), signal.end()));
    // Returning before classIndex_ is written keeps a new object at -1, the value of kNoClass,
    // which classifySample reads without looking at the returned bool.
    if (!isScorable(features))
        return false;
    classIndex_ = modelProbability(model_, toModelSample(features)) > 0.5f ? 1 : 0;
    return true;
}

} // namespace ov::tagging

/*
 * Computes a signal's instrument features and, if isScorable accepts them, has pickBestClass store
 * the result. Default construction loads the models by index, so that order has to be the class
 * order.
 */
#include "tagging/InstrumentClassifier.h"

#include "tagging/InstrumentFeatures.h"
#include "tagging/InstrumentModels.h"
#include "tagging/ModelTexts.h"
#include "tagging/ScorableFeatures.h"

#include <mutex>

namespace ov::tagging {

namespace {

// A registration that throws leaves the flag unset, so a later construction tries again.
std::once_flag instrumentModelsRegistered;

std::vector<TaggingModel> loadInstrumentModels()
{
    // Registration has to finish before the first load; call_once makes a concurrent construction
    // wait for it and later ones skip it.
    std::call_once(instrumentModelsRegistered, registerInstrumentModels);
    std::vector<TaggingModel> models;
    models.reserve(kInstrumentModelCount);
    for (size_t i = 0; i < kInstrumentModelCount; ++i)
        models.push_back(loadInstrumentModel(i));
    return models;
}

} // namespace

InstrumentClassifier::InstrumentClassifier() : models_(loadInstrumentModels()) {}

InstrumentClassifier::InstrumentClassifier(std::vector<TaggingModel> models) : models_(std::move(models)) {}

bool InstrumentClassifier::classify(std::span<const float> signal)
{
    const ov::dsp::aligned_vector features = instrumentFeatures(ov::dsp::aligned_vector(signal.begin(), signal.end()));
    if (!isScorable(features))
        return false;
    pickBestClass(models_, toModelSample(features), bestProbability_, classIndex_);
    return true;
}

} // namespace ov::tagging

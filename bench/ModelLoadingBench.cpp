// Each classifier's model loading (decoding and deserialising every embedded
// text, as every request does) against one scoring pass of the loaded models
// over one feature vector: the ratio is what loading adds to a request.

#include "BaselineReporter.h"
#include "tagging/DrumClassifier.h"
#include "tagging/DrumFeatures.h"
#include "tagging/InstrumentClassifier.h"
#include "tagging/InstrumentFeatures.h"
#include "tagging/InstrumentModels.h"
#include "tagging/ModelTexts.h"
#include "tagging/TwoClassClassifier.h"
#include "tagging/TwoClassFeatures.h"
#include "tagging/training/SyntheticSignals.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using ov::tagging::TaggingModel;

std::vector<TaggingModel> instrumentModels()
{
    // Built anew on each call, one model per index from 0 up. loadInstrumentModel needs the
    // instrument texts registered beforehand, so main constructs an InstrumentClassifier before
    // calling this.
    std::vector<TaggingModel> models;
    for (size_t i = 0; i < ov::tagging::kInstrumentModelCount; ++i)
        models.push_back(ov::tagging::loadInstrumentModel(i));
    return models;
}

std::vector<TaggingModel> drumModels()
{
    std::vector<TaggingModel> models;
    for (const std::string& bytes : ov::tagging::drumModelTexts())
        models.push_back(ov::tagging::deserializeModel(bytes));
    return models;
}

// The baseline for all three classifiers. The models arrive already deserialised and the features
// already computed, so neither is part of the timed loop.
void score(benchmark::State& state, std::vector<TaggingModel> models, ov::dsp::aligned_vector features)
{
    // Converted once before the loop, so a pass is pickBestClass alone.
    const ov::tagging::ModelSample sample = ov::tagging::toModelSample(features);
    for (auto _ : state) {
        // Both are reset for each pass, so no pass starts from the result of the one before.
        float best = 0.0f;
        int32_t index = -1;
        ov::tagging::pickBestClass(models, sample, best, index);
        benchmark::DoNotOptimize(index);
    }
}

template <class Classifier>
void load(benchmark::State& state)
{
    // Construction and destruction both fall inside the timed loop. Passing the object's address
    // to DoNotOptimize keeps the compiler from dropping a classifier that is otherwise unused.
    for (auto _ : state) {
        Classifier classifier;
        benchmark::DoNotOptimize(&classifier);
    }
}

} // namespace

int main(int argc, char** argv)
{
    namespace training = ov::tagging::training;
    // The first construction registers the instrument texts for loadInstrumentModel.
    { ov::tagging::InstrumentClassifier registers; }
    // The arguments are evaluated here, at registration, so the models are loaded and the features
    // extracted before any benchmark runs.
    benchmark::RegisterBenchmark("instrument models/baseline", score, instrumentModels(),
                                 ov::tagging::instrumentFeatures(training::instrumentTone(2, 1)));
    benchmark::RegisterBenchmark("instrument models/ours", load<ov::tagging::InstrumentClassifier>);
    benchmark::RegisterBenchmark("drum models/baseline", score, drumModels(),
                                 ov::tagging::drumFeatures(training::drumHit(1, 1)));
    benchmark::RegisterBenchmark("drum models/ours", load<ov::tagging::DrumClassifier>);
    // A vector with a single model lets this classifier go through the same score function as the
    // others.
    benchmark::RegisterBenchmark(
        "two-class model/baseline", score,
        std::vector<TaggingModel>{ov::tagging::deserializeModel(ov::tagging::twoClassModelText())},
        ov::tagging::twoClassFeatures(training::twoClassSound(training::kTonalLabel, 1)));
    benchmark::RegisterBenchmark("two-class model/ours", load<ov::tagging::TwoClassClassifier>);
    return bench::runWithRatios(argc, argv);
}

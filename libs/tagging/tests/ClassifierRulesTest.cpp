// The classifiers' decisions with small models made here: whatever the sound,
// each model answers a fixed probability, so the rules between the models'
// answers are seen alone.

#include "tagging/DrumClassifier.h"
#include "tagging/DrumFeatures.h"
#include "tagging/InstrumentClassifier.h"
#include "tagging/InstrumentFeatures.h"
#include "tagging/SampleAnalysis.h"
#include "tagging/TwoClassClassifier.h"
#include "tagging/TwoClassFeatures.h"
#include "tagging/training/SyntheticSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

using ov::dsp::aligned_vector;
using ov::tagging::ModelSample;
using ov::tagging::TaggingModel;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// No basis vectors: the decision is -b = 0, so p = 1 / (1 + exp(beta)).
TaggingModel fixedModel(size_t featureCount, double beta, double alpha = 1.0)
{
    // The normaliser is trained on an all-zero and an all-one sample, which fixes the vector
    // length it accepts and gives each dimension a mean of 0.5 with a nonzero spread.
    TaggingModel model;
    ModelSample low, high;
    low.set_size(long(featureCount));
    high.set_size(long(featureCount));
    low = 0.0;
    high = 1.0;
    model.normalizer.train(std::vector<ModelSample>{low, high});
    // alpha multiplies a decision that is 0, so a finite alpha leaves p unchanged. A NaN alpha
    // still counts, because NaN times 0 is NaN, and the two-class test uses that.
    model.function.alpha = alpha;
    model.function.beta = beta;
    return model;
}

std::vector<TaggingModel> fixedModels(size_t featureCount, const std::vector<double>& betas)
{
    std::vector<TaggingModel> models;
    // The order matters: the position of a beta in the list is the class index the tests expect
    // back.
    for (double beta : betas)
        models.push_back(fixedModel(featureCount, beta));
    return models;
}

// Gives the binary dlib stream that the classifiers' string constructors read, so a test can cut
// it short or swap its contents.
std::string serialized(const TaggingModel& model)
{
    std::ostringstream out;
    dlib::serialize(model, out);
    return out.str();
}

// Built on the first call and then shared by reference. The tests read it and must not change it,
// or later cases would hear another sound.
const aligned_vector& tone()
{
    static const aligned_vector sound = ov::tagging::training::instrumentTone(4, 77);
    return sound;
}

const aligned_vector& hit()
{
    static const aligned_vector sound = ov::tagging::training::drumHit(1, 77);
    return sound;
}

// beta for p = 0.731 (-1), for a probability a hair above it that rounds to the
// same float, for p = 0.269 (+1), and for p = 0 (exp overflows).
constexpr double kHigh = -1.0;
// The step of 1e-12 in beta raises p by about 2e-13, while neighbouring floats near 0.73 lie about
// 6e-8 apart. The gain exists in double and is gone after rounding to float.
constexpr double kHairHigher = -1.0 - 1e-12;
constexpr double kLow = 1.0;
constexpr double kZero = 1000.0;

// One row of the decision table: ten betas, as many as the drum classifier has classes, and the
// expected index, with -1 for no class. The name labels a failure.
struct RuleCase {
    const char* name;
    std::vector<double> betas;
    int32_t classIndex;
};

// In the first row index 7 is higher in double but equal to index 3 in float, so the answer 3
// shows that floats are compared and that a tie keeps the earlier class. The NaN rows hold because
// a comparison with NaN is false: a NaN can neither take the lead nor block a later number from
// taking it.
const RuleCase kRuleCases[] = {
    {"equal floats keep the lower index", {kLow, kLow, kLow, kHigh, kLow, kLow, kLow, kHairHigher, kLow, kLow}, 3},
    {"a higher float wins later", {kHigh, kLow, kLow, kLow, kLow, kLow, kLow, kLow, kLow, -2.0}, 9},
    {"a NaN first does not win", {kNaN, kLow, kHigh, kLow, kLow, kLow, kLow, kLow, kLow, kLow}, 2},
    {"a NaN after the best does not win", {kLow, kHigh, kNaN, kLow, kLow, kLow, kLow, kLow, kLow, kNaN}, 1},
    {"all NaN give no class", std::vector<double>(10, kNaN), -1},
    {"no probability above 0 gives no class", std::vector<double>(10, kZero), -1},
};

} // namespace

TEST(ClassifierRules, InstrumentAndDrumPickTheFirstHighestProbability)
{
    for (const RuleCase& c : kRuleCases) {
        SCOPED_TRACE(c.name);
        std::vector<double> twelve = c.betas;
        // The instrument classifier takes twelve models, so two are added without changing the
        // expected answer. Where a class wins, 0.269 cannot beat the winner. Where none does, the
        // last beta is repeated, since a kLow there would make class 10 win.
        twelve.resize(12, c.classIndex < 0 ? c.betas.back() : kLow);
        ov::tagging::InstrumentClassifier instrument(fixedModels(ov::tagging::kInstrumentFeatureCount, twelve));
        // True means that the sound was scored, not that a class was found: the all-NaN row
        // returns true here and still has index -1.
        ASSERT_TRUE(instrument.classify(tone()));
        EXPECT_EQ(instrument.classIndex(), c.classIndex);

        ov::tagging::DrumClassifier drum(fixedModels(ov::tagging::kDrumFeatureCount, c.betas));
        ASSERT_TRUE(drum.classify(hit()));
        EXPECT_EQ(drum.classIndex(), c.classIndex);
        if (c.classIndex >= 0) {
            // The winner's own probability, recomputed from its beta: -2 gives 1 / (1 + 0.135) =
            // 0.881.
            EXPECT_FLOAT_EQ(drum.bestProbability(), float(1.0 / (1.0 + std::exp(c.betas[size_t(c.classIndex)]))));
        }
    }
}

TEST(ClassifierRules, TwoClassAnswersOneOnlyAboveOneHalf)
{
    struct Case {
        double beta;
        double alpha;
        // A beta of 0 gives exactly 0.5, which is still class 0, while -0.01 gives about 0.5025
        // and class 1. A NaN probability is not above one half, so it ends as class 0, unlike the
        // -1 of the classifiers with many models.
        int32_t classIndex;
    } const cases[] = {{0.0, 1.0, 0}, {-0.01, 1.0, 1}, {0.01, 1.0, 0}, {kNaN, 1.0, 0}, {0.0, kNaN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "beta " << c.beta << ", alpha " << c.alpha);
        ov::tagging::TwoClassClassifier classifier(fixedModel(ov::tagging::kTwoClassFeatureCount, c.beta, c.alpha));
        ASSERT_TRUE(classifier.classify(tone()));
        EXPECT_EQ(classifier.classIndex(), c.classIndex);
    }
}

// A silent sound has no features; one whose features are not all finite would
// leave the class to the models' biases. Neither gets a class, even from
// models that answer 0.9 to anything.
TEST(ClassifierRules, NoClassWithoutScorableFeatures)
{
    aligned_vector lastOnly(3000, 0.0f);
    lastOnly.back() = 0.8f;
    aligned_vector twoAtTheEnd(3000, 0.0f);
    // Two samples are needed here because the two-class vector of lastOnly is finite and would be
    // scored. With two, the segment has one sample and its temporal centroid is NaN.
    twoAtTheEnd[2998] = twoAtTheEnd[2999] = 0.8f;
    // Both vectors must exist, or the refusals at the end of the test would come from empty
    // features and say nothing about values that are not finite.
    ASSERT_FALSE(ov::tagging::instrumentFeatures(lastOnly).empty());
    ASSERT_FALSE(ov::tagging::twoClassFeatures(twoAtTheEnd).empty());
    // Solves 0.9 = 1 / (1 + exp(beta)) for beta, which gives ln(0.111), about -2.197.
    const double sure = std::log(1.0 / 0.9 - 1.0);

    // No samples, all zeros, and a constant, which is silence once its offset is removed.
    const aligned_vector silent[] = {{}, aligned_vector(5000, 0.0f), aligned_vector(5000, 0.25f)};
    for (const aligned_vector& quiet : silent) {
        ov::tagging::InstrumentClassifier instrument(
            fixedModels(ov::tagging::kInstrumentFeatureCount, std::vector<double>(12, sure)));
        ov::tagging::DrumClassifier drum(fixedModels(ov::tagging::kDrumFeatureCount, std::vector<double>(10, sure)));
        ov::tagging::TwoClassClassifier twoClass(fixedModel(ov::tagging::kTwoClassFeatureCount, sure));
        EXPECT_FALSE(instrument.classify(quiet));
        EXPECT_FALSE(drum.classify(quiet));
        EXPECT_FALSE(twoClass.classify(quiet));
        EXPECT_EQ(instrument.classIndex(), -1);
        EXPECT_EQ(drum.classIndex(), -1);
        EXPECT_EQ(twoClass.classIndex(), -1);
    }
    ov::tagging::InstrumentClassifier instrument(
        fixedModels(ov::tagging::kInstrumentFeatureCount, std::vector<double>(12, sure)));
    EXPECT_FALSE(instrument.classify(lastOnly));
    EXPECT_EQ(instrument.classIndex(), -1);
    ov::tagging::TwoClassClassifier twoClass(fixedModel(ov::tagging::kTwoClassFeatureCount, sure));
    EXPECT_FALSE(twoClass.classify(twoAtTheEnd));
    EXPECT_EQ(twoClass.classIndex(), -1);
}

// A model text that is not base64, bytes cut short, bytes of another type, and
// a model for another feature count: the decode, the constructor or the
// scoring throws, and the request built on it answers -1.
TEST(ClassifierRules, CorruptModelsThrowAndTheRequestAnswersNoClass)
{
    // The asterisk lies outside the base64 alphabet.
    EXPECT_THROW(ov::tagging::decodeBase64("not*base64"), std::logic_error);

    // A beta of -2 gives 0.881, so the intact model answers class 1. The request below uses that
    // as its control.
    const std::string good = serialized(fixedModel(ov::tagging::kTwoClassFeatureCount, -2.0));
    std::ostringstream functionOnly;
    // A whole model holds a normaliser as well as a function, so a stream with the function alone
    // has the wrong contents from its start.
    dlib::serialize(fixedModel(ov::tagging::kTwoClassFeatureCount, 0.0).function, functionOnly);
    // Basis vectors of 3 values against a normaliser of 16.
    TaggingModel mismatched = fixedModel(ov::tagging::kTwoClassFeatureCount, 0.0);
    // One weight and one basis vector make a well-formed stream, so what has to be noticed is the
    // disagreement of the two lengths, not a read error.
    mismatched.function.decision_funct.alpha.set_size(1);
    mismatched.function.decision_funct.alpha = 1.0;
    mismatched.function.decision_funct.basis_vectors.set_size(1);
    mismatched.function.decision_funct.basis_vectors(0).set_size(3);
    mismatched.function.decision_funct.basis_vectors(0) = 0.0;
    const std::string corrupt[] = {"", good.substr(0, good.size() / 2), functionOnly.str(), serialized(mismatched)};
    for (const std::string& bytes : corrupt) {
        SCOPED_TRACE(bytes.size());
        // The braces matter: with round brackets this statement would declare a new variable
        // called bytes instead of passing the string.
        EXPECT_THROW(ov::tagging::TwoClassClassifier{bytes}, dlib::serialization_error);
        // Ten copies match the number of drum classes, so the bytes and not the count are at
        // fault.
        EXPECT_THROW(ov::tagging::DrumClassifier(std::vector<std::string>(10, bytes)), dlib::serialization_error);
    }

    const ov::dsp::channel_buffers channels{tone(), tone()};
    const float rate = float(ov::tagging::training::kSyntheticRate);
    // The classifier is built inside the callable, so that a throwing constructor runs within
    // classifySample, which turns the exception into kNoClass. Built beforehand, it would throw
    // into the test. This first call shows that the same channels and rate do get a class from a
    // good model.
    EXPECT_EQ(ov::tagging::classifySample(channels, rate, [&] { return ov::tagging::TwoClassClassifier(good); }), 1);
    EXPECT_EQ(ov::tagging::classifySample(channels, rate,
                                          [&] { return ov::tagging::TwoClassClassifier(corrupt[1]); }),
              ov::tagging::kNoClass);
    EXPECT_EQ(ov::tagging::classifySample(channels, rate,
                                          [] { return ov::tagging::DrumClassifier(std::vector<std::string>{"x"}); }),
              ov::tagging::kNoClass);
    // An instrument model scoring the drum vector's 72 values would read past its own 30.
    EXPECT_EQ(ov::tagging::classifySample({hit()}, rate,
                                          [] {
                                              return ov::tagging::DrumClassifier(
                                                  fixedModels(ov::tagging::kInstrumentFeatureCount, {-1.0}));
                                          }),
              ov::tagging::kNoClass);
}

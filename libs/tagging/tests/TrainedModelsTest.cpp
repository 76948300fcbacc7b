// The embedded models: their texts as stored, their registration, and sounds
// the training never saw, drawn from the same synthetic families.

#include "gp/ResourceRegistry.h"
#include "gp/StringPool.h"
#include "tagging/DrumClassifier.h"
#include "tagging/DrumFeatures.h"
#include "tagging/InstrumentClassifier.h"
#include "tagging/InstrumentFeatures.h"
#include "tagging/InstrumentModels.h"
#include "tagging/ModelTexts.h"
#include "tagging/SampleAnalysis.h"
#include "tagging/TwoClassClassifier.h"
#include "tagging/TwoClassFeatures.h"
#include "tagging/training/SyntheticSignals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using ov::dsp::aligned_vector;
using ov::dsp::channel_buffers;
namespace training = ov::tagging::training;

namespace {

// The training drew seeds from 1; these sounds start well past them.
constexpr uint32_t kFirstUnseenSeed = 5001;
// Each instrument and drum class gets seeds 5001 to 5003, and each of the two labels twice as
// many, which makes 36, 30 and 12 sounds.
constexpr uint32_t kUnseenPerClass = 3;
const float kUnseenRate = float(training::kSyntheticRate);

// Checks the stored form first, then decodes and deserializes the model. A failed ASSERT returns
// from this helper only, so the caller's loop goes on to its next text.
void expectStoredModel(std::string_view text, long featureCount)
{
    // With fewer than two characters, size() - 2 would wrap round and substr would throw.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // The first line break must be the closing one: in a text of 100 characters it is at 98.
    EXPECT_EQ(text.find_first_of("\r\n"), text.size() - 2) << "one line of base64";
    const ov::tagging::TaggingModel model = ov::tagging::deserializeModel(ov::tagging::decodeBase64(text));
    EXPECT_EQ(model.normalizer.in_vector_size(), featureCount);
    EXPECT_GT(model.function.decision_funct.basis_vectors.size(), 0);
    EXPECT_LE(model.function.decision_funct.basis_vectors.size(), 32) << "kept small";
}

} // namespace

TEST(TrainedModels, EmbeddedTextsDecodeIntoModelsOfTheFeatureCounts)
{
    for (size_t i = 0; i < ov::tagging::kInstrumentModelCount; ++i) {
        SCOPED_TRACE(i);
        expectStoredModel(ov::tagging::instrumentModelText(i), long(ov::tagging::kInstrumentFeatureCount));
    }
    EXPECT_TRUE(ov::tagging::instrumentModelText(ov::tagging::kInstrumentModelCount).empty());

    // These texts go straight to deserializeModel without a base64 step here, as does the
    // two-class text below.
    const std::vector<std::string> drums = ov::tagging::drumModelTexts();
    ASSERT_EQ(drums.size(), ov::tagging::kDrumModelCount);
    for (const std::string& bytes : drums)
        EXPECT_EQ(ov::tagging::deserializeModel(bytes).normalizer.in_vector_size(),
                  long(ov::tagging::kDrumFeatureCount));
    EXPECT_EQ(ov::tagging::deserializeModel(ov::tagging::twoClassModelText()).normalizer.in_vector_size(),
              long(ov::tagging::kTwoClassFeatureCount));
}

// Every construction goes through the once-flag: threads that construct at
// once all get their twelve models, the registry holds each text as stored,
// and only a registration outside the flag meets the name already there.
TEST(TrainedModels, ThreadsConstructingInstrumentClassifiersRegisterTheTextsOnce)
{
    constexpr int kThreads = 4;
    // Holds the threads until all have arrived, so that their constructions overlap. The count
    // must match the threads started; with fewer threads the wait would never end.
    std::latch start(kThreads);
    // Sized before the threads start and never grown, so each thread can write its own element
    // without a lock. The -2 differs from the expected 0 and exposes a slot left unwritten.
    std::vector<int32_t> classes(kThreads, -2);
    std::vector<std::thread> threads;
    const aligned_vector bass = training::instrumentTone(0, kFirstUnseenSeed);
    // t is captured by value because the loop changes it while threads run; everything else is
    // captured by reference and must outlive the joins.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            ov::tagging::InstrumentClassifier classifier;
            classifier.classify(bass);
            classes[size_t(t)] = classifier.classIndex();
        });
    // Joining makes the writes to classes visible here, and destroying a thread that is still
    // joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    for (int32_t index : classes)
        EXPECT_EQ(index, 0);

    for (size_t i = 0; i < ov::tagging::kInstrumentModelCount; ++i) {
        const OV::GP::ResourceData resource =
            OV::GP::findResource(OV::GP::internString("InstrumentTaggingModel_" + std::to_string(i)));
        const std::string_view text = ov::tagging::instrumentModelText(i);
        // Compares addresses, not characters: the registry must point at the embedded text itself,
        // not at a copy. The constructors above did the registration.
        EXPECT_EQ(resource.data, text.data()) << i;
        EXPECT_EQ(resource.size, text.size()) << i;
    }
    // The registered names end in 0 to 11, so 12 is the first one missing.
    EXPECT_THROW(OV::GP::findResource(OV::GP::internString("InstrumentTaggingModel_12")), std::runtime_error);
    try {
        ov::tagging::registerInstrumentModels();
        ADD_FAILURE() << "a second registration went through";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "resource already registered");
    }
    // The refused registration must leave the registry usable for classifiers built afterwards.
    ov::tagging::InstrumentClassifier later;
    EXPECT_TRUE(later.classify(bass));
}

// Held-out sounds through the requests' entry points. Measured when the models
// were made: 35 of 36 instrument tones (a bowed string taken for a voice), 30 of
// 30 drum hits, 12 of 12 two-class sounds. The floors (30, 27 and 10) leave room
// for another machine's last float bits.
TEST(TrainedModels, UnseenSyntheticSoundsGetTheirClasses)
{
    int instrumentsRight = 0, instrumentsTotal = 0;
    for (size_t family = 0; family < ov::tagging::kInstrumentModelCount; ++family)
        for (uint32_t seed = kFirstUnseenSeed; seed < kFirstUnseenSeed + kUnseenPerClass; ++seed) {
            const int32_t index = ov::tagging::classifyInstrument({training::instrumentTone(family, seed)}, kUnseenRate);
            instrumentsRight += index == int32_t(family) ? 1 : 0;
            ++instrumentsTotal;
            // Stops before the index is used: a negative one cast to size_t would read far past
            // the names. A wrong but valid class is printed and only counts against the floor.
            ASSERT_GE(index, 0) << ov::tagging::kInstrumentClassNames[family] << " seed " << seed;
            if (index != int32_t(family))
                std::printf("%s seed %u taken for %s\n", ov::tagging::kInstrumentClassNames[family], seed,
                            ov::tagging::kInstrumentClassNames[size_t(index)]);
        }
    int drumsRight = 0, drumsTotal = 0;
    for (size_t type = 0; type < ov::tagging::kDrumModelCount; ++type)
        for (uint32_t seed = kFirstUnseenSeed; seed < kFirstUnseenSeed + kUnseenPerClass; ++seed) {
            const int32_t index = ov::tagging::classifyDrum({training::drumHit(type, seed)}, kUnseenRate);
            drumsRight += index == int32_t(type) ? 1 : 0;
            ++drumsTotal;
            ASSERT_GE(index, 0) << ov::tagging::kDrumClassNames[type] << " seed " << seed;
            if (index != int32_t(type))
                std::printf("%s seed %u taken for %s\n", ov::tagging::kDrumClassNames[type], seed,
                            ov::tagging::kDrumClassNames[size_t(index)]);
        }
    int twoClassRight = 0, twoClassTotal = 0;
    for (int label : {training::kTonalLabel, training::kNoisyLabel})
        for (uint32_t seed = kFirstUnseenSeed; seed < kFirstUnseenSeed + 2 * kUnseenPerClass; ++seed) {
            // The result is compared with the label itself and the bool adds 0 or 1. No name is
            // looked up, so the index needs no check first.
            twoClassRight += ov::tagging::classifyTwoClass({training::twoClassSound(label, seed)}, kUnseenRate) == label;
            ++twoClassTotal;
        }
    std::printf("held out: instruments %d of %d, drums %d of %d, two classes %d of %d\n", instrumentsRight,
                instrumentsTotal, drumsRight, drumsTotal, twoClassRight, twoClassTotal);
    // Multiplying first matters in integers, since 85 / 100 alone would be 0. The division
    // truncates: 12 * 90 / 100 gives 10, not 10.8.
    EXPECT_GE(instrumentsRight, instrumentsTotal * 85 / 100);
    EXPECT_GE(drumsRight, drumsTotal * 90 / 100);
    EXPECT_GE(twoClassRight, twoClassTotal * 90 / 100);
}

// The request's own path: a stereo sample at 44.1 kHz is mixed and resampled
// before the models see it; silence gets no class from any of the three.
TEST(TrainedModels, RequestsOnStereoSamplesAndSilence)
{
    const aligned_vector organ = training::instrumentTone(7, kFirstUnseenSeed);
    aligned_vector doubled(organ.size() * 2);
    const float* input = organ.data();
    // Doubles the rate by linear interpolation: even positions copy a sample, odd ones average it
    // with the next. The last position has no next, so min repeats the final sample; with 4
    // samples, n = 7 uses input[3] twice.
    for (size_t n = 0; n < doubled.size(); ++n)
        doubled[n] = n % 2 == 0 ? input[n / 2] : 0.5f * (input[n / 2] + input[std::min(n / 2 + 1, organ.size() - 1)]);
    EXPECT_EQ(ov::tagging::classifyInstrument({doubled, doubled}, 44100.0f), 7);

    // Silence comes in three forms: no channels, two channels of zeros, and one channel without
    // samples.
    const channel_buffers silences[] = {{}, {aligned_vector(44100, 0.0f), aligned_vector(44100, 0.0f)},
                                        {aligned_vector()}};
    for (const channel_buffers& silence : silences) {
        EXPECT_EQ(ov::tagging::classifyInstrument(silence, 44100.0f), ov::tagging::kNoClass);
        EXPECT_EQ(ov::tagging::classifyDrum(silence, 44100.0f), ov::tagging::kNoClass);
        EXPECT_EQ(ov::tagging::classifyTwoClass(silence, 44100.0f), ov::tagging::kNoClass);
    }
}

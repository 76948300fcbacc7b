#pragma once
// The trained model of every classifier: a normalised, calibrated kernel
// machine of dlib over column vectors of doubles, one per class. Models are
// stored as dlib's binary serialisation in base64 and loaded anew for every
// request; a model is used by one thread (its normaliser writes a scratch vector).

#include "tagging/AlignedVector.h"

#include <dlib/svm.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ov::tagging {

using ModelSample = dlib::matrix<double, 0, 1>;
using ModelKernel = dlib::radial_basis_kernel<ModelSample>;
using TaggingModel =
    dlib::normalized_function<dlib::probabilistic_decision_function<ModelKernel>, dlib::vector_normalizer<ModelSample>>;

// The features in double precision, converted once per request.
ModelSample toModelSample(const ov::dsp::aligned_vector& features);

// The model's probability for the sample, rounded to float; NaN when the model
// is (a NaN never wins a comparison).
float modelProbability(TaggingModel& model, const ModelSample& sample);

// Scores the sample with each model in class order; a class wins when its
// probability exceeds the best so far, so equal floats keep the lower index and
// a NaN never wins. classIndex stays as it was when no probability exceeds
// bestProbability.
void pickBestClass(std::vector<TaggingModel>& models, const ModelSample& sample, float& bestProbability,
                   int32_t& classIndex);

// Throws std::logic_error on text that is not base64. Line ends are passed over.
std::string decodeBase64(std::string_view text);

// Throws dlib::serialization_error when the bytes are not a TaggingModel, or
// one whose vectors differ in length (scoring it would read past them).
TaggingModel deserializeModel(const std::string& bytes);

} // namespace ov::tagging

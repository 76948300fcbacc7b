/*
 * Loads the stored models and scores feature vectors with them. Base64 text becomes bytes, bytes
 * become a model whose vector lengths are checked once, and each scoring then checks the sample
 * against that model. Failures are thrown, not returned.
 */
#include "tagging/TaggingModel.h"

#include "gp/Base64.h"

#include <sstream>

namespace ov::tagging {

ModelSample toModelSample(const ov::dsp::aligned_vector& features)
{
    ModelSample sample(long(features.size()));
    for (size_t i = 0; i < features.size(); ++i)
        sample(long(i)) = double(features[i]);
    return sample;
}

// Takes the model by non-const reference because scoring writes the normaliser's scratch vector.
float modelProbability(TaggingModel& model, const ModelSample& sample)
{
    // A model trained for another feature count would read past the sample.
    if (model.normalizer.in_vector_size() != sample.size())
        throw dlib::serialization_error("model expects " + std::to_string(model.normalizer.in_vector_size()) +
                                        " features, the sample has " + std::to_string(sample.size()));
    return float(model(sample));
}

// The caller's starting bestProbability acts as a threshold: from 0.5, the probabilities 0.4, 0.7,
// 0.7 select index 1, while 0.4, 0.5 select nothing.
void pickBestClass(std::vector<TaggingModel>& models, const ModelSample& sample, float& bestProbability,
                   int32_t& classIndex)
{
    for (size_t i = 0; i < models.size(); ++i) {
        const float probability = modelProbability(models[i], sample);
        if (probability > bestProbability) {
            bestProbability = probability;
            classIndex = int32_t(i);
        }
    }
}

std::string decodeBase64(std::string_view text)
{
    std::string lines;
    lines.reserve(text.size());
    for (const char c : text)
        if (c != '\r' && c != '\n')
            lines += c;
    const std::vector<uint8_t> bytes = OV::GP::decodeBase64(lines);
    // The string serves as a byte container here and may hold zero bytes, so it must be built from
    // the range and not from a C string.
    return std::string(bytes.begin(), bytes.end());
}

TaggingModel deserializeModel(const std::string& bytes)
{
    std::istringstream in(bytes);
    TaggingModel model;
    dlib::deserialize(model, in);
    const long length = model.normalizer.in_vector_size();
    bool consistent = model.normalizer.std_devs().size() == length;
    const auto& basis = model.function.decision_funct.basis_vectors;
    // Each basis vector needs its own alpha, and each must be as long as the normaliser's input;
    // the loop stops at the first mismatch.
    consistent = consistent && basis.size() == model.function.decision_funct.alpha.size();
    for (long j = 0; consistent && j < basis.size(); ++j)
        consistent = basis(j).size() == length;
    if (!consistent)
        throw dlib::serialization_error("Error deserializing a tagging model: its vectors differ in length");
    return model;
}

} // namespace ov::tagging

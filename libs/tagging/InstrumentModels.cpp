/*
 * Publishes the built-in base64 model texts under names made from the class index, and turns a
 * looked-up text back into a model by decoding and deserialising it on each load.
 */
#include "tagging/InstrumentModels.h"

#include "gp/ResourceRegistry.h"
#include "gp/StringPool.h"
#include "tagging/ModelTexts.h"

#include <string>

namespace ov::tagging {

namespace {

const OV::GP::InternedString* instrumentModelName(size_t classIndex)
{
    return OV::GP::internString("InstrumentTaggingModel_" + std::to_string(classIndex));
}

} // namespace

void registerInstrumentModels()
{
    for (size_t i = 0; i < kInstrumentModelCount; ++i) {
        const std::string_view text = instrumentModelText(i);
        // The text is static data, so the pointer given here stays valid for the whole process.
        OV::GP::registerResource(instrumentModelName(i), {text.data(), text.size()});
    }
}

TaggingModel loadInstrumentModel(size_t classIndex)
{
    const OV::GP::ResourceData resource = OV::GP::findResource(instrumentModelName(classIndex));
    const std::string_view text(static_cast<const char*>(resource.data), size_t(resource.size));
    return deserializeModel(decodeBase64(text));
}

} // namespace ov::tagging

#pragma once
// The twelve instrument models as named resources, "InstrumentTaggingModel_0"
// to "InstrumentTaggingModel_11".

#include "tagging/TaggingModel.h"

#include <cstddef>

namespace ov::tagging {

// Registers the twelve texts. Runs once per process, before any lookup: the
// registry takes no lock, and a second call throws "resource already
// registered". The instrument classifier calls it under a once-flag.
void registerInstrumentModels();

// Throws std::runtime_error "resource not found" before registration, and
// dlib's decode or serialisation error on a corrupt text.
TaggingModel loadInstrumentModel(size_t classIndex);

} // namespace ov::tagging

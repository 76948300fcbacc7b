#pragma once
// The authoring tool's schemas of one engine, built when the engine is and
// only read afterwards.

#include "scrivo-common/instrument/InstrumentTypes.h"

#include <memory>

class BScrivoSchemas {
public:
    // The exceptions of the type checks leave the engine's construction.
    BScrivoSchemas() : instrumentTypes_(std::make_unique<ov::scrivo::tessaro_instrument::InstrumentTypes>()) {}

    const ov::scrivo::tessaro_instrument::InstrumentTypes* InstrumentTypes() const { return instrumentTypes_.get(); }

private:
    std::unique_ptr<ov::scrivo::tessaro_instrument::InstrumentTypes> instrumentTypes_;
};

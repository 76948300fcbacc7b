#pragma once
// The instrument as the authoring tool sees it: name, five script slots,
// groups with their zones, loops and tempo grid. One per engine, built when
// the engine is, read-only afterwards. Structure fields hold their types
// weakly: these members keep every type alive.

#include "scrivo-common/data/Blob.h"
#include "scrivo-common/data/Enum.h"
#include "scrivo-common/data/Scalar.h"
#include "scrivo-common/data/Struct.h"
#include "scrivo-common/data/Vector.h"

#include <memory>

namespace ov::scrivo::tessaro_instrument {

struct InstrumentTypes {
    InstrumentTypes();
    InstrumentTypes(const InstrumentTypes&) = delete;
    InstrumentTypes& operator=(const InstrumentTypes&) = delete;

    std::shared_ptr<data::Blob> blob;
    std::shared_ptr<data::BoolScalar> boolType;
    std::shared_ptr<data::StringScalar> string;
    std::shared_ptr<data::IntScalar> intType;
    std::shared_ptr<data::RealScalar> real;
    std::shared_ptr<data::IntScalar> id;
    std::shared_ptr<data::IntScalar> midiData;
    std::shared_ptr<data::IntScalar> midiDataMin;
    std::shared_ptr<data::IntScalar> midiDataMax;
    std::shared_ptr<data::Struct> midiDataRange;
    std::shared_ptr<data::RealScalar> groupVolume;
    std::shared_ptr<data::RealScalar> zoneVolume;
    std::shared_ptr<data::RealScalar> tune;
    std::shared_ptr<data::RealScalar> pan;
    std::shared_ptr<data::IntScalar> sampleStart;
    std::shared_ptr<data::IntScalar> sampleEnd;
    std::shared_ptr<data::IntScalar> sampleLength;
    std::shared_ptr<data::IntScalar> loopMode;
    std::shared_ptr<data::IntScalar> loopXFade;
    std::shared_ptr<data::IntScalar> loopCount;
    std::shared_ptr<data::RealScalar> loopTune;
    std::shared_ptr<data::RealScalar> bpm;
    std::shared_ptr<data::Enum> playbackMode;
    std::shared_ptr<data::Enum> gridMode;
    std::shared_ptr<data::Struct> zoneLoop;
    std::shared_ptr<data::IntScalar> zoneUniqueId;
    std::shared_ptr<data::Vector> zoneLoops;
    std::shared_ptr<data::Struct> grid;
    std::shared_ptr<data::Struct> zone;
    std::shared_ptr<data::Vector> zones;
    std::shared_ptr<data::Struct> group;
    std::shared_ptr<data::Vector> groups;
    std::shared_ptr<data::Struct> script;
    std::shared_ptr<data::Vector> scripts;
    std::shared_ptr<data::Struct> instrument;
};

} // namespace ov::scrivo::tessaro_instrument

#include "scrivo-common/instrument/InstrumentTypes.h"

#include "scrivo-common/data/Interval.h"
#include "scrivo-common/data/StructTraits.h"
#include "scrivo-common/data/VectorTraits.h"

#include <limits>

namespace ov::scrivo::tessaro_instrument {

namespace {

using namespace ov::scrivo::data;

std::shared_ptr<IntScalar> intRange(std::string name, long long initial, long long minimum, long long maximum)
{
    return std::make_shared<IntScalar>(TypeInfo{std::move(name)},
                                       std::make_shared<traits::Interval<IntScalar>>(initial, minimum, maximum));
}

std::shared_ptr<RealScalar> realRange(std::string name, double initial, double minimum, double maximum)
{
    return std::make_shared<RealScalar>(TypeInfo{std::move(name)},
                                        std::make_shared<traits::Interval<RealScalar>>(initial, minimum, maximum));
}

} // namespace

InstrumentTypes::InstrumentTypes()
{
    constexpr long long kSampleMax = 2147483647;
    blob = std::make_shared<Blob>(TypeInfo{"blob"});
    boolType = std::make_shared<BoolScalar>(TypeInfo{"bool"});
    string = std::make_shared<StringScalar>(TypeInfo{"string"});
    intType = std::make_shared<IntScalar>(TypeInfo{"int"});
    real = std::make_shared<RealScalar>(TypeInfo{"real"});
    id = std::make_shared<IntScalar>(TypeInfo{"Id"});
    midiData = intRange("MidiData", 0, 0, 127);
    midiDataMin = intRange("MidiDataMin", 0, 0, 127);
    midiDataMax = intRange("MidiDataMax", 127, 0, 127);
    midiDataRange = std::make_shared<Struct>(
        TypeInfo{"MidiDataRange"},
        std::vector<StructField>{StructField("low", midiDataMin), StructField("high", midiDataMax)},
        std::make_shared<StructRange<IntScalar>>("low", "high"));
    groupVolume = realRange("GroupVolume", 0, -std::numeric_limits<double>::infinity(), 12);
    zoneVolume = realRange("ZoneVolume", 0, -36, 36);
    tune = realRange("Tune", 0, -36, 36);
    pan = realRange("Pan", 0, -100, 100);
    sampleStart = intRange("SampleStart", 0, 0, kSampleMax);
    sampleEnd = intRange("SampleEnd", kSampleMax, 4, kSampleMax);
    sampleLength = intRange("SampleLength", 4, 4, kSampleMax);
    loopMode = intRange("LoopMode", 0, 0, 4);
    loopXFade = intRange("LoopXFade", 0, 0, 1000000);
    loopCount = intRange("LoopCount", 0, 0, 1000000);
    loopTune = realRange("LoopTune", 0, -12, 12);
    bpm = realRange("BPM", 120, std::numeric_limits<float>::min(), std::numeric_limits<float>::max());
    playbackMode = std::make_shared<Enum>(TypeInfo{"PlaybackMode"},
                                          std::vector<std::string>{"Sampler", "ToneMachine", "Wavetable", "TimeMachine",
                                                                   "DirectFromDisk", "BeatMachine", "TimeMachine2",
                                                                   "S1200Machine", "MP60Machine", "DuvuDuzavudEvu"},
                                          4);
    gridMode = std::make_shared<Enum>(TypeInfo{"GridMode"}, std::vector<std::string>{"Off", "Fix", "Auto"}, 0);
    zoneLoop = std::make_shared<Struct>(TypeInfo{"ZoneLoop"},
                                        std::vector<StructField>{
                                            StructField("mode", loopMode),
                                            StructField("start", sampleStart),
                                            StructField("length", sampleLength),
                                            StructField("xfade", loopXFade),
                                            StructField("count", loopCount),
                                            StructField("tune", loopTune),
                                        });
    zoneUniqueId = intRange("ZoneUniqueID", -1, -1, kSampleMax);
    zoneLoops = std::make_shared<Vector>(TypeInfo{"ZoneLoops"}, zoneLoop, std::make_shared<MinMaxVectorSize>(1, 8));
    grid = std::make_shared<Struct>(TypeInfo{"Grid"},
                                    std::vector<StructField>{StructField("mode", gridMode), StructField("bpm", bpm)});
    zone = std::make_shared<Struct>(TypeInfo{"Zone"},
                                    std::vector<StructField>{
                                        StructField("id", id),
                                        StructField("internal", blob),
                                        StructField("uniqueID", zoneUniqueId),
                                        StructField("user", boolType),
                                        StructField("file", string),
                                        StructField("volume", zoneVolume),
                                        StructField("pan", pan),
                                        StructField("tune", tune),
                                        StructField("rootKey", midiData),
                                        StructField("keyRange", midiDataRange),
                                        StructField("velocityRange", midiDataRange),
                                        StructField("sampleStart", sampleStart),
                                        StructField("sampleStartModRange", sampleStart),
                                        StructField("sampleEnd", sampleEnd),
                                        StructField("loops", zoneLoops),
                                        StructField("grid", grid),
                                    });
    zones = std::make_shared<Vector>(TypeInfo{"Zones"}, zone, std::make_shared<MaxVectorSize>(98304));
    group = std::make_shared<Struct>(TypeInfo{"Group"},
                                     std::vector<StructField>{
                                         StructField("id", id),
                                         StructField("internal", blob),
                                         StructField("name", string),
                                         StructField("playbackMode", playbackMode),
                                         StructField("volume", groupVolume),
                                         StructField("pan", pan),
                                         StructField("tune", tune),
                                         StructField("zones", zones),
                                     });
    groups = std::make_shared<Vector>(TypeInfo{"Groups"}, group, std::make_shared<MinMaxVectorSize>(1, 4096));
    script = std::make_shared<Struct>(TypeInfo{"Script"},
                                      std::vector<StructField>{
                                          StructField("name", string),
                                          StructField("linked", boolType),
                                          StructField("sourceCode", string),
                                          StructField("linkedFileName", string),
                                          StructField("bypass", boolType),
                                      });
    scripts = std::make_shared<Vector>(TypeInfo{"Scripts"}, script, std::make_shared<MinMaxVectorSize>(5, 5));
    instrument = std::make_shared<Struct>(TypeInfo{"Instrument"},
                                          std::vector<StructField>{StructField("name", string),
                                                                   StructField("scripts", scripts),
                                                                   StructField("groups", groups)});
}

} // namespace ov::scrivo::tessaro_instrument

#include "engine/control/InstrumentImport.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "scrivo-common/data/EnumObject.h"
#include "scrivo-common/data/ScalarObject.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VectorObject.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

using namespace ov::scrivo::data;

// Minus infinity gives silence.
float dbToGain(double db) { return static_cast<float>(std::exp2(static_cast<double>(static_cast<float>(db)) / 6.0)); }
float semitonesToRatio(double semitones) { return static_cast<float>(std::exp2(semitones / 12.0)); }

// The reader takes numbers as they come: every value the peer sent must lie
// in its field's range before any of them reaches the engine.
template <class Held>
void checkScalar(const Object& object)
{
    const auto& scalar = static_cast<const Held&>(object);
    const auto& trait = scalar.scalarType()->trait();
    if (trait != nullptr && !trait->validate(scalar.value()))
        throw std::runtime_error(
            fmt::format("{} {} is outside its range", scalar.scalarType()->name(), scalar.value()));
}

void checkValues(const Object& object)
{
    switch (object.type()->tag()) {
    case TypeTag::Int: checkScalar<IntObject>(object); break;
    case TypeTag::Real: checkScalar<RealObject>(object); break;
    case TypeTag::Struct: {
        const auto& structure = static_cast<const StructObject&>(object);
        for (size_t i = 0; i < structure.structType()->fieldCount(); ++i)
            if (const auto field = structure.find(i))
                checkValues(*field);
        if (structure.structType()->name() != "MidiDataRange")
            break;
        if (const auto low = structure.findInt("low"), high = structure.findInt("high");
            low != nullptr && high != nullptr && low->value() > high->value())
            throw std::runtime_error(fmt::format("the range {}..{} is inverted", low->value(), high->value()));
        break;
    }
    case TypeTag::Vector: {
        const auto& vector = static_cast<const VectorObject&>(object);
        for (uint64_t i = 0; i < vector.size(); ++i)
            if (vector.at(i) != nullptr)
                checkValues(*vector.at(i));
        break;
    }
    default: break;
    }
}

// The zones the export wrote for each group, in the order it wrote them.
std::vector<std::vector<BZone*>> exportedZones(const BProgram& program)
{
    std::vector<std::vector<BZone*>> zones(static_cast<size_t>(program.GetGroupCount()));
    for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
        BZone* zone = program.GetZone(z);
        if (zone != nullptr && zone->HasSample() && zone->groupIndex >= 0 && zone->groupIndex < program.GetGroupCount())
            zones[static_cast<size_t>(zone->groupIndex)].push_back(zone);
    }
    return zones;
}

struct ZoneUpdate {
    BZone* zone;
    std::shared_ptr<StructObject> object;
};

struct GroupUpdate {
    BGroup* group;
    std::shared_ptr<StructObject> object;
};

// Each object matched with the part it changes; throws on the first mismatch.
void match(const BProgram& program, const StructObject& instrument, std::vector<GroupUpdate>& groups,
           std::vector<ZoneUpdate>& zones)
{
    checkValues(instrument);
    const auto groupObjects = instrument.findVector("groups");
    if (groupObjects == nullptr)
        return;
    if (groupObjects->size() != static_cast<uint64_t>(program.GetGroupCount()))
        throw std::runtime_error(fmt::format("the instrument has {} groups, the push {}", program.GetGroupCount(),
                                             groupObjects->size()));
    const auto exported = exportedZones(program);
    for (int32_t g = 0; g < program.GetGroupCount(); ++g) {
        const auto groupObject = groupObjects->structAt(static_cast<uint64_t>(g));
        groups.push_back({program.GetGroup(g), groupObject});
        const auto zoneObjects = groupObject->findVector("zones");
        if (zoneObjects == nullptr)
            continue;
        const auto& groupZones = exported[static_cast<size_t>(g)];
        if (zoneObjects->size() != groupZones.size())
            throw std::runtime_error(fmt::format("group {} has {} zones, the push {}", g, groupZones.size(),
                                                 zoneObjects->size()));
        for (size_t z = 0; z < groupZones.size(); ++z) {
            const auto zoneObject = zoneObjects->structAt(z);
            if (const auto file = zoneObject->findString("file")) {
                std::string current;
                groupZones[z]->sample->path.FormatPlain(current, BPath::kStyleNative);
                if (file->value() != current)
                    throw std::runtime_error(
                        fmt::format("zone {} of group {} plays '{}', not '{}'", z, g, current, file->value()));
            }
            zones.push_back({groupZones[z], zoneObject});
        }
    }
}

template <class Object, class Apply>
void ifSet(const std::shared_ptr<Object>& field, Apply apply)
{
    if (field != nullptr)
        apply(field->value());
}

void applyGroup(BGroup& group, const StructObject& object)
{
    ifSet(object.findReal("volume"), [&](double db) { group.volume = dbToGain(db); });
    ifSet(object.findReal("pan"), [&](double pan) { group.pan = static_cast<float>(pan * 0.01); });
    ifSet(object.findReal("tune"), [&](double tune) { group.tune = semitonesToRatio(tune); });
}

void applyRange(const std::shared_ptr<Object>& range, int16_t& low, int16_t& high)
{
    const auto object = asStruct(range);
    ifSet(object->findInt("low"), [&](long long value) { low = static_cast<int16_t>(value); });
    ifSet(object->findInt("high"), [&](long long value) { high = static_cast<int16_t>(value); });
}

void applyLoops(BZone& zone, const VectorObject& loops)
{
    for (int i = 0; i < BLoopArray::kLoopCount; ++i) {
        BLoop& loop = *zone.loops.GetLoop(i);
        const auto object = static_cast<uint64_t>(i) < loops.size() ? loops.structAt(static_cast<uint64_t>(i)) : nullptr;
        const auto mode = object != nullptr ? object->findInt("mode") : nullptr;
        if (mode == nullptr || mode->value() == 0) {
            // A one-shot loop is not the tool's to see, so it cannot switch it off.
            if (loop.mode != BLoop::kModeOneShot)
                loop.Clear();
            continue;
        }
        loop.mode = mode->value() <= 2 ? BLoop::kModeUntilEnd : BLoop::kModeUntilRelease;
        loop.alternating = mode->value() % 2 == 0 ? 1 : 0;
        ifSet(object->findInt("start"), [&](long long v) { loop.start = static_cast<int32_t>(v); });
        ifSet(object->findInt("length"), [&](long long v) { loop.length = static_cast<int32_t>(v); });
        ifSet(object->findInt("xfade"), [&](long long v) { loop.xfadeLength = static_cast<int32_t>(v); });
        ifSet(object->findInt("count"), [&](long long v) { loop.count = static_cast<int32_t>(v); });
        ifSet(object->findReal("tune"), [&](double v) { loop.tune = semitonesToRatio(v); });
        loop.liveStart = loop.start;
        loop.liveLength = loop.length;
        loop.liveXfadeLength = loop.xfadeLength;
    }
}

void applyZone(BZone& zone, const StructObject& object)
{
    const int64_t length = zone.sample->info.frameCount;
    // The field's floor of -36 dB stands for itself: a silent zone, read as
    // -36, comes back at -36 dB, never silencing a zone that was at -36.
    ifSet(object.findReal("volume"), [&](double db) { zone.zoneVolume = dbToGain(db); });
    ifSet(object.findReal("pan"), [&](double pan) { zone.zonePan = static_cast<float>(pan * 0.01); });
    ifSet(object.findReal("tune"), [&](double tune) { zone.zoneTune = semitonesToRatio(tune); });
    ifSet(object.findInt("rootKey"), [&](long long key) { zone.rootKey = static_cast<int16_t>(key); });
    if (const auto keys = object.find("keyRange"); keys != nullptr && keys->type()->tag() == TypeTag::Struct)
        applyRange(keys, zone.lowKey, zone.highKey);
    if (const auto velocities = object.find("velocityRange");
        velocities != nullptr && velocities->type()->tag() == TypeTag::Struct)
        applyRange(velocities, zone.lowVelocity, zone.highVelocity);
    ifSet(object.findInt("sampleStart"), [&](long long v) { zone.sampleStart = static_cast<int32_t>(v); });
    ifSet(object.findInt("sampleEnd"), [&](long long v) {
        zone.sampleEnd = static_cast<int32_t>(std::min<long long>(v, length) - length);
    });
    if (const auto loops = object.findVector("loops"))
        applyLoops(zone, *loops);
    zone.FitSampleRange(length);
    zone.ClampLoopsToLength(length);
}

} // namespace

void ImportInstrument(BEngine& engine, int32_t programIndex, const StructObject& instrument)
{
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr)
        throw std::runtime_error("no instrument at this index");
    std::vector<GroupUpdate> groups;
    std::vector<ZoneUpdate> zones;
    match(*program, instrument, groups, zones);

    // All values change between two blocks: a note never hears half a push.
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    for (const GroupUpdate& update : groups)
        applyGroup(*update.group, *update.object);
    for (const ZoneUpdate& update : zones)
        applyZone(*update.zone, *update.object);
    ++program->changeCounter;
}

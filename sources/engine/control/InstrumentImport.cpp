#include "engine/control/InstrumentImport.h"

#include "engine/control/InstrumentExport.h"
#include "engine/core/BEngine.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/editing/ZoneFromFile.h"
#include "engine/editing/ZoneMoves.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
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
#include <filesystem>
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
    // A user zone may have no sample; its sample range then stays as it is.
    const int64_t length = zone.sample != nullptr ? zone.sample->info.frameCount : -1;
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
    if (const auto loops = object.findVector("loops"))
        applyLoops(zone, *loops);
    if (length < 0)
        return;
    ifSet(object.findInt("sampleStart"), [&](long long v) { zone.sampleStart = static_cast<int32_t>(v); });
    ifSet(object.findInt("sampleEnd"), [&](long long v) {
        zone.sampleEnd = static_cast<int32_t>(std::min<long long>(v, length) - length);
    });
    zone.FitSampleRange(length);
    zone.ClampLoopsToLength(length);
}

// Written to a text stream: quoted, a quote or an ampersand escaped by an ampersand.
std::string quotedPath(const std::string& path)
{
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '&')
            quoted += '&';
        quoted += c;
    }
    return quoted + '"';
}

// The zone the object describes, made in group `groupIndex`; its index.
int32_t makeZone(BEngine& engine, int32_t programIndex, int32_t groupIndex, const StructObject& object)
{
    const auto file = object.findString("file");
    const auto user = object.findBool("user");
    BProgram& program = *engine.GetProgram(programIndex);
    if ((file == nullptr || file->value().empty()) && user != nullptr && user->value()) {
        // A user zone waits for the script to give it a sample.
        BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
        const int32_t zoneIndex = program.AddZone(groupIndex);
        if (zoneIndex < 0)
            throw std::runtime_error(fmt::format("max. number of zones reached in group {}", groupIndex));
        program.GetZone(zoneIndex)->userZone = 1;
        return zoneIndex;
    }
    if (file == nullptr)
        throw std::runtime_error("invalid zone index");
    // The text is the file's own name: a Linux name may hold a backslash.
    const std::filesystem::path plain(std::u8string(file->value().begin(), file->value().end()));
    std::error_code error;
    if (file->value().empty() || !std::filesystem::is_regular_file(plain, error))
        throw std::runtime_error(
            fmt::format("apply zone failed, zoneIndex {}, file doesn't exist '{}'", -1, quotedPath(file->value())));
    const int32_t zoneIndex = AddZoneFromFile(engine, programIndex, BPath::FromFileSystemPath(plain), groupIndex);
    if (zoneIndex < 0)
        throw std::runtime_error(
            fmt::format("IO_AddZone failed, groupIndex{}, file {}", groupIndex, quotedPath(file->value())));
    return zoneIndex;
}

void importScript(BEngine& engine, int32_t programIndex, int32_t slot, const StructObject& script)
{
    const auto source = script.findString("sourceCode");
    // What the export sends for a script with a password: the slot stays.
    if (source != nullptr && source->value() == kPasswordProtected)
        return;
    BScriptSlotWrites& scripts = engine.ScriptSlotEdits();
    if (source != nullptr)
        scripts.SetScriptSource(programIndex, slot, source->value().c_str(), true);
    scripts.SetScriptPassword(programIndex, slot, "");
    if (const auto name = script.findString("name"))
        scripts.SetScriptTitle(programIndex, slot, name->value().c_str());
    const auto linked = script.findBool("linked");
    const auto linkedName = script.findString("linkedFileName");
    const bool isLinked = linked != nullptr && linked->value() && linkedName != nullptr;
    scripts.SetScriptLinkedFile(programIndex, slot, isLinked ? linkedName->value().c_str() : "");
    if (const auto bypass = script.findBool("bypass"))
        scripts.SetScriptBypass(programIndex, slot, bypass->value());
}

void importGroup(BEngine& engine, int32_t programIndex, int32_t groupIndex, const StructObject& object)
{
    const auto mode = object.findEnum("playbackMode");
    const BParameterCell sourceMode = BParameterCell::Int(mode != nullptr ? static_cast<int32_t>(mode->value()) : 4);
    engine.SetEngineParameter(programIndex, ParameterId::source_mode, kValuePlain, &sourceMode, 0, groupIndex, -1,
                              true, false, true, false);
    if (const auto name = object.findString("name"))
        SetGroupName(engine, programIndex, groupIndex, name->value());
    {
        BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
        applyGroup(*engine.GetProgram(programIndex)->GetGroup(groupIndex), object);
    }
    const auto zones = object.findVector("zones");
    if (zones == nullptr)
        return;
    for (uint64_t i = 0; i < zones->size(); ++i) {
        const auto zoneObject = zones->structAt(i);
        const int32_t zoneIndex = makeZone(engine, programIndex, groupIndex, *zoneObject);
        BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
        BProgram& program = *engine.GetProgram(programIndex);
        applyZone(*program.GetZone(zoneIndex), *zoneObject);
        program.RebuildKeyZoneTable();
    }
}

} // namespace

void CheckInstrumentValues(const StructObject& instrument) { checkValues(instrument); }

void ImportScripts(BEngine& engine, int32_t programIndex, const StructObject& instrument)
{
    const auto scripts = instrument.findVector("scripts");
    if (scripts == nullptr)
        return;
    for (uint64_t slot = 0; slot < scripts->size() && slot < 5; ++slot)
        importScript(engine, programIndex, static_cast<int32_t>(slot), *scripts->structAt(slot));
}

void ImportGroups(BEngine& engine, int32_t programIndex, const StructObject& instrument,
                  const std::function<void(int32_t group, int32_t count)>& beforeGroup)
{
    const auto groups = instrument.findVector("groups");
    if (groups == nullptr)
        return;
    const auto count = static_cast<int32_t>(groups->size());
    for (int32_t g = 0; g < count; ++g) {
        if (beforeGroup)
            beforeGroup(g, count);
        // Group 0 is the blank group the reset left.
        if (g > 0 && AddEmptyGroup(engine, programIndex, "empty group") != g)
            throw std::runtime_error(fmt::format("import group at {} failed", g));
        importGroup(engine, programIndex, g, *groups->structAt(static_cast<uint64_t>(g)));
    }
}

/*
 * Checks a described instrument, then writes its scripts and its groups with their zones into a
 * program. The check walks the object tree and changes nothing in the engine; the writers narrow
 * numbers without testing them, so it has to run first. For a group or zone, stored bytes are
 * restored before single fields are set over them. Direct changes to groups and zones are made
 * under an edit lock for the program's slot, while calls that load bytes or samples are made
 * outside it.
 */
#include "engine/control/InstrumentImport.h"

#include "engine/control/InstrumentExport.h"
#include "engine/core/BEngine.h"
#include "engine/core/BEngineStateIO.h"
#include "engine/editing/SampleExchange.h"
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
#include "formats/files/BPath.h"
#include "scrivo-common/data/BlobObject.h"
#include "scrivo-common/data/EnumObject.h"
#include "scrivo-common/data/ScalarObject.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VectorObject.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using namespace ov::scrivo::data;

// Minus infinity gives silence.
float dbToGain(double db) { return static_cast<float>(std::exp2(static_cast<double>(static_cast<float>(db)) / 6.0)); }
// An octave doubles the ratio: 12 gives 2.0, 0 gives 1.0, -12 gives 0.5.
float semitonesToRatio(double semitones) { return static_cast<float>(std::exp2(semitones / 12.0)); }

// The reader takes numbers as they come: every value the peer sent must lie
// in its field's range before any of them reaches the engine.
template <class Held>
void checkScalar(const Object& object)
{
    const auto& scalar = static_cast<const Held&>(object);
    const auto& trait = scalar.scalarType()->trait();
    // A type without a trait has no range and accepts any value.
    if (trait != nullptr && !trait->validate(scalar.value()))
        throw std::runtime_error(
            fmt::format("{} {} is outside its range", scalar.scalarType()->name(), scalar.value()));
}

// Goes down through structs and vectors to the numbers inside; the first bad one throws and ends
// the walk. Types without a case here pass untested.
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
        // The order of two bounds is beyond a single field's range test, so it is tested here.
        // With both bounds sent, 60..60 passes and 61..60 throws; with one missing there is
        // nothing to compare.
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

// The pointer tells absent from sent, so a sent zero is applied, while a missing field leaves the
// engine's value as it was.
template <class Object, class Apply>
void ifSet(const std::shared_ptr<Object>& field, Apply apply)
{
    if (field != nullptr)
        apply(field->value());
}

void applyGroup(BGroup& group, const StructObject& object)
{
    // Every 6 dB doubles the gain: 0 gives 1.0, 6 gives 2.0, -6 gives 0.5.
    ifSet(object.findReal("volume"), [&](double db) { group.volume = dbToGain(db); });
    ifSet(object.findReal("pan"), [&](double pan) { group.pan = static_cast<float>(pan * 0.01); });
    ifSet(object.findReal("tune"), [&](double tune) { group.tune = semitonesToRatio(tune); });
}

// The range must be a struct, which both callers test beforehand. Each bound is set by itself, so
// a range with just a low end keeps the zone's high end.
void applyRange(const std::shared_ptr<Object>& range, int16_t& low, int16_t& high)
{
    const auto object = asStruct(range);
    ifSet(object->findInt("low"), [&](long long value) { low = static_cast<int16_t>(value); });
    ifSet(object->findInt("high"), [&](long long value) { high = static_cast<int16_t>(value); });
}

// Goes through the engine's fixed slots rather than the sent list: entries past the last slot are
// ignored, and slots past the list's end are treated like loops that are off. Fields missing from
// an active loop keep the slot's old values.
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
        // Modes 1 and 2 run until the end, higher ones until release; the even ones alternate. So
        // 2 is until end and alternating, 3 until release and not alternating.
        loop.mode = mode->value() <= 2 ? BLoop::kModeUntilEnd : BLoop::kModeUntilRelease;
        loop.alternating = mode->value() % 2 == 0 ? 1 : 0;
        ifSet(object->findInt("start"), [&](long long v) { loop.start = static_cast<int32_t>(v); });
        ifSet(object->findInt("length"), [&](long long v) { loop.length = static_cast<int32_t>(v); });
        ifSet(object->findInt("xfade"), [&](long long v) { loop.xfadeLength = static_cast<int32_t>(v); });
        ifSet(object->findInt("count"), [&](long long v) { loop.count = static_cast<int32_t>(v); });
        ifSet(object->findReal("tune"), [&](double v) { loop.tune = semitonesToRatio(v); });
        // Copied last, so that the live values equal the start, length and crossfade set above,
        // whether those were sent or kept.
        loop.liveStart = loop.start;
        loop.liveLength = loop.length;
        loop.liveXfadeLength = loop.xfadeLength;
    }
}

// Needs the zone's sample to be in place already, since the sample range and loops are fitted to
// its length. The caller holds the edit lock and rebuilds the key table afterwards, because the
// key range may change here.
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
    // The end is held as an offset back from the sample's length: with 1000 frames, 900 becomes
    // -100, and 1000 or 5000 becomes 0.
    ifSet(object.findInt("sampleEnd"), [&](long long v) {
        zone.sampleEnd = static_cast<int32_t>(std::min<long long>(v, length) - length);
    });
    // Both fits run even when no range or loop was sent: values restored from the bytes may have
    // been made for a sample of another length.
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

// The largest zone list an instrument holds.
constexpr int32_t kMaxZones = 98304;

// Called only with bytes at hand, so an object without them imports even when no reader is
// registered.
const BEngineTypes::GroupImageIO& imageIO()
{
    const BEngineTypes::GroupImageIO* io = BEngineStateIO::GetGroupImageIO();
    if (io == nullptr)
        throw std::runtime_error("the engine reads no group images");
    return *io;
}

std::filesystem::path pathOf(const std::string& text)
{
    // The text is the file's own name: a Linux name may hold a backslash.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Compares normalised text rather than the files: a/./b.wav equals a/b.wav, but a link to the same
// file counts as different. A zone without a sample, or whose path does not convert, never
// matches.
bool samePath(const BZone& zone, const std::filesystem::path& file)
{
    std::filesystem::path current;
    return zone.sample != nullptr && zone.sample->path.ToFileSystemPath(current) &&
           current.lexically_normal() == file.lexically_normal();
}

// A sample inside a monolith travels as its plain text, the monolith's file
// marked "<<<name.qzx>>>"; null for a text that names no such item.
std::optional<BPath> monolithItemOf(const std::string& text)
{
    BPath path;
    path.SetFromString(text.c_str(), BPath::kStyleNative);
    if (!path.ResolveQzxMarkers())
        return std::nullopt;
    return path;
}

// The zone the object describes, made in group `groupIndex` from its bytes
// or its file; its index.
int32_t makeZone(BEngine& engine, int32_t programIndex, int32_t groupIndex, const StructObject& object)
{
    BProgram& program = *engine.GetProgram(programIndex);
    int32_t zoneIndex = -1;
    if (const auto internal = object.findBlob("internal"); internal != nullptr && !internal->data().empty()) {
        const int32_t before = program.GetZoneCount();
        if (before >= kMaxZones)
            throw std::runtime_error(fmt::format("max. number of zones reached in group {}", groupIndex));
        const std::vector<uint8_t>& image = internal->data();
        // A zero return is not enough: the bytes must add exactly one zone, since the old count is
        // taken as the new zone's index. With 7 zones before, the new one is 7 and the count must
        // be 8.
        if (imageIO().readZones(&engine, programIndex, groupIndex, image.data(), image.size()) != 0 ||
            program.GetZoneCount() != before + 1)
            throw std::runtime_error(fmt::format("import zone failed in group {}", groupIndex));
        zoneIndex = before;
    }
    const auto file = object.findString("file");
    if (file == nullptr) {
        if (zoneIndex < 0)
            throw std::runtime_error("invalid zone index");
        return zoneIndex;
    }
    const auto user = object.findBool("user");
    if (file->value().empty() && zoneIndex < 0 && user != nullptr && user->value()) {
        // A user zone waits for the script to give it a sample.
        BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
        zoneIndex = program.AddZone(groupIndex);
        if (zoneIndex < 0)
            throw std::runtime_error(fmt::format("max. number of zones reached in group {}", groupIndex));
        program.GetZone(zoneIndex)->userZone = 1;
        return zoneIndex;
    }
    // A user zone restored without a sample is complete with an empty file name; other zones with
    // an empty name fail the file test below.
    if (file->value().empty() && zoneIndex >= 0 && program.GetZone(zoneIndex)->userZone != 0 &&
        !program.GetZone(zoneIndex)->HasSample())
        return zoneIndex;
    const std::filesystem::path plain = pathOf(file->value());
    const std::optional<BPath> item = monolithItemOf(file->value());
    // With an error code, a path that cannot be queried counts as no regular file, so it ends in
    // the message below and not in a filesystem exception.
    std::error_code error;
    if (file->value().empty() || (item ? !item->Exists() : !std::filesystem::is_regular_file(plain, error)))
        throw std::runtime_error(fmt::format("apply zone failed, zoneIndex {}, file doesn't exist '{}'", zoneIndex,
                                             quotedPath(file->value())));
    const BPath path = item ? *item : BPath::FromFileSystemPath(plain);
    const BZone* current = zoneIndex >= 0 ? program.GetZone(zoneIndex) : nullptr;
    // A sample the bytes already brought in is left alone when it is the named one, which saves
    // exchanging it for itself.
    const bool unchanged = current != nullptr && (item ? current->sample != nullptr && current->sample->path == *item
                                                       : samePath(*current, plain));
    if (zoneIndex < 0) {
        zoneIndex = AddZoneFromFile(engine, programIndex, path, groupIndex);
        if (zoneIndex < 0)
            throw std::runtime_error(
                fmt::format("IO_AddZone failed, groupIndex{}, file {}", groupIndex, quotedPath(file->value())));
    } else if (!unchanged && IO_ExchangeSample(engine, programIndex, zoneIndex, path, true) != 0) {
        throw std::runtime_error(
            fmt::format("IO_ExchangeSample failed, zoneIndex {}, file {}", zoneIndex, quotedPath(file->value())));
    }
    return zoneIndex;
}

// The group takes its engine state from its bytes; its zones come from the
// object's list alone.
void readGroupImage(BEngine& engine, int32_t programIndex, int32_t groupIndex, const StructObject& object)
{
    const auto internal = object.findBlob("internal");
    // A missing field returns before the deletion below, whereas an empty one skips the read but
    // still clears the group's zones.
    if (internal == nullptr)
        return;
    const std::vector<uint8_t>& image = internal->data();
    if (!image.empty() && imageIO().readGroup(&engine, programIndex, groupIndex, image.data(), image.size()) != 0)
        throw std::runtime_error(fmt::format("import group at {} failed", groupIndex));
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    BProgram& program = *engine.GetProgram(programIndex);
    // Counts down so that a deletion cannot shift a zone not yet visited.
    for (int32_t z = program.GetZoneCount() - 1; z >= 0; --z)
        if (program.GetZone(z)->groupIndex == groupIndex)
            program.DeleteZone(z);
    program.RebuildKeyZoneTable();
}

void importScript(BEngine& engine, int32_t programIndex, int32_t slot, const StructObject& script)
{
    const auto source = script.findString("sourceCode");
    // What the export sends for a script with a password: the slot stays.
    if (source != nullptr && source->value() == kPasswordProtected)
        return;
    BScriptSlotWrites& scripts = engine.ScriptSlotEdits();
    // A script sent without source keeps its code, yet its other settings are still taken over.
    if (source != nullptr)
        scripts.SetScriptSource(programIndex, slot, source->value().c_str(), true);
    scripts.SetScriptPassword(programIndex, slot, "");
    if (const auto name = script.findString("name"))
        scripts.SetScriptTitle(programIndex, slot, name->value().c_str());
    const auto linked = script.findBool("linked");
    const auto linkedName = script.findString("linkedFileName");
    // A link needs both the flag and a name; a name sent with the flag off is ignored.
    const bool isLinked = linked != nullptr && linked->value() && linkedName != nullptr;
    scripts.SetScriptLinkedFile(programIndex, slot, isLinked ? linkedName->value().c_str() : "");
    if (const auto bypass = script.findBool("bypass"))
        scripts.SetScriptBypass(programIndex, slot, bypass->value());
}

// The order matters: the bytes carry the group's whole state, so mode, name and levels have to
// follow them, and the zones come last because reading the bytes clears the group's zones.
void importGroup(BEngine& engine, int32_t programIndex, int32_t groupIndex, const StructObject& object)
{
    readGroupImage(engine, programIndex, groupIndex, object);
    const auto mode = object.findEnum("playbackMode");
    // Unlike the other fields, a missing mode does not keep what the bytes set: 4 is written in
    // its place.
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
        // Runs before the lock is taken, as it may load a file and locks for itself where needed;
        // it hands back an index, and the zone is looked up under the lock.
        const int32_t zoneIndex = makeZone(engine, programIndex, groupIndex, *zoneObject);
        BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
        BProgram& program = *engine.GetProgram(programIndex);
        applyZone(*program.GetZone(zoneIndex), *zoneObject);
        // Done for each zone before its lock ends, as the key range may just have changed.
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
    // The position in the list is the slot number; a sixth entry and later ones are ignored, and
    // slots past the list's end keep what they hold.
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
    // The list position doubles as the group index, so a new group that lands elsewhere stops the
    // import before values reach the wrong group.
    for (int32_t g = 0; g < count; ++g) {
        if (beforeGroup)
            beforeGroup(g, count);
        // Group 0 is the blank group the reset left.
        if (g > 0 && AddEmptyGroup(engine, programIndex, "empty group") != g)
            throw std::runtime_error(fmt::format("import group at {} failed", g));
        importGroup(engine, programIndex, g, *groups->structAt(static_cast<uint64_t>(g)));
    }
}

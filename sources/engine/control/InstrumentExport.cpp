/*
 * Turns a program into the schema's instrument object, converting the engine's linear gains and
 * pitch ratios to decibels and semitones. The program's scripts come first, then its groups, then
 * its zones, which are appended to the group objects already in place. Groups and zones also carry
 * the engine's own bytes as a blob beside the readable fields. Numbers that may lie outside a
 * field's range go through one clamping helper, and an exception anywhere in the build gives up
 * the whole export.
 */
#include "engine/control/InstrumentExport.h"

#include "engine/core/BEngine.h"
#include "engine/core/BEngineStateIO.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "scrivo-common/data/BlobObject.h"
#include "scrivo-common/data/EnumObject.h"
#include "scrivo-common/data/ScalarObject.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VectorObject.h"
#include "scrivo-common/instrument/InstrumentTypes.h"
#include "scrivo-common/ipc/LinkLog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using namespace ov::scrivo::data;
using ov::scrivo::tessaro_instrument::InstrumentTypes;

// The factors are 6 / ln 2 and 12 / ln 2, so a natural logarithm times the factor gives the unit
// directly.
constexpr double kDbPerLn = 8.65617;        // 6 dB per doubling of the gain
constexpr double kSemitonesPerLn = 17.31234; // 12 semitones per doubling of the pitch

// A gain of 0.25 gives -12 dB. Zero, negative, NaN and anything below 1e-9 (about -179 dB) become
// minus infinity, which is left to setClamped to fit into the field.
double gainToDb(float gain)
{
    return gain >= 1e-9f ? std::log(static_cast<double>(gain)) * kDbPerLn : -std::numeric_limits<double>::infinity();
}

// A ratio of 2.0 gives 12 and 0.5 gives -12. A ratio with no logarithm (zero, negative or NaN)
// counts as untuned.
double ratioToSemitones(float ratio)
{
    return ratio > 0.0f ? std::log(static_cast<double>(ratio)) * kSemitonesPerLn : 0.0;
}

// One value outside its field's range must not lose the tool the whole
// instrument: it is brought into the range and the change logged.
template <class Value, class Held>
void setClamped(const std::shared_ptr<Held>& field, Value value, const char* name)
{
    const auto& trait = field->scalarType()->trait();
    using Stored = typename Held::ScalarType::Value;
    // The value takes the field's own type first, so the range check and the log both see what
    // would really be stored. A field without a trait takes it unchecked.
    Stored stored = static_cast<Stored>(value);
    if (trait != nullptr) {
        const Stored clamped = trait->clamp(stored);
        // NaN differs even from itself, so without the second condition a NaN that stays NaN would
        // be logged as a change.
        if (clamped != stored && !(std::isnan(static_cast<double>(stored)) && std::isnan(static_cast<double>(clamped))))
            SCRIVO_LINK_LOG(spdlog::level::warn, "{} {} is outside its range, exported as {}", name, stored, clamped);
        stored = clamped;
    }
    field->setValue(stored);
}

std::shared_ptr<StructObject> exportScript(const BParScript& slot, const InstrumentTypes& types)
{
    const auto script = asStruct(types.script->createObject());
    script->getString("name")->setValue(std::string(slot.textA.c_str()));
    // The text of a locked script does not leave the engine; a fixed marker takes its place, while
    // the name and the flags are exported as usual.
    script->getString("sourceCode")->setValue(slot.IsLocked() ? std::string(kPasswordProtected)
                                                              : std::string(slot.text.c_str()));
    script->getBool("linked")->setValue(!slot.linkedFileName.empty());
    script->getString("linkedFileName")->setValue(slot.linkedFileName);
    script->getBool("bypass")->setValue(slot.IsBypassed());
    return script;
}

// The engine's own bytes of a group or a zone; empty (and logged) when they
// cannot be written.
struct Images {
    BEngine& engine;
    int32_t programIndex;
    // Fetched once for all images. If it is null, each image comes out empty and is logged, and
    // the readable fields are still exported.
    const BEngineTypes::GroupImageIO* io = BEngineStateIO::GetGroupImageIO();

    std::vector<uint8_t> group(int32_t groupIndex) const
    {
        std::vector<uint8_t> bytes;
        if (io == nullptr || io->writeGroup(&engine, programIndex, groupIndex, bytes, false) == 0) {
            SCRIVO_LINK_LOG(spdlog::level::err, "Can not export group {} in program {} as blob.", groupIndex,
                            programIndex);
            // The writer may have added bytes before it failed; a partial image must not pass for
            // a whole one.
            bytes.clear();
        }
        return bytes;
    }
    // The index counts through the whole program, not within a group, and the image holds just
    // this one zone.
    std::vector<uint8_t> zone(int32_t zoneIndex) const
    {
        std::vector<uint8_t> bytes;
        if (io == nullptr || io->writeZones(&engine, programIndex, {zoneIndex}, bytes, false) == 0) {
            SCRIVO_LINK_LOG(spdlog::level::err, "Can not export zone {} in program {} as blob.", zoneIndex,
                            programIndex);
            bytes.clear();
        }
        return bytes;
    }
};

std::shared_ptr<StructObject> exportGroup(const BGroup& group, std::vector<uint8_t> image, const InstrumentTypes& types)
{
    const auto object = asStruct(types.group->createObject());
    // For the tool's information only: the import does not read it back.
    object->getInt("id")->setValue(static_cast<long long>(group.id));
    object->getString("name")->setValue(group.name);
    object->getBlob("internal")->setData(std::move(image));
    const int32_t mode = group.sourceMode.sourceMode;
    // A mode outside 0 to 9 has no entry to map to and is exported as 0.
    object->getEnum("playbackMode")->setValue(mode >= 0 && mode <= 9 ? static_cast<uint32_t>(mode) : 0u);
    setClamped(object->getReal("volume"), gainToDb(group.volume), "group volume");
    // The engine's pan is scaled by 100: 0.25 is exported as 25.
    setClamped(object->getReal("pan"), group.pan * 100.0, "group pan");
    setClamped(object->getReal("tune"), ratioToSemitones(group.tune), "group tune");
    return object;
}

void exportRange(const std::shared_ptr<Object>& range, int32_t low, int32_t high)
{
    const auto object = asStruct(range);
    // Widen first so that any new pair passes the range's order check.
    object->getInt("low")->setValue(0);
    object->getInt("high")->setValue(127);
    // Low is set while high is still 127, so the pair is in order at each step. High is then held
    // at or above low: 60 and 40 become 60 to 60, and -1 and 200 become 0 to 127.
    object->getInt("low")->setValue(std::clamp(low, 0, 127));
    object->getInt("high")->setValue(std::clamp(high, std::clamp(low, 0, 127), 127));
}

void exportLoops(const BZone& zone, StructObject& object)
{
    const auto loops = object.getVector("loops");
    // The vector always gets the full number of loops, so an element's position is its loop slot.
    // Loops of other modes are skipped and leave their element as it was created.
    loops->resize(BLoopArray::kLoopCount);
    for (int i = 0; i < BLoopArray::kLoopCount; ++i) {
        const BLoop* loop = zone.loops.GetLoop(i);
        if (loop->mode != BLoop::kModeUntilEnd && loop->mode != BLoop::kModeUntilRelease)
            continue;
        const auto element = loops->structAt(static_cast<uint64_t>(i));
        // Packs two settings into one number: loop mode m gives 2m - 5 when alternating is clear
        // and 2m - 4 when it is set. Each mode so owns two neighbouring numbers and no two
        // combinations collide.
        element->getInt("mode")->setValue((loop->alternating != 0 ? 1 : 0) + 2 * loop->mode - 5);
        setClamped(element->getInt("start"), loop->start, "loop start");
        setClamped(element->getInt("length"), loop->length, "loop length");
        setClamped(element->getInt("xfade"), loop->xfadeLength, "loop crossfade");
        setClamped(element->getInt("count"), loop->count, "loop count");
        setClamped(element->getReal("tune"), ratioToSemitones(loop->tune), "loop tune");
    }
}

std::shared_ptr<StructObject> exportZone(const BZone& zone, std::vector<uint8_t> image, const InstrumentTypes& types)
{
    const auto object = asStruct(types.zone->createObject());
    object->getInt("id")->setValue(static_cast<long long>(zone.id));
    object->getBlob("internal")->setData(std::move(image));
    object->getBool("user")->setValue(zone.userZone != 0);
    std::string file;
    // A zone without a sample is exported with an empty file name.
    if (zone.sample != nullptr)
        zone.sample->path.FormatPlain(file, BPath::kStyleNative);
    object->getString("file")->setValue(file);
    setClamped(object->getInt("rootKey"), zone.rootKey, "root key");
    exportRange(object->get("keyRange"), zone.lowKey, zone.highKey);
    exportRange(object->get("velocityRange"), zone.lowVelocity, zone.highVelocity);
    setClamped(object->getReal("volume"), gainToDb(zone.zoneVolume), "zone volume");
    setClamped(object->getReal("pan"), zone.zonePan * 100.0, "zone pan");
    setClamped(object->getReal("tune"), ratioToSemitones(zone.zoneTune), "zone tune");
    // The start is exported as held, but the end becomes a frame position: 48000 frames with a
    // held end of -1000 give 47000. Without a sample there is no length to add, so the end keeps
    // the value the object was created with.
    setClamped(object->getInt("sampleStart"), zone.sampleStart, "sample start");
    // The end is stored relative to the sample's end.
    if (zone.sample != nullptr)
        setClamped(object->getInt("sampleEnd"), zone.sample->info.frameCount + zone.sampleEnd, "sample end");
    // -1: no range set, which the schema writes as none.
    setClamped(object->getInt("sampleStartModRange"), std::max(zone.sampleStartModRange, 0), "sample start range");
    const auto grid = asStruct(object->get("grid"));
    // As with the playback mode, a number outside the known range (0 to 2) falls back to 0.
    grid->getEnum("mode")->setValue(zone.gridMode >= 0 && zone.gridMode <= 2 ? static_cast<uint32_t>(zone.gridMode) : 0u);
    setClamped(grid->getReal("bpm"), zone.GetTempo(false), "zone tempo");
    exportLoops(zone, *object);
    return object;
}

} // namespace

// Null stands for both a missing program and a failed build; only the second is logged here.
std::shared_ptr<StructObject> ExportInstrument(BEngine& engine, int32_t programIndex, const InstrumentTypes& types)
{
    BProgram* found = engine.GetProgram(programIndex);
    if (found == nullptr)
        return nullptr;
    const BProgram& program = *found;
    const Images images{engine, programIndex};
    try {
        const auto instrument = asStruct(types.instrument->createObject());
        instrument->getString("name")->setValue(program.name);
        BProgram& editable = *found;
        const auto scripts = instrument->getVector("scripts");
        // The slot number is kept as the position, so an empty slot leaves its element as created
        // and does not move the later scripts up.
        for (int32_t slot = 0; slot < 5; ++slot) {
            if (const BParScript* script = editable.GetScriptSlot(slot))
                scripts->set(static_cast<uint64_t>(slot), exportScript(*script, types));
        }
        const auto groups = instrument->getVector("groups");
        const int32_t groupCount = program.GetGroupCount();
        // All group objects must be in place before the zone loop, which reaches them by group
        // index.
        groups->resize(static_cast<uint64_t>(groupCount));
        for (int32_t g = 0; g < groupCount; ++g)
            groups->set(static_cast<uint64_t>(g), exportGroup(*program.GetGroup(g), images.group(g), types));
        for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
            const BZone* zone = program.GetZone(z);
            // A zone without a sample has nothing the tool could play, but a
            // user zone waits for its script to give it one.
            if (zone == nullptr || (!zone->HasSample() && zone->userZone == 0) || zone->groupIndex < 0 ||
                zone->groupIndex >= groupCount)
                continue;
            // Zones keep the program's order within their group but lose their program-wide index:
            // if zones 0, 1 and 2 belong to groups 1, 0 and 1, group 1 lists zones 0 and 2. The
            // image must therefore be taken with z, not with the position in the group.
            groups->structAt(static_cast<uint64_t>(zone->groupIndex))
                ->getVector("zones")
                ->append(exportZone(*zone, images.zone(z), types));
        }
        return instrument;
    } catch (const std::exception& error) {
        // The partly filled instrument is dropped, so the caller gets a finished object or none.
        SCRIVO_LINK_LOG(spdlog::level::err, "exception in makeInstrument: {}", error.what());
        return nullptr;
    }
}

/*
 * Each export resolves the instrument and then the object, zone or group inside it, and gives up
 * with false or 0.0 at the first one missing, before a file is written. The MIDI exports leave the
 * writing to the patch objects. The table export gathers its whole text in memory, then sends it
 * through a staged file whose last step is the commit. Small helpers turn a name into a file name,
 * find the modulation target and format a value so that the table importer reads it back
 * unchanged.
 */
#include "engine/editing/MidiExports.h"

#include "engine/core/BEngine.h"
#include "engine/parblocks/BModCurveEvaluate.h"
#include "engine/parblocks/BModTable.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BMidiObject.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "formats/files/BStagedFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace midi_exports {

// A name as one file name: no folders inside it.
std::string FileNameOf(const char* name)
{
    // A null name becomes an empty one, which SaveMidiObject turns down later by the bare ".mid"
    // it leads to.
    std::string out = name != nullptr ? name : "";
    for (char& c : out)
        if (c == '/' || c == '\\')
            c = '_';
    return out;
}

const BModAssignment* ShapedTarget(const BGroup& group, int32_t slot, int32_t target)
{
    // Slots count the internal modulators first, so slot 20 is external entry 4. The block stays
    // null for a slot out of range or one whose block is not present in the array.
    const BParModBase* block = nullptr;
    if (slot >= 0 && slot < BGroup::kInternalModulators) {
        const BParInternalMod* internal = group.internalModulators[slot];
        if (internal != nullptr && BParInternalMod::IsPresentInArray(*internal))
            block = internal;
    } else if (slot >= BGroup::kInternalModulators && slot < BGroup::kModulatorSlots) {
        const BParExternalMod* external = group.externalModulators[slot - BGroup::kInternalModulators];
        if (external != nullptr && BParExternalMod::IsPresentInArray(*external))
            block = external;
    }
    if (block == nullptr || target < 0 || target >= block->assignmentCount)
        return nullptr;
    const BModAssignment& assignment = block->assignments[target];
    return assignment.targetKind != 0 && assignment.HasSource() ? &assignment : nullptr;
}

// Fixed notation, as short as reads back to the same float: the importer
// takes digits and a point only, so no exponent and no sign. The values it
// can store are 0..1, and so are the values written.
std::string TableValueText(float value)
{
    // Written so that NaN, which fails every comparison, ends as 0 like a negative value.
    const float stored = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    char text[192];
    // 0.25 prints as "0", "0.2" and then "0.25", the first text that reads back equal. At 160
    // decimals the text still fits the 192 characters.
    for (int precision = 0; precision <= 160; ++precision) {
        std::snprintf(text, sizeof text, "%.*f", precision, double(stored));
        if (std::strtof(text, nullptr) == stored)
            break;
    }
    return text;
}

} // namespace midi_exports

bool SaveMidiObject(BEngine& engine, int32_t programIndex, const BPath& destination, uint32_t index)
{
    const BMidiObject* object = nullptr;
    if (programIndex < 0) {
        object = engine.GetRack() != nullptr ? engine.GetRack()->GetMidiObject() : nullptr;
    } else if (const BProgram* program = engine.GetProgram(programIndex)) {
        object = program->GetMidiObject();
    }
    std::filesystem::path path;
    if (object == nullptr || index >= object->areas.size() || !destination.ToFileSystemPath(path))
        return false;
    // The area's name is used for a folder only. A file destination keeps its own stem.
    if (!destination.IsFile())
        path /= midi_exports::FileNameOf(object->areas[index].name.c_str());
    path.replace_extension(".mid");
    // An empty name leaves nothing but the extension, which would make a nameless file.
    if (path.filename() == ".mid")
        return false;
    std::string error;
    return object->ExportToMidiFile(BPath::FromFileSystemPath(path), int32_t(index), &engine.GetAudioTaskQueue(), error);
}

double ExportZoneSlicesAsMidi(BEngine& engine, int32_t programIndex, int32_t zoneIndex, const BPath& file,
                              const std::string& trackName, const std::vector<int16_t>& notes, int32_t numerator,
                              int32_t denominator, float gapMs, double tempo)
{
    const BProgram* program = engine.GetProgram(programIndex);
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr || zone->slices.GetCount() == 0)
        return 0.0;
    return zone->ExportSlicesAsMidiFile(file, trackName, notes, numerator, denominator, gapMs, tempo);
}

bool ExportModulationTable(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t target,
                           const BPath& file)
{
    const BProgram* program = engine.GetProgram(programIndex);
    const BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    const BModAssignment* assignment = group != nullptr ? midi_exports::ShapedTarget(*group, slot, target) : nullptr;
    if (assignment == nullptr)
        return false;
    std::string text;
    char line[64];
    for (int32_t i = 0; i < BModTable::kSize; ++i) {
        float value = 0.0f;
        // The flag tells which shape the assignment holds, and so which cast is valid. A curve is
        // sampled at i/127, so row 0 is its start and row 127 its end.
        if (assignment->usesTable)
            value = static_cast<const BModTable&>(*assignment->table).values[i];
        else
            value = EvaluateEnvelopeCurve(static_cast<const BModCurve&>(*assignment->curve), float(i) * (1.0f / 127.0f));
        std::snprintf(line, sizeof line, "%03d -> ", int(i));
        text += line;
        text += midi_exports::TableValueText(value);
        text += '\n';
    }
    BStagedFile staged(file, true);
    // The commit is reached only after a full write, so a short write never replaces the file at
    // the path.
    return staged.Open() && staged.File().Write(text.data(), text.size()) == text.size() && staged.Commit();
}

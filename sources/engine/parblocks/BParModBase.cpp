#include "engine/parblocks/BParModBase.h"

#include "engine/sync/BAudioTaskQueue.h"
#include "engine/parameters/ModTargetNameRegistry.h"
#include "engine/parameters/ModulationTargetIds.h"
#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BModTable.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"
#include "memory/BPoolString.h"

#include <algorithm>
#include <functional>
#include <utility>

void BModAssignment::Reset()
{
    targetKind = 0;
    qualifier = 255;
    flags = 0;
    option699 = 0;
    intensity = 1.0f;
    shapeReference = kGeneratedShape;
    storedFlag = false;
    unstoredByte = 0;
    unstoredValue = 0xFFFF;
    table.reset();
    curve.reset();
    usesTable = false;
}

void BModAssignment::ApplyDefaultIntensity()
{
    if ((flags & kFlagDefaultIntensityGiven) != 0)
        return;
    flags |= kFlagDefaultIntensityGiven;
    constexpr int32_t kPitch = 6;
    constexpr int32_t kModulatorIntensity = 21;
    constexpr int32_t kModulatorSpeed = 22;
    if (targetKind == kPitch)
        intensity = 1.0f / 6.0f;
    else if (targetKind == kModulatorIntensity)
        intensity = 0.05f;
    else if (targetKind == kModulatorSpeed)
        intensity = 0.1f;
}

void BModAssignment::CopyValuesFrom(const BModAssignment& other)
{
    targetKind = other.targetKind;
    qualifier = other.qualifier;
    flags = other.flags;
    option699 = other.option699;
    intensity = other.intensity;
    shapeReference = other.shapeReference;
    storedFlag = other.storedFlag;
    unstoredByte = other.unstoredByte;
    unstoredValue = other.unstoredValue;
    usesTable = other.usesTable;
}

void BModAssignment::UseTable()
{
    usesTable = true;
    if (!table) {
        table = std::make_unique<BModTable>();
        table->Reset();
    }
}

void BModAssignment::UseCurve()
{
    usesTable = false;
    if (!curve) {
        curve = std::make_unique<BModCurve>();
        curve->Reset();
    }
}

void BModAssignment::ClearShape()
{
    table.reset();
    curve.reset();
    usesTable = false;
}

bool BModAssignment::IsSourceActive() const
{
    const BModTransformation* shape = CurrentShape();
    if (shape == nullptr)
        return false;
    return shape->IsTable() ? static_cast<const BModTable*>(shape)->active != 0
                            : static_cast<const BModCurve*>(shape)->active != 0;
}

void BModAssignment::WriteShape(OV::GP::Stream& stream) const
{
    const BModTransformation* shape = CurrentShape();
    if (shape == nullptr) {
        stream.writeInt8(0);
        return;
    }
    stream.writeInt8(usesTable ? 1 : 2);
    shape->Write(stream);
}

namespace {

constexpr int8_t kShapeNone = 0;
constexpr int8_t kShapeTable = 1;
constexpr int8_t kShapeCurve = 2;

// A copy of an existing shape, or a fresh reset one.
template <class Shape>
std::unique_ptr<BModTransformation> PrepareCopy(const std::unique_ptr<BModTransformation>& existing)
{
    if (existing)
        return std::make_unique<Shape>(static_cast<const Shape&>(*existing));
    return std::make_unique<Shape>();
}

// Runs the change on the audio thread between two blocks when there is a
// queue, else here.
void HandOver(BAudioTaskQueue* queue, const std::function<void()>& apply)
{
    if (queue == nullptr) {
        apply();
        return;
    }
    const std::function<void()>* work = &apply;
    BAudioTaskQueue::Task task([work] { (*work)(); });
    queue->RunSync(task);
}

} // namespace

BModAssignment::PendingShape BModAssignment::PrepareShape(OV::GP::Stream& stream, bool compare) const
{
    PendingShape pending;
    const auto kind = static_cast<int8_t>(stream.readUInt8());
    SER::CheckRead(stream);
    if (kind == kShapeNone) {
        if (compare && IsSourceActive())
            pending.action = PendingShape::kClear;
        return pending;
    }
    if (kind != kShapeTable && kind != kShapeCurve)
        throw SER::BWrongValue();

    pending.table = kind == kShapeTable;
    const std::unique_ptr<BModTransformation>& slot = pending.table ? table : curve;
    pending.prepared = pending.table ? PrepareCopy<BModTable>(slot) : PrepareCopy<BModCurve>(slot);
    const bool sameKindCurrent = CurrentShape() != nullptr && usesTable == pending.table;
    if (!compare || !sameKindCurrent) {
        pending.prepared->Read(stream);
        SER::CheckRead(stream);
        pending.action = PendingShape::kReplace;
        return pending;
    }
    const bool changed = pending.prepared->ReadIfChanged(stream);
    SER::CheckRead(stream);
    pending.action = changed ? PendingShape::kUpdate : PendingShape::kKeep;
    return pending;
}

void BModAssignment::ApplyShape(PendingShape& pending, BAudioTaskQueue* queue)
{
    switch (pending.action) {
    case PendingShape::kKeep:
        return;
    case PendingShape::kClear: {
        // The old objects leave the assignment on the audio thread and are
        // deleted here.
        std::unique_ptr<BModTransformation> oldTable;
        std::unique_ptr<BModTransformation> oldCurve;
        HandOver(queue, [&] {
            oldTable = std::move(table);
            oldCurve = std::move(curve);
            usesTable = false;
            shapeChanged = 1;
        });
        return;
    }
    case PendingShape::kReplace: {
        std::unique_ptr<BModTransformation>& slot = pending.table ? table : curve;
        HandOver(queue, [&] {
            slot.swap(pending.prepared);
            usesTable = pending.table;
            shapeChanged = 1;
        });
        return;
    }
    case PendingShape::kUpdate: {
        std::unique_ptr<BModTransformation>& slot = pending.table ? table : curve;
        const BModTransformation& prepared = *pending.prepared;
        HandOver(queue, [&] {
            // Values only: the live object stays where the audio thread has it.
            if (pending.table)
                *static_cast<BModTable*>(slot.get()) = static_cast<const BModTable&>(prepared);
            else
                *static_cast<BModCurve*>(slot.get()) = static_cast<const BModCurve&>(prepared);
            shapeChanged = 1;
        });
        return;
    }
    }
}

BParModBase::BParModBase(const BParModBase& other)
    : SER::BSerializableStructured(other), name(other.name), modulationId(other.modulationId)
{
    CopyAssignmentsFrom(other);
}

BParModBase& BParModBase::operator=(const BParModBase& other)
{
    if (this != &other)
    {
        name = other.name;
        modulationId = other.modulationId;
        CopyAssignmentsFrom(other);
    }
    return *this;
}

void BParModBase::CopyAssignmentsFrom(const BParModBase& other)
{
    assignmentCount = std::clamp(other.assignmentCount, 0, kMaxAssignments);
    for (int32_t i = 0; i < kMaxAssignments; ++i)
    {
        assignments[i].CopyValuesFrom(other.assignments[i]);
        assignmentNames[i] = other.assignmentNames[i];
        unknownTargetNames[i] = other.unknownTargetNames[i];
    }
}

void BParModBase::SetDefaults()
{
    name = kNoneName;
    for (BModAssignment& entry : assignments)
        entry.Reset();
    assignmentCount = 0;
    for (std::string& entryName : assignmentNames)
        entryName = kNoneName;
    for (KeptName& kept : unknownTargetNames)
        kept.Clear();
    entrySelector = kNoEntrySelected;
}

uint16_t BParModBase::EffectiveReadVersion(uint16_t version, uint16_t older, uint16_t current,
                                           const PatchStreamContext* context)
{
    if (version == older && context != nullptr && context->GetAppVersion() == kAppVersionCurrentFormInOldVersion)
        return current;
    return version;
}

int32_t BParModBase::DropEntries(const bool (&marked)[kMaxAssignments])
{
    const int32_t count = std::clamp(assignmentCount, 0, kMaxAssignments);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (marked[i])
            continue;
        if (kept != i) {
            BModAssignment& to = assignments[kept];
            BModAssignment& from = assignments[i];
            to.CopyValuesFrom(from);
            std::swap(to.table, from.table);
            std::swap(to.curve, from.curve);
            to.shapeChanged = from.shapeChanged;
            assignmentNames[kept] = std::move(assignmentNames[i]);
            unknownTargetNames[kept] = std::move(unknownTargetNames[i]);
        }
        ++kept;
    }
    for (int32_t i = kept; i < count; ++i) {
        assignments[i].Reset();
        assignmentNames[i] = kNoneName;
        unknownTargetNames[i].Clear();
    }
    assignmentCount = kept;
    if (entrySelector != kNoEntrySelected && entrySelector >= kept)
        entrySelector = kNoEntrySelected;
    return count - kept;
}

bool BParModBase::HasAssignedTarget() const
{
    const int32_t count = std::clamp(assignmentCount, 0, kMaxAssignments);
    for (int32_t i = 0; i < count; ++i)
        if (assignments[i].targetKind != 0)
            return true;
    return false;
}

bool BParModBase::StoresValueE(int32_t kind)
{
    return IsSlotTargetId(kind);
}

namespace {

// Smallest stored assignment: two empty strings, the values and a shape byte.
constexpr uint32_t kMinAssignmentBytes = 4 + 4 + 2 + 1 + 2 + 4 + 1 + 1;

struct StagedAssignment {
    BModAssignment entry;
    std::string name;
    KeptName unknownTarget;
};

void ReadAssignmentValues(OV::GP::Stream& stream, int32_t form, StagedAssignment& staged, PatchStreamContext* context)
{
    BModAssignment& entry = staged.entry;
    std::string& entryName = staged.name;
    std::string targetName;
    SER::ReadStringInto(stream, targetName);
    // Whether the optional byte follows is decided by the kind found: an
    // unknown name reads as kind 0, and should its writer have stored the
    // byte, the section's length check stops the misparse.
    entry.targetKind = ReadTargetName(targetName, staged.unknownTarget, context);
    entry.intensity = stream.readFloat();
    entry.shapeReference = stream.readUInt16();
    entry.flags = stream.readUInt8();
    entry.option699 = stream.readUInt16();
    if (form == 1) {
        BPoolString pooled;
        SER::ReadPoolString(stream, pooled);
        entryName = pooled.c_str();
    } else {
        SER::ReadStringInto(stream, entryName);
    }
    if (BParModBase::StoresValueE(entry.targetKind))
        entry.qualifier = stream.readUInt8();
    entry.storedFlag = stream.readUInt8() != 0;
    SER::CheckRead(stream);
}

} // namespace

void BParModBase::ReadAssignmentPart(OV::GP::Stream& stream, int32_t form, PatchStreamContext* context)
{
    // An update of live engine objects takes only the shape values that differ.
    const bool compare = context != nullptr && context->resourceFlag;
    const uint32_t stored = SER::ReadStoredCount(stream, kMinAssignmentBytes, SER::kMaxStoredCount);
    const int32_t kept = static_cast<int32_t>(std::min<uint32_t>(stored, kMaxAssignments));
    // Values and names go to staged entries (starting from the current ones,
    // so that a value the record leaves out stays), shapes to prepared
    // objects. Entries beyond the 16 a block holds are read into a scratch
    // entry and dropped, so that what follows stays in step.
    StagedAssignment staged[kMaxAssignments];
    StagedAssignment scratch;
    for (uint32_t i = 0; i < stored; ++i) {
        const bool keep = i < static_cast<uint32_t>(kept);
        if (keep)
            staged[i].entry.CopyValuesFrom(assignments[i]);
        ReadAssignmentValues(stream, form, keep ? staged[i] : scratch, context);
    }
    BModAssignment::PendingShape shapes[kMaxAssignments];
    for (uint32_t i = 0; i < stored; ++i) {
        if (i < static_cast<uint32_t>(kept))
            shapes[i] = assignments[i].PrepareShape(stream, compare);
        else
            (void)scratch.entry.PrepareShape(stream, false);
    }

    for (int32_t i = 0; i < kept; ++i) {
        assignments[i].CopyValuesFrom(staged[i].entry);
        assignmentNames[i] = std::move(staged[i].name);
        unknownTargetNames[i] = std::move(staged[i].unknownTarget);
        assignments[i].ApplyShape(shapes[i], shapeQueue_);
    }
    assignmentCount = kept;
}

void BParModBase::WriteAssignmentPart(OV::GP::Stream& stream, PatchStreamContext* context) const
{
    const int32_t count = std::clamp(assignmentCount, 0, kMaxAssignments);
    stream.writeUInt32(static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const BModAssignment& entry = assignments[i];
        stream.writeString(TargetNameToWrite(entry.targetKind, unknownTargetNames[i], context));
        stream.writeFloat(entry.intensity);
        stream.writeUInt16(entry.shapeReference);
        stream.writeUInt8(entry.flags);
        stream.writeUInt16(entry.option699);
        stream.writeString(assignmentNames[i]);
        // A reader decides on the optional byte by the kind the stored name
        // gives, and a kind without a name is stored as none.
        if (StoresValueE(LookupModTargetName(entry.targetKind) != nullptr ? entry.targetKind : 0))
            stream.writeUInt8(entry.qualifier);
        stream.writeUInt8(entry.storedFlag ? 1 : 0);
    }
    for (int32_t i = 0; i < count; ++i)
        assignments[i].WriteShape(stream);
    SER::CheckWrite(stream);
}

#pragma once
// The list of modulation assignments that internal modulators and external
// sources share: up to 16 targets, each with its intensity, options, an
// optional shape and a name.

#include "engine/parblocks/BModTransformation.h"
#include "engine/patch/StoredNames.h"
#include "formats/serialization/BSerializableStructured.h"

#include <cstdint>
#include <memory>
#include <string>

class BAudioTaskQueue;

// One target of a modulation source.
class BModAssignment
{
public:
    static constexpr uint8_t kFlagInverted = 0x01;  // signed intensities read negative
    // A kind-21 entry that the parameter access presents as kind 224.
    static constexpr uint8_t kFlagPresentedAs224 = 0x02;
    // The target's default intensity was given; from then on the intensity
    // is the user's.
    static constexpr uint8_t kFlagDefaultIntensityGiven = 0x10;
    static constexpr uint16_t kGeneratedShape = 0xFFFF;

    BModAssignment() = default;
    BModAssignment(const BModAssignment&) = delete;
    BModAssignment& operator=(const BModAssignment&) = delete;

    // Back to an unassigned entry; deletes both shapes.
    void Reset();
    // Once per entry: pitch targets start at 1/6, a modulator's intensity at
    // 0.05 and its speed at 0.1; other targets keep their intensity.
    void ApplyDefaultIntensity();
    // Copies every value but the shapes, which stay this entry's own.
    void CopyValuesFrom(const BModAssignment& other);

    // The shape in use, or null.
    BModTransformation* CurrentShape() const { return usesTable ? table.get() : curve.get(); }

    // Make a kind current; an existing object of that kind is reused as it
    // is, a missing one is made and reset.
    void UseTable();
    void UseCurve();
    // Deletes both shapes; no shape is current.
    void ClearShape();
    // The current shape exists and is applied.
    bool IsSourceActive() const;
    // The current shape (the table when usesTable is set, else the curve) exists.
    bool HasSource() const { return CurrentShape() != nullptr; }
    // The curve is current and exists.
    bool UsesSecondSource() const { return !usesTable && curve != nullptr; }
    // The table exists and a read changed the shape since the flag was last cleared.
    bool IsFirstSourceFlagged() const { return table != nullptr && shapeChanged != 0; }

    // Shape record: i8 kind (0 none, 1 table, 2 curve), then the body.
    void WriteShape(OV::GP::Stream& stream) const;

    // A shape record read against this entry but not yet taken over.
    struct PendingShape {
        enum Action { kKeep, kClear, kReplace, kUpdate };
        Action action = kKeep;
        bool table = false;
        std::unique_ptr<BModTransformation> prepared;
    };
    // Reads a shape record into a prepared object; the entry is left as it
    // is. `compare` updates a live object: only values that differ are
    // taken. An unknown kind throws SER::BWrongValue: the record has no
    // length to get past it by.
    PendingShape PrepareShape(OV::GP::Stream& stream, bool compare) const;
    // Takes a prepared shape over. With a queue, it is handed to the live
    // assignment on the audio thread between two blocks, so that the audio
    // thread never sees a half-read shape; replaced objects are deleted here
    // afterwards.
    void ApplyShape(PendingShape& pending, BAudioTaskQueue* queue = nullptr);

    int32_t targetKind = 0;  // modulation target kind, 0 = none
    uint8_t qualifier = 0;
    uint8_t flags = 0;
    // The smoothing of the target's modulation (engine parameter 699): 0 none,
    // above 0 exponential, below 0 in linear steps (a signed 16-bit value).
    uint16_t option699 = 0;
    float intensity = 0.0f;
    // Read as signed: 0 and up names one of the group's modulation scripts,
    // below 0 (kGeneratedShape) the script is written from the entry's settings.
    uint16_t shapeReference = 0;
    bool storedFlag = false;
    uint8_t unstoredByte = 0;
    uint16_t unstoredValue = 0;
    std::unique_ptr<BModTransformation> table;
    std::unique_ptr<BModTransformation> curve;
    bool usesTable = false;
    uint8_t shapeChanged = 0;  // set when a read changed the shape
};

class BParModBase : public SER::BSerializableStructured
{
public:
    static constexpr int32_t kMaxAssignments = 16;
    static constexpr uint16_t kNoEntrySelected = 0xFFFF;
    static constexpr const char* kNoneName = "<none>";

    BParModBase() = default;
    // Copies the entries without their shapes (a copy owns none), the count,
    // the entry names and the name.
    BParModBase(const BParModBase& other);
    // Copies the name, the count (clamped to 0..16), every entry's values
    // (the shapes stay this block's own) and the entry names.
    BParModBase& operator=(const BParModBase& other);
    ~BParModBase() override = default;

    // Never stored by itself.
    uint16_t GetChunkId() const override { return 0; }
    uint16_t GetVersion() const override { return 0; }

    // Resets the assignment part: names "<none>", entries reset, count 0,
    // no entry selected.
    void SetDefaults();

    // The queue the next read hands live shapes over through (null for a
    // block the audio thread does not see). Whether shapes are compared
    // rather than rebuilt comes from the read's context. Not copied with
    // the block.
    void SetShapeQueue(BAudioTaskQueue* queue) { shapeQueue_ = queue; }

    // The assignment part that opens the main section of both derived
    // blocks: form 1 (older blocks: entry names as pool strings) or form 2.
    // Entries beyond 16 are read and dropped. The part is read whole before
    // any entry, name, count or shape changes, so a failed read leaves the
    // block as it was.
    void ReadAssignmentPart(OV::GP::Stream& stream, int32_t form, PatchStreamContext* context);
    // Form 2.
    void WriteAssignmentPart(OV::GP::Stream& stream, PatchStreamContext* context) const;
    // Files from this application version hold the current assignment form
    // (and the current block body) under the older block version.
    static constexpr uint32_t kAppVersionCurrentFormInOldVersion = 0x060400FF;  // 6.4.0.255
    // The block version to read a stored version as: the older one is read
    // as `current` in files of the version above.
    static uint16_t EffectiveReadVersion(uint16_t version, uint16_t older, uint16_t current,
                                         const PatchStreamContext* context);

    // At least one entry in use has a target.
    bool HasAssignedTarget() const;
    // Drops the marked entries and closes the gap; names and shapes move with
    // their entries, so no shape ends up on another target. The number dropped.
    int32_t DropEntries(const bool (&marked)[kMaxAssignments]);

    // The stored value-E byte follows only for these target kinds.
    static bool StoresValueE(int32_t targetKind);

    BModAssignment assignments[kMaxAssignments];
    int32_t assignmentCount = 0;  // entries in use, 0..16
    std::string assignmentNames[kMaxAssignments];
    // Stored target names the registry did not know, written back while the
    // entry's target kind stays 0.
    KeptName unknownTargetNames[kMaxAssignments];
    uint16_t entrySelector = 0;
    std::string name;
    // Names the same modulation in every group of an instrument (copied with
    // the block, kept by SetDefaults); -1 none. Not stored: every load gives
    // the ids again (BProgram::AssignModulatorLinkIds).
    int32_t modulationId = -1;

protected:
    void CopyAssignmentsFrom(const BParModBase& other);

private:
    BAudioTaskQueue* shapeQueue_ = nullptr;
};

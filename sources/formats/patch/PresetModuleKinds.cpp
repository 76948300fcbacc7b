// The module kinds: a modulator, a modulation shape, a source mode, the
// scripts and the snapshot.

#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSnapshot.h"
#include "engine/patch/ScriptValueTransfer.h"
#include "formats/patch/PresetKinds.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/MemoryStream.h"
#include "gp/MessageBox.h"

namespace preset_modules {

// A script read from a preset that carries a password arrives locked.
void LockIfPassworded(BParScript& script)
{
    // An empty digest leaves the flag as the preset stored it. This has to run after TakeOverBody,
    // which replaces the whole block and would overwrite the flag again.
    if (!script.passwordDigest.empty())
        script.storedFlagC = false;
}

// The script slot's values are worth saving only from a script that runs.
void CaptureValues(BParScript* slot, BScriptParser* parser)
{
    // A missing slot, a missing parser or an empty text leaves textList exactly as it was, so the
    // slot is then written with the values it already holds.
    if (slot != nullptr && parser != nullptr && !slot->text.IsEmpty())
        CaptureScriptValues(*parser, slot->textList, false);
}

// Moves the shapes of `from`'s entries into `to`'s (same places).
void MoveShapes(BParModBase& from, BParModBase& to)
{
    // Table and curve are moved, so `from` gives them up, while usesTable is only copied. Both
    // callers assign the whole block first and call this afterwards to bring the shapes across.
    for (int32_t i = 0; i < BParModBase::kMaxAssignments; ++i) {
        to.assignments[i].table = std::move(from.assignments[i].table);
        to.assignments[i].curve = std::move(from.assignments[i].curve);
        to.assignments[i].usesTable = from.assignments[i].usesTable;
    }
}

} // namespace preset_modules

using namespace preset_modules;

// --- IntModPreset ---------------------------------------------------------------

IntModPreset::IntModPreset() : staged_(std::make_unique<BParInternalMod>()), heldTargets_(std::make_unique<BParModBase>())
{
    staged_->SetDefaults();
    heldTargets_->SetDefaults();
}
IntModPreset::~IntModPreset() = default;

BParInternalMod* IntModPreset::TargetModulator() const
{
    BGroup* group = Group();
    return group != nullptr ? group->internalModulators.Get(slotIndex) : nullptr;
}

bool IntModPreset::CanSave()
{
    const BParInternalMod* mod = TargetModulator();
    // A block can exist in the slot and still not count as present; such a slot has nothing to
    // save.
    return mod != nullptr && BParInternalMod::IsPresentInArray(*mod);
}

void IntModPreset::CheckTarget(uint8_t, uint8_t)
{
    // Only the slot number and the group are checked, not whether the slot is occupied: an empty
    // slot is a valid target, because PrepareTarget resets it before the body is taken over.
    if (slotIndex < 0 || slotIndex >= BGroup::kInternalModulators)
        Refuse();
    RequireGroup();
}

void IntModPreset::PrepareTarget(uint8_t, uint8_t)
{
    BGroup& group = RequireGroup();
    // Cleared for each target, so that routing held from an earlier target cannot end up in this
    // one.
    targetsSaved_ = 0;
    heldTargets_->SetDefaults();
    if (BParInternalMod* mod = group.internalModulators.Get(slotIndex);
        mod != nullptr && BParInternalMod::IsPresentInArray(*mod)) {
        *heldTargets_ = *mod;
        // The routing has to be lifted out before ResetSlot below, which resets the block it is
        // taken from.
        MoveShapes(*mod, *heldTargets_);
        targetsSaved_ = 1;
    }
    // TakeOverBody dereferences the slot's block without a null test; this throw is what
    // guarantees that there is one.
    if (group.internalModulators.ResetSlot(slotIndex) == nullptr)
        throw std::bad_alloc();
}

void IntModPreset::ReadBody(OV::GP::Stream& stream, PatchStreamContext* context)
{
    SER::ReadSerializable(stream, *staged_, context);
}

void IntModPreset::TakeOverBody()
{
    BParInternalMod& mod = *TargetModulator();
    // Copies everything, including the routing that came with the preset. The base part is then
    // set to defaults and, if the slot was in use, filled from heldTargets_; a slot that was empty
    // therefore ends with default routing, not with the preset's.
    mod = *staged_;
    // The parameters come from the preset, the routing stays.
    mod.BParModBase::SetDefaults();
    if (targetsSaved_ != 0) {
        static_cast<BParModBase&>(mod) = *heldTargets_;
        MoveShapes(*heldTargets_, mod);
    }
    // Set last, so the preset's name stands whatever the two base-class steps above did to it.
    mod.name = staged_->name;
}

void IntModPreset::FinishApply(PatchStreamContext*)
{
    RequireGroup().RebuildModulation(true, false, false, true);
}

void IntModPreset::WriteBody(OV::GP::Stream& stream, PatchStreamContext* context)
{
    BParInternalMod* mod = TargetModulator();
    // Throws the stream's write error instead of writing nothing, since a reader of the file would
    // expect a modulator record here.
    if (mod == nullptr)
        throw SER::BStreamBadWrite();
    SER::WriteSerializable(stream, *mod, context);
}

// --- TablePreset ----------------------------------------------------------------

TablePreset::TablePreset() = default;
TablePreset::~TablePreset() = default;

// One slot number covers two arrays: numbers below kInternalModulators index the internal one
// directly, the following ones the external one after subtracting that count. With 16 internal
// slots, slot 18 is external modulator 2. A number outside both ranges, or no group, gives null
// and an `active` of false. A block that exists but is not in use is still returned, with `active`
// false.
BParModBase* TablePreset::TargetModulator(bool* active) const
{
    BGroup* group = Group();
    BParModBase* mod = nullptr;
    bool inUse = false;
    if (group != nullptr && slotIndex >= 0 && slotIndex < BGroup::kInternalModulators) {
        BParInternalMod* internal = group->internalModulators.Get(slotIndex);
        inUse = internal != nullptr && BParInternalMod::IsPresentInArray(*internal);
        mod = internal;
    } else if (group != nullptr && slotIndex >= BGroup::kInternalModulators && slotIndex < BGroup::kModulatorSlots) {
        BParExternalMod* external = group->externalModulators.Get(slotIndex - BGroup::kInternalModulators);
        inUse = external != nullptr && BParExternalMod::IsPresentInArray(*external);
        mod = external;
    }
    if (active != nullptr)
        *active = inUse;
    return mod;
}

// Does not ask whether the modulator is in use, so a shape can be applied to any existing block;
// CanSave adds the stricter tests.
BModAssignment* TablePreset::TargetAssignment() const
{
    BParModBase* mod = TargetModulator();
    if (mod == nullptr || subIndex < 0 || subIndex >= BParModBase::kMaxAssignments)
        return nullptr;
    return &mod->assignments[subIndex];
}

bool TablePreset::CanSave()
{
    bool active = false;
    const BParModBase* mod = TargetModulator(&active);
    const BModAssignment* assignment = TargetAssignment();
    // Saving needs more than applying: the modulator must be in use and have a target, and this
    // very assignment must have an active source.
    return mod != nullptr && active && mod->HasAssignedTarget() && assignment != nullptr &&
           assignment->IsSourceActive();
}

void TablePreset::CheckTarget(uint8_t, uint8_t)
{
    if (TargetAssignment() == nullptr)
        Refuse();
}

void TablePreset::ReadBody(OV::GP::Stream& stream, PatchStreamContext*)
{
    // The record has no length: it is parsed once to find its end, and its
    // bytes kept so that each target parses its own copy.
    OV::GP::IStorage* storage = stream.storage();
    // The start is noted before the trial parse. If the parse runs from position 200 to 260,
    // record_ gets 60 bytes.
    const int64_t start = storage->tell();
    BModAssignment scratch;
    (void)scratch.PrepareShape(stream, false);
    SER::CheckRead(stream);
    const int64_t end = storage->tell();
    // A storage that cannot tell its position, or one that ends before it began, gives no usable
    // length; this is caught before the subtraction is converted to an unsigned size.
    if (start < 0 || end < start)
        throw SER::BStreamBadRead();
    record_.resize(size_t(end - start));
    // Going back and reading the same bytes raw leaves the stream where the trial parse ended, so
    // whatever follows the record can be read next.
    storage->seekImpl(start, OV::GP::kSeekBegin);
    if (stream.readBytes(record_.data(), record_.size()) != record_.size())
        throw SER::BStreamBadRead();
    // The bytes are kept unconverted, so the order needed to parse them must be kept with them.
    byteOrder_ = stream.byteOrder();
}

void TablePreset::TakeOverBody()
{
    OV::GP::MemoryStream record;
    if (!record.openConstBuffer(record_.data(), record_.size()))
        throw std::bad_alloc();
    // Has to be set before PrepareShape, which parses the raw bytes in the order of the stream
    // they came from.
    record.setByteOrder(byteOrder_);
    BModAssignment& assignment = *TargetAssignment();
    BModAssignment::PendingShape pending = assignment.PrepareShape(record, false);
    assignment.ApplyShape(pending);
}

void TablePreset::FinishApply(PatchStreamContext*)
{
    RequireGroup().RebuildModulation(true, false, false, true);
}

void TablePreset::WriteBody(OV::GP::Stream& stream, PatchStreamContext*)
{
    const BModAssignment* assignment = TargetAssignment();
    // CanSave has already turned down a missing assignment; this covers a write that is reached
    // without it.
    if (assignment == nullptr)
        throw SER::BStreamBadWrite();
    assignment->WriteShape(stream);
}

// --- SrcModePreset ---------------------------------------------------------------

SrcModePreset::SrcModePreset() : staged_(std::make_unique<BParSrcMode>())
{
    staged_->SetDefaults();
}
SrcModePreset::~SrcModePreset() = default;

SER::BSerializable* SrcModePreset::GetTarget()
{
    BGroup* group = Group();
    return group != nullptr ? &group->sourceMode : nullptr;
}

void SrcModePreset::CheckTarget(uint8_t, uint8_t)
{
    RequireGroup();
}

void SrcModePreset::PrepareTarget(uint8_t, uint8_t)
{
    // Noted before TakeOverBody overwrites the mode, because FinishApply compares the old value
    // with the new one.
    previousSourceMode = RequireGroup().sourceMode.sourceMode;
}

void SrcModePreset::TakeOverBody()
{
    RequireGroup().sourceMode = *staged_;
}

void SrcModePreset::FinishApply(PatchStreamContext*)
{
    BProgram& program = RequireProgram();
    BGroup& group = RequireGroup();
    program.UpdateTimeMachineResources();
    const int32_t mode = group.sourceMode.sourceMode;
    // The slot is updated only when the mode changes to or from kDFD. A change between two other
    // modes, or kDFD replaced by kDFD, skips it; the modulation is rebuilt in either case.
    if (mode != previousSourceMode && (mode == BParSrcMode::kDFD || previousSourceMode == BParSrcMode::kDFD))
        FaceOf(engine)->UpdateSlotWithProgress(programIndex, groupIndex, false, false);
    group.RebuildModulation(true, false, false, true);
}

// --- ScriptSlotPreset ------------------------------------------------------------

ScriptSlotPreset::ScriptSlotPreset() : staged_(std::make_unique<BParScript>()) {}
ScriptSlotPreset::~ScriptSlotPreset() = default;

bool ScriptSlotPreset::CanSave()
{
    // An empty slot has no script block to write.
    const BParScript* script = TargetScript();
    if (script == nullptr)
        return false;
    // Unapplied edits block saving only when there is text, and only this case shows a message; a
    // missing slot is turned down silently.
    if (!script->text.IsEmpty() && script->edited) {
        ShowPresetMessage(ApplyFirstMessage(), OV::GP::kIconInformation);
        return false;
    }
    return true;
}

void ScriptSlotPreset::CheckTarget(uint8_t, uint8_t)
{
    if (TargetScript() == nullptr)
        Refuse();
}

void ScriptSlotPreset::TakeOverBody()
{
    BParScript& script = *TargetScript();
    // The flags must follow this copy, which replaces them with the staged block's. They mark the
    // new text as waiting to be applied and free of user edits.
    script = *staged_;
    script.applyPending = true;
    script.edited = false;
}

// --- ScriptPreset ----------------------------------------------------------------

BParScript* ScriptPreset::TargetScript() const
{
    // At any other level there is no target, so CanSave returns false and CheckTarget refuses.
    BProgram* program = IsInstrumentLevel() ? Program() : nullptr;
    return program != nullptr ? program->GetStoredScriptSlot(slotIndex) : nullptr;
}

void ScriptPreset::PrepareTarget(uint8_t, uint8_t)
{
    // Runs while the old script is still in the slot, before TakeOverBody replaces it.
    FaceOf(engine)->RemoveScriptEntries(programIndex, slotIndex);
}

void ScriptPreset::FinishApply(PatchStreamContext*)
{
    BProgram& program = RequireProgram();
    // Locked before the recompile, so the scripts are rebuilt with the flag already in its final
    // state. CheckTarget has made sure that the slot exists.
    LockIfPassworded(*TargetScript());
    FaceOf(engine)->RecompileScripts(programIndex, false);
    FaceOf(engine)->RemoveScriptSlotAutomation(programIndex, slotIndex, false);
    FaceOf(engine)->RebuildAutomationLists(BBank::SlotOfProgram(programIndex));
    program.PostModulationRouting(FaceOf(engine)->GetAudioTaskQueue());
}

void ScriptPreset::PrepareWrite(PatchStreamContext*)
{
    BProgram* program = Program();
    // The running values are captured into the slot's block before that block is written.
    if (program != nullptr)
        CaptureValues(TargetScript(), program->GetScriptEngine(slotIndex));
}

// --- MultiScriptPreset -----------------------------------------------------------

BParScript* MultiScriptPreset::TargetScript() const
{
    BBank* rack = Rack();
    return rack != nullptr ? rack->GetScriptSlots().GetStored(slotIndex) : nullptr;
}

void MultiScriptPreset::PrepareTarget(uint8_t, uint8_t)
{
    // The rack has no program index; -1 stands in its place.
    FaceOf(engine)->RemoveScriptEntries(-1, slotIndex);
}

void MultiScriptPreset::FinishApply(PatchStreamContext*)
{
    LockIfPassworded(*TargetScript());
    // The argument is a bit mask of slots, so only this one is refreshed: slot 3 gives 8.
    FaceOf(engine)->RefreshMultiScripts(1u << slotIndex);
}

void MultiScriptPreset::PrepareWrite(PatchStreamContext*)
{
    if (BBank* rack = Rack())
        CaptureValues(TargetScript(), rack->GetScriptEngine(slotIndex));
}

// --- Snapshot ---------------------------------------------------------------------

Snapshot::Snapshot(int32_t programIndex)
{
    // For an index of 0 or more ownSnapshot_ stays null, and that is how GetTarget knows to look
    // up the program's snapshot.
    if (programIndex < 0)
        ownSnapshot_ = std::make_unique<BSnapshot>(nullptr);
}
Snapshot::~Snapshot() = default;

SER::BSerializable* Snapshot::GetTarget()
{
    if (ownSnapshot_ != nullptr)
        return ownSnapshot_.get();
    BProgram* program = Program();
    return program != nullptr ? &program->GetSnapshot() : nullptr;
}

SER::BSerializable& Snapshot::GetStaged()
{
    // Returns the live target itself, so ReadBody changes it directly and TakeOverBody has nothing
    // left to do.
    SER::BSerializable* target = GetTarget();
    if (target == nullptr)
        Refuse();
    return *target;
}

void Snapshot::CheckTarget(uint8_t, uint8_t)
{
    if (GetTarget() == nullptr)
        Refuse();
}

void Snapshot::ReadBody(OV::GP::Stream& stream, PatchStreamContext* context)
{
    SER::ReadSerializable(stream, GetStaged(), context);
}

/*
 * Saves and loads an instrument's sound settings straight from and into the bound BProgram; the
 * snapshot keeps no copy of them. On a save, OnBeforeWrite puts the running scripts' values into
 * their slots' lists before Write stores groups, effects, buses and lists. On a load, OnBeforeRead
 * empties those lists, Read fills the instrument in the order Write used, and OnAfterRead rebuilds
 * modulation and effects from the new settings. The name and folder queries rest on the library
 * that LibraryOf finds for the instrument.
 */
#include "engine/patch/BSnapshot.h"

#include "engine/parameters/ModuleTypeNames.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BGroupSnapshot.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/ScriptValueTransfer.h"
#include "formats/files/BLibraryInfo.h"
#include "formats/files/ContentFolders.h"
#include "formats/files/FileLibraries.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"

#include <atomic>
#include <optional>
#include <vector>

namespace snapshot_binding {

std::atomic<int64_t> constructedCount{0};

// A stored slot whose script has run keeps values worth taking.
BScriptParser* RunningScript(BProgram& program, int32_t slot)
{
    BParScript* block = program.GetStoredScriptSlot(slot);
    return block != nullptr && block->running ? program.GetScriptEngine(slot) : nullptr;
}

// The library the instrument belongs to: the installed one of its ids, else
// the packed library it was loaded from; null for none (an instrument
// without library ids names none, not the first entry).
const BLibraryInfo* LibraryOf(const BProgram* program)
{
    if (program == nullptr)
        return nullptr;
    // Only the low 16 bits of the product id count: with libraryID 0, a product id of 0x30000 is
    // still no id, and the file path decides.
    if (program->libraryID == 0 && (program->libraryProductId & 0xFFFF) == 0)
        return FindFileLibrary(program->libraryFilePath);
    const BLibraryInfo* library = GetProgramLibraryInfo(*program);
    return library != nullptr && !library->GetName().empty() ? library : nullptr;
}

} // namespace snapshot_binding

BSnapshot::BSnapshot(BProgram* owner) : owner_(owner)
{
    // Relaxed order is enough, since no other data is published through this count.
    snapshot_binding::constructedCount.fetch_add(1, std::memory_order_relaxed);
}

int64_t BSnapshot::GetConstructedCount()
{
    return snapshot_binding::constructedCount.load(std::memory_order_relaxed);
}

void BSnapshot::SetName(const std::string& name)
{
    name_ = name;
    if (owner_ != nullptr)
        owner_->currentSnapshotName = name;
}

void BSnapshot::OnBeforeWrite(PatchStreamContext*)
{
    if (owner_ == nullptr)
        return;
    // A script returned here proves that the slot's block exists, so it is dereferenced without
    // another test. Write stores the lists as they are and asks no script, so the values must be
    // in them by then.
    for (int32_t s = 0; s < kSavedValueLists; ++s)
        if (BScriptParser* script = snapshot_binding::RunningScript(*owner_, s))
            CaptureScriptValues(*script, owner_->GetStoredScriptSlot(s)->textList, true);
}

void BSnapshot::OnBeforeRead(PatchStreamContext*)
{
    if (owner_ == nullptr)
        return;
    for (int32_t s = 0; s < kSavedValueLists; ++s)
        if (snapshot_binding::RunningScript(*owner_, s) != nullptr)
            owner_->GetStoredScriptSlot(s)->textList.clear();
}

void BSnapshot::OnAfterRead(uint16_t, PatchStreamContext*)
{
    if (owner_ == nullptr)
        return;
    // The version is not looked at: every chain is recreated even after version 1, which carries
    // nothing for program.auxBus.effects.
    BProgram& program = *owner_;
    for (int32_t g = 0; g < program.GetGroupCount(); ++g)
        program.GetGroup(g)->RebuildModulation(true, false, false, true);
    for (BInsertBus& bus : program.buses)
        bus.RecreateEffects(false, false, true, -1, true);
    program.RecreateEffectInChain(false, false, true, -1, true);
    RecreateSendEffects(program, false, false, true, -1);
    program.RecreateEffectInSecondChain(false, false, true, -1);
}

void BSnapshot::WriteGroupSnapshots(OV::GP::Stream& stream, PatchStreamContext* context)
{
    SER::ChunkWriter local;
    // Begin and end must go through the same writer: the context's when there is one, else a local
    // one that lasts for this call.
    SER::ChunkWriter& chunks = context != nullptr ? context->GetChunkWriter() : local;
    chunks.BeginChunk(stream, kGroupListChunkId);
    stream.writeInt32(owner_->GetGroupCount());
    for (int32_t g = 0; g < owner_->GetGroupCount(); ++g) {
        BGroupSnapshot record(owner_->GetGroup(g));
        SER::WriteSerializable(stream, record, context);
    }
    chunks.EndChunk(stream, kGroupListChunkId);
}

void BSnapshot::ReadGroupSnapshots(OV::GP::Stream& stream, PatchStreamContext* context)
{
    SER::ReadChunkHead(context, stream, kGroupListChunkId);
    // Unsigned, and no more records than the stream holds: a short stream
    // ends the loop, however large the count.
    const uint32_t count = stream.readUInt32();
    SER::CheckRead(stream);
    // Built only when the first surplus record turns up, then reused. With 5 records for 3 groups,
    // records 0 to 2 go into the groups and 3 and 4 both into this one; they must still be read,
    // because the next part of the stream follows them.
    std::optional<BGroup> dropped;
    for (uint32_t i = 0; i < count; ++i) {
        BGroup* group = i < uint32_t(owner_->GetGroupCount()) ? owner_->GetGroup(int32_t(i)) : nullptr;
        if (group == nullptr) {
            if (!dropped)
                dropped.emplace();
            group = &*dropped;
        }
        BGroupSnapshot record(group);
        SER::ReadSerializable(stream, record, context);
    }
}

void BSnapshot::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    // WriteGroupSnapshots uses owner_ without a test, so this check has to come first.
    if (owner_ == nullptr)
        throw SER::BWrongValue();
    BProgram& program = *owner_;
    // Read takes the parts in exactly this order, so a change to the sequence needs the same
    // change there and a new version for files already written.
    WriteGroupSnapshots(stream, context);
    SER::WriteSerializable(stream, program.mainBus.effects, context);
    SER::WriteSerializable(stream, program.sendEffects, context);
    // No bus count is stored: both directions run over program.buses and have to agree on its
    // size.
    for (BInsertBus& bus : program.buses)
        SER::WriteSerializable(stream, bus, context);
    for (int32_t s = 0; s < kSavedValueLists; ++s)
        SER::WritePoolStringList(stream, program.GetStoredScriptSlot(s)->textList, context);
    SER::WriteSerializable(stream, program.auxBus.effects, context);
    SER::CheckWrite(stream);
}

void BSnapshot::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (owner_ == nullptr)
        return;
    // Refused before the first value is read, because each value goes directly into the live
    // instrument and could not be taken back.
    if (version != kOldestVersion && version != kVersion)
        throw SER::BUnknownVersion();
    BProgram& program = *owner_;
    ReadGroupSnapshots(stream, context);
    SER::ReadSerializable(stream, program.mainBus.effects, context);
    SER::ReadSerializable(stream, program.sendEffects, context);
    for (BInsertBus& bus : program.buses)
        SER::ReadSerializable(stream, bus, context);
    for (int32_t s = 0; s < kSavedValueLists; ++s) {
        // Replaces the list: a slot without running script kept its old one.
        std::vector<BPoolString> values;
        SER::ReadPoolStringList(stream, values, context);
        program.GetStoredScriptSlot(s)->textList = std::move(values);
    }
    // This chain comes last in the stream, so version 1 is simply version 2 without its end, and
    // everything before needs no version test.
    if (version >= 2)
        SER::ReadSerializable(stream, program.auxBus.effects, context);
}

std::string BSnapshot::GetLibraryName() const
{
    const BLibraryInfo* library = snapshot_binding::LibraryOf(owner_);
    return library != nullptr ? library->GetName() : std::string("Tessaro");
}

BPath BSnapshot::GetFactoryFolder() const
{
    const BLibraryInfo* library = snapshot_binding::LibraryOf(owner_);
    // A library moved away since has no snapshots to list.
    if (library == nullptr || library->GetContentFolder().IsEmpty() || !library->GetContentFolder().Exists())
        return BPath();
    // From here owner_ is not null: LibraryOf finds no library for a null owner, and that case has
    // returned above.
    BPath folder = library->GetContentFolder();
    BPath sub;
    if (owner_->snapshotFolderName.empty()) {
        sub = BPath(owner_->name.c_str(), true);
    } else {
        // The setting is a relative path as written on Windows ("a\b").
        sub.SetFromString(owner_->snapshotFolderName, BPath::kStyleWindows);
        sub.MakeFolder();
    }
    // Append extends folder in place, so after a failure the half-built path is discarded and an
    // empty one returned. A setting of "Bass\Deep" ends as Snapshots, Bass, Deep below the content
    // folder.
    if (sub.IsEmpty() || !folder.Append(BPath("Snapshots", true)) || !folder.Append(sub))
        return BPath();
    return folder;
}

bool BSnapshot::GetSnapshotFolder(BPath& out) const
{
    const BLibraryInfo* library = snapshot_binding::LibraryOf(owner_);
    // A library in state 1 whose folder is gone gives an empty path and false; there is no
    // fallback to the user folder.
    out = library != nullptr && library->GetContentState() == 1 ? GetFactoryFolder() : GetUserFolder();
    return !out.IsEmpty();
}

BPath BSnapshot::GetUserFolder() const
{
    BPath folder = GetUserContentFolder();
    if (owner_ == nullptr || folder.IsEmpty())
        return BPath();
    // An instrument "Pad" without library ends up in Tessaro, then Pad, below the user-content
    // folder.
    if (!folder.Append(BPath(GetLibraryName().c_str(), true)) || !folder.Append(BPath(owner_->name.c_str(), true)))
        return BPath();
    return folder;
}

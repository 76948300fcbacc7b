// A rack slot's stored form: its settings, automation records, voice limit,
// save settings and the programs it holds.

#include "engine/patch/BProgramContainer.h"

#include "engine/parameters/EngineQueries.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramChunkIds.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"

#include <algorithm>
#include <vector>

namespace {

// The two layouts differ in three places: version 80 keeps the save settings inside the main
// section and has an extra byte before the output reference, while 81 stores the settings as a
// chunk in the child section.
void CheckSlotVersion(uint16_t version)
{
    if (version != 80 && version != 81)
        throw SER::BUnknownVersion();
}

void ReadOldSaveSettings(OV::GP::Stream& stream, SaveSettings& settings, PatchStreamContext* context)
{
    BPath folder;
    if (context != nullptr) {
        context->ReadPathRef(stream, folder);
    } else if (stream.readInt32() >= 0) {
        // Without a context a path reference cannot be resolved, so only a negative index is
        // accepted, and the folder stays empty.
        throw SER::BWrongValue();
    }
    const int32_t mode = stream.readInt32();
    const uint8_t absolute = stream.readUInt8();
    const uint8_t compress = stream.readUInt8();
    SER::CheckRead(stream);
    // Copied from locals only after the read check, so a truncated stream leaves the settings
    // untouched.
    settings.patchFolder = folder;
    settings.sampleMode = static_cast<uint32_t>(mode);
    settings.absoluteSamplePaths = absolute;
    settings.compressSamples = compress;
}

} // namespace

// Compares addresses, so the result holds only while the container sits in the rack; one still
// being built elsewhere gets -1.
int32_t BProgramContainer::FindSlotIndex() const
{
    const BBank* rack = services_ != nullptr ? services_->GetRack() : nullptr;
    if (rack == nullptr)
        return -1;
    for (int32_t s = 0; s < BBank::kSlotCount; ++s)
        if (rack->GetSlot(s) == this)
            return s;
    return -1;
}

void BProgramContainer::ReadMainSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    CheckSlotVersion(version);
    const int32_t kind = stream.readInt32();
    SER::CheckRead(stream);
    // Checked before it is stored, because the kind decides which program plays and whether the
    // slot counts as in use.
    if (kind < kKindEmpty || kind > kKindBank)
        throw SER::BWrongValue();
    slotKind = kind;
    UpdateInUseSummary();
    loadPurged = stream.readUInt8();
    tableOpen = stream.readUInt8();
    smallRackUnit = stream.readUInt8();
    auxSendsVisible = stream.readUInt8();
    SetPlayingEntry(stream.readInt16());
    SER::CheckRead(stream);
    if (version == 80)
        ReadOldSaveSettings(stream, saveSettings, context);
    // At most 1024 records are accepted. The array is resized to the stored count first, so that
    // each index handed to the second callback has an element to read into.
    SER::ReadPoolObjectArray(
        stream, context, static_cast<uint32_t>(kAutomationListCount),
        [&](uint32_t count) {
            if (automation_.Resize(static_cast<int32_t>(count)) != 0)
                throw SER::BWrongValue();
        },
        [&](uint32_t index) -> SER::BSerializable& { return automation_[static_cast<int32_t>(index)]; });
    if (version == 80) {
        // Read and dropped, to keep the stream aligned for the output reference.
        stream.readUInt8();
        SER::CheckRead(stream);
    }
    outputId = stream.readUInt32();
    SER::CheckRead(stream);
    // The identifier names an output by its channel count and ordinal, so a
    // slot finds its output again in a rack whose outputs were reordered.
    const BModelServices* services = context != nullptr ? context->GetServices() : GetServices();
    const BBank* rack = services != nullptr ? services->GetRack() : nullptr;
    // Sets the index alone; the thread buffers and buses keep their channel count. Sizing them for
    // this output takes SetOutputChannel with force, since the same index without it returns at
    // once.
    outputIndex = rack != nullptr ? FindSlotByIdAndOccurrence(*rack, outputId) : 0;
}

void BProgramContainer::WriteMainSection(OV::GP::Stream& stream, PatchStreamContext* context)
{
    // The stored kind follows what is really written. A bank saved for a single program becomes an
    // instrument, a slot without programs is stored as empty even if it is a bank, and a slot of
    // kind empty that holds 3 programs is stored as a bank.
    int32_t kind = slotKind;
    const int32_t count = GetProgramCount();
    if (context != nullptr && context->writeSlot >= 0)
        kind = kind == kKindBank ? kKindInstrument : kind;
    if (count == 0)
        kind = kKindEmpty;
    else if (kind == kKindEmpty)
        kind = count > 1 ? kKindBank : kKindInstrument;
    stream.writeInt32(kind);
    stream.writeUInt8(loadPurged);
    stream.writeUInt8(tableOpen);
    stream.writeUInt8(smallRackUnit);
    stream.writeUInt8(auxSendsVisible);
    stream.writeInt16(int16_t(GetPlayingEntry()));
    SER::WritePoolObjectArray(
        stream, static_cast<uint32_t>(automation_.GetCount()),
        [&](uint32_t index) -> SER::BSerializable& { return automation_[static_cast<int32_t>(index)]; }, context);
    stream.writeUInt32(outputId);
    SER::CheckWrite(stream);
}

void BProgramContainer::ReadExtraSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    CheckSlotVersion(version);
    std::string storedName;
    SER::ReadWStringInto(stream, storedName);
    const float storedVolume = stream.readFloat();
    const float storedPan = stream.readFloat();
    SER::CheckRead(stream);
    // The members change only once all three values have been read.
    name_ = storedName.c_str();
    volume = storedVolume;
    pan = storedPan;
}

void BProgramContainer::WriteExtraSection(OV::GP::Stream& stream, PatchStreamContext*)
{
    // A name without text may give a null pointer, which is stored as an empty string.
    stream.writeWString(name_.c_str() != nullptr ? name_.c_str() : "");
    stream.writeFloat(volume);
    stream.writeFloat(pan);
    SER::CheckWrite(stream);
}

void BProgramContainer::ReadChildSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    CheckSlotVersion(version);
    SER::ReadChunk(stream, voiceLimit_, context);
    // For version 80 the main section has already filled these settings.
    if (version >= 81)
        SER::ReadChunk(stream, saveSettings, context);

    SER::ReadChunkHead(context, stream, ProgramChunkIds::kContainerPrograms);
    const uint16_t count = stream.readUInt16();
    SER::CheckRead(stream);
    if (count > kProgramCount)
        throw SER::BWrongValue();

    BBank* rack = services_ != nullptr ? services_->GetRack() : nullptr;
    int32_t slot = context != nullptr ? context->containerIndex : -1;
    // The context's index is only a hint: it counts if the rack really has this container there,
    // otherwise the slot is searched for.
    if (rack == nullptr || rack->GetSlot(slot) != this)
        slot = FindSlotIndex();
    // Also guards the loop below, which uses the rack unchecked: without a rack the search gives
    // -1. A slot with no stored programs may be read outside a rack.
    if (count > 0 && slot < 0)
        throw SER::BWrongValue();

    // Programs appear in the rack as they are read, so that their groups and
    // zones can find them; a failed read takes back every one it made.
    std::vector<int32_t> created;
    try {
        for (uint16_t i = 0; i < count; ++i) {
            const int16_t position = stream.readInt16();
            SER::CheckRead(stream);
            if (position < 0 || position >= kProgramCount)
                throw SER::BWrongValue();
            // Slot 2, position 5 gives program index 2 x 128 + 5 = 261.
            const int32_t programIndex = slot * kProgramCount + position;
            if (context != nullptr) {
                // Tells the nested readers which program they are in; the group is cleared so that
                // none carries over from the program before.
                context->programIndex = programIndex;
                context->groupIndex = -1;
            }
            // A position stored twice is damage, not a reset of the first one.
            BProgram* program = rack->GetProgram(programIndex) == nullptr ? rack->CreateProgram(programIndex) : nullptr;
            if (program == nullptr)
                throw SER::BWrongValue();
            // Listed before its contents are read, so that a failure inside this very program
            // removes it as well.
            created.push_back(programIndex);
            SER::ReadSerializable(stream, *program, context);
        }
    } catch (...) {
        for (int32_t programIndex : created)
            rack->RemoveProgram(programIndex);
        throw;
    }
    // Relies on the kind from the main section, which must therefore be read first. The list takes
    // the order of the stream, and the remainder turns a program index back into an entry: 261
    // becomes 5.
    if (slotKind == kKindBank) {
        bankEntries_.clear();
        for (int32_t programIndex : created)
            bankEntries_.push_back(static_cast<uint16_t>(programIndex % kProgramCount));
    }
}

void BProgramContainer::WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context)
{
    // The order here is the one ReadChildSection expects: voice limit, save settings, then the
    // programs.
    SER::WriteChunk(stream, voiceLimit_, context);
    SER::WriteChunk(stream, saveSettings, context);

    SER::ChunkWriter own;
    // The context's writer is shared with the nested chunks; the local one serves only when there
    // is no context.
    SER::ChunkWriter& writer = context != nullptr ? context->GetChunkWriter() : own;
    writer.BeginChunk(stream, ProgramChunkIds::kContainerPrograms);
    const int32_t single = context != nullptr ? context->writeSlot : -1;
    std::vector<int32_t> positions;
    if (single >= 0) {
        // The context gives a program index across the whole rack, so 261 selects entry 5. If that
        // entry is empty, a count of 0 is written.
        if (GetProgram(single % kProgramCount) != nullptr)
            positions.push_back(single % kProgramCount);
    } else {
        for (int32_t p = 0; p < kProgramCount; ++p)
            if (programs_[p] != nullptr)
                positions.push_back(p);
    }
    // The count precedes the programs in the stream, which is why the positions are collected
    // first.
    stream.writeUInt16(static_cast<uint16_t>(positions.size()));
    for (int32_t position : positions) {
        stream.writeInt16(static_cast<int16_t>(position));
        // The pointer is loaded again without a null test, so no entry may be removed between
        // collecting the positions and this write.
        SER::WriteSerializable(stream, *programs_[position].load(std::memory_order_relaxed), context);
    }
    SER::CheckWrite(stream);
    writer.EndChunk(stream, ProgramChunkIds::kContainerPrograms);
}

void BProgramContainer::OnAfterRead(uint16_t, PatchStreamContext*)
{
    // Drops a change mark raised while reading, so that TakeChanged reports nothing until the slot
    // changes again.
    statusByte = 0;
}

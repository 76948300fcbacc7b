// The stored form of groups: routing, editor state, insert effects, source
// mode and automation in the main section, the sound settings in the extra
// section, modulation, start criteria and dynamics as child chunks.

#include "engine/parameters/EngineQueries.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BOutputConfiguration.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/IStorage.h"
#include "gp/Stream.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint16_t kStartCriteriaChunkId = 56;
constexpr int32_t kInterpolationTable[] = {0, 1, 2};
// A routing row is one 64-bit value, stored as eight bytes with the low byte first.
constexpr int32_t kRoutingBytes = 8;
constexpr int32_t kHighestOutput = 1023;
// Routing entries and automation records are read at most this often.
constexpr uint32_t kMaxGroupAutomationRecords = 4096;

void CheckReadOrThrow(OV::GP::Stream& stream)
{
    SER::CheckRead(stream);
}

} // namespace

// Accepts 144 up to kVersion. Within that range ReadMainSection gates the fields added from 145 to
// 149, so raising kVersion for a new field also needs a gate and a default there.
bool BGroup::ReadsVersion(uint16_t version)
{
    return version >= 144 && version <= kVersion;
}

// An unsupported version throws before storedVersion or anything else in the group is touched. The
// base class read then does the actual work.
void BGroup::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (!ReadsVersion(version))
        throw SER::BUnknownVersion();
    storedVersion = version;
    SER::BSerializableStructured::Read(stream, version, context);
}

void BGroup::OnBeforeRead(PatchStreamContext*)
{
    loading = 1;
}

// name is replaced at the end of ReadExtraSection, so text can be filled from it only now.
void BGroup::OnAfterRead(uint16_t, PatchStreamContext*)
{
    text.Assign(name.c_str());
}

// Describes an output by its channel count and its rank among outputs of the same count, so that
// it can be found again in a rack laid out differently. The count goes into the upper 16 bits and
// the rank into the lower ones. With outputs of 2, 2, 6 and 2 channels, output 3 has two earlier
// stereo outputs and gives (2 << 16) | 2 = 131074. The result is -1 when there is no rack, no such
// output or an unused one.
int32_t BGroup::MakeOutputIdentifier(const BBank* rack, int32_t output)
{
    if (output < 0 || output > kHighestOutput || rack == nullptr)
        return -1;
    // Keeps the index inside the partitions array, whose size is independent of kHighestOutput.
    if (output >= BOutputConfiguration::kOutputCount)
        return -1;
    const BOutputConfiguration& outputs = rack->GetOutputConfiguration();
    const int32_t channels = outputs.partitions[output].numChannels;
    if (channels <= 0)
        return -1;
    int32_t earlier = 0;
    for (int32_t i = 0; i < output; ++i) {
        const int32_t count = outputs.partitions[i].numChannels;
        if (count <= 0)
            return -1;  // a reader stops at the first unused output
        if (count == channels)
            ++earlier;
    }
    return static_cast<int32_t>((static_cast<uint32_t>(channels) << 16) | static_cast<uint32_t>(earlier));
}

// The reads must follow the order of WriteMainSection exactly, since no field carries a tag.
// Fields newer than the stored version take their defaults instead of being read.
void BGroup::ReadMainSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    // The routing for n channels has n rows, so the block holds 1 + 2 + ... + kRoutingCount rows
    // of eight bytes, without a count in front.
    for (int32_t channels = 1; channels <= kRoutingCount; ++channels) {
        BGroupOutputRoutingBase* routing = GetOutputRouting(channels);
        for (int32_t row = 0; row < channels; ++row) {
            uint8_t bytes[kRoutingBytes] = {};
            SER::ReadByteArray(stream, bytes, kRoutingBytes, context);
            uint64_t value = 0;
            // Starts at the last byte because the first one is the lowest: bytes 01 02 followed by
            // zeros give 0x0201.
            for (int32_t b = kRoutingBytes - 1; b >= 0; --b)
                value = (value << 8) | bytes[b];
            routing->SetRow(row, value);
        }
    }
    selectedForEdit = stream.readUInt8();
    selectedInGroupEditor = stream.readUInt8();
    zonesVisibleInMapListView = stream.readUInt8();
    jembaloCellColor = stream.readInt32();
    jembaloLowKey = stream.readInt32();
    jembaloHighKey = stream.readInt32();
    fxBeingEdited = stream.readUInt8();
    idxFXBeingEdited = stream.readInt32();
    grooveBoxID = stream.readInt32();
    // Checked before the nested object is read, so that a short stream fails here and not
    // somewhere inside the insert effects.
    CheckReadOrThrow(stream);
    SER::ReadSerializable(stream, insertEffects, context);
    groupPurged = stream.readUInt8();
    CheckReadOrThrow(stream);
    SER::ReadSerializable(stream, sourceMode, context);

    // Automation: the records held and, only when there are any, the counted
    // records, as slots and programs store theirs.
    SER::ReadPoolObjectArray(
        stream, context, kMaxGroupAutomationRecords,
        [&](uint32_t count) {
            // Old records go first, so none survive a read into a group already in use. A count of
            // zero leaves the array unallocated, which WriteMainSection writes as zero records.
            automation.Free();
            if (count > 0 && automation.Resize(static_cast<int32_t>(count)) != 0)
                throw std::bad_alloc();
        },
        [&](uint32_t index) -> SER::BSerializable& { return automation[static_cast<int32_t>(index)]; });

    int32_t readOutput = -1;
    if (version >= 145)
        readOutput = stream.readInt32();
    invertPhase = 0;
    swapChannels = 0;
    if (version >= 146) {
        invertPhase = stream.readUInt8();
        swapChannels = stream.readUInt8();
    }
    // Data older than 147 has no flag but does hold the dynamics chunk. The default of 1 makes
    // ReadChildSection read it.
    dynamicsPresent = 1;
    groupValue1 = 0;
    groupValue2 = 0;
    groupByte = 0;
    if (version >= 147)
        dynamicsPresent = stream.readUInt8();
    if (version >= 148) {
        groupValue1 = stream.readInt32();
        groupValue2 = stream.readInt32();
    }
    if (version >= 149)
        groupByte = static_cast<int8_t>(stream.readUInt8());
    // Stored in every accepted version, after whichever of the gated fields are there.
    const int32_t identifier = stream.readInt32();
    CheckReadOrThrow(stream);

    output = readOutput;
    // A valid identifier wins over the stored index, because the index may mean another output in
    // the current rack. Without a rack to search, the group goes to output 0. A negative
    // identifier keeps the index, which is -1 for version 144.
    if (identifier >= 0) {
        const BModelServices* services = context != nullptr ? context->GetServices() : nullptr;
        const BBank* rack = services != nullptr ? services->GetRack() : nullptr;
        output = rack != nullptr ? FindSlotByIdAndOccurrence(*rack, static_cast<uint32_t>(identifier)) : 0;
    }
}

// Writes the newest layout with no version gates, so the result has to be stored under a version
// of at least 149 to be read back in step.
void BGroup::WriteMainSection(OV::GP::Stream& stream, PatchStreamContext* context)
{
    for (int32_t channels = 1; channels <= kRoutingCount; ++channels) {
        const BGroupOutputRoutingBase* routing = GetOutputRouting(channels);
        for (int32_t row = 0; row < channels; ++row) {
            const uint64_t value = routing->GetRow(row);
            uint8_t bytes[kRoutingBytes];
            for (int32_t b = 0; b < kRoutingBytes; ++b)
                bytes[b] = static_cast<uint8_t>(value >> (8 * b));
            SER::WriteByteArray(stream, bytes, kRoutingBytes, context);
        }
    }
    stream.writeUInt8(selectedForEdit);
    stream.writeUInt8(selectedInGroupEditor);
    stream.writeUInt8(zonesVisibleInMapListView);
    stream.writeInt32(jembaloCellColor);
    stream.writeInt32(jembaloLowKey);
    stream.writeInt32(jembaloHighKey);
    stream.writeUInt8(fxBeingEdited);
    stream.writeInt32(idxFXBeingEdited);
    stream.writeInt32(grooveBoxID);
    SER::WriteSerializable(stream, insertEffects, context);
    stream.writeUInt8(groupPurged);
    SER::WriteSerializable(stream, sourceMode, context);

    // An unallocated array counts as empty, so the record callback is not called for it.
    const int32_t records = automation.IsAllocated() ? automation.GetCount() : 0;
    SER::WritePoolObjectArray(
        stream, static_cast<uint32_t>(records),
        [&](uint32_t index) -> SER::BSerializable& { return automation[static_cast<int32_t>(index)]; }, context);

    stream.writeInt32(output);
    stream.writeUInt8(invertPhase);
    stream.writeUInt8(swapChannels);
    stream.writeUInt8(dynamicsPresent);
    stream.writeInt32(groupValue1);
    stream.writeInt32(groupValue2);
    stream.writeInt8(groupByte);
    // A context decides alone: if it has no services, the group's own are not tried. The
    // identifier then becomes -1 and a reader falls back on the plain output index.
    const BModelServices* services = context != nullptr ? context->GetServices() : GetServices();
    stream.writeInt32(MakeOutputIdentifier(services != nullptr ? services->GetRack() : nullptr, output));
    SER::CheckWrite(stream);
}

// Everything is read into locals and checked before the first member is assigned, so a short
// stream or a bad value throws and leaves the group's sound settings as they were.
void BGroup::ReadExtraSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    std::string readName;
    SER::ReadWStringInto(stream, readName);
    const float readVolume = stream.readFloat();
    const float readPan = stream.readFloat();
    float readTune = stream.readFloat();
    const uint8_t readKeyTracking = stream.readUInt8();
    const uint8_t readReverse = stream.readUInt8();
    const uint8_t readReleaseTrigger = stream.readUInt8();
    const uint8_t readMonophonic = stream.readUInt8();
    const int32_t readCounter = stream.readInt32();
    const int16_t readChannel = stream.readInt16();
    const int32_t readVoiceGroup = stream.readInt32();
    // May equal kInsertEffectSlots: RebuildModulation then counts the latency of all insert slots
    // as lying before the amplifier.
    const int32_t readSplit = stream.readInt32();
    const uint8_t readMuted = stream.readUInt8();
    const uint8_t readSoloed = stream.readUInt8();
    CheckReadOrThrow(stream);
    const int32_t readQuality = SER::ReadEnum(stream, kInterpolationTable);
    // These index the program's channel mask, voice groups and insert chain.
    if (readChannel < -1 || readChannel > 64 || readVoiceGroup < -1 || readVoiceGroup > 128 || readSplit < 0 ||
        readSplit > kInsertEffectSlots)
        throw SER::BWrongValue();
    // Depends on sourceMode from the main section, so that section has to be read first. In this
    // one combination a stored tune of 8.0 becomes 4.0 and one of 0.1 becomes 0.25.
    if (version == 145 && sourceMode.sourceMode == 9)
        readTune = std::clamp(readTune, 0.25f, 4.0f);

    name = std::move(readName);
    volume = readVolume;
    pan = readPan;
    tune = readTune;
    keyTracking = readKeyTracking;
    reverse = readReverse;
    releaseTrigger = readReleaseTrigger;
    releaseTriggerNoteMonophonic = readMonophonic;
    rlsTrigCounter = readCounter;
    midiChannel = readChannel;
    voiceGroup = readVoiceGroup;
    fxIdxAmpSplitPoint = readSplit;
    muted = readMuted;
    soloed = readSoloed;
    interpQuality = readQuality;
}

void BGroup::WriteExtraSection(OV::GP::Stream& stream, PatchStreamContext*)
{
    // Refused before anything of the section is written.
    bool known = false;
    for (int32_t value : kInterpolationTable)
        known = known || value == interpQuality;
    if (!known)
        throw SER::BWrongValue();
    stream.writeWString(name);
    stream.writeFloat(volume);
    stream.writeFloat(pan);
    stream.writeFloat(tune);
    stream.writeUInt8(keyTracking);
    stream.writeUInt8(reverse);
    stream.writeUInt8(releaseTrigger);
    stream.writeUInt8(releaseTriggerNoteMonophonic);
    stream.writeInt32(rlsTrigCounter);
    stream.writeInt16(midiChannel);
    stream.writeInt32(voiceGroup);
    stream.writeInt32(fxIdxAmpSplitPoint);
    stream.writeUInt8(muted);
    stream.writeUInt8(soloed);
    SER::WriteEnum(stream, interpQuality, kInterpolationTable);
    SER::CheckWrite(stream);
}

// Relies on dynamicsPresent, set by ReadMainSection, to know whether a last chunk follows.
void BGroup::ReadChildSection(OV::GP::Stream& stream, uint16_t, PatchStreamContext* context)
{
    SER::ReadChunk(stream, internalModulators, context);
    SER::ReadChunk(stream, externalModulators, context);

    const uint32_t length = SER::ReadChunkHead(context, stream, kStartCriteriaChunkId);
    OV::GP::IStorage* storage = stream.storage();
    const int64_t start = storage->tell();
    // A negative position or remainder means the storage cannot tell, and the length checks are
    // then skipped. Otherwise a chunk that claims 100 bytes with 40 left is refused before any of
    // it is parsed.
    const int64_t remaining = storage->remaining();
    if (start >= 0 && remaining >= 0 && remaining < int64_t{length})
        throw SER::BStreamBadRead();
    // Bit i says that criterion i is stored. A mask of 1 is followed by entry 0 alone, and a bit
    // beyond the last criterion is an error.
    const uint8_t mask = stream.readUInt8();
    CheckReadOrThrow(stream);
    if ((mask >> kStartCriteria) != 0)
        throw SER::BWrongValue();
    for (int32_t i = 0; i < kStartCriteria; ++i) {
        // Entries without a bit are reset too, so criteria held before the read do not linger.
        startCriteria[i].SetDefaults();
        if ((mask & (1u << i)) != 0)
            SER::ReadSerializable(stream, startCriteria[i], context);
    }
    // Brings the stream to the exact chunk end. With a start of 200 and a length of 50, parsing
    // that stops at 240 is moved on to 250, so the dynamics chunk begins in the right place.
    // Parsing past 250 throws.
    if (start >= 0 && remaining >= 0) {
        const int64_t end = start + int64_t{length};
        if (storage->tell() > end)
            throw SER::BWrongChunk();
        if (storage->tell() < end) {
            storage->seekImpl(end, OV::GP::kSeekBegin);
            CheckReadOrThrow(stream);
        }
    }

    if (dynamicsPresent != 0)
        SER::ReadChunk(stream, dynamics, context);
}

void BGroup::WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context)
{
    SER::WriteChunk(stream, internalModulators, context);
    SER::WriteChunk(stream, externalModulators, context);

    SER::ChunkWriter local;
    SER::ChunkWriter& chunks = context != nullptr ? context->GetChunkWriter() : local;
    chunks.BeginChunk(stream, kStartCriteriaChunkId);
    // The mask comes before the entries in the stream, so it is complete before the first entry is
    // written. Criteria of kind kAlways are left out, and the reader restores them through
    // SetDefaults.
    uint8_t mask = 0;
    for (int32_t i = 0; i < kStartCriteria; ++i)
        if (startCriteria[i].kind != BParStartCriteria::kAlways)
            mask = static_cast<uint8_t>(mask | (1u << i));
    stream.writeUInt8(mask);
    for (int32_t i = 0; i < kStartCriteria; ++i)
        if ((mask & (1u << i)) != 0)
            SER::WriteSerializable(stream, startCriteria[i], context);
    chunks.EndChunk(stream, kStartCriteriaChunkId);

    // Must follow the same flag that WriteMainSection stored, or the reader would look for a chunk
    // that is not there.
    if (dynamicsPresent != 0)
        SER::WriteChunk(stream, dynamics, context);
}

// The stored form of zones: main and extra sections, the sample reference
// with its information record, and the child chunks (loops, quick-browse
// record, sample and slice list).

#include "engine/parblocks/BParFX.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BZone.h"
#include "engine/patch/ZonePositions.h"
#include "engine/patch/ZoneSampleLoad.h"
#include "engine/sync/LiveValue.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BFile.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/IStorage.h"
#include "gp/Stream.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// ReadChildSection and WriteChildSection both name their bare chunks by these ids, so changing one
// breaks the match with zones already saved.
constexpr uint16_t kLoopArrayChunkId = 57;
constexpr uint16_t kSampleChunkId = 53;
constexpr int32_t kGridModeTable[] = {BZone::kGridNone, BZone::kGridFixed, BZone::kGridAuto};

const boost::posix_time::ptime& Epoch()
{
    static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    return epoch;
}

// The special times have no countable distance from the epoch, so each gets its reserved value
// before the subtraction. An ordinary time becomes microseconds since 1970: one second after the
// epoch is 1000000, and earlier times are negative.
int64_t ToFileTime(const boost::posix_time::ptime& time)
{
    if (time.is_not_a_date_time())
        return PatchFileTime::kNoTime;
    if (time.is_neg_infinity())
        return PatchFileTime::kMinusInfinity;
    if (time.is_pos_infinity())
        return PatchFileTime::kPlusInfinity;
    return (time - Epoch()).total_microseconds();
}

boost::posix_time::ptime FromFileTime(int64_t value)
{
    // The inverse of ToFileTime: reserved values are sorted out first, since adding them to the
    // epoch as a count would give a meaningless date.
    switch (ClassifyDurationSpecial(value)) {
    case 0: return boost::posix_time::ptime(boost::posix_time::not_a_date_time);
    case 1: return boost::posix_time::ptime(boost::posix_time::neg_infin);
    case 2: return boost::posix_time::ptime(boost::posix_time::pos_infin);
    default: return Epoch() + boost::posix_time::microseconds(value);
    }
}

// A bare chunk (id and length, no record head) around what `body` writes.
template <class Body>
void WriteBareChunk(OV::GP::Stream& stream, PatchStreamContext* context, uint16_t id, Body&& body)
{
    SER::ChunkWriter local;
    // With a context the chunk goes through the context's writer, otherwise through one that lives
    // for this call; either way BeginChunk and EndChunk must meet on the same writer.
    SER::ChunkWriter& chunks = context != nullptr ? context->GetChunkWriter() : local;
    chunks.BeginChunk(stream, id);
    body();
    chunks.EndChunk(stream, id);
}

// Reads a bare chunk's head; the body must lie within the data. Returns the
// position where the chunk ends (-1 where the storage cannot tell).
int64_t ReadBareChunkHead(OV::GP::Stream& stream, PatchStreamContext* context, uint16_t id)
{
    const uint32_t length = SER::ReadChunkHead(context, stream, id);
    OV::GP::IStorage* storage = stream.storage();
    const int64_t start = storage != nullptr ? storage->tell() : -1;
    const int64_t remaining = storage != nullptr ? storage->remaining() : -1;
    if (start < 0 || remaining < 0)
        return -1;
    // The position was taken after the head, so length counts the body alone: 20 bytes starting at
    // 100 end at 120. Comparing in 64 bits keeps a very large length from turning negative.
    if (remaining < int64_t{length})
        throw SER::BStreamBadRead();
    return start + int64_t{length};
}

// A reader that ran past its chunk met a corrupt length; bytes it left are
// skipped.
void FinishBareChunk(OV::GP::Stream& stream, int64_t end)
{
    if (end < 0)
        return;
    OV::GP::IStorage* storage = stream.storage();
    const int64_t position = storage->tell();
    if (position > end)
        throw SER::BWrongChunk();
    if (position < end) {
        storage->seekImpl(end, OV::GP::kSeekBegin);
        // The position is asked for again because a seek that stopped elsewhere would have the
        // next chunk head read from the wrong place.
        if (!stream.isGood() || storage->tell() != end)
            throw SER::BStreamBadRead();
    }
}

// The stored sample information record: values a voice would index memory
// with are refused when they cannot be right.
void ReadSampleRecord(OV::GP::Stream& stream, uint16_t version, BSampleInfo& info)
{
    // Everything goes into locals in stored order first, so a short or refused record leaves info
    // as it was. Only versions before 150 carry the header's offset in the record; later ones get
    // it from the sample-file table.
    const int32_t format = stream.readInt32();
    const int32_t rate = stream.readInt32();
    const uint8_t channels = stream.readUInt8();
    const int32_t frames = stream.readInt32();
    const int32_t audioOffset = stream.readInt32();
    const int32_t containerOffset = version < 150 ? stream.readInt32() : 0;
    const int32_t rootKey = stream.readInt32();
    const float tuning = stream.readFloat();
    const uint8_t littleEndian = stream.readUInt8();
    const int32_t dataSize = stream.readInt32();
    SER::CheckRead(stream);
    // The sizes and offsets are signed in the file, so damaged data can make them negative. The
    // finite test refuses a NaN or infinite tuning.
    if (rate < 0 || frames < 0 || audioOffset < 0 || containerOffset < 0 || dataSize < 0 || !std::isfinite(tuning))
        throw SER::BWrongValue();

    info.Reset();
    info.formatCode = format;
    info.sampleRate = rate;
    info.channelCount = channels;
    info.frameCount = frames;
    info.dataOffset = audioOffset;
    info.headerOffset = containerOffset;
    info.rootKey = rootKey;
    info.tuneFactor = tuning;
    // The file holds a little-endian flag and the info a big-endian one, so the value turns over
    // here and back again in WriteSampleRecord.
    info.bigEndian = littleEndian != 0 ? 0 : 1;
    info.dataLength = dataSize;
    info.valid = 1;
}

// A record of a sample inside a container names its header's place there;
// one saved without it (0) takes the place of the item the path names. False
// when the item cannot be opened: the record is then not used.
bool PlaceRecordInContainer(const BPath& path, BSampleInfo& record)
{
    // Samples outside containers, and records that already know their header's place, need no
    // lookup and count as placed.
    if ((path.GetType() != BPath::kTypeMonolith && path.GetType() != BPath::kTypeContainer) ||
        record.headerOffset > 0)
        return true;
    BFile item;
    if (item.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != kFileOK)
        return false;
    const uint64_t start = item.Tell();
    // The offset must fit 32 bits, because WriteExtraSection saves it as an int32.
    if (start == BFileBase::kInvalidPosition || start > uint64_t(INT32_MAX))
        return false;
    // Both offsets now count from the container's start: an item at 4096 with its audio 44 bytes
    // in gets headerOffset 4096 and dataOffset 4140.
    record.headerOffset = int64_t(start);
    record.dataOffset += int64_t(start);
    return true;
}

void WriteSampleRecord(OV::GP::Stream& stream, const BSampleInfo& info, int64_t containerOffset)
{
    stream.writeInt32(info.formatCode);
    stream.writeInt32(info.sampleRate);
    stream.writeUInt8(static_cast<uint8_t>(info.channelCount));
    stream.writeInt32(static_cast<int32_t>(info.frameCount));
    // Stored relative to the sample's header, the reverse of what loading adds: a dataOffset of
    // 4140 with a container offset of 4096 is written as 44.
    stream.writeInt32(static_cast<int32_t>(info.dataOffset - containerOffset));
    stream.writeInt32(info.rootKey);
    stream.writeFloat(info.tuneFactor);
    stream.writeUInt8(info.bigEndian != 0 ? 0 : 1);
    stream.writeInt32(static_cast<int32_t>(info.dataLength));
}


} // namespace

bool BZone::ReadsVersion(uint16_t version)
{
    // Version 150 falls between the two ranges and is refused, so the tests for version 150 and up
    // in the sections below first hold for 151.
    return (version >= 146 && version <= 149) || (version >= 151 && version <= kVersion);
}

void BZone::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (!ReadsVersion(version))
        throw SER::BUnknownVersion();
    storedVersion = version;
    SER::BSerializableStructured::Read(stream, version, context);
}

void BZone::ReadMainSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    morphGroupIdx = stream.readInt32();
    SER::CheckRead(stream);
    gridMode = SER::ReadEnum(stream, kGridModeTable);
    fixedUnitNum = stream.readUInt8();
    fixedUnitDenom = stream.readUInt8();
    measureNum = stream.readUInt8();
    measureDenom = stream.readUInt8();
    tempoScaling = stream.readFloat();
    slicerSens = stream.readFloat();
    isReferenceZone = stream.readUInt8();
    selected = stream.readUInt8();
    zoomScaleX = stream.readInt32();
    zoomScaleY = stream.readFloat();
    selectedLoopIdx = stream.readInt16();
    zleIdxDisplayed = stream.readInt16();
    grooveBoxID = stream.readInt32();
    jembaloMapPos = stream.readInt32();
    jembaloMapPosGrabStart = stream.readInt32();
    // The tab is a signed byte: -1 lies in the file as 255, and the cast brings it back to -1.
    curEditorTab = static_cast<int8_t>(stream.readUInt8());
    purged = stream.readUInt8();
    lastPlayed = stream.readUInt64();
    SER::CheckRead(stream);

    // Envelopes the writer left out are reset as well, so a zone read over older contents keeps
    // none of its former envelopes.
    SER::ReadMaskedArray(
        stream, kLevelEnvelopes,
        [&](uint32_t index) -> SER::BSerializable& {
            levelEnvelopes[index].Reset();
            return levelEnvelopes[index];
        },
        [&](uint32_t index) { levelEnvelopes[index].Reset(); }, context);

    // Defaults for the fields that versions 147, 149 and 153 add; an older file leaves them at
    // these values instead of at what the zone held before.
    zoneValue1 = 0.0f;
    zoneValue2 = 0.0f;
    zoneFlag = 0;
    zoneValue3 = 0;
    zoneValue4 = 0.0f;
    zoneValue5 = 0.0f;
    zoneValue6 = 1;
    if (version >= 147) {
        zoneValue1 = stream.readFloat();
        zoneValue2 = stream.readFloat();
    }
    if (version >= 149) {
        zoneFlag = stream.readUInt8();
        zoneValue3 = stream.readInt32();
        zoneValue4 = stream.readFloat();
        zoneValue5 = stream.readFloat();
    }
    if (version >= 153)
        zoneValue6 = stream.readInt32();
    uniqueID = stream.readInt32();
    SER::CheckRead(stream);
    // Files before version 153 leave zoneValue6 at 1, so a flag they brought is cleared here; from
    // 153 on it stands only beside a stored value of 2 or more.
    if (zoneValue6 <= 1)
        zoneFlag = 0;
}

void BZone::WriteMainSection(OV::GP::Stream& stream, PatchStreamContext* context)
{
    // The fields go out in the order ReadMainSection takes them and in the newest layout, so a
    // field added here needs a new version and a test for it there.
    stream.writeInt32(morphGroupIdx);
    SER::WriteEnum(stream, gridMode, kGridModeTable);
    stream.writeUInt8(fixedUnitNum);
    stream.writeUInt8(fixedUnitDenom);
    stream.writeUInt8(measureNum);
    stream.writeUInt8(measureDenom);
    stream.writeFloat(tempoScaling);
    stream.writeFloat(slicerSens);
    stream.writeUInt8(isReferenceZone);
    stream.writeUInt8(selected);
    stream.writeInt32(zoomScaleX);
    stream.writeFloat(zoomScaleY);
    stream.writeInt16(selectedLoopIdx);
    stream.writeInt16(zleIdxDisplayed);
    stream.writeInt32(grooveBoxID);
    stream.writeInt32(jembaloMapPos);
    stream.writeInt32(jembaloMapPosGrabStart);
    stream.writeInt8(curEditorTab);
    stream.writeUInt8(purged);
    stream.writeUInt64(lastPlayed);
    // An envelope without a target or without points is left out and comes back reset, so other
    // settings made on it are not kept.
    SER::WriteMaskedArray(
        stream, kLevelEnvelopes,
        [&](uint32_t index) {
            const BZoneLevelEnv& envelope = levelEnvelopes[index];
            return envelope.HasTarget() && envelope.pointCount > 0;
        },
        [&](uint32_t index) -> SER::BSerializable& { return levelEnvelopes[index]; }, context);
    stream.writeFloat(zoneValue1);
    stream.writeFloat(zoneValue2);
    stream.writeUInt8(zoneFlag);
    stream.writeInt32(zoneValue3);
    stream.writeFloat(zoneValue4);
    stream.writeFloat(zoneValue5);
    stream.writeInt32(zoneValue6);
    // Only the low byte of zoneOption decides. Without it the file gets -1, the value a new zone
    // starts with, so the field still fills its place in the layout.
    const bool withIds = context != nullptr && (context->zoneOption & 0xFF) != 0;
    stream.writeInt32(withIds ? uniqueID : -1);
    SER::CheckWrite(stream);
}

void BZone::ReadExtraSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    sampleStart = stream.readInt32();
    sampleEnd = stream.readInt32();
    sampleStartModRange = stream.readInt32();
    lowVelocity = stream.readInt16();
    highVelocity = stream.readInt16();
    lowKey = stream.readInt16();
    highKey = stream.readInt16();
    fadeLowVelo = stream.readInt16();
    fadeHighVelo = stream.readInt16();
    fadeLowKey = stream.readInt16();
    fadeHighKey = stream.readInt16();
    rootKey = stream.readInt16();
    zoneVolume = stream.readFloat();
    zonePan = stream.readFloat();
    zoneTune = stream.readFloat();
    // Files before 154 lack these three fields: their zones count as ordinary ones, and the mark
    // of 1 sends them on to the sample reference below.
    userZone = 0;
    hasSampleMark = 1;
    userZoneOwner = -1;
    if (version >= 154) {
        userZone = stream.readUInt8();
        hasSampleMark = stream.readUInt8();
        userZoneOwner = stream.readInt32();
    }
    SER::CheckRead(stream);
    // The key and velocity ranges index the instrument's maps.
    if (lowKey < 0 || highKey > 127 || lowKey > highKey || lowVelocity < 0 || highVelocity > 127 ||
        lowVelocity > highVelocity)
        throw SER::BWrongValue();

    // No reference or record follows a cleared mark; reading on would take whatever comes next for
    // them.
    if (version >= 150 && hasSampleMark == 0)
        return;

    // The sample reference: an index into the sample-file table, then the
    // record the writer knew.
    DetachSample();
    const PatchStreamContext::SampleFileEntry* entry = nullptr;
    if (context != nullptr) {
        entry = context->ReadSampleFileRef(stream);
    } else {
        // Without a context only a negative index, meaning no file, is accepted. The record is
        // still read below to move the stream past it, then dropped because the path is empty.
        const int32_t index = stream.readInt32();
        SER::CheckRead(stream);
        if (index >= 0)
            throw SER::BWrongValue();  // no table to look it up in
    }
    BSampleInfo stored;
    ReadSampleRecord(stream, version, stored);

    BPath path;
    int32_t status = PatchStreamContext::kSampleChanged;
    int64_t fileTime = PatchFileTime::kNoTime;
    if (entry != nullptr) {
        path = entry->path;
        status = entry->status;
        fileTime = entry->fileTime;
        // From here on the table holds the header's offset and the record only the distance from
        // it, so the two are joined before the record is used.
        if (version >= 150) {
            stored.headerOffset = entry->value;
            stored.dataOffset += entry->value;
        }
    }
    // Not found, or left out by the user: the zone keeps its record and is
    // marked, so that the map shows it and the user can remove such zones.
    sampleMissing = status == PatchStreamContext::kSampleMissing || status == PathMapEntry::kStateIgnored ? 1 : 0;
    // Calling the status unchanged lets the stored record go to Load, as the file itself cannot
    // supply one. The purge makes that load a deferred one, and purgeMark lets OnBeforeWrite take
    // the purge back.
    if (sampleMissing != 0) {
        purged = 1;
        purgeMark = 1;
        status = PatchStreamContext::kSampleUnchanged;
    }
    if (path.IsEmpty())
        return;
    // A sample packed into a container is stored relative to its own header,
    // and where that header lies only the container knows.
    const bool recordPlaced = PlaceRecordInContainer(path, stored);
    const bool defer = purged != 0 || BAppSettings::Get().loadSamplesInBackground;
    // The loops follow in the child section: the file's own are not wanted.
    const int32_t result = ZoneSampleLoad::Load(context != nullptr ? context->GetServices() : nullptr,
                                                BParFX::ProgramBeingRead(context), *this, path, defer, true,
                                                status == PatchStreamContext::kSampleUnchanged && recordPlaced ? &stored : nullptr,
                                                nullptr, true);
    // Only a cancel stops the whole read here. After another result the zone is kept with or
    // without a sample, and ReadChildSection handles both.
    if (result == ZoneSampleLoad::kZoneSampleUserAbort)
        throw SER::BUserAbort();
    // A known time from the file table is put on the sample, and a later save writes it out again
    // through ToFileTime.
    if (sample != nullptr && fileTime != PatchFileTime::kNoTime)
        sample->modificationTime = FromFileTime(fileTime);
}

void BZone::WriteExtraSection(OV::GP::Stream& stream, PatchStreamContext* context)
{
    stream.writeInt32(sampleStart);
    stream.writeInt32(sampleEnd);
    stream.writeInt32(sampleStartModRange);
    stream.writeInt16(lowVelocity);
    stream.writeInt16(highVelocity);
    stream.writeInt16(lowKey);
    stream.writeInt16(highKey);
    stream.writeInt16(fadeLowVelo);
    stream.writeInt16(fadeHighVelo);
    stream.writeInt16(fadeLowKey);
    stream.writeInt16(fadeHighKey);
    stream.writeInt16(rootKey);
    stream.writeFloat(zoneVolume);
    stream.writeFloat(zonePan);
    stream.writeFloat(zoneTune);
    // The mark must be right before it is written: it tells the reader whether a reference
    // follows, and a set mark without a sample would lead to a null sample below.
    if (sample == nullptr)
        hasSampleMark = 0;
    stream.writeUInt8(userZone);
    stream.writeUInt8(hasSampleMark);
    stream.writeInt32(userZoneOwner);
    if (hasSampleMark != 0) {
        // A sample reference only travels through a save's file table.
        if (context == nullptr)
            throw SER::BStreamBadWrite();
        const BSampleInfo& info = sample->info;
        const int64_t containerOffset = info.headerOffset;
        // The table reference comes before the record, as ReadExtraSection reads them, and carries
        // the header offset that the record leaves out.
        context->AddSampleFile(stream, sample->path, ToFileTime(sample->modificationTime),
                               static_cast<int32_t>(containerOffset));
        WriteSampleRecord(stream, info, containerOffset);
    }
    SER::CheckWrite(stream);
}

void BZone::ReadChildSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    // Loops: a mask byte, then each loop whose bit is set.
    {
        const int64_t end = ReadBareChunkHead(stream, context, kLoopArrayChunkId);
        const uint8_t mask = stream.readUInt8();
        SER::CheckRead(stream);
        // Each slot is settled either way: a mask of 1 reads loop 0 and clears the others, so no
        // loop from before the load remains.
        for (int32_t i = 0; i < BLoopArray::kLoopCount; ++i) {
            BLoop* loop = loops.GetLoop(i);
            if ((mask & (1u << i)) != 0) {
                BLoop read;
                SER::ReadSerializable(stream, read, context);
                *loop = read;
            } else {
                loop->Clear();
                loop->storedVersion = BLoop::kVersion;
            }
        }
        FinishBareChunk(stream, end);
    }

    if (version >= 152)
        SER::ReadChunk(stream, quickBrowse, context);

    if (hasSampleMark == 0)
        return;
    // The file has a sample chunk but the zone got no sample, for instance because its path was
    // empty. The slices lie in the same chunk and are skipped with it.
    if (sample == nullptr) {
        SER::SkipChunk(stream, kSampleChunkId);
        return;
    }
    const int64_t end = ReadBareChunkHead(stream, context, kSampleChunkId);
    // The pooled sample is shared and keyed by its path: only the mark is
    // taken from the stored sample.
    BSample stored(BPath(), BSample::kFileUnknown);
    // The whole stored sample is read although one field is wanted, because the slices follow
    // directly behind it in the same chunk.
    SER::ReadSerializable(stream, stored, context);
    sample->sampleMark = stored.sampleMark;

    // The slice list gets the bytes left in the chunk as its limit, or -1 when the end is unknown.
    // A known end implies a storage, so storage() can be used then.
    slices.Read(stream, version >= 148, end >= 0 ? end - stream.storage()->tell() : -1);
    FinishBareChunk(stream, end);
}

void BZone::WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context)
{
    WriteBareChunk(stream, context, kLoopArrayChunkId, [&] {
        // The mask goes out ahead of the loops, so a first pass gathers it; the second follows the
        // mask and writes exactly the loops it announces.
        uint8_t mask = 0;
        for (int32_t i = 0; i < BLoopArray::kLoopCount; ++i)
            if (loops.GetLoop(i)->mode != BLoop::kModeNone)
                mask = static_cast<uint8_t>(mask | (1u << i));
        stream.writeUInt8(mask);
        for (int32_t i = 0; i < BLoopArray::kLoopCount; ++i)
            if ((mask & (1u << i)) != 0)
                SER::WriteSerializable(stream, *loops.GetLoop(i), context);
    });
    // Written with or without a sample, because the reader expects this chunk from version 152 on.
    SER::WriteChunk(stream, quickBrowse, context);
    if (hasSampleMark == 0 || sample == nullptr)
        return;
    WriteBareChunk(stream, context, kSampleChunkId, [&] {
        SER::WriteSerializable(stream, *sample, context);
        slices.Write(stream, true);
        SER::CheckWrite(stream);
    });
}

void BZone::OnBeforeWrite(PatchStreamContext*)
{
    // The background loader reads the flag meanwhile.
    if (purgeMark != 0)
        WriteLive(purged, 0);
    // Settled before the sections are written, since both the extra and the child section go by
    // this mark and must agree on whether sample data follows.
    hasSampleMark = sample != nullptr ? 1 : 0;
}

void BZone::FitSampleRange(int64_t length)
{
    if (length < 0)
        length = sample != nullptr ? sample->info.frameCount : 0;
    // The start is fitted first, against an end offset held to 0 or less, and the end then against
    // the fitted start; the other order would fit the end to a start that can still move.
    sampleStart = ClampSampleStart(sampleStart, length, std::min(sampleEnd, 0));
    sampleEnd = ClampSampleEnd(sampleEnd, length, sampleStart);
}

void BZone::OnAfterRead(uint16_t, PatchStreamContext* context)
{
    // The fitting waits for the end of the read: the window and the sample come with the extra
    // section, the loops only with the child section.
    if (sample != nullptr) {
        const int64_t length = sample->info.frameCount;
        FitSampleRange(length);
        // Loops the file's sample cannot hold are fitted into it, never
        // played past its end. An unknown length (0) leaves them.
        if (length > 0)
            ClampLoopsToLength(length);
    }
    // Zones without a sample take this step too, so the progress counts zones and not samples.
    if (context != nullptr)
        context->ProgressStepPart();
}

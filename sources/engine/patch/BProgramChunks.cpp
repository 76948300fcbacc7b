// The instrument's stored form: main, extra and child sections, the lists of
// groups and zones, and what reading finishes afterwards.

#include "engine/patch/BProgram.h"

#include "engine/patch/BGroup.h"
#include "engine/patch/BKeyZoneTable.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/ScriptValueTransfer.h"
#include "script/BScriptParser.h"
#include "engine/patch/BProgramChunkIds.h"
#include "engine/patch/ListChunk.h"
#include "formats/files/LibraryFolders.h"
#include "engine/parameters/ModuleTypeNames.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"

#include <algorithm>
#include <climits>
#include <new>
#include <cstring>

namespace {

// More records than any instrument can address.
constexpr uint32_t kMaxProgramAutomationRecords = 65536;

// Accepts 128, 130, 144 to 146 and 160 up to kVersion, so 129, 131 and 147 are refused. The three
// section readers call this first, which lets their layout tests name only these numbers. A test
// such as "version != 145" relies on the gaps staying closed.
bool IsReadableVersion(uint16_t version)
{
    return version == 128 || version == 130 || (version >= 144 && version <= 146) ||
           (version >= 160 && version <= BProgram::kVersion);
}

// Runs before a section reads its first byte, so an unknown version throws with the stream
// position and the fields untouched.
void CheckProgramVersion(uint16_t version)
{
    if (!IsReadableVersion(version))
        throw SER::BUnknownVersion();
}

// Paths travel only through the context's tables; a bare read has none.
void ReadPathRef(OV::GP::Stream& stream, BPath& target, PatchStreamContext* context)
{
    // With a context, the stored number is handled by the context's path tables.
    if (context != nullptr) {
        context->ReadPathRef(stream, target);
        return;
    }
    // Without a context the four-byte index is still consumed, so the next field starts in the
    // right place. A negative index means no path and clears the target. An index of 0 or more
    // names a table entry that cannot be looked up here, so the read fails instead of dropping the
    // path.
    const int32_t index = stream.readInt32();
    SER::CheckRead(stream);
    if (index >= 0)
        throw SER::BWrongValue();
    target.Clear();
}

// The counterpart of ReadPathRef: without a context it stores -1, the value a bare read accepts as
// an empty path.
void WritePathRef(OV::GP::Stream& stream, const BPath& path, PatchStreamContext* context)
{
    if (context != nullptr)
        context->AddPath(stream, path);
    else
        stream.writeInt32(-1);
}

void ReadProgramFileRef(OV::GP::Stream& stream, BPath& target, int32_t& flag, PatchStreamContext* context)
{
    if (context != nullptr) {
        context->ReadProgramFileRef(stream, target, flag);
        return;
    }
    // A program file reference takes the same single index as a plain path when there is no
    // context, so the plain reader does the work and the flag falls back to 0.
    ReadPathRef(stream, target, nullptr);
    flag = 0;
}

void WriteProgramFileRef(OV::GP::Stream& stream, const BPath& path, int32_t flag, PatchStreamContext* context)
{
    if (context != nullptr)
        context->AddProgramFile(stream, path, flag);
    else
        stream.writeInt32(-1);
}

// OnBeforeWrite uses this to keep such records out of the list that the main section stores.
bool IsTransientAutomation(const BAutomationObject& record)
{
    // Records without a source are run-time placeholders.
    return record.kind == BAutomationObject::kKindNone;
}

// Does not test the stream. Callers read a run of fields and then call SER::CheckRead once for all
// of them.
uint8_t ReadByte(OV::GP::Stream& stream) { return stream.readUInt8(); }

// A voice-group record that only holds what every fresh record holds.
bool IsDefaultVoiceLimit(const BVoiceLimit& limit)
{
    // The comparison record comes from SetDefaults, so a changed default is followed here without
    // an edit. The fields are compared one by one: a field added to BVoiceLimit has to be added
    // here too, or a record that differs only in that field would be left out of the stored form.
    BVoiceLimit reference;
    reference.SetDefaults(BProgram::kGroupVoiceLimit);
    return limit.name == reference.name && limit.maxNumVoices == reference.maxNumVoices &&
           limit.mode == reference.mode && limit.preferReleased == reference.preferReleased &&
           limit.msFadeTime == reference.msFadeTime && limit.exclusionGroup == reference.exclusionGroup;
}

} // namespace

// ---- Main section -----------------------------------------------------------

void BProgram::ReadMainSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    CheckProgramVersion(version);

    // The fields have no tags, so order and width are the format. Each line has to match its
    // partner in WriteMainSection, and a field inserted here without a version test would shift
    // everything after it in older files.
    cc64Mode = SER::ReadProgramMode(stream);
    useStdCC_7_10 = ReadByte(stream);
    useStdCC_120_123 = ReadByte(stream);
    cc7MaxVolume = stream.readInt32();
    autoLoadMode = ReadByte(stream);
    activeGroupIdx = stream.readInt32();
    scriptIdxEdited = stream.readInt32();
    ifxBeingEdited = ReadByte(stream);
    idxIFXBeingEdited = stream.readInt32();
    sfxBeingEdited = ReadByte(stream);
    mapEditListMode = ReadByte(stream);
    mapEditLocked = ReadByte(stream);
    idxSFXBeingEdited = stream.readInt32();
    routersOpenSource = ReadByte(stream);
    routersOpenAmp = ReadByte(stream);
    upDownMixOpenGroup = ReadByte(stream);
    editorOpenMap = ReadByte(stream);
    editorOpenSample = ReadByte(stream);
    editorOpenGroup = ReadByte(stream);
    editorOpenScript = ReadByte(stream);
    editorOpenProp = ReadByte(stream);
    mapEditSelGroupsOnly = ReadByte(stream);
    mapEditOption = ReadByte(stream);
    ifxVisible = ReadByte(stream);
    sfxVisible = ReadByte(stream);
    modVisible = ReadByte(stream);
    masterZoneIdx = stream.readInt32();
    jembaloNumRowsVisible = stream.readInt32();
    jembaloNumColumnsVisible = stream.readInt32();
    jembaloIRCVisible = ReadByte(stream);
    perfViewShown = ReadByte(stream);
    perfViewScriptIdx = stream.readInt16();
    // The same setting is stored twice; the second copy wins.
    jembaloIRCVisible = ReadByte(stream);
    // One check covers the whole fixed block. When the stream ends early, the exception comes
    // after the members above have been assigned, so a failed read leaves the instrument partly
    // overwritten.
    SER::CheckRead(stream);

    // The pieces below are lambdas because the stored layouts combine them in different orders.
    // This one sizes the store when the count is known, then hands out the records by index to be
    // filled in place; a failed resize ends the read.
    auto readAutomationStore = [&] {
        SER::ReadPoolObjectArray(
            stream, context, kMaxProgramAutomationRecords,
            [&](uint32_t count) {
                if (automation_.Resize(static_cast<int32_t>(count)) != 0)
                    throw SER::BWrongValue();
            },
            [&](uint32_t index) -> SER::BSerializable& { return automation_[static_cast<int32_t>(index)]; });
    };
    // Both lists are emptied first, so reading into an instrument that already has morph data
    // replaces it instead of adding to it.
    auto readMorphLists = [&] {
        morphGroups_.clear();
        morphMaps_.clear();
        SER::ReadObjectArray<BDyxMorphGroup>(stream, morphGroups_, context);
        SER::ReadObjectArray<BDyxMorphMap>(stream, morphMaps_, context);
    };
    auto readBusEditor = [&] {
        busChainEdited = ReadByte(stream);
        busChainEditedSlot = stream.readInt32();
        selectedBus = stream.readInt32();
        busLinkFlag = ReadByte(stream);
        separatorPanelFlag = ReadByte(stream);
        busSectionFlag = ReadByte(stream);
        SER::CheckRead(stream);
    };
    auto readTimeStretch = [&] {
        timeStretchSettings[0] = stream.readUInt32();
        timeStretchSettings[1] = stream.readUInt32();
        SER::CheckRead(stream);
    };
    auto readHeaderFlags = [&] {
        headerView = ReadByte(stream);
        factorySnapshots = ReadByte(stream);
        SER::CheckRead(stream);
    };

    // The oldest layout keeps the source path and the scripts inside this section and puts the
    // automation records before the morph lists. From 145 on, ReadExtraSection reads the source
    // path and ReadChildSection reads the scripts as chunks, so the tests in all three sections
    // have to agree.
    if (version == 128 || version == 130 || version == 144) {
        ReadPathRef(stream, sourceFile, context);
        for (int32_t s = 0; s < kStoredScriptSlots; ++s)
            SER::ReadSerializable(stream, *scriptSlots_.GetStored(s), context);
        readAutomationStore();
        readMorphLists();
        // Of these three versions, only 128 lacks the bus editor fields. In the newer layout 145
        // is the exception. ReadChildSection expects bus chunks in the same set of versions.
        if (version != 128)
            readBusEditor();
    } else {
        readMorphLists();
        // Older versions keep the store in the slot form; newer ones a
        // persisted list of the same form, moved into the store after reading.
        readAutomationStore();
        if (version != 145)
            readBusEditor();
        // Version 164 has no time stretch pair although its neighbours do. So 163 reads the pair
        // only, 164 reads programValue only, 165 reads the pair and then programValue, and 166
        // adds the two header flags after them.
        if ((version >= 161 && version <= 163) || version >= 165)
            readTimeStretch();
        if (version == 164 || version == 165) {
            programValue = stream.readInt32();
            SER::CheckRead(stream);
        }
        if (version >= 166) {
            programValue = stream.readInt32();
            SER::CheckRead(stream);
            readHeaderFlags();
        }
        if (version == 170) {
            // Two editor values that no other version has.
            stream.readInt32();
            stream.readInt32();
            SER::CheckRead(stream);
        }
        if (version >= 172) {
            // The offset is capped on reading: a stored 600 becomes 511, while 40 stays 40.
            // ApplyAutomationIdOffset later turns it into a shift of the record numbers.
            automationIdOffset = std::min<uint32_t>(stream.readUInt32(), 511);
            SER::CheckRead(stream);
        }
        if (version >= 173) {
            ReadPathRef(stream, programFile, context);
            mainSectionFlag = ReadByte(stream);
            masterChainEdited = ReadByte(stream);
            masterChainEditedSlot = stream.readInt32();
            SER::CheckRead(stream);
        }
    }

    // Up to 161 the wallpaper reference closes this section; from 162 on it is read in
    // ReadExtraSection. That method also resolves the path with the flag kept here, so for these
    // older versions the main section has to be read before the extra one.
    if (version <= 161) {
        int32_t flag = 0;
        ReadProgramFileRef(stream, wallpaperFile, flag, context);
        wallpaperFlag_ = flag;
    }
}

void BProgram::WriteMainSection(OV::GP::Stream& stream, PatchStreamContext* context)
{
    // Writing knows one layout and has no version tests. The order has to stay equal to the path
    // that ReadMainSection takes for the newest version.
    SER::WriteProgramMode(stream, cc64Mode);
    stream.writeUInt8(useStdCC_7_10);
    stream.writeUInt8(useStdCC_120_123);
    stream.writeInt32(cc7MaxVolume);
    stream.writeUInt8(autoLoadMode);
    stream.writeInt32(activeGroupIdx);
    stream.writeInt32(scriptIdxEdited);
    stream.writeUInt8(ifxBeingEdited);
    stream.writeInt32(idxIFXBeingEdited);
    stream.writeUInt8(sfxBeingEdited);
    stream.writeUInt8(mapEditListMode);
    stream.writeUInt8(mapEditLocked);
    stream.writeInt32(idxSFXBeingEdited);
    stream.writeUInt8(routersOpenSource);
    stream.writeUInt8(routersOpenAmp);
    stream.writeUInt8(upDownMixOpenGroup);
    stream.writeUInt8(editorOpenMap);
    stream.writeUInt8(editorOpenSample);
    stream.writeUInt8(editorOpenGroup);
    stream.writeUInt8(editorOpenScript);
    stream.writeUInt8(editorOpenProp);
    stream.writeUInt8(mapEditSelGroupsOnly);
    stream.writeUInt8(mapEditOption);
    stream.writeUInt8(ifxVisible);
    stream.writeUInt8(sfxVisible);
    stream.writeUInt8(modVisible);
    stream.writeInt32(masterZoneIdx);
    stream.writeInt32(jembaloNumRowsVisible);
    stream.writeInt32(jembaloNumColumnsVisible);
    stream.writeUInt8(jembaloIRCVisible);
    stream.writeUInt8(perfViewShown);
    stream.writeInt16(perfViewScriptIdx);
    // Stored a second time because the reader expects two copies. Leaving it out would shift the
    // morph lists by one byte.
    stream.writeUInt8(jembaloIRCVisible);

    SER::WriteObjectArray(stream, morphGroups_, context);
    SER::WriteObjectArray(stream, morphMaps_, context);
    // Takes its records from persistedAutomation_, which OnBeforeWrite fills and OnAfterWrite
    // empties. Without the first hook the list is written with a count of zero.
    SER::WritePoolObjectArray(
        stream, static_cast<uint32_t>(persistedAutomation_.size()),
        [&](uint32_t index) -> SER::BSerializable& { return persistedAutomation_[index]; }, context);

    stream.writeUInt8(busChainEdited);
    stream.writeInt32(busChainEditedSlot);
    stream.writeInt32(selectedBus);
    stream.writeUInt8(busLinkFlag);
    stream.writeUInt8(separatorPanelFlag);
    stream.writeUInt8(busSectionFlag);
    stream.writeUInt32(timeStretchSettings[0]);
    stream.writeUInt32(timeStretchSettings[1]);
    stream.writeInt32(programValue);
    stream.writeUInt8(headerView);
    stream.writeUInt8(factorySnapshots);
    stream.writeUInt32(automationIdOffset);
    WritePathRef(stream, programFile, context);
    stream.writeUInt8(mainSectionFlag);
    stream.writeUInt8(masterChainEdited);
    stream.writeInt32(masterChainEditedSlot);
    SER::CheckWrite(stream);
}

// ---- Extra section ----------------------------------------------------------

void BProgram::ReadExtraSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    CheckProgramVersion(version);

    SER::ReadWStringInto(stream, name);
    numBytesSamplesTotal = stream.readDouble();
    // The byte is read unsigned and reinterpreted as signed, so a stored 244 gives a transpose of
    // -12. WriteExtraSection writes the same byte as a signed one.
    transpose = static_cast<int8_t>(stream.readUInt8());
    volume = stream.readFloat();
    pan = stream.readFloat();
    tune = stream.readFloat();
    lowVelocity = ReadByte(stream);
    highVelocity = ReadByte(stream);
    lowKey = ReadByte(stream);
    highKey = ReadByte(stream);
    defaultKeyKeySwitch = stream.readInt16();
    dfdChannelPreloadSize = stream.readInt32();
    libraryID = stream.readUInt32();
    libraryProductId = stream.readUInt32();
    loadingFlags = stream.readUInt32();
    groupSolo = ReadByte(stream);
    zurIconIdx = stream.readInt32();
    SER::CheckRead(stream);
    SER::ReadWStringInto(stream, instrumentCredits);
    SER::ReadWStringInto(stream, instrumentAuthor);
    SER::ReadWStringInto(stream, instrumentURL);
    instrumentZur1 = stream.readInt16();
    instrumentZur2 = stream.readInt16();
    instrumentZur3 = stream.readInt16();
    SER::CheckRead(stream);

    if (version >= 145) {
        ReadPathRef(stream, sourceFile, context);
        // Version 166 has two strings that are read only to get past them, and its file path is a
        // plain reference without a flag. From 167 on the two strings are gone and the path is a
        // program file reference; the snapshot name joins in 168.
        if (version == 166) {
            std::string discarded;
            SER::ReadWStringInto(stream, discarded);
            SER::ReadWStringInto(stream, discarded);
            SER::ReadWStringInto(stream, snapshotFolderName);
            ReadPathRef(stream, filePath, context);
        } else if (version >= 167) {
            SER::ReadWStringInto(stream, snapshotFolderName);
            if (version >= 168)
                SER::ReadWStringInto(stream, currentSnapshotName);
            // The flag has to be read to use up the reference, but its value is dropped.
            // WriteExtraSection stores a constant 1 in its place.
            int32_t flag = 0;
            ReadProgramFileRef(stream, filePath, flag, context);
        }
        if (version >= 162) {
            int32_t flag = 0;
            ReadProgramFileRef(stream, wallpaperFile, flag, context);
            wallpaperFlag_ = flag;
        }
    }

    // Older files stored the library id as a plain number.
    if ((loadingFlags & 0x20u) == 0) {
        // Bit 0x20 of loadingFlags records that the id has been converted. It is set together with
        // the conversion and stored with the id, so an instrument that is written and read again
        // is not converted a second time.
        libraryID = ToLibraryBcd(libraryID);
        loadingFlags |= 0x20u;
    }

    // Flag 1 marks a wallpaper below the folder of sourceFile, so a path that is still relative is
    // joined to that folder. This has to stay at the end, because both paths may have been read
    // only a few lines above. An absolute path, or an empty one on either side, is left as it is.
    if (wallpaperFlag_ == 1 && !wallpaperFile.IsEmpty() && !sourceFile.IsEmpty() && !wallpaperFile.IsAbsolute())
        wallpaperFile = BPath::ResolveAgainst(wallpaperFile, sourceFile.GetFolder());
}

void BProgram::WriteExtraSection(OV::GP::Stream& stream, PatchStreamContext* context)
{
    stream.writeWString(name);
    stream.writeDouble(numBytesSamplesTotal);
    stream.writeInt8(transpose);
    stream.writeFloat(volume);
    stream.writeFloat(pan);
    stream.writeFloat(tune);
    stream.writeUInt8(lowVelocity);
    stream.writeUInt8(highVelocity);
    stream.writeUInt8(lowKey);
    stream.writeUInt8(highKey);
    stream.writeInt16(defaultKeyKeySwitch);
    stream.writeInt32(dfdChannelPreloadSize);
    stream.writeUInt32(libraryID);
    stream.writeUInt32(libraryProductId);
    stream.writeUInt32(loadingFlags);
    stream.writeUInt8(groupSolo);
    stream.writeInt32(zurIconIdx);
    stream.writeWString(instrumentCredits);
    stream.writeWString(instrumentAuthor);
    stream.writeWString(instrumentURL);
    stream.writeInt16(instrumentZur1);
    stream.writeInt16(instrumentZur2);
    stream.writeInt16(instrumentZur3);
    WritePathRef(stream, sourceFile, context);
    stream.writeWString(snapshotFolderName);
    stream.writeWString(currentSnapshotName);
    WriteProgramFileRef(stream, filePath, 1, context);
    // The flag is 1 only when both paths are set and the wallpaper lies under the source file's
    // folder. ReadExtraSection uses it to find the wallpaper again from the folder of the source
    // file it reads.
    const bool underSource = !wallpaperFile.IsEmpty() && !sourceFile.IsEmpty() &&
                             wallpaperFile.StartsWith(sourceFile.GetFolder(), false);
    WriteProgramFileRef(stream, wallpaperFile, underSource ? 1 : 0, context);
    SER::CheckWrite(stream);
}

// ---- Child section ----------------------------------------------------------

void BProgram::ReadChildSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    CheckProgramVersion(version);

    // These flags describe which chunks exist, since the chunks are read by position. Versions 128
    // and 145 have no bus chunks, and before 145 the scripts were part of the main section. A
    // wrong flag would make the next reader meet the chunk of another object.
    const bool hasBuses = version == 130 || version == 144 || version == 146 || version >= 160;
    const bool hasScripts = version >= 145;
    const bool hasQuickBrowse = version >= 163;
    const bool hasMasterChain = version >= 174;

    SER::ReadChunk(stream, mainBus.effects, context);
    SER::ReadChunk(stream, sendEffects, context);
    if (hasBuses)
        for (BInsertBus& bus : buses)
            SER::ReadChunk(stream, bus, context);
    if (hasScripts)
        for (int32_t s = 0; s < kStoredScriptSlots; ++s)
            SER::ReadChunk(stream, *scriptSlots_.GetStored(s), context);
    if (hasQuickBrowse)
        SER::ReadChunk(stream, quickBrowse, context);
    if (hasMasterChain)
        SER::ReadChunk(stream, auxBus.effects, context);

    // Voice limits: the instrument's record, then the stored voice groups.
    SER::ReadChunkHead(context, stream, ProgramChunkIds::kVoiceLimits);
    SER::ReadSerializable(stream, voiceLimits_[0], context);
    // The 16 bytes give one bit to each voice group: bit j belongs to voiceLimits_[j + 1], since
    // entry 0 is the instrument's own record. For j = 10 that is byte 1, bit 2. A clear bit means
    // no record follows and the entry keeps the values it already has. The mask has room for 128
    // groups, so kVoiceLimitCount must not exceed 129.
    uint8_t mask[16] = {};
    if (stream.readBytes(mask, sizeof mask) != sizeof mask)
        throw SER::BStreamBadRead();
    for (int32_t j = 0; j < kVoiceLimitCount - 1; ++j)
        if ((mask[j / 8] >> (j % 8)) & 1)
            SER::ReadSerializable(stream, voiceLimits_[j + 1], context);

    // Groups.
    SER::ReadChunkHead(context, stream, ProgramChunkIds::kGroupList);
    // The count is read together with the smallest size of one record and the upper limit
    // kMaxGroups.
    const uint32_t groupCount = SER::ReadStoredCount(stream, SER::kObjectRecordHeadBytes, kMaxGroups);
    for (uint32_t g = 0; g < groupCount; ++g) {
        const int32_t index = AddGroup();
        if (index < 0)
            throw SER::BWrongValue();
        // The context learns the group index before the record is read, so it is current while the
        // group's contents are being read. The zone loop does the same with the zone's group.
        if (context != nullptr)
            context->groupIndex = index;
        SER::ReadSerializable(stream, *GetGroup(index), context);
    }

    // Zones, each naming its group.
    SER::ReadChunkHead(context, stream, ProgramChunkIds::kZoneList);
    // Each zone is preceded by its four-byte group index, hence the 4 on top of the record head.
    const uint32_t zoneCount = SER::ReadStoredCount(stream, 4 + SER::kObjectRecordHeadBytes, kMaxZones);
    if (context != nullptr)
        context->ProgressBeginPart(name.c_str(), static_cast<int32_t>(zoneCount));
    for (uint32_t z = 0; z < zoneCount; ++z) {
        const int32_t groupIndex = stream.readInt32();
        SER::CheckRead(stream);
        // The group is looked up before the zone is added, so an index outside the group list ends
        // the read without creating a zone for it. This is also why the group list has to come
        // before the zone list.
        if (GetGroup(groupIndex) == nullptr)
            throw SER::BWrongValue();
        const int32_t index = AddZone(groupIndex);
        if (index < 0)
            throw SER::BWrongValue();
        if (context != nullptr)
            context->groupIndex = groupIndex;
        SER::ReadSerializable(stream, *GetZone(index), context);
    }
}

void BProgram::WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context)
{
    // Every chunk that ReadChildSection can expect is written unconditionally and in its reading
    // order. Empty effect slots and scripts are not skipped here, because a missing chunk would
    // move the following ones.
    SER::WriteChunk(stream, mainBus.effects, context);
    SER::WriteChunk(stream, sendEffects, context);
    for (BInsertBus& bus : buses)
        SER::WriteChunk(stream, bus, context);
    for (int32_t s = 0; s < kStoredScriptSlots; ++s)
        SER::WriteChunk(stream, *scriptSlots_.GetStored(s), context);
    SER::WriteChunk(stream, quickBrowse, context);
    SER::WriteChunk(stream, auxBus.effects, context);

    {
        ListChunk chunk(stream, context, ProgramChunkIds::kVoiceLimits);
        SER::WriteSerializable(stream, voiceLimits_[0], context);
        // The mask is completed and written before the records, because the reader needs it to
        // know which ones follow. If only voiceLimits_[11] differs from the defaults, j is 10,
        // mask[1] becomes 4 and a single record is stored.
        uint8_t mask[16] = {};
        for (int32_t j = 0; j < kVoiceLimitCount - 1; ++j)
            if (!IsDefaultVoiceLimit(voiceLimits_[j + 1]))
                mask[j / 8] = static_cast<uint8_t>(mask[j / 8] | (1u << (j % 8)));
        stream.writeBytes(mask, sizeof mask);
        for (int32_t j = 0; j < kVoiceLimitCount - 1; ++j)
            if ((mask[j / 8] >> (j % 8)) & 1)
                SER::WriteSerializable(stream, voiceLimits_[j + 1], context);
        chunk.End();
    }

    {
        ListChunk chunk(stream, context, ProgramChunkIds::kGroupList);
        // No group is left out, not even one without zones: the zones below store their group as a
        // position in this list.
        stream.writeInt32(GetGroupCount());
        for (BGroup* group : groups_)
            SER::WriteSerializable(stream, *group, context);
        chunk.End();
    }

    {
        ListChunk chunk(stream, context, ProgramChunkIds::kZoneList);
        // The number of zones is known only after the skip tests, so the place of the count is
        // remembered and filled in later. This needs a storage that can tell its position and
        // seek. The upper bound exists because the positions are narrowed to 32 bits for seek.
        OV::GP::IStorage* storage = stream.storage();
        const int64_t countPosition = storage != nullptr ? storage->tell() : -1;
        if (countPosition < 0 || countPosition > INT32_MAX)
            throw SER::BStreamBadWrite();
        stream.writeInt32(0);
        int32_t written = 0;
        // Only the bits above the low byte of zoneOption matter here: 0x0100 leaves out the zones
        // whose sample is marked, 0x00FF does not.
        const bool leaveOutMarked = context != nullptr && (context->zoneOption >> 8) != 0;
        for (BZone* zone : zones_) {
            // The same test drops zones in FinishAssignedProgram, so a zone that would not survive
            // loading is not stored at all.
            if (!zone->HasSample() && zone->userZone == 0)
                continue;
            if (leaveOutMarked && zone->GetSample() != nullptr && zone->GetSample()->sampleMark != 0)
                continue;
            stream.writeInt32(zone->groupIndex);
            SER::WriteSerializable(stream, *zone, context);
            ++written;
        }
        // Checked before the end position is taken, so a failed zone write is reported before the
        // count is patched.
        SER::CheckWrite(stream);
        const int64_t end = storage->tell();
        if (end < 0 || end > INT32_MAX)
            throw SER::BStreamBadWrite();
        // Goes back to overwrite the placeholder and then returns to the end, or whatever is
        // written next would land on top of the zones. With ten zones of which three are skipped,
        // the 0 becomes 7.
        storage->seek(static_cast<int32_t>(countPosition), OV::GP::kSeekBegin);
        stream.writeInt32(written);
        storage->seek(static_cast<int32_t>(end), OV::GP::kSeekBegin);
        SER::CheckWrite(stream);
        chunk.End();
    }
}

// ---- Hooks ------------------------------------------------------------------

void BProgram::OnBeforeRead(PatchStreamContext*)
{
    // Resetting the wallpaper flag makes ReadExtraSection resolve the wallpaper only if this read
    // itself has set the flag to 1.
    loadStatus = 0;
    wallpaperFlag_ = 0;
}

void BProgram::OnBeforeWrite(PatchStreamContext*)
{
    // The stored slots carry their scripts' persistent values.
    for (int32_t s = 0; s < kStoredScriptSlots; ++s)
        if (BScriptParser* script = scriptEngines_[s]; script != nullptr && !scriptSlots_.Get(s)->text.IsEmpty())
            CaptureScriptValues(*script, scriptSlots_.Get(s)->textList, false);
    // Cleared first, so records left by a write that failed before OnAfterWrite are not stored
    // again. Only records with a source are copied; automation_ itself keeps its placeholders.
    persistedAutomation_.clear();
    for (int32_t i = 0; i < automation_.GetCount(); ++i)
        if (!IsTransientAutomation(automation_[i]))
            persistedAutomation_.push_back(automation_[i]);
}

void BProgram::OnAfterWrite(PatchStreamContext*)
{
    persistedAutomation_.clear();
}

void BProgram::OnAfterRead(uint16_t version, PatchStreamContext* context)
{
    // Where the instrument is read from now, not where it was saved: the
    // impulse responses are looked for in its resources as the load finishes.
    LocateInstrumentResources(context != nullptr ? context->GetPatchFolder() : BPath());
    // Has to run before the loop over the source modes, since it can still drop zones and so move
    // the indices of those that remain.
    FinishAssignedProgram();
    // The groups were read before any zone: now their zones are there.
    for (int32_t g = 0; g < GetGroupCount(); ++g)
        groups_[static_cast<size_t>(g)]->sourceMode.PlayFromMemoryUnlessStreamable(this, g);
    // Older files kept the instrument volume out of the send returns.
    if (version < 160) {
        // The return level itself is multiplied: with a volume of 0.5, a level of 0.8 becomes 0.4.
        // This needs the volume from the extra section, and it must happen once per read, or the
        // level would be scaled again. Empty slots and effects whose selector is not -1 keep their
        // level.
        for (int32_t s = 0; s < kSendEffectSlots; ++s) {
            BParFX* effect = sendEffects.Get(s);
            if (effect != nullptr && effect->effectType != BParFX::kNone && effect->selector == -1)
                effect->outputLevel *= volume;
        }
    }
    if (context != nullptr)
        context->ProgressStepMain();
    soundInfo_.soundName = name;
    ContentTimerFollowsLibrary();
    ReportLoaded();
}

// Gives a new identifier to a zone with a negative one and otherwise only moves the counter past
// the identifier the zone brings. With nextZoneId_ at 5, a zone with 9 raises it to 10, a zone
// with 3 changes nothing, and a zone with -1 receives 5 and leaves 6.
void BProgram::AssignZoneId(BZone& zone)
{
    if (zone.uniqueID < 0)
        zone.uniqueID = nextZoneId_++;
    else if (nextZoneId_ <= zone.uniqueID)
        nextZoneId_ = zone.uniqueID + 1;
}

// Brings everything derived from groups and zones up to date after their contents were replaced as
// a whole. The order matters: unwanted zones go first, then the groups are released and rebuilt,
// and the tables over the zones are built last from the final list.
void BProgram::FinishAssignedProgram()
{
    // Zones without sample that no script asked for are dropped; zone
    // identifiers continue above the highest one read.
    bool deleted = false;
    // Runs from the end because DeleteZone closes the gap: the zones that move down have already
    // been visited.
    for (int32_t z = GetZoneCount() - 1; z >= 0; --z) {
        BZone* zone = zones_[static_cast<size_t>(z)];
        // Done before the test for deletion, so the identifier of a dropped zone also counts and
        // is not handed out again.
        if (zone->uniqueID >= 0)
            AssignZoneId(*zone);
        if (!zone->HasSample() && zone->userZone == 0) {
            DeleteZone(z);
            deleted = true;
        }
    }
    // A single zone that is not purged is enough to clear the mark of its group. The loop only
    // clears marks, so a group with nothing but purged zones keeps the value it was read with.
    for (BZone* zone : zones_)
        if (zone->purged == 0)
            if (BGroup* group = GetGroup(zone->groupIndex))
                group->groupPurged = 0;
    // Routing refreshes held back while the groups were read may run now.
    for (BGroup* group : groups_)
        group->loading = 0;
    // Stale parameter assignments go, and each group's modulation is rebuilt
    // from its stored blocks.
    for (BGroup* group : groups_) {
        // The loading marks of all groups are cleared in a loop of their own before this, so no
        // group is still held back when the first one is rebuilt.
        group->PurgeStaleParameterAssignments();
        group->RebuildModulation(true, false, false, true);
    }
    ReresolveImpulseResponses();
    PurgeStaleParameterAssignments();
    UpdateBusUseMask();
    UpdateMidiChannelMask();
    RebuildKeyZoneTable();
    RebuildZoneOrder();
    RebuildMorphMaps();
    // After a deletion the remembered zone indices may name other zones, and a master zone index
    // at or beyond the end names none. With ten zones, index 10 already counts as beyond the end.
    // In both cases the selection is emptied.
    if (deleted || masterZoneIdx >= GetZoneCount()) {
        for (BZone* zone : zones_)
            zone->selected = 0;
        selectedZoneIndex = -1;
    }
}

// Removes one zone and repairs what refers to zones by position, since all later zones move down
// by one. An index without a zone returns false and changes nothing. With rebuildKeyTable false
// the key table is left alone, so the caller has to rebuild it once it has finished its deletions.
bool BProgram::DeleteZone(int32_t zoneIndex, bool rebuildKeyTable)
{
    BZone* zone = GetZone(zoneIndex);
    if (zone == nullptr)
        return false;
    ++changeCounter;
    // The lead flag and the group index are copied now because the zone is destroyed before they
    // are used at the end.
    const bool wasLead = zone->currentZoneFlag != 0;
    BGroup* own = GetGroup(zone->groupIndex);
    const int32_t groupIndex = zone->groupIndex;
    zone->DetachSample();
    if (own != nullptr && own->zoneCount > 0)
        --own->zoneCount;
    zones_.erase(static_cast<size_t>(zoneIndex));
    DestroyZone(zone);
    // Zones added since the last build are not listed: their removal moves no listed index.
    const BKeyZoneTable* table = keyZoneTable_.Current();
    // With 100 zones covered by the table, deleting zone 40 forces a rebuild, while deleting zone
    // 120 does not. Without a table there is nothing to compare with, so it is built.
    if (rebuildKeyTable && (table == nullptr || zoneIndex < table->coveredZones))
        RebuildKeyZoneTable();
    selectedZoneIndex = -1;
    // All groups are visited, not only the zone's own, because their indices point into the common
    // zone list. After deleting zone 5, a current index of 8 becomes 7, 5 becomes -1 and 3 stays.
    for (BGroup* group : groups_) {
        if (group->currentZoneIndex == zoneIndex)
            group->currentZoneIndex = -1;
        else if (group->currentZoneIndex > zoneIndex)
            --group->currentZoneIndex;
        ShiftSliceTriggers(*group, zoneIndex);
    }
    // Comes after the shift, since it searches the shortened list and stores an index that is
    // already final.
    if (own != nullptr)
        FollowLeadZone(*own, groupIndex, wasLead);
    return true;
}

// A slice trigger holds a zone index in slice[0]. When zone 4 is deleted, 7 becomes 6 and 2 stays,
// while a trigger on zone 4 itself has both entries set to -1, because the second has no meaning
// without its zone. Other kinds of criteria are skipped.
void BProgram::ShiftSliceTriggers(BGroup& group, int32_t deletedZone)
{
    for (BParStartCriteria& criteria : group.startCriteria) {
        if (criteria.kind != BParStartCriteria::kSliceTrigger)
            continue;
        if (criteria.slice[0] > deletedZone) {
            --criteria.slice[0];
        } else if (criteria.slice[0] == deletedZone) {
            criteria.slice[0] = -1;
            criteria.slice[1] = -1;
        }
    }
}

// If the deleted zone was the lead, the first remaining zone of the group is marked and the search
// ends there. Otherwise it runs on to the zone that already carries the mark. When no zone
// qualifies, currentZoneIndex keeps what DeleteZone left in it.
void BProgram::FollowLeadZone(BGroup& group, int32_t groupIndex, bool deletedWasLead)
{
    for (int32_t z = 0; z < GetZoneCount(); ++z) {
        BZone* zone = zones_[static_cast<size_t>(z)];
        if (zone->groupIndex != groupIndex)
            continue;
        // The group's first zone takes over the lead of the one that went.
        if (deletedWasLead)
            zone->currentZoneFlag = 1;
        if (zone->currentZoneFlag != 0) {
            group.currentZoneIndex = z;
            return;
        }
    }
}

// Swaps a group of this instrument with one of the source and moves the source group's zones
// along. Objects change hands as pointers without being copied, which is why both instruments must
// share one object pool. Each check that returns false comes before the first change, so a refusal
// leaves both instruments as they were.
bool BProgram::TakeGroup(int32_t groupIndex, BProgram& source, int32_t sourceGroup)
{
    BGroup* replaced = GetGroup(groupIndex);
    BGroup* taken = source.GetGroup(sourceGroup);
    if (replaced == nullptr || taken == nullptr || &source == this || source.objectPool_ != objectPool_)
        return false;
    // Collects the positions in ascending order; the removal at the end depends on that order.
    std::vector<size_t> moved;
    for (size_t z = 0; z < source.zones_.size(); ++z)
        if (source.zones_[z]->groupIndex == sourceGroup)
            moved.push_back(z);
    if (zones_.size() + moved.size() > static_cast<size_t>(kMaxZones))
        return false;
    try {
        // Memory is reserved while nothing has changed yet. The push_back calls below then need no
        // new allocation and cannot fail halfway, with the groups already exchanged.
        zones_.reserve(zones_.size() + moved.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The group takes the place of the old one, with the zones the
    // instrument already had for it; the new zones count as added to it.
    taken->zoneCount = replaced->zoneCount;
    taken->currentZoneIndex = replaced->currentZoneIndex;
    taken->referenceZoneIndex = replaced->referenceZoneIndex;
    groups_[static_cast<size_t>(groupIndex)] = taken;
    // The replaced group goes to the source instead of being destroyed, so both group lists keep
    // their length and each group stays in exactly one of them. The owners are switched to match.
    source.groups_[static_cast<size_t>(sourceGroup)] = replaced;
    taken->SetOwner(this);
    replaced->SetOwner(&source);
    for (size_t z : moved) {
        BZone* zone = source.zones_[z];
        zones_.push_back(zone);
        const int32_t index = GetZoneCount() - 1;
        // The zone gets its position in this instrument's group list, which may differ from its
        // old one. It becomes the lead only if the group has no zones yet: when three zones move
        // into an empty group, the first gets the flag and the other two get 0, because the count
        // has risen by then.
        zone->groupIndex = groupIndex;
        zone->currentZoneFlag = taken->zoneCount == 0 ? 1 : 0;
        if (taken->zoneCount == 0)
            taken->currentZoneIndex = index;
        ++taken->zoneCount;
        if (selectedZoneIndex < 0)
            selectedZoneIndex = index;
    }
    // Erased from the back so that the remaining positions stay valid. For positions 2 and 5,
    // removing 2 first would move the second zone to 4.
    for (auto z = moved.rbegin(); z != moved.rend(); ++z)
        source.zones_.erase(*z);
    // Zones were added on one side and removed on the other, so both key tables are out of date.
    RebuildKeyZoneTable();
    source.RebuildKeyZoneTable();
    // The group's sources were built where it was read: controllers reach
    // them here from now on.
    RefreshModulationRoutes(*taken, false);
    return true;
}

BPath BProgram::GetDefaultSavePath() const
{
    // The instrument's own file comes first and the file it came from second; the library is asked
    // only when both are empty.
    if (!filePath.IsEmpty() || !sourceFile.IsEmpty())
        return filePath.IsEmpty() ? sourceFile : filePath;
    // An installed library's instrument never saved here: its file in the
    // library's "Instruments", when it is there.
    const BLibraryInfo* library = libraryID != 0 ? GetProgramLibraryInfo(*this) : nullptr;
    if (library == nullptr || library->GetContentFolder().IsEmpty() || name.empty())
        return BPath();
    BPath path = library->GetContentFolder();
    BPath file(name.c_str(), false);
    // Builds a path such as "Instruments/Piano.qzi" below the content folder for an instrument
    // named "Piano". The steps stop at the first failure, and a file that does not exist gives an
    // empty path, so a library path is returned only for a file that is present.
    if (!file.AddExtension("qzi") || !path.Append(BPath("Instruments", true)) || !path.Append(file) || !path.Exists())
        return BPath();
    return path;
}

namespace {

// Every record list of the instrument: its own, then each group's in order.
template <class Program, class Visit>
void ForEachAutomationList(Program& program, Visit&& visit)
{
    // Program is a template parameter so that the same walk serves ApplyAutomationIdOffset, which
    // changes the records, and GetLowestAutomationId, which is const.
    visit(program.GetAutomation());
    for (int32_t g = 0; g < program.GetGroupCount(); ++g)
        if (BGroup* group = program.GetGroup(g))
            visit(group->automation);
}

} // namespace

void BProgram::ApplyAutomationIdOffset()
{
    // The numbers already contain the previous offset, so only the difference is added, and a
    // second call with the same offset changes nothing. The 64-bit signed type is needed because
    // the difference may be negative: from 100 to 40 the shift is -60.
    const int64_t shift = int64_t{automationIdOffset} - int64_t{previousAutomationIdOffset};
    if (shift != 0) {
        ForEachAutomationList(*this, [shift](BHeapArray<BAutomationObject>& records) {
            for (int32_t i = 0; i < records.GetCount(); ++i) {
                BAutomationObject& record = records[i];
                // Only host automation is numbered by the offset, and records created by a script
                // keep the number the script gave them.
                if (record.kind != BAutomationObject::kKindHostAutomation || record.scriptCreated != 0)
                    continue;
                // Clamped before narrowing to 16 bits, so a number cannot wrap around. With a
                // shift of -60, 130 becomes 70 and 30 becomes 0.
                record.number = static_cast<uint16_t>(
                    std::clamp<int64_t>(int64_t{record.number} + shift, 0, kMaxUnwoundAutomationId));
            }
        });
    }
    previousAutomationIdOffset = automationIdOffset;
}

uint32_t BProgram::GetLowestAutomationId() const
{
    // The start value is also the result when there is no host automation at all. It has to be
    // larger than any record number, or the minimum below would never replace it.
    uint32_t lowest = kNoAutomationIds;
    bool pinned = false;
    ForEachAutomationList(*this, [&](const BHeapArray<BAutomationObject>& records) {
        for (int32_t i = 0; i < records.GetCount(); ++i) {
            const BAutomationObject& record = records[i];
            if (record.kind != BAutomationObject::kKindHostAutomation)
                continue;
            // One script-created record among the host records is enough to decide the result,
            // wherever it stands, because ApplyAutomationIdOffset cannot move it. Numbers 12, 7
            // and 30 give 7, but if any of the three was created by a script the answer is
            // kAutomationIdsPinned.
            pinned = pinned || record.scriptCreated != 0;
            lowest = std::min<uint32_t>(lowest, record.number);
        }
    });
    return pinned ? kAutomationIdsPinned : lowest;
}

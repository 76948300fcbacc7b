// Snapshot files: a sound container whose patch item sits right below the
// root, with a header of the snapshot kind and, as its chunks, the meta data,
// the instrument's snapshot and the file-reference table. Saves and loads run
// on the UI thread; a load holds the instrument's rack slot suspended while it
// reads.

#include "formats/patch/SnapshotFiles.h"

#include "engine/core/BEngineGuards.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSnapshot.h"
#include "engine/patch/BSnapshotMetaData.h"
#include "engine/patch/ScriptValueTransfer.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/files/BinPatchData.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/LoadSource.h"
#include "formats/patch/PatchSaver.h"
#include "formats/serialization/BOVSRepository.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/ContainerPatchData.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/MemoryStream.h"
#include "gp/MessageBox.h"
#include "usagedata/UsageTimeTracker.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace snapshot_files {

constexpr const char* kMsgCouldNotSave = "could not save snapshot";
constexpr const char* kMsgNotLoaded = "This snapshot could not be loaded!";
constexpr const char* kMsgCouldNotRead = "Could not read snapshot";
constexpr int32_t kLastProgramIndex = 8191;
constexpr int32_t kContainerClass = 4;

void ShowSnapshotMessage(const char* text, int32_t icon)
{
    OV::GP::showMessageBox(text, std::strlen(text), OV::GP::kButtonsOK, OV::GP::kNoDefaultButton, icon, nullptr);
}

// The context of a read: the file's folder and the header's library identity.
std::unique_ptr<PatchStreamContext> ReadContextFor(BEngineOperations& engine, const BPath& path,
                                                   const BinPatchHeader& header)
{
    const uint32_t flags = header.GetU32(BinPatchHeader::kOffsetFlags);
    const int32_t libraryCode =
        (flags & BinPatchHeader::kFlagProductCode) != 0 ? header.GetU16(BinPatchHeader::kOffsetLibraryCode) : 0;
    auto context = PatchStreamContext::ForReading(engine.GetOwnerEngine(), path.GetFolder(), GetHeaderLibraryId(header),
                                                  libraryCode, header.GetU32(BinPatchHeader::kOffsetAppVersion));
    context->presetFlag = true;
    return context;
}

// A container the first bytes promise but that cannot be read is damaged.
int32_t ReaderStatus(const SER::BinPatchData& reader)
{
    return reader.GetStatus() == SER::kPatchUnreadable ? int32_t(SER::kPatchInconsistent) : reader.GetStatus();
}

bool IsSnapshotHeader(const BinPatchHeader& header)
{
    return header.GetU16(BinPatchHeader::kOffsetKind) == kHeaderKindSnapshot;
}

// The scripts take the values read: running ones at once when the
// instrument's script asked for that, else every slot starts afresh and its
// init restores them.
void ApplyScriptValuesRead(BEngineOperations& engine, BProgram& program, int32_t programIndex)
{
    if (program.GetSnapshot().scriptSnapshotType == 1) {
        for (int32_t s = 0; s < BSnapshot::kSavedValueLists; ++s)
            if (BScriptParser* script = program.GetScriptEngine(s)) {
                QueueScriptValues(*script, program.GetStoredScriptSlot(s)->textList);
                ApplyScriptValues(*script);
            }
        return;
    }
    for (int32_t s = 0; s < BProgram::kScriptSlots; ++s) {
        BParScript* slot = program.GetScriptSlot(s);
        slot->applyPending = true;
        // A running script's own values would replace those read.
        if (BParScriptSlots::IsStoredSlot(s))
            slot->running = false;
    }
    engine.RecompileScripts(programIndex, false);
}

} // namespace snapshot_files

using namespace snapshot_files;

bool BuildSnapshotContainer(BEngineOperations& engine, int32_t programIndex, BOVSRepository& repository,
                            const std::string& name)
{
    GlobalBusyScope busy;
    BProgram* program = programIndex >= 0 && programIndex <= kLastProgramIndex
                            ? engine.GetProgram(programIndex)
                            : nullptr;
    if (program == nullptr)
        return false;
    // A snapshot names the instrument file it belongs to.
    const BPath instrumentPath = program->GetDefaultSavePath();
    if (instrumentPath.IsEmpty() || !instrumentPath.Exists())
        return false;
    BSnapshot& snapshot = program->GetSnapshot();

    OV::SOUND::SoundInfo soundInfo = snapshot.hasSoundInfo != 0 ? snapshot.soundInfo : program->GetSoundInfo();
    std::string libraryName = snapshot.GetLibraryName();
    if (!soundInfo.bankPath.empty() && !soundInfo.bankPath.front().empty())
        libraryName = soundInfo.bankPath.front();
    soundInfo.soundName = name;
    soundInfo.deviceType = OV::SOUND::deviceTypeOfFlags(1);

    BSnapshotMetaData meta;
    meta.instrumentPath = instrumentPath;
    meta.libraryName = BSnapshotMetaData::StoredLibraryName(libraryName);
    meta.instrumentName = program->name;

    auto* preset = dynamic_cast<BOVSoundPreset*>(repository.CreateItem(nullptr, BOVSoundPreset::kType, kAppItemDomain));
    OV::SOUND::PresetChunk* chunk = repository.getPresetChunkData();
    if (preset == nullptr || chunk == nullptr)
        return false;
    BinPatchHeader header;
    header.InitSnapshot();
    header.SetU16(BinPatchHeader::kOffsetLibraryCode, static_cast<uint16_t>(program->libraryID));
    if (OV::SOUND::ControllerAssignmentList* pages = repository.GetControllerPages())
        *pages = snapshot.controllerPages.isEmpty() ? program->controllerPages : snapshot.controllerPages;
    if (const BSnapshot::Identifier* identifier = snapshot.GetIdentifier())
        repository.SetIdentifier(*identifier);

    const bool productCode = (header.GetU32(BinPatchHeader::kOffsetFlags) & BinPatchHeader::kFlagProductCode) != 0;
    auto context = PatchStreamContext::ForWriting(engine.GetOwnerEngine(), BPath(), GetHeaderLibraryId(header),
                                                  productCode ? header.GetU16(BinPatchHeader::kOffsetLibraryCode) : 0,
                                                  PatchStreamContext::kPathLibraryRelative);
    context->presetFlag = true;
    OV::GP::MemoryStream& stream = chunk->getWriteStream(false);
    try {
        SER::WriteChunk(stream, meta, context.get());
        SER::WriteChunk(stream, snapshot, context.get());
        context->WriteFileReferences(stream);
        SER::CheckWrite(stream);
    } catch (const std::exception&) {
        return false;
    }
    return chunk->updateLength() &&
           SER::CompleteContainerHeader(engine.GetOwnerEngine(), repository, header, &soundInfo);
}

int32_t SaveSnapshot(BEngineOperations& engine, const BPath& path, int32_t programIndex)
{
    const std::string name = path.GetBaseName();
    BProgram* program = programIndex >= 0 && programIndex <= kLastProgramIndex
                            ? engine.GetProgram(programIndex)
                            : nullptr;
    bool saved = false;
    BOVSRepository repository;
    if (program != nullptr && BuildSnapshotContainer(engine, programIndex, repository, name)) {
        OV::GP::MemoryStream packed;
        std::filesystem::path target;
        std::string error;
        // Written beside the target and renamed over it: a failure leaves an
        // earlier file as it was and nothing beside it.
        saved = packed.open(OV::GP::kModeUpdate, 64 * 1024, 1.0f) && repository.Write(packed) &&
                path.ToFileSystemPath(target) &&
                PatchSaver::ReplaceFileWithBytes(target, packed.memory().data(),
                                                 static_cast<size_t>(packed.memory().tell()), error);
    }
    if (saved) {
        program->GetSnapshot().path = path;
        program->GetSnapshot().SetName(name);
        engine.UpdateSlotState(programIndex, true, false);
    } else {
        ShowSnapshotMessage(kMsgCouldNotSave, OV::GP::kIconInformation);
    }
    UsageTimeTracker::instance().countSnapshotSave();
    return 0;
}

int32_t LoadSnapshot(BEngineOperations& engine, const BPath& path, int32_t programIndex)
{
    if (programIndex < 0 || programIndex > kLastProgramIndex || !path.Exists())
        return -1;
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr)
        return -1;
    GlobalBusyScope busy;
    EngineBusyFlagGuard busyFlag(engine);
    BProcessingLocks::EditLock suspended(engine.GetProcessingLocks(), programIndex / BBank::kProgramsPerSlot);
    EngineNotifyGuard notify(engine);

    const LoadSource source = ClassifyFileSource(path);
    if (source.versionClass != kContainerClass)
        return -1;
    OV::SOUND::SoundInfo soundInfo;
    const std::unique_ptr<SER::BinPatchData> reader = CreateSourceReader(engine.GetOwnerEngine(), source, soundInfo);
    if (reader == nullptr || !reader->IsOpen()) {
        ReportLoadError(engine.GetOwnerEngine(),
                        reader != nullptr ? ReaderStatus(*reader) : int32_t(SER::kPatchInconsistent));
        return -1;
    }
    if (!IsSnapshotHeader(reader->GetHeader()))
        return -1;

    BSnapshot& snapshot = program->GetSnapshot();
    OV::GP::Stream& stream = *reader->GetStream();
    std::unique_ptr<PatchStreamContext> context = ReadContextFor(engine, path, reader->GetHeader());
    try {
        context->ReadFileReferences(stream);
        context->containerIndex = programIndex / BBank::kProgramsPerSlot;
        context->slotIndex = programIndex;
        context->programIndex = programIndex;
        context->program = program;
        SER::SkipChunk(stream, BSnapshotMetaData::kChunkId);
        SER::ReadChunkHead(context.get(), stream, BSnapshot::kChunkId);
        // What is read before a failure stays in the instrument.
        SER::ReadSerializable(stream, snapshot, context.get());
    } catch (const SER::BWrongValue&) {
        ShowSnapshotMessage(kMsgNotLoaded, OV::GP::kIconError);
        return -1;
    } catch (const std::exception&) {
        ShowSnapshotMessage(kMsgCouldNotRead, OV::GP::kIconError);
        return -1;
    }

    snapshot.path = path;
    snapshot.SetName(path.GetBaseName());
    snapshot.soundInfo = soundInfo;
    snapshot.hasSoundInfo = 1;
    const auto* pages = static_cast<const OV::SOUND::ControllerAssignmentList*>(reader->GetControllerPages());
    if (pages != nullptr && !pages->isEmpty())
        snapshot.controllerPages = *pages;
    else if (!program->controllerPages.isEmpty())
        snapshot.controllerPages = program->controllerPages;
    else
        snapshot.controllerPages = OV::SOUND::ControllerAssignmentList();
    if (const uint8_t* identifier = reader->GetIdentifier()) {
        BSnapshot::Identifier copy;
        std::memcpy(copy.data(), identifier, copy.size());
        snapshot.SetIdentifier(copy);
    } else {
        snapshot.ClearIdentifier();
    }

    ApplyScriptValuesRead(engine, *program, programIndex);
    engine.PublishControllerPages(false, false);
    engine.RebuildAutomationLists(programIndex / BBank::kProgramsPerSlot);
    program->PostModulationRouting(engine.GetAudioTaskQueue());
    engine.SetStatusText(std::string());
    engine.UpdateSlotState(programIndex, true, false);
    return 0;
}

bool ReadSnapshotMetaData(BEngineOperations& engine, const BPath& path, BSnapshotMetaData& record)
{
    // A file that is no snapshot container says nothing, and the caller must
    // not take the record as read.
    if (!path.Exists())
        return false;
    const LoadSource source = ClassifyFileSource(path);
    if (source.versionClass != kContainerClass)
        return false;
    OV::SOUND::SoundInfo soundInfo;
    const std::unique_ptr<SER::BinPatchData> reader = CreateSourceReader(engine.GetOwnerEngine(), source, soundInfo);
    if (reader == nullptr || !reader->IsOpen() || !IsSnapshotHeader(reader->GetHeader()))
        return false;
    OV::GP::Stream& stream = *reader->GetStream();
    std::unique_ptr<PatchStreamContext> context = ReadContextFor(engine, path, reader->GetHeader());
    context->containerIndex = 0;
    context->programIndex = -1;
    try {
        context->ReadFileReferences(stream);
        BSnapshotMetaData read;
        // The texts' counts are held to the chunk, not to the whole item.
        SER::ReadChunkWithin(stream, read, context.get());
        SER::SkipChunk(stream, BSnapshot::kChunkId);
        record = std::move(read);
    } catch (const SER::BWrongValue&) {
        ShowSnapshotMessage(kMsgNotLoaded, OV::GP::kIconError);
        return false;
    } catch (const std::exception&) {
        ShowSnapshotMessage(kMsgCouldNotRead, OV::GP::kIconError);
        return false;
    }
    return true;
}

int32_t DeleteSnapshot(BEngineOperations& engine, const BPath& path, int32_t programIndex)
{
    std::filesystem::path file;
    std::error_code error;
    if (!path.ToFileSystemPath(file) || !std::filesystem::remove(file, error) || error)
        return -1;
    if (BProgram* program =
            programIndex >= 0 && programIndex <= kLastProgramIndex ? engine.GetProgram(programIndex) : nullptr)
        program->GetSnapshot().SetName(std::string());
    return 0;
}

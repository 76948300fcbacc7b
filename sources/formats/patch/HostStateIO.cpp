#include "formats/patch/HostStateIO.h"

#include "engine/face/BEngineOperations.h"
#include "engine/core/BEngineStateIO.h"
#include "engine/parameters/ModuleTypeNames.h"
#include "engine/patch/BBank.h"
#include "formats/files/BFileMem.h"
#include "formats/files/BinPatchData.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/UserFolders.h"
#include "formats/patch/HostRecall.h"
#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/LoadSource.h"
#include "formats/patch/PatchImage.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/UndoState.h"
#include "formats/patch/SlotFileIO.h"
#include "formats/patch/SampleEditIO.h"
#include "formats/patch/SampleWriting.h"
#include "formats/serialization/BOVSRepository.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/MemoryStream.h"
#include "usagedata/UsageTimeTracker.h"

#include <filesystem>

namespace {

// Sample paths are stored as they are: a host's state has no folder of its own.
PatchSaverSettings HostStateSaveSettings(BEngine& engine, int32_t containerIndex, int32_t programIndex,
                                         OV::GP::Stream& stream)
{
    PatchSaverSettings settings;
    settings.engine = &engine;
    settings.containerIndex = containerIndex;
    settings.programIndex = programIndex;
    settings.sampleMode = 0;
    settings.absoluteSamplePaths = true;
    settings.outputStream = &stream;
    return settings;
}

// Whatever goes wrong ends as false: a host's save never sees an exception.
bool WriteHostSoundContainer(BEngine& engine, OV::GP::Stream& stream)
{
    UsageTimeTracker::instance().countExport();
    try {
        // Samples that exist only as temporary files go to their folder first
        // when the user wants that, so that the state names lasting files.
        SaveVolatileSamples(FaceOf(engine));
        return SavePatch(HostStateSaveSettings(engine, -1, -1, stream)) == PatchSaver::kSaved;
    } catch (const std::exception&) {
        return false;
    }
}

bool LoadHostMulti(BEngine& engine, OV::GP::Stream& stream) { return LoadPatch(&engine, stream); }

// The instrument saver already writes a sound container: it is written to
// memory and read back into the caller's repository.
bool BuildHostInstrumentRepository(BEngine& engine, int32_t programIndex, BOVSRepository& repository)
{
    OV::GP::MemoryStream bytes;
    if (!bytes.open(OV::GP::kModeUpdate, 64 * 1024, 1.5f))
        return false;
    bytes.setByteOrder(OV::GP::Stream::kNativeOrder);
    const PatchSaverSettings settings = HostStateSaveSettings(engine, programIndex / BBank::kProgramsPerSlot,
                                                              programIndex % BBank::kProgramsPerSlot, bytes);
    if (SavePatch(settings) != PatchSaver::kSaved)
        return false;
    bytes.storage()->seek(0, OV::GP::kSeekBegin);
    return repository.Read(bytes);
}

int32_t LoadHostInstrument(BEngine& engine, const BOVSRepository& repository)
{
    bool filesMissing = false;
    const int32_t result = LoadPatchFromRepository(&engine, repository, &filesMissing);
    if (result != kLoadOk)
        return 2;
    return filesMissing ? 1 : 0;
}

// The default multi is read quietly; when there is none, or it is of the
// oldest form, the current multi is written in its place.
void ReadOrWriteDefaultMulti(BEngine& engine)
{
    if (FaceOf(engine).GetSampleRate() < 1.0f)
        FaceOf(engine).SetSampleRate(44100.0f);
    const BPath path = GetDefaultMultiPath();
    if (path.IsEmpty())
        return;
    if (path.GetType() == BPath::kTypePlain && path.Exists()) {
        const LoadSource source = ClassifyLoadSource(path);
        // The oldest binary form is read, then written again in the current one.
        const bool oldest = source.versionClass == 1;
        if (LoadPatchFromSource(&engine, -1, -1, source, true, false, false, false, false, nullptr) == kLoadOk &&
            !oldest)
            return;
    }
    const BPath folder = path.GetFolder();
    if (!folder.Exists() && folder.CreateFolders(false) != 0)
        return;
    PatchSaverSettings settings;
    settings.engine = &engine;
    settings.target = path;
    settings.sampleMode = 0;
    settings.direct = true;
    SavePatch(settings);
}

void LoadHostDefaultMulti(BEngine& engine)
{
    ReadOrWriteDefaultMulti(engine);
    // A new multi: its first save goes where the user saves, not into the
    // program's own folder the default came from.
    if (BBank* rack = FaceOf(engine).GetRack()) rack->multiSaveSettings.patchFolder = BPath();
}

bool ReadTextOutputFile(BEngine& engine, const BPath& path)
{
    BTs2PatchParser parser(&engine);
    return parser.LoadOutputConfiguration(path);
}

// The outputs as one chunk behind a binary patch header of the output kind,
// written beside the target and renamed over it.
bool SaveOutputFile(BEngine& engine, const BPath& path)
{
    std::filesystem::path target;
    if (FaceOf(engine).GetRack() == nullptr || !path.ToFileSystemPath(target))
        return false;
    OV::GP::MemoryStream body;
    if (!body.open(OV::GP::kModeUpdate, 16 * 1024, 1.5f))
        return false;
    body.setByteOrder(OV::GP::Stream::kNativeOrder);
    auto context = PatchStreamContext::ForWriting(&engine, BPath(), 0, 0, PatchStreamContext::kPathUnchanged);
    try {
        SER::WriteChunk(body, FaceOf(engine).GetRack()->GetOutputConfiguration(), context.get());
    } catch (const std::exception&) {
        return false;
    }
    BinPatchHeader header;
    header.InitOutputConfiguration();
    BFileMem file;
    if (file.OpenMemory(nullptr, 0, true) != 0 ||
        !SER::WritePlainPatch(file, header, body.memory().data(), size_t(body.memory().tell())))
        return false;
    std::string error;
    return PatchSaver::ReplaceFileWithBytes(target, file.GetData(), file.GetDataSize(), error);
}

const BEngineTypes::HostStateIO kHostStateIO{&WriteHostSoundContainer, &RecallHostProject, &LoadHostMultiFromMemory,
                                        &LoadHostMulti,           &BuildHostInstrumentRepository,
                                        &LoadHostInstrument,      &LoadHostDefaultMulti,
                                        &ReadTextOutputFile,      &SaveOutputFile};

const BEngineTypes::GroupImageIO kGroupImageIO{&WriteGroupImage, &WriteZoneImage, &ReadGroupImage, &ReadZoneImage};

} // namespace

void InstallHostStateIO()
{
    BEngineStateIO::SetHostStateIO(&kHostStateIO);
    BEngineStateIO::SetGroupImageIO(&kGroupImageIO);
    InstallUndoStateIO();
    InstallSlotFileIO();
    InstallSampleEditIO();
}

#include "formats/patch/HostStateIO.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/UndoState.h"
#include "formats/patch/SlotFileIO.h"
#include "formats/samples/SampleEditIO.h"
#include "formats/serialization/BOVSRepository.h"
#include "gp/MemoryStream.h"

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

bool SaveHostMulti(BEngine& engine, int32_t containerIndex, OV::GP::Stream& stream)
{
    return SavePatch(HostStateSaveSettings(engine, containerIndex, -1, stream)) == PatchSaver::kSaved;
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

const BEngine::HostStateIO kHostStateIO{&SaveHostMulti, &LoadHostMulti, &BuildHostInstrumentRepository,
                                        &LoadHostInstrument};

} // namespace

void InstallHostStateIO()
{
    BEngine::SetHostStateIO(&kHostStateIO);
    InstallUndoStateIO();
    InstallSlotFileIO();
    InstallSampleEditIO();
}

/*
 * Saves one program to a file and rebuilds a program from such a file. The save lets SavePatch
 * write into a memory stream and replaces the target only once that has succeeded. The restore
 * goes the other way: the whole file is read into memory, parsed into a repository and handed to
 * the program loader. Both give up with -1 at the first step that fails. The engine reaches them
 * through a table of two function pointers, which InstallUndoStateIO registers.
 */
#include "formats/patch/UndoState.h"

#include "engine/face/BEngineOperations.h"
#include "engine/core/BEngineStateIO.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BFile.h"
#include "formats/files/BPath.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchSaver.h"
#include "formats/serialization/BOVSRepository.h"
#include "gp/MemoryStream.h"
#include "tslibs/ovsound/Repository.h"

#include <filesystem>
#include <string>
#include <vector>

int32_t SaveUndoStateFile(BEngine& engine, int32_t programIndex, const BPath& path)
{
    // The instrument is written whole before a load or clear of its slot may
    // replace it.
    BProcessingLocks::SlotGuard guard(FaceOf(engine).GetProcessingLocks(),
                                      BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = FaceOf(engine).GetProgram(programIndex);
    std::filesystem::path target;
    if (program == nullptr || !path.ToFileSystemPath(target))
        return -1;
    OV::GP::MemoryStream bytes;
    if (!bytes.open(OV::GP::kModeUpdate, 64 * 1024, 1.5f))
        return -1;
    bytes.setByteOrder(OV::GP::Stream::kNativeOrder);
    // A copy for a stream records nothing on the instrument; what the save
    // still touches is put back.
    const uint8_t modified = program->modified;
    const uint32_t libraryFlags = program->loadingFlags;
    PatchSaverSettings settings;
    settings.engine = &engine;
    settings.containerIndex = BBank::SlotOfProgram(programIndex);
    settings.programIndex = programIndex % BBank::kProgramsPerSlot;
    settings.sampleMode = 0;
    settings.absoluteSamplePaths = true;
    settings.outputStream = &bytes;
    settings.outlivesTheRun = false;
    const int32_t result = SavePatch(settings);
    // Put back before the result is looked at, so a failed save leaves both values unchanged too.
    program->modified = modified;
    program->loadingFlags = libraryFlags;
    if (result != PatchSaver::kSaved)
        return -1;
    const BPath folder = path.GetFolder();
    if (!folder.IsEmpty() && !folder.IsExistingFolder())
        folder.CreateFolders(false);
    std::string error;
    // The stream position after the save is the length written; the buffer behind it may be
    // larger.
    const auto size = static_cast<size_t>(bytes.memory().tell());
    return PatchSaver::ReplaceFileWithBytes(target, bytes.memory().data(), size, error) ? 0 : -1;
}

int32_t RestoreUndoStateFile(BEngine& engine, int32_t programIndex, const BPath& path)
{
    BFile file;
    uint64_t size = 0;
    // The size that Open reports is checked before the buffer is allocated: an empty file or one
    // over the repository's in-memory limit is refused.
    if (file.Open(path, false, false, BFileBase::kAnyType, &size, nullptr) != kFileOK || size == 0 ||
        size > OV::SOUND::Repository::kInMemoryLimit)
        return -1;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (file.Read(data.data(), size) != size)
        return -1;
    file.Close();
    OV::GP::MemoryStream stream;
    if (!stream.openConstBuffer(data.data(), data.size()))
        return -1;
    // Must match the byte order SaveUndoStateFile sets on its stream.
    stream.setByteOrder(OV::GP::Stream::kNativeOrder);
    BOVSRepository repository;
    if (!repository.Read(stream))
        return -1;
    return LoadProgramStateFromRepository(&engine, programIndex, repository) == kLoadOk ? 0 : -1;
}

namespace {

// Lives as long as the program does, since the engine is handed only its address.
const BEngineTypes::UndoStateIO kUndoStateIO{&SaveUndoStateFile, &RestoreUndoStateFile};

} // namespace

void InstallUndoStateIO() { BEngineStateIO::SetUndoStateIO(&kUndoStateIO); }

#pragma once
// The one road from a file to engine objects: an instrument, a multi, an
// instrument bank or a group file is recognised by its extension and first
// bytes, read by the reader of its generation and put into the rack. Objects
// are read into fresh programs (or, for a bank, into the emptied slot whose old
// programs are kept aside), and what was in the rack is replaced only once the
// read succeeded: a failed load leaves the rack as it was, except for a multi,
// which is emptied once its read has begun.

#include "formats/files/BPath.h"
#include "formats/serialization/PatchStreamContext.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BEngine;
class BinPatchHeader;
class LegacyProgress;
class BOVSRepository;
struct LoadSource;

namespace OV::GP {
class Stream;
}
namespace OV::SOUND {
class SoundInfo;
}
namespace SER {
class BinPatchData;
class ProgressGlue;
}

// Results of LoadPatch.
enum LoadPatchResult : int32_t {
    kLoadConversionFailed = -1, // foreign road: no conversion folder
    kLoadOk = 0,
    kLoadCancelled = 1,
    kLoadNoFreeSlot = 2,
    kLoadNotLoadable = 3,
    kLoadFailed = 4,
    kLoadLegacy5 = 5,
    kLoadLegacy6 = 6,
    kLoadWrongType = 8,
    kLoadCorrupt = 9,
    kLoadTooOld = 10,
    kLoadAlphaVersion = 11,
    kLoadIncompatible = 12,
    kLoadMergeNoSpace = 14,
    kLoadContainerObject = 15, // foreign road: the object holds further objects
    kLoadLibraryMissing = 16,
};

// slotIndex: container x 128 + entry, or -1 (the first free container; the whole
// multi for a multi file). groupIndex: the group a group file replaces.
// readerOption is handed to the readers; adoptFileNames names the objects after
// the file; batch keeps the shared missing-file table; merge adds a multi behind
// the occupied slots; searchFolder (may be null) is offered to the missing-file
// search.
int32_t LoadPatch(BEngine* engine, int32_t slotIndex, int32_t groupIndex, const BPath& path, bool quiet,
                  bool readerOption, bool adoptFileNames, bool batch, bool merge, const BPath* searchFolder);
// The same over a file already classified (ClassifyLoadSource): the readers
// take its bytes and do not judge the file again.
int32_t LoadPatchFromSource(BEngine* engine, int32_t slotIndex, int32_t groupIndex, const LoadSource& source,
                            bool quiet, bool readerOption, bool adoptFileNames, bool batch, bool merge,
                            const BPath* searchFolder);
// The form with a trailing option that older callers pass; the option changes
// nothing.
int32_t LoadPatch(BEngine* engine, int32_t slotIndex, int32_t groupIndex, const BPath& path, bool quiet,
                  bool readerOption, bool adoptFileNames, bool batch, bool merge, const BPath* searchFolder,
                  int32_t finalOption);

// The entry point's second form: a whole multi from a host's state stream, read
// at the stream's position. The multi is replaced only once the read completed;
// true when it was.
bool LoadPatch(BEngine* engine, OV::GP::Stream& stream);
// The multi of a host's project state from its container, quietly and with
// nothing shown: the reader status (0 read and finished, 1 cancelled, else a
// failure with the error's own text in `errorText` when it had one). A failed
// read leaves the multi as it was.
int32_t ReadHostProjectMulti(BEngine* engine, const BOVSRepository& repository, const BPath& sampleRoot,
                             std::string* errorText);
// The same for a current-format binary multi (patch header and body) in memory.
int32_t ReadHostProjectMultiBytes(BEngine* engine, const void* data, size_t length, std::string* errorText);
// An instrument from a sound container a host kept, into slot 0; once it is
// read it replaces the multi's instruments. A LoadPatchResult; `filesMissing`
// (may be null) tells whether files it names were not found.
int32_t LoadPatchFromRepository(BEngine* engine, const BOVSRepository& repository, bool* filesMissing);

// An instrument state (a sound container holding one instrument) into the
// program index, quietly: read into a fresh program that replaces the one
// there only once the read completed. The slot's own values stay, and the
// zones and groups keep the selection marks the state holds. A
// LoadPatchResult.
int32_t LoadProgramStateFromRepository(BEngine* engine, int32_t programIndex, const BOVSRepository& repository);

// Current-format reader status -> result, showing the message of the result.
int32_t ReportLoadError(BEngine* engine, int32_t status);
// Status of the older readers -> result, showing the message of the result.
int32_t ReportLegacyLoadError(int32_t status);

// The missing-file table shared by the loads of a batch, the calling
// thread's own.
MissingFileTable& GetSharedMissingFileTable();
// The sample files the zones of the calling thread's last load name and that were neither
// there nor found for them (nor ignored by the user), each once. Their zones
// stay, with the stored sample records and no sample data; a quiet load
// tells of missing samples only here.
const std::vector<BPath>& GetSamplesNotFound();
// The user half of the missing-file check (the engine's dialogs); null: a
// missing file cancels a load that is not quiet.
void SetLoadMissingFileResolver(MissingFileResolver* resolver);

// The reader over the bytes a classification read (ClassifyLoadSource,
// ClassifyFileSource): a plain patch reader for version class 3, a container
// reader for class 4, else null. The file is not opened again unless its
// content was too large to be held, and then only while it is unchanged.
std::unique_ptr<SER::BinPatchData> CreateSourceReader(BEngine* engine, const LoadSource& source,
                                                      OV::SOUND::SoundInfo& soundInfo);
// Positions the stream at the first instrument object record (behind its chunk
// head or program position); false when there is none.
bool SeekFirstProgram(OV::GP::Stream& stream);

// The older roads (kit and second generation). By default they run the legacy
// reader entries; a null loader puts the default back.
struct LegacyLoadRequest {
    int32_t kind = 0; // 1 multi, 2 bank, 3 instrument, 5 group
    int32_t slotIndex = -1;
    int32_t groupIndex = -1;
    bool readerOption = false;
    bool merge = false;
    bool scanOnly = false; // pre-scan the file's references into the shared table
};
// The progress display the older readers of this thread's loads report to and
// ask whether the user stops them; a progress job sets it for its load.
class LegacyLoadProgressScope {
public:
    explicit LegacyLoadProgressScope(LegacyProgress* progress);
    ~LegacyLoadProgressScope();
    LegacyLoadProgressScope(const LegacyLoadProgressScope&) = delete;
    LegacyLoadProgressScope& operator=(const LegacyLoadProgressScope&) = delete;

private:
    LegacyProgress* previous_;
};
// The same for the current format's reader: its objects report to the glue,
// and the glue's abort request stops the read (the load is then cancelled).
class BinaryLoadProgressScope {
public:
    explicit BinaryLoadProgressScope(SER::ProgressGlue* glue);
    ~BinaryLoadProgressScope();
    BinaryLoadProgressScope(const BinaryLoadProgressScope&) = delete;
    BinaryLoadProgressScope& operator=(const BinaryLoadProgressScope&) = delete;

private:
    SER::ProgressGlue* previous_;
};
using LegacyPatchLoader = int32_t (*)(BEngine* engine, const BPath& path, const LegacyLoadRequest& request);
void SetLegacyPatchLoaders(LegacyPatchLoader kitLoader, LegacyPatchLoader secondGenerationLoader);

#pragma once
// What one load or save carries beside the bytes of its objects: the writer's
// open chunks, the folders relative paths are resolved against, the file's
// application version or the writer's path mode, the slot being loaded, the
// optional progress and abort channel, and the three path tables. Objects never
// write a path inline: they add it to a table and store its index; the tables
// travel once per file as the file-reference table chunk, read before any object
// so that missing or changed files can be resolved first.

#include "formats/files/BPath.h"
#include "formats/serialization/ChunkWriter.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class BEngine;
class BModelServices;
class BProgram;

namespace OV::GP {
class Stream;
}

namespace SER {
class ProgressGlue;
class ProgressObserver;
class UserAbortRequest;
} // namespace SER

// File times of the path tables: microseconds since 1970, or one of the special
// values below.
namespace PatchFileTime {
inline constexpr int64_t kNoTime = INT64_MIN;
inline constexpr int64_t kMinusInfinity = INT64_MIN + 1;
inline constexpr int64_t kPlusInfinity = INT64_MAX;
} // namespace PatchFileTime

// 0 no time, 1 minus infinity, 2 plus infinity, 5 an ordinary value.
int32_t ClassifyDurationSpecial(int64_t value);

// One entry of the shared missing-file table.
struct PathMapEntry {
    static constexpr int32_t kStateChanged = 2;
    static constexpr int32_t kStateMissing = 3;
    static constexpr int32_t kStateIgnored = 4;

    explicit PathMapEntry(const BPath& path);

    BPath resolvedPath;
    std::vector<BPath> candidates;
    BPath secondPath;
    int64_t fileTime = PatchFileTime::kNoTime;
    int32_t state = kStateMissing;
};

// Paths with a converter (a special-path object) come first, ordered by the
// object's text byte by byte; all others follow, ordered by their names.
struct MissingFileKeyLess {
    bool operator()(const BPath& a, const BPath& b) const;
};
// The paths met while instruments load, each with what was found for it.
class PathMap : public std::map<BPath, PathMapEntry, MissingFileKeyLess> {
public:
    // The key's entry, or null; a key with a converter never matches one
    // without, even where both name the same file.
    value_type* Find(const BPath& key);
    const value_type* Find(const BPath& key) const;
    // Whether a path is still neither found nor ignored by the user.
    bool HasUnresolved() const;
};
using MissingFileTable = PathMap;

// The user half of resolving missing files (the engine's dialogs).
class MissingFileResolver {
public:
    virtual ~MissingFileResolver() = default;
    // False when no dialog may be raised now.
    virtual bool MayShowDialog() = 0;
    // Lets the user find or ignore the entries; false when the user cancelled.
    virtual bool ShowMissingFileDialog(const BPath& patchFolder, MissingFileTable& table) = 0;
    // Marks the load as cancelled.
    virtual void SetLoadCancelled() = 0;
};

class PatchStreamContext {
public:
    // Path modes of a writing context.
    static constexpr int32_t kPathUnchanged = 0;
    static constexpr int32_t kPathRelative = 1;
    static constexpr int32_t kPathFileNameOnly = 2;
    static constexpr int32_t kPathLibraryRelative = 3;

    static constexpr uint16_t kFileReferencesChunkId = 75;
    static constexpr uint16_t kOldFileReferencesChunkId = 61;
    static constexpr uint16_t kFileReferencesVersion = 2;
    static constexpr int32_t kSlotTableSize = 64;

    // Sample statuses of table B after the missing-file check.
    static constexpr int32_t kSampleUnchanged = 1;
    static constexpr int32_t kSampleChanged = 2;
    static constexpr int32_t kSampleMissing = 3;

    struct SampleFileEntry {
        BPath path;
        int64_t fileTime = PatchFileTime::kNoTime;
        int32_t value = 0;
        int32_t status = 0;
    };
    struct ProgramFileEntry {
        BPath path;
        int32_t value = 0;
    };

    // A context without folders, library or version (a reader of bare chunks).
    PatchStreamContext();
    // Reading: the application version is packed major first (5.5.0.255 is
    // 0x050500FF).
    static std::unique_ptr<PatchStreamContext> ForReading(BEngine* engine, const BPath& patchFolder, int32_t libraryKey1,
                                                          int32_t libraryKey2, uint32_t appVersion);
    // Writing with a path mode (0..3).
    static std::unique_ptr<PatchStreamContext> ForWriting(BEngine* engine, const BPath& patchFolder, int32_t libraryKey1,
                                                          int32_t libraryKey2, int32_t pathMode);
    PatchStreamContext(const PatchStreamContext&) = delete;
    PatchStreamContext& operator=(const PatchStreamContext&) = delete;
    virtual ~PatchStreamContext();

    SER::ChunkWriter& GetChunkWriter() { return chunkWriter_; }

    // --- Progress and abort -------------------------------------------------
    // Either may be null. The context does not own these.
    void SetProgress(SER::ProgressObserver* observer, SER::UserAbortRequest* abortRequest);
    // The context owns the glue and reports through both of its parts.
    void AdoptProgressGlue(std::unique_ptr<SER::ProgressGlue> glue);
    SER::ProgressObserver* GetProgressObserver() const { return observer_; }
    SER::UserAbortRequest* GetAbortRequest() const { return abortRequest_; }

    // Progress of a large object's reader; each does nothing without an observer.
    void ProgressBegin(const char* label, int32_t total);
    void ProgressBeginPart(const char* label, int32_t total);
    void ProgressStepMain();
    // Steps the part counter, then throws SER::BUserAbort when a stop was asked for.
    void ProgressStepPart();
    // Throws SER::BUserAbort when the abort request says so.
    void CheckAbort();

    // --- What the file's objects read -----------------------------------------
    BEngine* GetEngine() const { return engine_; }
    // The engine's services to the model's objects; null without an engine.
    BModelServices* GetServices() const { return services_; }
    // The engine, which sits above this file, tells how its services are found.
    using ServicesLookup = BModelServices* (*)(BEngine* engine);
    static void SetServicesLookup(ServicesLookup lookup);
    bool IsWriting() const { return writing_; }
    uint32_t GetAppVersion() const { return writing_ ? 0 : modeWord_; }
    // The mode word of a writer is its path mode, which a version must not replace.
    void SetAppVersion(uint32_t version)
    {
        if (!writing_)
            modeWord_ = version;
    }
    int32_t GetPathMode() const { return writing_ ? static_cast<int32_t>(modeWord_) : kPathUnchanged; }
    const BPath& GetPatchFolder() const { return patchFolder_; }
    const BPath& GetLibraryFolder() const { return libraryFolder_; }
    void SetLibraryFolder(const BPath& folder) { libraryFolder_ = folder; }
    const BPath& GetCommonFilesFolder() const { return commonFilesFolder_; }
    void SetCommonFilesFolder(const BPath& folder) { commonFilesFolder_ = folder; }
    int32_t GetLibraryKey1() const { return libraryKey1_; }
    int32_t GetLibraryKey2() const { return libraryKey2_; }

    bool presetFlag = false;
    bool noSpace = false;
    // Reading: set while existing engine objects are updated in place, so that
    // readers take only what differs (a shape in use is then not rebuilt).
    bool resourceFlag = false;
    // Reading: where the objects go; the program index is slot x 128 + position.
    int32_t containerIndex = -1;
    int32_t slotIndex = -1;
    int32_t programIndex = -1;
    int32_t groupIndex = -1;
    // Reading: the program being read when it is not (yet) the one at
    // programIndex in the rack (an instrument or group read apart).
    BProgram* program = nullptr;
    uint8_t readerOption = 0;
    uint8_t groupImport = 0;
    uint8_t merge = 0;
    // Bank program slots as stored -> engine slots they were loaded into.
    std::array<int32_t, kSlotTableSize> slotRemap;
    // Writing: zone option and the single slot to write (-1 for all).
    uint16_t zoneOption = 1;
    int32_t writeSlot = -1;

    // --- Names nobody knows -------------------------------------------------------
    // What a load or save could not resolve: a stored name that no registry
    // knows (`what` "parameter name", "target name"), or an id to be stored
    // that has no name ("parameter id", "target kind"). None of these stops
    // the load or save; the listener (null: nobody) hears each text of a kind
    // once per context, and every time when there is no context.
    using UnresolvedNameListener = void (*)(const char* what, const std::string& text);
    static void SetUnresolvedNameListener(UnresolvedNameListener listener);
    static void ReportUnresolvedName(PatchStreamContext* context, const char* what, std::string_view text);

    // --- Path tables ------------------------------------------------------------
    // Each call appends an entry (duplicates are not merged) and writes its index
    // as i32, -1 for an empty path.
    void AddPath(OV::GP::Stream& stream, const BPath& path);
    void AddPathWithMode(OV::GP::Stream& stream, const BPath& path);
    void AddProgramFile(OV::GP::Stream& stream, const BPath& path, int32_t flag);
    // The same without the path mode, for a path already made relative to a
    // placeholder (an impulse response under the common-files folder).
    void AddProgramFileUnchanged(OV::GP::Stream& stream, const BPath& path, int32_t flag);
    void AddSampleFile(OV::GP::Stream& stream, const BPath& path, int64_t fileTime, int32_t value);
    // Read an i32 index: negative clears the target, one beyond the table throws
    // SER::BWrongValue.
    void ReadPathRef(OV::GP::Stream& stream, BPath& target) const;
    void ReadPathRefNoHash(OV::GP::Stream& stream, BPath& target) const;
    void ReadProgramFileRef(OV::GP::Stream& stream, BPath& target, int32_t& flag) const;
    // The table-B entry for a stored index; null for a negative index.
    const SampleFileEntry* ReadSampleFileRef(OV::GP::Stream& stream) const;

    // The path as the writer's mode stores it.
    BPath TransformPath(const BPath& path) const;

    // The file-reference table chunk.
    void WriteFileReferences(OV::GP::Stream& stream);
    // The body of a file-reference table chunk whose head was read (id 75 or 61).
    void ReadFileReferencesBody(OV::GP::Stream& stream, uint16_t chunkId);
    // Walks the chunks from the stream's position to the first file-reference
    // table, reads it, and goes back to where it started. False when there is none.
    bool ReadFileReferences(OV::GP::Stream& stream);

    const std::vector<BPath>& GetPathTable() const { return pathTable_; }
    const std::vector<SampleFileEntry>& GetSampleTable() const { return sampleTable_; }
    // For reads that skip the missing-file check (images in memory): every
    // sample of table B counts as present and unchanged.
    void MarkAllSamplesUnchanged()
    {
        for (SampleFileEntry& entry : sampleTable_)
            entry.status = kSampleUnchanged;
    }
    const std::vector<ProgramFileEntry>& GetProgramFileTable() const { return programTable_; }

    // --- Missing files ----------------------------------------------------------
    // Every path of tables A, B and C (impulse responses included).
    std::vector<BPath> GetReferencedFiles() const;
    static void InsertMissingFile(MissingFileTable& table, const BPath& path, int32_t state, const BPath* resolved,
                                  int64_t time);
    void CollectMissingFiles(MissingFileTable& table);
    // The paths found (with their statuses and times) replace the references;
    // entries ignored or not found leave them as they are.
    void ApplyFileResolutions(MissingFileTable& table);
    // Collects, asks the user when something is missing, applies. False when no
    // dialog may be shown or the user cancelled; nothing is applied then.
    bool ResolveMissingFiles(MissingFileTable& table, MissingFileResolver* resolver);
    MissingFileTable* GetMissingFileTable() const { return missingTable_; }

private:
    void ReadPathIndex(OV::GP::Stream& stream, BPath& target, bool hash) const;
    void ReadTablePath(OV::GP::Stream& stream, BPath& target) const;
    // The file time of a container, from the cache or the disk (then cached).
    static bool GetContainerTime(const BPath& container, int64_t& time);
    static bool GetPlainFileTime(const BPath& path, int64_t& time);
    static bool TimesMatchPlain(int64_t stored, int64_t actual);
    static bool TimesMatchContainer(int64_t stored, int64_t actual);

    SER::ChunkWriter chunkWriter_;
    std::unique_ptr<SER::ProgressGlue> ownedGlue_;
    SER::ProgressObserver* observer_ = nullptr;
    SER::UserAbortRequest* abortRequest_ = nullptr;

    BEngine* engine_ = nullptr;
    BModelServices* services_ = nullptr;
    bool writing_ = false;
    uint32_t modeWord_ = 0;
    int32_t libraryKey1_ = 0;
    int32_t libraryKey2_ = 0;
    BPath patchFolder_;
    BPath libraryFolder_;
    BPath commonFilesFolder_;

    std::vector<BPath> pathTable_;
    std::vector<SampleFileEntry> sampleTable_;
    std::vector<ProgramFileEntry> programTable_;
    MissingFileTable* missingTable_ = nullptr;
    std::set<std::pair<std::string, std::string>> reportedNames_;
};

#pragma once
// Writes the multi, one rack slot (an instrument bank), one instrument or one
// group of an instrument to a patch file, with its samples left where they are,
// copied beside the patch, or packed with the patch into one file container (a
// monolith). The patch is a sound container: a preset item with the binary
// patch header, its chunk item with the objects, the sound information and,
// for an instrument, its controller pages and identifier.
//
// A save never touches the earlier file until the new one is complete: the file
// is written beside the target under a temporary name and then renamed over it.
// The one exception is a monolith whose samples are all inside it already: its
// new patch is appended to it, and a failed append cuts the file back.
// A failed or cancelled save leaves the earlier file as it was and says so in its
// result and its error text.

#include "engine/processing/BProcessingLocks.h"
#include "formats/files/BPath.h"
#include "formats/files/BinPatchHeader.h"
#include "gp/FileContainerStorage.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BEngine;
class BBank;
class BProgram;
class BSamplePoolItem;
class BSampleInfo;
class BZone;
class PatchStreamContext;

namespace OV::GP {
class Stream;
}
namespace SER {
class UserAbortRequest;
}

// The save options of every saver (PatchSaver::Setup fills the first ones
// for SavePatch by container and kind; the host-state writers set the rest).
struct PatchSaverSettings {
    BEngine* engine = nullptr;
    int32_t containerIndex = -1; // -1: the whole multi
    int32_t programIndex = -1;   // < 0: the whole container (a bank)
    BPath target;
    BPath samplesFolder;
    int32_t sampleMode = 0; // saver kind: 0 patch only, 1 with samples, 2 monolith
    // Without samples, store the samples' paths as they are rather than
    // relative to the patch's folder.
    bool absoluteSamplePaths = false;
    bool direct = true; // write the samples on the calling thread
    int32_t bankProgram = -1; // with programIndex < 0: this program of the bank only
    bool compressSamples = false;
    // The samples go where `sampleMap` says (a sample path's UTF-8 text to its
    // target), existing targets are kept and no samples folder is made.
    bool useSampleMap = false;
    const std::map<std::string, BPath>* sampleMap = nullptr;
    int32_t firstContainer = -1;
    int32_t endContainer = 0;

    int32_t groupIndex = -1; // >= 0: a group file of that group
    bool keepFolderStructure = false;
    OV::GP::Stream* outputStream = nullptr; // when set, the file's bytes go here instead of the target
    std::string extensionOverride;
    // The header's time stamp; the current time when unset.
    std::optional<uint32_t> headerTime;
    // Polled between the steps of the save; a request stops it with nothing replaced.
    SER::UserAbortRequest* abortRequest = nullptr;
    // A saved file or a host's state outlives the run: the samples it names
    // leave the deferred deletion list. An undo step's copy does not.
    bool outlivesTheRun = true;
};

class PatchSaver {
public:
    // Results of Save and SavePatch.
    static constexpr int32_t kSaved = 0;
    static constexpr int32_t kFailed = -1;
    static constexpr int32_t kCancelled = -2; // the user declined or cancelled

    // Header object kinds.
    static constexpr int32_t kKindMulti = 0;
    static constexpr int32_t kKindInstrument = 1;
    static constexpr int32_t kKindBank = 2;
    static constexpr int32_t kKindGroup = 4;

    static constexpr const char* kTempSuffix = ".~tmp__";
    static constexpr const char* kOverwriteMonolithQuestion =
        "WARNING: you are about to overwrite a monolithic patch with a non-monolithic one. If doing so, you will "
        "LOSE all contained samples!\n\nReally proceed?";
    static constexpr const char* kSamplesNotWrittenMessage =
        "One or more samples could not be written to disk.\nYour patch has not been saved.\n\nPossible "
        "reasons:\n - the original samples were removed\n - an external drive was disconnected\n - the target "
        "drive is full";
    static constexpr const char* kMonolithTooBigMessage = "Cannot save as monolith - total file size is too big";
    // 125 x 2^24 bytes.
    static constexpr uint64_t kMonolithSizeLimit = 2097152000ull;

    explicit PatchSaver(const PatchSaverSettings& settings);
    PatchSaver(const PatchSaver&) = delete;
    PatchSaver& operator=(const PatchSaver&) = delete;
    virtual ~PatchSaver();

    // The options of a save by container and kind; the first and end container are the
    // container and the one after it.
    void Setup(int32_t containerIndex, int32_t programIndex, const BPath& patchPath, const BPath& sampleFolder,
               int32_t kind, uint8_t pathOption, uint8_t direct, int32_t bankProgram, uint8_t compress,
               uint8_t useSampleMap, const std::map<std::string, BPath>* sampleMap);
    const PatchSaverSettings& GetSettings() const { return settings_; }

    // True to stop: the user declined to overwrite a monolith with a plain patch.
    virtual bool ConfirmOverwrite();
    // 0, or -1 (failure or cancel).
    virtual int32_t SaveSamples() { return 0; }
    // Takes the guards of the slots the save reads (every slot for a multi)
    // unless it holds them already; they are held until the saver goes, so
    // that what an unfinished save puts back is under them too.
    void GuardSavedSlots();
    // kSaved, kFailed or kCancelled. Guards the saved slots first.
    int32_t Save();
    // 0 success.
    virtual int32_t WriteMonolith(const std::filesystem::path& patchFile, const BinPatchHeader& header);

    bool IsCancelled() const { return cancelled_; }
    // What went wrong, empty after a save that succeeded.
    const std::string& GetError() const { return error_; }
    int32_t GetKind() const { return kind_; }

    // The header of the last save as written.
    const BinPatchHeader& GetHeader() const { return header_; }

    // Writes the bytes to a temporary file beside the target and renames it over
    // the target. False, with the target as it was and no temporary left, on failure.
    static bool ReplaceFileWithBytes(const std::filesystem::path& target, const void* data, size_t n,
                                     std::string& error);
    // The same with the bytes of another file.
    static bool CopyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& target,
                                  std::string& error);
    // Renames a finished temporary file over the target; on failure the
    // temporary is removed and the target left as it was.
    static bool RenameOver(const std::filesystem::path& temp, const std::filesystem::path& target,
                           std::string& error);
    // A sample file written in the compressed sample format; false with `error` set.
    static bool WriteCompressedCopy(const BPath& source, const std::filesystem::path& target, std::string& error);
    // The path's last element, the file name of a file path.
    static std::string LastName(const BPath& path);

protected:
    struct SampleEntry {
        BSamplePoolItem* item = nullptr;
        BPath source;
        BPath written; // where this save put it (or the name it has inside a monolith)
        std::string name; // file name, distinct among the entries
        uint64_t size = 0;
        // The last-write time the patch stores for the written copy, in
        // microseconds since 1970; none keeps the item's own time.
        std::optional<int64_t> writtenTime;
        // The record of a compressed copy as read back from it; none keeps the
        // item's own (the written file is the source's bytes).
        std::shared_ptr<BSampleInfo> writtenInfo;
    };

    // A file the patch refers to besides its samples (an impulse response or a
    // wallpaper picture), with the object paths that name it.
    struct FurtherFileEntry {
        BPath source;
        BPath written;
        std::string name;
        uint64_t size = 0;
        std::vector<BPath*> refs;
    };
    // Points the further files' objects at their written copies while the
    // patch is written, and back afterwards.
    class FurtherFileGuard {
    public:
        explicit FurtherFileGuard(PatchSaver& saver);
        ~FurtherFileGuard();
        FurtherFileGuard(const FurtherFileGuard&) = delete;
        FurtherFileGuard& operator=(const FurtherFileGuard&) = delete;

    private:
        std::vector<std::pair<BPath*, BPath>> originals_;
    };

    // The impulse responses of the saved objects' convolution effects and the
    // wallpapers that lie outside the target's folder.
    void CollectFurtherFiles();
    // Copies the further files into the samples folder (their own subfolders
    // unless the folder structure is kept); false with the error set.
    bool WriteFurtherFiles(const std::filesystem::path& samplesFolder, std::vector<std::filesystem::path>& written,
                           std::vector<std::filesystem::path>& createdFolders);
    uint64_t GetFurtherFilesSize() const;
    // The record a compressed file's own header gives, without its block
    // table; null with `error` set when the file does not read back.
    static std::shared_ptr<BSampleInfo> ReadCompressedRecord(const std::filesystem::path& file, std::string& error);

    std::vector<FurtherFileEntry> impulseResponses_;
    std::vector<FurtherFileEntry> wallpapers_;

    // The programs of the saved range, in rack order.
    std::vector<BProgram*> CollectPrograms() const;
    // Every distinct sample used by the saved zones, each with a file name no
    // other entry has ("name 2.wav" for the second "name.wav").
    void CollectSamples();
    void Fail(const std::string& text);
    bool AbortRequested();

    PatchSaverSettings settings_;
    // Released after the derived savers' clean-up and this saver's lists.
    std::optional<BProcessingLocks::SlotGuard> savedSlots_;
    int32_t kind_ = kKindMulti;
    bool cancelled_ = false;
    bool saved_ = false;
    // Set while zones play files this save wrote.
    bool temporaryFilesInUse_ = false;
    std::string error_;
    int32_t pathMode_ = 0;
    BPath samplesBase_;
    std::vector<SampleEntry> samples_;
    BinPatchHeader header_;

private:
    int32_t RecordSaveSettings(const std::string& name);
    // After a save: the sample files the saved file names are no longer the
    // program's to delete (an edited copy stays with the instrument).
    void KeepSavedSamples();
    void FillHeader();
    // Writes the objects as chunks into the stream; throws on failure.
    void WriteObjects(OV::GP::Stream& stream, PatchStreamContext& context);
};

class PatchSaverWithSamples : public PatchSaver {
public:
    explicit PatchSaverWithSamples(const PatchSaverSettings& settings) : PatchSaver(settings) {}
    ~PatchSaverWithSamples() override;

    int32_t SaveSamples() override;
    virtual bool IsTooBigForMonolith();
    static bool ExceedsMonolithLimit(uint64_t totalBytes) { return totalBytes > kMonolithSizeLimit; }

protected:
    // Stops the engine while samples are written and zones re-pointed: the
    // audio thread reads the items this save changes. Held until the saver goes.
    void LockEngine();
    // The target the options' sample map gives the sample, or null.
    const BPath* MappedTarget(const BPath& source) const;

    // A sample this save wrote and the zones it moved onto it: they go back
    // to `previous` when the save does not complete.
    struct WrittenSample {
        BPath file;
        BPath previous;
        std::vector<BZone*> zones;
    };
    std::vector<WrittenSample> writtenSamples_;
    // Files this save wrote, removed again when it does not complete.
    std::vector<std::filesystem::path> writtenFiles_;
    std::vector<std::filesystem::path> createdFolders_;
    bool engineLocked_ = false;
};

class PatchSaverMonolith : public PatchSaverWithSamples {
public:
    explicit PatchSaverMonolith(const PatchSaverSettings& settings);

    bool ConfirmOverwrite() override { return false; }
    int32_t SaveSamples() override;
    int32_t WriteMonolith(const std::filesystem::path& patchFile, const BinPatchHeader& header) override;

    // Set when the target already holds every file the patch refers to: only
    // the patch is replaced, by a table of contents appended to the file.
    // Once the file holds more than 64 tables that name nothing current, the
    // save writes it afresh from its own items instead (beside it, then
    // renamed over it).
    bool IsUpdateOnly() const { return updateOnly_; }
    // The files to pack, in container order (the patch is added last).
    const std::vector<OV::GP::FileContainerContentSource>& GetPackList() const { return packList_; }

private:
    // True when every sample and further file already lies in the target container.
    bool EverythingInsideTarget() const;
    // Adds the file at source (a plain file, or an item of a monolith or
    // container, whose bytes are read now) to the pack list under name.
    bool AddToPackList(const BPath& source, const std::string& name);
    int32_t AppendPatch(const std::filesystem::path& target);
    int32_t BuildContainer(const std::filesystem::path& target);
    // Gives the target the time the patch stored for its items and tells the
    // container registry.
    void StampTarget(const std::filesystem::path& target);

    bool updateOnly_ = false;
    int64_t packTime_ = 0;
    std::vector<OV::GP::FileContainerContentSource> packList_;
    std::deque<std::vector<uint8_t>> packedBytes_; // items read from other containers
    std::filesystem::path stagingFolder_;          // compressed copies waiting to be packed
};

// The saver of a kind (0 patch only, 1 with samples, 2 monolith); null for another.
std::unique_ptr<PatchSaver> MakePatchSaver(int32_t kind, const PatchSaverSettings& settings);

// The save entry's steps around the saver's Save: the busy scope, the usage
// statistic of a whole multi, bank or instrument, the automation of script
// parameters the scripts no longer declare. -2 for a cancelled sample-map save.
int32_t RunEngineSave(PatchSaver& saver);

// The engine's save: makes the saver for the sample mode (another mode gives
// kFailed at once), runs it once and returns its result. The error text of a
// failed save goes to `error` when given.
int32_t SavePatch(const PatchSaverSettings& settings, std::string* error = nullptr);

// A save by container and kind with the options of PatchSaver::Setup, run as
// the engine's save (RunEngineSave); -1 for a kind no saver is made for.
int32_t SavePatch(BEngine& engine, int32_t containerIndex, int32_t programIndex, const BPath& patchPath,
                  const BPath& sampleFolder, int32_t kind, uint8_t pathOption, uint8_t direct, int32_t bankProgram,
                  uint8_t compress, uint8_t useSampleMap, const std::map<std::string, BPath>* sampleMap);

// A batch collect's save of the instrument in `slot`: its samples go to the
// destinations chosen for them (`targets[i]` for `sources[i]`), with the
// patch and no samples folder. The save's result; -2 when cancelled.
int32_t SaveProgramWithSampleMap(BEngine& engine, const std::vector<BPath>& sources, const std::vector<BPath>& targets,
                                 int32_t slot, const BPath& patchPath, bool compress);

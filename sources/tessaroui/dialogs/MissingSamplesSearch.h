#pragma once
// The automatic search of the missing-samples dialog: the entries it works on,
// the flags the dialog's timer polls, and the four strategies (database, every
// volume, desktop search, a chosen folder). The strategies run on the search
// thread (MissingSamplesSearchThread); the dialog form derives from this class
// and reads the entries, the flags and the progress text on its timer tick with
// Mutex() held. The search thread writes found paths, entry states, the
// progress text and listChanged only under that mutex, so the user-interface
// side never sees half an update and no user-interface object is touched from
// the worker.

#include "formats/files/BPath.h"
#include "formats/serialization/PatchStreamContext.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// One missing file of the dialog's list.
struct MissingSampleEntry {
    // The missing file's path as stored in the caller's map, and its element
    // there (alternative names in `candidates`, the found path in `resolvedPath`).
    const BPath* key = nullptr;
    PathMapEntry* element = nullptr;
    std::string fileName;
    std::string folderText;
    bool claimed = false;
    bool resolved = false;
    std::vector<BPath> candidateFolders;
};

// A place the whole-file-system search starts from.
struct MissingSamplesVolume {
    BPath root;
    bool ready = true;
};

// What the strategies ask of the rest of the system: the volume list, the
// sound database and the desktop search. The defaults are this system's: the
// mounted file systems that hold files, the sound database's sample and
// monolith items, and the bounded walk that stands in for a desktop search.
class MissingSamplesSources {
public:
    virtual ~MissingSamplesSources() = default;
    virtual std::vector<MissingSamplesVolume> GetVolumes() const;
    // Folders holding a sample file, or a monolith file, of that name.
    virtual std::vector<BPath> FindSampleFolders(const std::string& fileName) const;
    virtual std::vector<BPath> FindMonolithFolders(const std::string& fileName) const;
    // File paths the desktop search knows by that file name; empty on failure.
    // The query ends early, with what it found so far, once `cancel` is set.
    virtual std::vector<BPath> QueryDesktopSearch(const std::string& fileName, const std::atomic<bool>& cancel) const;
};

class MissingSamplesSearch {
public:
    // Without sources the defaults above are used; given ones must outlive the search.
    explicit MissingSamplesSearch(const MissingSamplesSources* sources = nullptr);
    virtual ~MissingSamplesSearch() = default;
    MissingSamplesSearch(const MissingSamplesSearch&) = delete;
    MissingSamplesSearch& operator=(const MissingSamplesSearch&) = delete;

    // UI thread, before any search: one entry per element of the map (which
    // must outlive the search), sorted by folder text; an element whose found
    // path is set counts as resolved.
    void SetEntries(MissingFileTable& map);

    // The strategies; search thread.
    void SearchFolders(const BPath& first, const BPath& second, bool checkDuplicates);
    void SearchDatabase(const BPath& first, const BPath& second, bool checkDuplicates);
    void SearchDesktop(const BPath& first, const BPath& second, bool checkDuplicates);

    // The found file under the folder (empty when none); entryIndex -1 collects
    // candidate folders for every entry instead.
    // A whole volume's walk stays on the device of its root.
    BPath SearchFolderTree(const BPath& folder, int32_t entryIndex, bool stayOnDevice = false);
    // The file of that name in the folder, or with alternatives allowed one of
    // its alternative types (in the table's order); a name in other letter case
    // counts. True with the existing path, under its real name, in `out`.
    bool FileExistsIn(const BPath& folder, const BPath& fileName, bool alternativesAllowed, BPath& out) const;
    // Places the other unresolved entries under the same old root as the found file.
    void ResolveRelated(const BPath& oldKey, const BPath& foundPath);
    void TakeSingleCandidates();
    void FinishRun();

    // Guards the entries, the found paths, the progress text and listChanged.
    std::mutex& Mutex() { return mutex_; }
    // The entries in list order; read them with Mutex() held while a search runs.
    const std::vector<MissingSampleEntry>& Entries() const { return entries_; }
    // What is being searched, for the progress bar; Mutex() held.
    const std::string& ProgressText() const { return progressText_; }

    std::atomic<bool> searching{false};
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> listChanged{false};
    std::atomic<bool> searchFinished{false};
    std::atomic<bool> ambiguityPending{false};
    std::atomic<bool> allowAlternativeTypes{false};
    std::atomic<bool> allResolved{false};

protected:
    // The dialog's own edits, on the UI thread while no search runs.
    std::vector<MissingSampleEntry>& MutableEntries() { return entries_; }
    // Found path set, entry resolved, the related entries placed, listChanged.
    void Resolve(size_t index, const BPath& found);

private:
    class VisitedFolders;

    BPath WalkFolderTree(const BPath& folder, int32_t entryIndex, VisitedFolders& visited);
    bool FindIgnoringCase(const BPath& folder, const std::vector<std::string>& names, BPath& out) const;
    void SetProgressText(std::string text);
    void EndDuplicateRun();
    void ForgetCandidates();
    bool DesktopQuery(size_t index, const BPath& path, bool checkDuplicates, std::string& lastName);

    const MissingSamplesSources* sources_;
    std::vector<MissingSampleEntry> entries_;
    std::string progressText_;
    std::mutex mutex_;
};

/*
 * Looks for missing files in folder trees, the sound database and the desktop search, and writes
 * each find into the caller's map through pointers held by the entries. Each strategy drops the
 * candidates of the run before and then works in one of two ways. The direct way settles an entry
 * at its first hit and uses the new place to find its neighbours. The duplicate way only collects
 * folders per entry and at the end takes those that have exactly one. Both ways end in FinishRun,
 * which publishes the outcome through atomic flags; cancelRequested is polled between steps, and
 * direct finds made before it stay.
 */
#include "tessaroui/dialogs/MissingSamplesSearch.h"

#include "formats/files/DesktopSearchQuery.h"
#include "tessaroui/database/DatabaseFiles.h"

#include "formats/files/BFile.h"
#include "formats/files/BFilePathOps.h"
#include "formats/files/BFolderIterator.h"
#include "platform/FileStatus.h"
#include "platform/MountedVolumes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace {

// One row of the table: a file type and the types that may replace it. The extension is compared
// with GetExtensionUpper, so it has to be written in upper case here.
struct MissingSearchAlternatives {
    std::string_view extension;
    // Readers stop at the first empty slot, so a type placed after an empty one would not be
    // tried.
    std::array<std::string_view, 3> alternatives;
};

// Tried in this order when alternative file types are allowed.
constexpr std::array<MissingSearchAlternatives, 6> kMissingSearchAlternatives{{
    {"AIF", {"AIFF", "QCW", "WAV"}},
    {"AIFF", {"AIF", "QCW", "WAV"}},
    {"QCW", {"AIF", "AIFF", "WAV"}},
    {"WAV", {"AIF", "AIFF", "QCW"}},
    {"PNG", {"TGA", "", ""}},
    {"TGA", {"PNG", "", ""}},
}};

// Null when the type has no row, which callers take as "no alternatives". The pointer leads into
// the constant table and stays valid.
const MissingSearchAlternatives* missingSearchAlternativesOf(const BPath& name)
{
    const std::string extension = name.GetExtensionUpper();
    for (const MissingSearchAlternatives& row : kMissingSearchAlternatives)
        if (row.extension == extension)
            return &row;
    return nullptr;
}

bool missingSearchSameIgnoringCase(std::string_view a, std::string_view b)
{
    // The size test comes first because std::equal takes its length from a alone and would read
    // past a shorter b. The casts are needed since std::tolower is undefined for negative char
    // values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Works on a copy, so one folder can be joined with many names in a loop.
BPath missingSearchJoin(const BPath& folder, const BPath& fileName)
{
    BPath path = folder;
    path.MakeFolder();
    path.Append(fileName);
    return path;
}

// The one text form used for names here. DesktopQuery compares two such texts, so both sides must
// come from this function.
std::string missingSearchText(const BPath& path)
{
    std::string text;
    path.FormatPlain(text, BPath::kStyleNative);
    return text;
}

BPath missingSearchName(const std::string& fileName)
{
    BPath name;
    name.SetFromString(fileName);
    return name;
}

} // namespace

std::vector<MissingSamplesVolume> MissingSamplesSources::GetVolumes() const
{
    std::vector<MissingSamplesVolume> volumes;
    for (const std::string& point : platform::FileSystemMountPoints()) {
        BPath root;
        root.SetFromString(point.c_str());
        // Each mount point counts as ready; only another source can report a volume that
        // SearchFolders has to skip.
        volumes.push_back({root, true});
    }
    return volumes;
}

std::vector<BPath> MissingSamplesSources::FindSampleFolders(const std::string& fileName) const
{
    std::vector<BPath> folders;
    FindSamplesInDatabase(missingSearchName(fileName), folders);
    return folders;
}

std::vector<BPath> MissingSamplesSources::FindMonolithFolders(const std::string& fileName) const
{
    std::vector<BPath> folders;
    FindMonolithsInDatabase(missingSearchName(fileName), folders);
    return folders;
}

std::vector<BPath> MissingSamplesSources::QueryDesktopSearch(const std::string& fileName,
                                                             const std::atomic<bool>& cancel) const
{
    DesktopSearchQuery query;
    std::vector<BPath> paths;
    // A failed query looks the same to the caller as one without hits: an empty list.
    if (!query.Run(fileName, &cancel))
        return paths;
    for (int32_t row = 0; row < query.GetResultCount(); ++row) {
        BPath path = query.GetResultPath(row);
        if (!path.IsEmpty())
            paths.push_back(std::move(path));
    }
    return paths;
}

// The folders one walk has entered, by device and inode, so that a link back to
// a parent folder does not send the walk round for ever. A volume's walk stays
// on the device of its root: the other volumes are walked on their own, and
// the pseudo file systems mounted inside it not at all.
class MissingSamplesSearch::VisitedFolders {
public:
    explicit VisitedFolders(bool stayOnDevice) : stayOnDevice_(stayOnDevice) {}
    // False when the folder was entered before in this walk, or lies on another device.
    bool Enter(const BPath& folder)
    {
        // A folder whose identity cannot be read is entered without being recorded, so neither the
        // repeat test nor the device test applies to it.
        platform::FileIdentity identity;
        if (!GetFileIdentity(folder, identity))
            return true;
        if (stayOnDevice_) {
            // The first folder with a readable identity sets the device. The walk enters its root
            // first, so this is normally the root's device.
            if (!device_) device_ = identity.device;
            if (identity.device != *device_) return false;
        }
        // insert reports false in second when the pair is already there, so test and record are
        // one step.
        return seen_.insert({identity.device, identity.inode}).second;
    }

private:
    bool stayOnDevice_;
    std::optional<uint64_t> device_;
    std::set<std::pair<uint64_t, uint64_t>> seen_;
};

MissingSamplesSearch::MissingSamplesSearch(const MissingSamplesSources* sources)
    : sources_(sources)
{
    if (sources_ == nullptr) {
        // Created once, on first need, and shared by all searches that were given no sources; it
        // lives to the end of the program, so the stored pointer stays good.
        static const MissingSamplesSources defaults;
        sources_ = &defaults;
    }
}

void MissingSamplesSearch::SetEntries(MissingFileTable& map)
{
    entries_.clear();
    entries_.reserve(map.size());
    for (auto& [key, element] : map) {
        MissingSampleEntry entry;
        // Key and element are pointers into the map, not copies. Results land directly in the
        // caller's table, and no element may be removed from it while the entries are in use.
        entry.key = &key;
        entry.element = &element;
        entry.fileName = missingSearchText(key.GetFileName());
        entry.folderText = missingSearchText(key.GetFolder());
        entry.resolved = !element.resolvedPath.IsEmpty();
        entries_.push_back(std::move(entry));
    }
    // Files of one folder end up next to each other, and the stable sort keeps the map's order
    // among them. Entry indexes mean positions after this sort, so the list must not be reordered
    // during a search.
    std::stable_sort(entries_.begin(), entries_.end(), [](const MissingSampleEntry& a, const MissingSampleEntry& b) {
        return a.folderText < b.folderText;
    });
}

// Takes the mutex itself. It is not recursive, so calling this from code that already holds it,
// such as ResolveRelated under Resolve, would deadlock.
void MissingSamplesSearch::SetProgressText(std::string text)
{
    const std::lock_guard lock(mutex_);
    progressText_ = std::move(text);
}

// Names from instruments made where letter case does not tell files apart often
// differ in case from the files on disk. One listing serves all the names; an
// earlier name wins, and of several spellings of one name the byte-wise
// smallest, so the choice does not follow the listing order.
bool MissingSamplesSearch::FindIgnoringCase(const BPath& folder, const std::vector<std::string>& names,
                                            BPath& out) const
{
    BFolderIterator iterator;
    // A folder that cannot be listed counts as holding no match. The out path is written only when
    // a match is found.
    if (iterator.Start(folder, false, false, false, false, true) != BFolderIterator::kOk)
        return false;
    size_t bestIndex = names.size();
    std::string best;
    while (iterator.Next() == BFolderIterator::kOk) {
        if (iterator.IsFolder())
            continue;
        const std::string candidate = iterator.GetName();
        // Names after the best one so far are no longer compared. With names kick.wav, kick.aif
        // and a listing of KICK.AIF, Kick.wav, KICK.WAV, the best index goes from 2 (none) to 1,
        // then to 0; KICK.WAV then replaces Kick.wav because it is byte-wise smaller.
        for (size_t i = 0; i < std::min(names.size(), bestIndex + 1); ++i) {
            if (!missingSearchSameIgnoringCase(candidate, names[i]))
                continue;
            if (i < bestIndex || candidate < best) {
                bestIndex = i;
                best = candidate;
                out = iterator.GetCurrentPath();
            }
            break;
        }
    }
    return bestIndex < names.size();
}

bool MissingSamplesSearch::FileExistsIn(const BPath& folder, const BPath& fileName, bool alternativesAllowed,
                                        BPath& out) const
{
    // The exact name is tried first, which saves listing the folder in the plain case and lets it
    // win over other spellings.
    const BPath path = missingSearchJoin(folder, fileName);
    if (path.Exists()) {
        out = path;
        return true;
    }
    // Without an element the index of the last one would be -1.
    if (fileName.GetElementCount() == 0)
        return false;
    // The wanted name stays at position 0 and so beats every alternative type. The upper-case
    // extensions added below do no harm, as the listing is compared without regard to case.
    std::vector<std::string> names{fileName.GetElementName(fileName.GetElementCount() - 1)};
    if (alternativesAllowed)
        if (const MissingSearchAlternatives* row = missingSearchAlternativesOf(fileName))
            for (const std::string_view alternative : row->alternatives) {
                if (alternative.empty())
                    break;
                BPath other = fileName;
                other.ReplaceExtension(alternative);
                names.push_back(other.GetElementName(other.GetElementCount() - 1));
            }
    return FindIgnoringCase(folder, names, out);
}

BPath MissingSamplesSearch::SearchFolderTree(const BPath& folder, int32_t entryIndex, bool stayOnDevice)
{
    // A fresh record for each walk: the search for the next entry has to enter the same folders
    // again.
    VisitedFolders visited(stayOnDevice);
    return WalkFolderTree(folder, entryIndex, visited);
}

// Depth first, the folder itself before its subfolders. An empty result means not found, already
// visited, not listable or cancelled alike, so callers check cancelRequested on their own.
BPath MissingSamplesSearch::WalkFolderTree(const BPath& folder, int32_t entryIndex, VisitedFolders& visited)
{
    if (!visited.Enter(folder))
        return {};
    SetProgressText(missingSearchText(folder));
    const bool alternatives = allowAlternativeTypes;
    BPath found;
    // All names of the entry are tried in this folder before going deeper, so an alternative name
    // found here wins over the entry's own name in a subfolder. With index -1 nothing is returned,
    // which keeps the walk going through the whole tree.
    if (entryIndex >= 0) {
        const MissingSampleEntry& entry = entries_[static_cast<size_t>(entryIndex)];
        if (FileExistsIn(folder, entry.key->GetFileName(), alternatives, found))
            return found;
        for (const BPath& alternative : entry.element->candidates)
            if (FileExistsIn(folder, alternative.GetFileName(), alternatives, found))
                return found;
    } else {
        // Exact names only: the single candidate is taken later as folder plus name.
        for (MissingSampleEntry& entry : entries_)
            if (missingSearchJoin(folder, entry.key->GetFileName()).Exists())
                entry.candidateFolders.push_back(folder);
    }
    BFolderIterator iterator;
    if (iterator.Start(folder, true, false, true, false, false) != BFolderIterator::kOk)
        return {};
    while (!cancelRequested && iterator.Next() == BFolderIterator::kOk) {
        // The iterator's path is reused by its next step.
        const BPath subfolder = iterator.GetCurrentPath();
        found = WalkFolderTree(subfolder, entryIndex, visited);
        if (!found.IsEmpty())
            return found;
    }
    return {};
}

void MissingSamplesSearch::Resolve(size_t index, const BPath& found)
{
    const std::lock_guard lock(mutex_);
    entries_[index].element->resolvedPath = found;
    // Set before ResolveRelated runs, which skips resolved entries and so leaves the path just
    // stored alone. ResolveRelated takes no lock and relies on the one held here.
    entries_[index].resolved = true;
    ResolveRelated(*entries_[index].key, found);
    listChanged = true;
}

// A second run would list the folders of the first one again, and one folder
// seen twice would look like a choice.
void MissingSamplesSearch::ForgetCandidates()
{
    // The resolved state is kept, so a new run looks only for what is still missing; clearing
    // claimed gives files missed earlier another try.
    for (MissingSampleEntry& entry : entries_) {
        entry.claimed = false;
        entry.candidateFolders.clear();
    }
}

void MissingSamplesSearch::SearchFolders(const BPath& first, const BPath& second, bool checkDuplicates)
{
    ForgetCandidates();
    for (;;) {
        // Index -1 makes a single walk collect folders for all entries. Otherwise each round takes
        // the next open entry and walks again from the start.
        int32_t index = -1;
        if (!checkDuplicates) {
            const auto open = std::find_if(entries_.begin(), entries_.end(),
                                           [](const MissingSampleEntry& e) { return !e.resolved && !e.claimed; });
            if (open == entries_.end())
                break;
            // Claiming keeps a file that is not found from being picked for ever. If A, B and C
            // are missing and finding A also places B through ResolveRelated, the next round goes
            // straight to C.
            open->claimed = true;
            index = static_cast<int32_t>(open - entries_.begin());
        }
        BPath result;
        // An empty second path means a search in the chosen folder, first. Any other value only
        // selects the search over all volumes; neither path is used then.
        if (second.IsEmpty()) {
            result = SearchFolderTree(first, index);
        } else {
            for (const MissingSamplesVolume& volume : sources_->GetVolumes()) {
                if (cancelRequested)
                    break;
                if (!volume.ready)
                    continue;
                result = SearchFolderTree(volume.root, index, true);
                if (!result.IsEmpty())
                    break;
            }
        }
        if (checkDuplicates) {
            // A cancelled run has seen only part of the folders, so a lone candidate would not
            // prove that there is just one.
            if (!cancelRequested)
                EndDuplicateRun();
            break;
        }
        // A hit is stored even if the cancel came in meanwhile; the test after it then ends the
        // loop.
        if (!result.IsEmpty())
            Resolve(static_cast<size_t>(index), result);
        if (cancelRequested)
            break;
    }
    FinishRun();
}

void MissingSamplesSearch::SearchDatabase(const BPath&, const BPath&, bool checkDuplicates)
{
    ForgetCandidates();
    std::string lastQuery;
    bool queried = false;
    std::vector<BPath> folders;
    for (size_t index = 0; index < entries_.size() && !cancelRequested; ++index) {
        MissingSampleEntry& entry = entries_[index];
        if (entry.resolved)
            continue;
        BPath path = *entry.key;
        BPath inner;
        // For a file inside a monolith the database is asked for the container's name; the inner
        // path is kept to find the file within it.
        const bool monolith = path.GetType() == BPath::kTypeMonolith;
        if (monolith) {
            BPath file;
            path.SplitContainerPath(file, inner);
            path = file;
        }
        BPath name = path.GetFileName();
        const std::string nameText = missingSearchText(name);
        SetProgressText("searching database(" + nameText + ")...");
        // Neighbouring entries with the same name share one query. Monolith folders are built with
        // the entry's own inner path, so they are made anew each time. The queried flag tells the
        // first round from an empty last name.
        if (monolith || !queried || nameText != lastQuery) {
            queried = true;
            lastQuery = nameText;
            folders.clear();
            if (monolith) {
                for (const BPath& folder : sources_->FindMonolithFolders(nameText)) {
                    BPath inside;
                    // The database gives the container's folder, but the later steps need the
                    // folder inside it. For Lib/Strings holding Long/C3.wav, the hit Lib becomes
                    // Lib/Strings/Long.
                    if (inside.MakeMonolithPath(missingSearchJoin(folder, name), inner))
                        folders.push_back(inside.GetFolder());
                }
            } else {
                folders = sources_->FindSampleFolders(nameText);
                if (allowAlternativeTypes)
                    if (const MissingSearchAlternatives* row = missingSearchAlternativesOf(name))
                        for (const std::string_view alternative : row->alternatives) {
                            if (alternative.empty())
                                break;
                            BPath other = name;
                            other.ReplaceExtension(alternative);
                            for (const BPath& folder : sources_->FindSampleFolders(missingSearchText(other)))
                                folders.push_back(folder);
                        }
            }
        }
        if (folders.empty())
            continue;
        // Switched only now, because the query and the join above still needed the container's
        // name; from here on folders and name both refer to the inside of the container.
        if (monolith)
            name = inner.GetFileName();
        BPath found;
        // A folder from the database counts only if the file is really there. Collecting accepts
        // the exact name alone, since TakeSingleCandidates later joins the folder with the key's
        // name.
        if (checkDuplicates) {
            for (const BPath& folder : folders)
                if (missingSearchJoin(folder, name).Exists())
                    entry.candidateFolders.push_back(folder);
            continue;
        }
        for (const BPath& folder : folders)
            if (FileExistsIn(folder, name, allowAlternativeTypes, found)) {
                Resolve(index, found);
                break;
            }
    }
    if (checkDuplicates && !cancelRequested)
        EndDuplicateRun();
    FinishRun();
}

// True means the query returned rows, not that one was accepted; SearchDesktop then asks for no
// further names of this entry. A name equal to the last one asked is not queried again and gives
// false.
bool MissingSamplesSearch::DesktopQuery(size_t index, const BPath& path, bool checkDuplicates, std::string& lastName)
{
    BPath searched = path;
    BPath inner;
    if (path.GetType() == BPath::kTypeMonolith)
        path.SplitContainerPath(searched, inner);
    const BPath name = searched.GetFileName();
    const std::string nameText = missingSearchText(name);
    SetProgressText("searching desktop search (" + nameText + ")...");
    if (nameText == lastName)
        return false;
    lastName = nameText;
    const std::vector<BPath> results = sources_->QueryDesktopSearch(nameText, cancelRequested);
    if (results.empty())
        return false;
    for (const BPath& result : results) {
        // Rows for files that are gone or whose name differs, even in case only, are dropped.
        if (!result.Exists() || missingSearchText(result.GetFileName()) != nameText)
            continue;
        BPath accepted = result;
        if (!inner.IsEmpty()) {
            // The container was found by name only, so the wanted file must also exist inside it.
            if (!accepted.MakeMonolithPath(result, inner) || !accepted.Exists())
                continue;
        }
        if (checkDuplicates) {
            entries_[index].candidateFolders.push_back(accepted.GetFolder());
        } else {
            Resolve(index, accepted);
            break;
        }
    }
    return true;
}

void MissingSamplesSearch::SearchDesktop(const BPath&, const BPath&, bool checkDuplicates)
{
    ForgetCandidates();
    std::string lastName;
    for (size_t index = 0; index < entries_.size() && !cancelRequested; ++index) {
        MissingSampleEntry& entry = entries_[index];
        if (entry.resolved)
            continue;
        // The stored name goes first; the alternative names follow only when it brought no rows,
        // up to the first that does.
        if (DesktopQuery(index, *entry.key, checkDuplicates, lastName))
            continue;
        for (const BPath& alternative : entry.element->candidates)
            if (DesktopQuery(index, alternative, checkDuplicates, lastName))
                break;
    }
    if (checkDuplicates && !cancelRequested)
        EndDuplicateRun();
    FinishRun();
}

// Compares old and new path backwards from the parent folder, leaving out the file name, which may
// differ in case or type. What precedes the common tail is the moved root. While a search runs,
// the caller must hold the mutex.
void MissingSamplesSearch::ResolveRelated(const BPath& oldKey, const BPath& foundPath)
{
    const int32_t oldCount = oldKey.GetElementCount();
    const int32_t newCount = foundPath.GetElementCount();
    int32_t agree = 0;
    while (oldCount - 2 - agree >= 0 && newCount - 2 - agree >= 0 &&
           oldKey.GetElementName(oldCount - 2 - agree) == foundPath.GetElementName(newCount - 2 - agree))
        ++agree;
    // For Old/Lib/Drums/kick.wav found as New/Lib/Drums/kick.wav, Drums and Lib agree, so agree is
    // 2 and n is 3 with the file name. The roots are then Old and New, and Old/Lib/Bass/low.wav is
    // looked for at New/Lib/Bass/low.wav.
    const int32_t n = agree + 1;
    const BPath oldRoot = oldKey.GetPrefix(oldCount - n);
    const BPath newRoot = foundPath.GetPrefix(newCount - n);
    const std::string extension = foundPath.GetExtension(false);
    for (MissingSampleEntry& entry : entries_) {
        if (entry.resolved || !entry.key->StartsWith(oldRoot, false))
            continue;
        BPath candidate = newRoot;
        if (!candidate.Append(entry.key->DropLeadingElements(oldRoot.GetElementCount())))
            continue;
        // Files moved together are expected to share the new type: if kick.wav was found as
        // kick.aif, snare.wav is looked for as snare.aif.
        if (allowAlternativeTypes)
            candidate.ReplaceExtension(extension);
        if (candidate.Exists()) {
            entry.element->resolvedPath = candidate;
            entry.resolved = true;
        }
    }
}

// Entries with no candidate stay missing, and those with two or more are left for the user to
// choose. Locks the mutex itself, so it must not be called with it held.
void MissingSamplesSearch::TakeSingleCandidates()
{
    const std::lock_guard lock(mutex_);
    for (MissingSampleEntry& entry : entries_)
        if (!entry.resolved && entry.candidateFolders.size() == 1) {
            entry.element->resolvedPath = missingSearchJoin(entry.candidateFolders.front(), entry.key->GetFileName());
            entry.resolved = true;
        }
    listChanged = true;
}

void MissingSamplesSearch::EndDuplicateRun()
{
    // Has to come first, so that only entries still open count as ambiguous. Of three entries with
    // 0, 1 and 2 folders, the second is resolved here and the third sets ambiguityPending.
    TakeSingleCandidates();
    ambiguityPending = std::any_of(entries_.begin(), entries_.end(), [](const MissingSampleEntry& e) {
        return !e.resolved && e.candidateFolders.size() > 1;
    });
    // Set after ambiguityPending, so whoever sees the run finished also reads the right answer
    // there.
    searchFinished = true;
}

void MissingSamplesSearch::FinishRun()
{
    // Written before searching is cleared, so a reader that sees the search ended gets this run's
    // result. With no entries at all it is true.
    allResolved = std::all_of(entries_.begin(), entries_.end(), [](const MissingSampleEntry& e) { return e.resolved; });
    searching = false;
}

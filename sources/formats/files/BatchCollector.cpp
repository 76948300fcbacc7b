/*
 * Plans where patches and the files they refer to go when a library is collected under a
 * destination root, and creates the folders for them; it copies nothing itself. GatherFiles sets
 * the current list of sources, PlanDestinations then gives a destination to each at the same
 * index, and CreateDestinationFolders works from those destinations. The planned lists outlive a
 * single round, so a file referenced again later gets its earlier destination and different files
 * do not end up under one collected name. The structure-keeping variant mirrors the source tree
 * where it can and falls back to the collected layout elsewhere.
 */
#include "formats/files/BatchCollector.h"

#include "formats/files/BPathFileTypes.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace BatchCollect {

namespace {

fs::path CollectFsPath(const BPath& path)
{
    return path.ToFileSystemPath().lexically_normal();
}

// The path's elements, the root counting as one.
std::vector<fs::path> CollectElements(const fs::path& path)
{
    std::vector<fs::path> elements;
    for (const fs::path& element : path)
        if (!element.empty() && element != ".") elements.push_back(element);
    return elements;
}

// True when `path` lies below `root` (or is it), element by element.
bool CollectIsBelow(const fs::path& path, const fs::path& root)
{
    // Comparing elements rather than text keeps "/lib2/a" from counting as below "/lib". The size
    // test comes first because std::equal would otherwise read past the end of the shorter path.
    const std::vector<fs::path> a = CollectElements(path);
    const std::vector<fs::path> b = CollectElements(root);
    return b.size() <= a.size() && std::equal(b.begin(), b.end(), a.begin());
}

// Compares normalised spellings without touching the disk, so the files need not exist.
// "x/../y/a.wav" matches "y/a.wav", but two links to one file count as different places.
bool CollectSamePlace(const BPath& a, const BPath& b)
{
    return CollectFsPath(a) == CollectFsPath(b);
}

bool CollectContains(const std::vector<BPath>& list, const BPath& candidate)
{
    return std::any_of(list.begin(), list.end(), [&](const BPath& p) { return CollectSamePlace(p, candidate); });
}

bool CollectIsPatchName(const fs::path& file)
{
    std::string extension = file.extension().string();
    // The lambda takes an unsigned char because toupper is undefined for negative values, which
    // bytes outside ASCII can be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return extension == ".QZI" || extension == ".QZB" || extension == ".QZM";
}

// Goes depth first and appends to `found`. A folder that cannot be read adds nothing, and an error
// midway keeps the entries read so far.
void CollectWalk(const fs::path& folder, std::vector<fs::path>& found, int32_t depth)
{
    // Deep enough for any real library, short of a loop through links.
    if (depth > 64) return;
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    // Directory iteration has no fixed order; sorting makes the result repeatable, and with it the
    // numbers given to clashing names.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        // Names with a leading dot are skipped, folders as well as files.
        if (name.empty() || name.front() == '.') continue;
        std::error_code kindError;
        if (entry.is_directory(kindError) && !entry.is_symlink(kindError))
            CollectWalk(entry.path(), found, depth + 1);
        else if (entry.is_regular_file(kindError) && CollectIsPatchName(entry.path()))
            found.push_back(entry.path());
    }
}

} // namespace

BatchCollector::BatchCollector(const BPath& sourceRoot, const BPath& destinationRoot, int32_t kind, std::FILE* log)
    : destinationRoot_(destinationRoot), sourceRoot_(sourceRoot), kind_(kind), log_(log)
{
    plannedSources_.reserve(100);
    plannedDestinations_.reserve(100);
}

// With source root "/lib", "/lib/bass/a.qzi" goes to "bass/a.qzi" inside the instruments folder. A
// patch directly in the root has the relative folder ".", and one outside it starts with ".." or
// has none; these go straight into the instruments folder, as ".." would lead out of it.
BPath BatchCollector::MakeCollectedPatchPath(const BPath& patchPath) const
{
    const fs::path patch = CollectFsPath(patchPath);
    fs::path target = CollectFsPath(destinationRoot_) / kInstrumentsFolder;
    const fs::path folder = patch.parent_path().lexically_relative(CollectFsPath(sourceRoot_));
    if (!folder.empty() && folder != "." && *folder.begin() != "..") target /= folder;
    return BPath::FromFileSystemPath(target / patch.filename());
}

BPath BatchCollector::PlanPatchPath(const BPath& patchPath) const
{
    return MakeCollectedPatchPath(patchPath);
}

// Mirrors the path below the destination root without the instruments folder. A patch outside the
// source root has nothing to mirror and takes the collected path.
BPath BatchCollectorKeepStructure::PlanPatchPath(const BPath& patchPath) const
{
    const fs::path patch = CollectFsPath(patchPath);
    const fs::path root = CollectFsPath(sourceRoot_);
    if (!CollectIsBelow(patch, root)) return MakeCollectedPatchPath(patchPath);
    return BPath::FromFileSystemPath(CollectFsPath(destinationRoot_) / patch.lexically_relative(root));
}

// Keeps the name of the file's last folder: "/lib/drums/kick.wav" goes into "drums" below the
// collected folder, with the pictures folder between them for kinds other than samples.
BPath BatchCollector::MakeCollectedFilePath(const BPath& source, const std::vector<BPath>* taken) const
{
    const fs::path file = CollectFsPath(source);
    const std::vector<fs::path> folder = CollectElements(file.parent_path());
    fs::path target = CollectFsPath(destinationRoot_) / kCollectedFolder;
    if (kind_ != kSamples) target /= kPicturesFolder;
    // A file in a root has no folder name to keep.
    if (folder.size() >= 2) target /= folder.back();
    // A name is taken if this collector planned it, if the caller lists it in `taken`, or if the
    // collector behind sharedNames_ planned it. The latter two may be null.
    const auto used = [&](const BPath& candidate) {
        return CollectContains(plannedDestinations_, candidate) || (taken != nullptr && CollectContains(*taken, candidate)) ||
               (sharedNames_ != nullptr && CollectContains(sharedNames_->plannedDestinations_, candidate));
    };
    BPath candidate = BPath::FromFileSystemPath(target / file.filename());
    const std::string stem = file.stem().string();
    const std::string extension = file.extension().string();
    // A second "kick.wav" for the same folder becomes "kick 1.wav", the next "kick 2.wav", until a
    // name is free.
    for (int32_t counter = 1; used(candidate); ++counter)
        candidate = BPath::FromFileSystemPath(target / (stem + " " + std::to_string(counter) + extension));
    return candidate;
}

// The pointer leads into plannedDestinations_ and holds until AddPlanned grows that list; callers
// copy the path at once.
const BPath* BatchCollector::PlannedDestinationOf(const BPath& source) const
{
    for (size_t i = 0; i < plannedSources_.size(); ++i)
        if (CollectSamePlace(plannedSources_[i], source)) return &plannedDestinations_[i];
    return nullptr;
}

// The two planned lists are parallel: the same index must always mean the same file, so they grow
// together here.
void BatchCollector::AddPlanned(const BPath& source, const BPath& destination)
{
    plannedSources_.push_back(source);
    plannedDestinations_.push_back(destination);
    destinations_.push_back(destination);
}

// Starts a new round. The planned lists are deliberately not cleared, as later rounds look their
// files up there.
void BatchCollector::GatherFiles(const std::vector<BPath>& referenced)
{
    sources_.clear();
    destinations_.clear();
    for (const BPath& path : referenced)
        if (!path.IsEmpty() && !CollectContains(sources_, path)) sources_.push_back(path);
}

// Appends to destinations_, so it has to run once after each GatherFiles; a second run would break
// the match of indexes with sources_.
void BatchCollector::PlanDestinations()
{
    for (const BPath& source : sources_) {
        if (const BPath* earlier = PlannedDestinationOf(source)) {
            destinations_.push_back(*earlier);
            continue;
        }
        AddPlanned(source, MakeCollectedFilePath(source));
    }
}

void BatchCollectorKeepStructure::PlanDestinations()
{
    const fs::path root = CollectFsPath(sourceRoot_);
    for (const BPath& source : sources_) {
        if (const BPath* earlier = PlannedDestinationOf(source)) {
            destinations_.push_back(*earlier);
            continue;
        }
        // A file inside a container has no place of its own to mirror.
        const bool mirrored = source.GetType() == BPath::kTypePlain && CollectIsBelow(CollectFsPath(source), root);
        // A mirrored file needs no counter, since different places below the source root stay
        // different below the destination. PlanPatchPath serves for any file here because the test
        // has already placed it below the root.
        AddPlanned(source, mirrored ? PlanPatchPath(source) : MakeCollectedFilePath(source));
    }
}

// Stops at the first folder that cannot be made; those created before it stay. Without a log the
// failure shows only in the result.
bool BatchCollector::CreateDestinationFolders() const
{
    for (const BPath& destination : destinations_) {
        std::error_code ec;
        const fs::path folder = CollectFsPath(destination).parent_path();
        fs::create_directories(folder, ec);
        // The folder's existence decides, not the result of the creation, which is also false when
        // the folder was there already.
        if (!fs::is_directory(folder)) {
            if (log_ != nullptr)
                std::fprintf(log_, "\nerror could not create directory:  %s ", destination.ToString().c_str());
            return false;
        }
    }
    return true;
}

// Returns the patches in the sorted order of the walk; a missing or empty folder gives an empty
// list.
std::vector<BPath> CollectPatchFiles(const BPath& folder)
{
    std::vector<fs::path> found;
    found.reserve(100);
    CollectWalk(folder.ToFileSystemPath(), found, 0);
    std::vector<BPath> files;
    files.reserve(found.size());
    for (const fs::path& file : found) files.push_back(BPath::FromFileSystemPath(file));
    return files;
}

} // namespace BatchCollect

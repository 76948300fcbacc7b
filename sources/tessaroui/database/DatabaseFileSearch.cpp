/*
 * Imports files in a resumable nested loop: the registered kinds, the folders of a kind, the files
 * of a folder. start() sets the position to the first kind, and step() moves it on until a budget
 * runs out, keeping the place between calls in proxyIndex_, phase_ and the open walk. Phase 0
 * stands for the kind's base folder and phase n for its folder n - 1. fingerprint() goes through
 * the kinds and phases with walks of its own, so it leaves the search's position alone.
 */
#include "tessaroui/database/DatabaseFileSearch.h"

#include "gp/StopWatch.h"
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/FileTypeProxy.h"
#include "tslibs/attributedb/Importer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

struct DatabaseFileSearch::Walk {
    // Two levels of null tell two states apart: without a Walk the phase's folder is still to be
    // opened, while a Walk without a FolderWalk means there is nothing to search.
    std::unique_ptr<FolderWalk> walk; // null: the phase has no folder
};

FolderWalk::FolderWalk(const std::string& folder) { enter(folder); }

bool FolderWalk::enter(const std::filesystem::path& folder)
{
    // stat follows links, so a linked folder is entered like a real one, and device and inode
    // identify it whatever path led there.
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    if (!visited_.insert({status.st_dev, status.st_ino}).second)
        return false; // reached again through a link: once is enough
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    // An error ends the listing but keeps the entries read before it. A folder that cannot be
    // opened gives an empty list, which next() pops again.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name.front() != '.')
            entries.push_back(it->path());
    }
    // Directory iteration has no defined order, and fingerprint() hashes the files in walk order:
    // unsorted, an unchanged folder could give a different value.
    std::sort(entries.begin(), entries.end());
    stack_.emplace_back(std::move(entries), 0);
    return true;
}

bool FolderWalk::next(std::string& path)
{
    while (!stack_.empty()) {
        auto& [entries, index] = stack_.back();
        if (index >= entries.size()) {
            stack_.pop_back();
            continue;
        }
        // The path is copied and the index moved on before enter() is called, because enter()
        // pushes onto stack_ and may leave both references dangling.
        const std::filesystem::path entry = entries[index++];
        struct stat status {};
        if (::stat(entry.c_str(), &status) != 0)
            continue; // a dangling link
        if (S_ISDIR(status.st_mode)) {
            enter(entry);
            continue;
        }
        if (S_ISREG(status.st_mode)) {
            path = entry.string();
            return true;
        }
    }
    return false;
}

bool DatabaseFileSearch::start()
{
    // The list is copied, so a kind registered while the search runs waits for the next start().
    proxies_ = OV::DB::fileTypeProxies();
    proxyIndex_ = 0;
    proxy_ = proxies_.empty() ? nullptr : proxies_.front();
    found_ = 0;
    total_ = 0;
    sinceCommit_ = 0;
    phase_ = skipBaseFolders_ ? 1 : 0;
    walk_.reset();
    return proxy_ != nullptr;
}

std::string DatabaseFileSearch::fingerprint(uint32_t& files) const
{
    // FNV-1a over the listing: a changed file, an added or a removed one
    // changes it.
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const void* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hash ^= static_cast<const unsigned char*>(bytes)[i];
            hash *= 1099511628211ull;
        }
    };
    files = 0;
    for (OV::DB::FileTypeProxy* proxy : OV::DB::fileTypeProxies()) {
        mix(proxy->kindName().data(), proxy->kindName().size() + 1);
        for (unsigned phase = skipBaseFolders_ ? 1 : 0; phase <= proxy->getFolderCount(); ++phase) {
            std::string folder;
            const bool has = phase == 0 ? proxy->getBaseFolder(folder) : proxy->getFolder(phase - 1, folder);
            std::error_code error;
            if (!has || folder.empty() || !std::filesystem::is_directory(folder, error))
                continue;
            FolderWalk walk(folder);
            std::string path;
            while (walk.next(path)) {
                struct stat status {};
                if (!proxy->holds(path) || ::stat(path.c_str(), &status) != 0)
                    continue;
                const int64_t facts[3] = {static_cast<int64_t>(status.st_size), status.st_mtim.tv_sec,
                                          status.st_mtim.tv_nsec};
                // The extra byte is the terminating null, which separates the path from the facts
                // hashed after it.
                mix(path.c_str(), path.size() + 1);
                mix(facts, sizeof facts);
                ++files;
            }
        }
    }
    // Sixteen hex digits and the terminating null; the zero padding keeps the length the same for
    // every hash.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

bool DatabaseFileSearch::openFolder()
{
    walk_ = std::make_shared<Walk>();
    std::string folder;
    const bool has = phase_ == 0 ? proxy_->getBaseFolder(folder) : proxy_->getFolder(phase_ - 1, folder);
    std::error_code error;
    if (has && !folder.empty() && std::filesystem::is_directory(folder, error))
        walk_->walk = std::make_unique<FolderWalk>(folder);
    return walk_->walk != nullptr;
}

void DatabaseFileSearch::importOne(const std::string& path)
{
    OV::DB::Database& db = OV::DB::Database::instance();
    // Locations keep their exact bytes: two spellings are two files.
    const int32_t key = db.findOrAddPropertyKey(OV::DB::kKeyURL);
    const int32_t item = db.findOrCreateItem(db.findOrAddStringProperty(key, path, true));
    OV::DB::Importer::importFile(item, path, proxy_);
}

bool DatabaseFileSearch::step()
{
    if (proxy_ == nullptr)
        return false;
    if (!walk_)
        openFolder();
    if (walk_->walk) {
        OV::GP::StopWatch clock;
        clock.start();
        uint32_t inSlice = 0;
        std::string path;
        while (walk_->walk->next(path)) {
            if (!proxy_->holds(path))
                continue;
            importOne(path);
            ++found_;
            ++inSlice;
            // This count runs on across slices, folders and kinds, so a commit comes after 5000
            // imports however they are spread.
            if (++sinceCommit_ >= kFilesBetweenCommits) {
                sinceCommit_ = 0;
                OV::DB::Database::instance().commit();
            }
            // Both early returns leave walk_ in place, so the next step resumes behind the file
            // just imported.
            if (filesPerSlice_ != 0 && inSlice >= filesPerSlice_)
                return true;
            // The clock is looked at after 20, 40, 60 files of the kind, so a slice can outlast
            // its limit by the work up to the next look.
            if (found_ % kFilesBetweenClockLooks == 0) {
                clock.stop();
                if (OV::GP::countToMilliseconds(static_cast<uint64_t>(clock.elapsedTicks())) > kSliceMilliseconds)
                    return true;
            }
        }
    }
    walk_.reset();
    ++phase_;
    // With one further folder, phase 0 leads to 1 (1 >= 1, go on) and phase 1 leads to 2 (1 >= 2
    // fails), which ends the kind.
    if (proxy_->getFolderCount() >= phase_)
        return true;
    phase_ = skipBaseFolders_ ? 1 : 0;
    total_ += found_;
    found_ = 0;
    if (++proxyIndex_ < proxies_.size()) {
        proxy_ = proxies_[proxyIndex_];
        return true;
    }
    // With no proxy left, a further step() returns false at once and does not commit again.
    proxy_ = nullptr;
    OV::DB::Database::instance().commit();
    return false;
}

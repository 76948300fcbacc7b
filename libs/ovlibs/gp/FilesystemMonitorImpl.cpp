/*
 * Turns the change records of per-folder system watches into batches of events for whole watched
 * trees. Callers edit watchMap_, which holds the requested paths by parent folder; start opens the
 * queue and resync derives the watches from that map. The worker in run waits for records,
 * translates them under mutex_ and delivers the batch after releasing it. folderSet_ holds the
 * tracked folders, while watchIds_ and watchFolders_ map folders to watch ids and back and must
 * change together. watchMap_ outlives a stop, so the next start watches the same paths.
 */
#include "gp/FilesystemMonitorImpl.h"

#include "platform/ThreadName.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <system_error>

namespace OV::GP {

namespace {

using Change = platform::DirectoryWatch::Change;
using Type = FilesystemEventType;

// Absolute, without "." and ".." steps and without a trailing separator, so
// that paths compare element by element.
std::filesystem::path normalise(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path full = path.is_absolute() ? path : std::filesystem::absolute(path, error);
    if (error)
        full = path;
    full = full.lexically_normal();
    // Normalising keeps a trailing slash, which shows as a missing file name: "/a/b/" is cut to
    // "/a/b". The root has no relative part and stays "/".
    if (!full.has_filename() && full.has_relative_path())
        full = full.parent_path();
    return full;
}

// Compares whole elements, so "/ab" is not within "/a"; a path is within itself.
bool isWithin(const std::filesystem::path& path, const std::filesystem::path& base)
{
    return std::mismatch(base.begin(), base.end(), path.begin(), path.end()).first == base.end();
}

} // namespace

FilesystemMonitorImplLinux::FilesystemMonitorImplLinux(FilesystemMonitor::Callback callback,
                                                       FilesystemMonitorOptions options)
    : FilesystemMonitorImpl(std::move(callback), std::move(options))
{
}

FilesystemMonitorImplLinux::~FilesystemMonitorImplLinux()
{
    // The worker uses this object's members, so it must have ended before they are destroyed.
    stop();
}

bool FilesystemMonitorImplLinux::addPath(const std::filesystem::path& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Path watched = normalise(path);
    // The parent is watched too, because the creation or removal of the watched path itself is
    // reported there.
    const Path folder = watched.parent_path();
    const bool added = watchMap_[folder].insert(watched).second;
    // Without a running worker the path is only recorded, and resync picks it up at the next
    // start. Adding a path twice changes nothing.
    if (tracking_ && added) {
        ensureWatch(folder);
        trackWatchedPath(watched);
    }
    return true;
}

bool FilesystemMonitorImplLinux::removePath(const std::filesystem::path& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Path watched = normalise(path);
    const Path folder = watched.parent_path();
    const auto entry = watchMap_.find(folder);
    if (entry == watchMap_.end() || entry->second.erase(watched) == 0)
        return false;
    if (entry->second.empty())
        watchMap_.erase(entry);
    // The map entry has to be gone by now: the two calls below ask isCovered and isNeeded, which
    // read watchMap_. Folders that another watched path still covers keep their watches.
    if (tracking_) {
        untrackFolder(watched, false);
        releaseWatch(folder);
    }
    return true;
}

bool FilesystemMonitorImplLinux::start()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (workerRunning())
        return true;
    // The system grants few notification queues per user, and every instrument
    // has a monitor: only a running monitor holds one.
    auto watch = std::make_unique<platform::DirectoryWatch>();
    if (watch->error() != 0) {
        std::cerr << "Error creating events: " << watch->error() << '\n';
        return false;
    }
    watch_ = std::move(watch);
    stopRequested_ = false;
    tracking_ = true;
    // The watches are in place before the worker exists, so changes made while it starts already
    // wait in the queue.
    resync();
    try {
        // The new thread first waits for mutex_, held here until start returns. If no thread can
        // be made, the watches and the queue are given back.
        worker_ = std::async(std::launch::async, [this] { return run(); }).share();
    } catch (const std::system_error&) {
        untrackAll();
        tracking_ = false;
        watch_.reset();
        return false;
    }
    return true;
}

bool FilesystemMonitorImplLinux::stop()
{
    std::shared_future<bool> worker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!worker_.valid())
            return true;
        worker = worker_;
        // The flag is set before the wake-up, so the worker finds it when it tests its loop
        // condition again. Without the wake-up it could stay blocked in wait.
        stopRequested_ = true;
        if (watch_ != nullptr)
            watch_->wake();
        // The worker cannot wait for itself; it ends after the current batch.
        if (std::this_thread::get_id() == workerThread_)
            return true;
    }
    // Waits on a copy with mutex_ released, because the worker needs that mutex to clean up;
    // holding it here would deadlock.
    return worker.get();
}

bool FilesystemMonitorImplLinux::isRunning() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return workerRunning();
}

int32_t FilesystemMonitorImplLinux::getWatchedFolderCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int32_t>(watchFolders_.size());
}

// Expects mutex_ to be held. A worker that ended by itself leaves a valid future that is ready, so
// start can launch a new one.
bool FilesystemMonitorImplLinux::workerRunning() const
{
    return worker_.valid() && worker_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

bool FilesystemMonitorImplLinux::run()
{
    platform::setCurrentThreadName("FSMonitor");
    // Only this thread closes the queue, at its end.
    platform::DirectoryWatch* watch = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        workerThread_ = std::this_thread::get_id();
        watch = watch_.get();
    }
    std::vector<Change> changes;
    bool failed = false;
    while (!stopRequested_.load()) {
        const platform::DirectoryWatch::WaitResult result = watch->wait();
        if (result == platform::DirectoryWatch::WaitResult::Failed) {
            failed = true;
            break;
        }
        // A wake-up carries no changes; it only leads back to the test of the stop flag.
        if (result == platform::DirectoryWatch::WaitResult::Woken)
            continue;
        changes.clear();
        if (!watch->readChanges(changes)) {
            failed = true;
            break;
        }
        Batch batch;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            processChanges(changes, batch);
        }
        deliver(std::move(batch));
    }
    {
        // Tracking ends before a failure is delivered, so an addPath made by that receiver is only
        // recorded for a later start.
        std::lock_guard<std::mutex> lock(mutex_);
        untrackAll();
        tracking_ = false;
        watch_.reset();
    }
    if (failed) {
        Batch batch;
        batch.emplace_back(Type::MonitorFailed, Path());
        deliver(std::move(batch));
    }
    // Only now: the receiver of the failure may still call stop().
    std::lock_guard<std::mutex> lock(mutex_);
    workerThread_ = {};
    return true;
}

void FilesystemMonitorImplLinux::deliver(Batch batch)
{
    if (batch.empty() || !callback_)
        return;
    // A throwing receiver must not end the worker with its watches left behind.
    try {
        callback_(std::move(batch));
    } catch (const std::exception& error) {
        std::cerr << "FilesystemMonitor: the change handler failed: " << error.what() << '\n';
    } catch (...) {
        std::cerr << "FilesystemMonitor: the change handler failed\n";
    }
}

// Runs with mutex_ held, as do the tracking helpers below, so none of them may lock it again.
void FilesystemMonitorImplLinux::processChanges(const std::vector<Change>& changes, Batch& batch)
{
    for (const Change& change : changes) {
        if (change.flags & platform::DirectoryWatch::kOverflow) {
            // Watches for folders made meanwhile are missing too.
            resync();
            reportOverflow(batch);
            continue;
        }
        if (change.flags & platform::DirectoryWatch::kWatchEnded) {
            // The watch itself has already ended, so only the tables are corrected and
            // removeFolder is not called.
            forgetWatch(change.watch);
            continue;
        }
        const auto found = watchFolders_.find(change.watch);
        // Records can still arrive for a watch released earlier, even by a previous record of this
        // batch; they are dropped.
        if (found == watchFolders_.end())
            continue;
        if (change.name.empty()) {
            // Changes of a folder itself come from its parent's notification.
            // A folder that moved while nothing watched its parent would report
            // under its old path from now on, so every path is watched afresh.
            if (change.flags & platform::DirectoryWatch::kSelfMoved)
                resync();
            continue;
        }
        // Tracking may change the table; one folder may be known by several paths.
        const std::vector<Path> folders = found->second;
        for (const Path& folder : folders)
            handleChange(folder / change.name, change.flags, batch);
    }
}

void FilesystemMonitorImplLinux::handleChange(const Path& path, uint32_t flags, Batch& batch)
{
    using W = platform::DirectoryWatch;
    const bool folder = (flags & W::kIsFolder) != 0;
    Type type;
    if (flags & (W::kCreated | W::kMovedTo))
        type = folder ? Type::DirectoryAdded : Type::FileAdded;
    else if (flags & (W::kDeleted | W::kMovedFrom))
        type = folder ? Type::DirectoryRemoved : Type::FileRemoved;
    else if (flags & (W::kModified | W::kAttributesChanged))
        type = folder ? Type::DirectoryModified : Type::FileModified;
    else
        return;
    // A watch on a parent folder also reports its other entries: with "/a/b" watched, a change to
    // "/a/c" arrives through "/a" and is dropped here.
    if (type == Type::DirectoryModified || !isCovered(path))
        return;

    std::vector<FoundEntry> found;
    if (type == Type::DirectoryAdded) {
        // Entries made in a new folder before its watch existed are reported
        // here; a folder moved in brings its entries without reporting them.
        trackFolder(path, (flags & W::kCreated) ? &found : nullptr);
    } else if (type == Type::DirectoryRemoved) {
        // Everything tracked below goes, covered or not, since coverage is judged by path alone
        // and would keep folders that are no longer there.
        untrackFolder(path, true);
    }

    const bool addedOrRemoved = type != Type::FileModified;
    if (!(addedOrRemoved && isHidden(path)))
        batch.emplace_back(type, path);
    // Entries found in a new folder follow the folder's own event, so a receiver learns of the
    // parent first.
    for (const FoundEntry& entry : found) {
        if (!isHidden(entry.path))
            batch.emplace_back(entry.folder ? Type::DirectoryAdded : Type::FileAdded, entry.path);
    }
}

void FilesystemMonitorImplLinux::trackWatchedPath(const Path& path)
{
    std::error_code error;
    // This test follows links, so a watched path that is itself a link to a folder is tracked,
    // unlike links met inside a tree. A plain file needs nothing here, as its parent's watch
    // reports it.
    if (std::filesystem::is_directory(path, error))
        trackFolder(path, nullptr);
}

void FilesystemMonitorImplLinux::trackFolder(const Path& folder, std::vector<FoundEntry>* found)
{
    // An explicit stack: trees may be deep. Linked folders are not entered, so
    // the walk ends even over a link cycle.
    std::vector<Path> pending{folder};
    while (!pending.empty()) {
        const Path current = std::move(pending.back());
        pending.pop_back();
        // A folder already tracked is not walked again, which matters when one watched path lies
        // inside another.
        if (!folderSet_.insert(current).second)
            continue;
        // Watch before listing, so that an entry made meanwhile is either listed
        // or notified.
        ensureWatch(current);
        std::error_code error;
        std::filesystem::directory_iterator entry(current, error);
        if (error)
            continue; // a folder that cannot be listed is left alone
        for (const std::filesystem::directory_iterator end; entry != end;) {
            std::error_code typeError;
            // Asks about the entry itself, not a link's target, so a link to a folder counts as a
            // file. An entry whose type cannot be read does too.
            const bool isFolder = entry->symlink_status(typeError).type() == std::filesystem::file_type::directory;
            if (found != nullptr)
                found->push_back({entry->path(), isFolder});
            if (isFolder)
                pending.push_back(entry->path());
            entry.increment(error);
            if (error) {
                std::cerr << "FileSystem Exception: " << error.message() << '\n';
                break;
            }
        }
    }
}

void FilesystemMonitorImplLinux::untrackFolder(const Path& folder, bool vanished)
{
    // Paths below a folder follow it directly in the set's element-wise order.
    std::vector<Path> dropped;
    // By elements "/a/b" sorts before "/a-b", though "-" precedes "/" as a character, so the loop
    // may stop at the first path outside the folder.
    for (auto entry = folderSet_.lower_bound(folder); entry != folderSet_.end() && isWithin(*entry, folder);) {
        if (vanished || !isCovered(*entry)) {
            dropped.push_back(*entry);
            entry = folderSet_.erase(entry);
        } else {
            ++entry;
        }
    }
    // Released only after leaving folderSet_, because releaseWatch keeps a folder that is still in
    // the set.
    for (const Path& path : dropped)
        releaseWatch(path);
}

void FilesystemMonitorImplLinux::resync()
{
    if (watch_ == nullptr)
        return;
    // The old ids are remembered while the tables are rebuilt from watchMap_. Only those the
    // rebuild did not receive again are removed at the end, so a reused id keeps its watch.
    std::vector<int32_t> previous;
    previous.reserve(watchFolders_.size());
    for (const auto& [id, folders] : watchFolders_)
        previous.push_back(id);
    watchFolders_.clear();
    watchIds_.clear();
    folderSet_.clear();
    for (const auto& [folder, paths] : watchMap_) {
        if (paths.empty())
            continue;
        ensureWatch(folder);
        for (const Path& path : paths)
            trackWatchedPath(path);
    }
    for (const int32_t id : previous) {
        if (watchFolders_.find(id) == watchFolders_.end())
            watch_->removeFolder(id);
    }
}

void FilesystemMonitorImplLinux::untrackAll()
{
    if (watch_ != nullptr) {
        for (const auto& [id, folders] : watchFolders_)
            watch_->removeFolder(id);
    }
    watchFolders_.clear();
    watchIds_.clear();
    folderSet_.clear();
}

bool FilesystemMonitorImplLinux::isWatchedPath(const Path& path) const
{
    const auto entry = watchMap_.find(path.parent_path());
    return entry != watchMap_.end() && entry->second.count(path) != 0;
}

// Climbs from the path to the root: for "/a/b/c" it tries that path, "/a/b", "/a" and "/". The
// root is its own parent and a relative path ends in an empty one; both end the loop.
bool FilesystemMonitorImplLinux::isCovered(const Path& path) const
{
    Path current = path;
    for (;;) {
        if (isWatchedPath(current))
            return true;
        Path parent = current.parent_path();
        if (parent.empty() || parent == current)
            return false;
        current = std::move(parent);
    }
}

// A folder needs its watch for either of two reasons: it is tracked itself, or it is the parent of
// a requested path.
bool FilesystemMonitorImplLinux::isNeeded(const Path& folder) const
{
    if (folderSet_.count(folder) != 0)
        return true;
    const auto entry = watchMap_.find(folder);
    return entry != watchMap_.end() && !entry->second.empty();
}

void FilesystemMonitorImplLinux::ensureWatch(const Path& folder)
{
    if (watch_ == nullptr || watchIds_.count(folder) != 0)
        return;
    int error = 0;
    const int32_t id = watch_->addFolder(folder.string(), error);
    // A folder that cannot be watched reports nothing.
    if (id < 0)
        return;
    watchIds_[folder] = id;
    // The id may already be listed under another path of the same folder, hence a list of folders
    // for each id.
    watchFolders_[id].push_back(folder);
}

void FilesystemMonitorImplLinux::releaseWatch(const Path& folder)
{
    if (isNeeded(folder))
        return;
    const auto entry = watchIds_.find(folder);
    if (entry == watchIds_.end())
        return;
    const int32_t id = entry->second;
    watchIds_.erase(entry);
    auto folders = watchFolders_.find(id);
    if (folders == watchFolders_.end())
        return;
    std::erase(folders->second, folder);
    // The system watch is given up only with the last path that shares it: if two paths share an
    // id, releasing one leaves the other reporting.
    if (folders->second.empty()) {
        watchFolders_.erase(folders);
        if (watch_ != nullptr)
            watch_->removeFolder(id);
    }
}

void FilesystemMonitorImplLinux::forgetWatch(int32_t watch)
{
    const auto folders = watchFolders_.find(watch);
    if (folders == watchFolders_.end())
        return;
    for (const Path& folder : folders->second) {
        const auto entry = watchIds_.find(folder);
        // Only an entry that still holds this id is erased; one with another id belongs to a
        // different watch.
        if (entry != watchIds_.end() && entry->second == watch)
            watchIds_.erase(entry);
    }
    watchFolders_.erase(folders);
}

void FilesystemMonitorImplLinux::reportOverflow(Batch& batch) const
{
    // The folders named are the parents of the requested paths, so with "/a/b" watched the event
    // carries "/a/"; the root stays "/".
    for (const auto& [folder, paths] : watchMap_) {
        if (paths.empty())
            continue;
        std::string text = folder.string();
        if (text.empty() || text.back() != '/')
            text += '/';
        batch.emplace_back(Type::Overflow, Path(text));
    }
}

bool FilesystemMonitorImplLinux::isHidden(const Path& path) const
{
    if (options_.includeHidden)
        return false;
    const std::string name = path.filename().string();
    // Only the last name counts: ".x" is hidden, while "." and ".." are not.
    return name.size() > 1 && name[0] == '.' && name != "..";
}

} // namespace OV::GP

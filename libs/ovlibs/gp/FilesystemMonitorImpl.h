#pragma once
// The implementations behind FilesystemMonitor. This system has one: the
// kernel's folder notifications, one watch per folder (a watched folder's
// sub-folders are watched one by one), read by one worker thread per monitor.

#include "gp/FilesystemMonitor.h"
#include "platform/DirectoryWatch.h"

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace OV::GP {

class FilesystemMonitorImpl {
public:
    FilesystemMonitorImpl(FilesystemMonitor::Callback callback, FilesystemMonitorOptions options)
        : callback_(std::move(callback)), options_(std::move(options))
    {
    }
    FilesystemMonitorImpl(const FilesystemMonitorImpl&) = delete;
    FilesystemMonitorImpl& operator=(const FilesystemMonitorImpl&) = delete;
    virtual ~FilesystemMonitorImpl() = default;

    // The path exists; always true.
    virtual bool addPath(const std::filesystem::path& path) = 0;
    virtual bool removePath(const std::filesystem::path& path) = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual bool isRunning() const = 0;
    virtual int32_t getWatchedFolderCount() const = 0;

    const FilesystemMonitorOptions& getOptions() const { return options_; }

protected:
    FilesystemMonitor::Callback callback_;
    FilesystemMonitorOptions options_;
};

class FilesystemMonitorImplLinux final : public FilesystemMonitorImpl {
public:
    FilesystemMonitorImplLinux(FilesystemMonitor::Callback callback, FilesystemMonitorOptions options);
    ~FilesystemMonitorImplLinux() override;

    bool addPath(const std::filesystem::path& path) override;
    bool removePath(const std::filesystem::path& path) override;
    bool start() override;
    bool stop() override;
    bool isRunning() const override;
    int32_t getWatchedFolderCount() const override;

private:
    using Path = std::filesystem::path;
    using Batch = std::vector<FilesystemMonitor::FilesystemEvent>;
    struct FoundEntry {
        Path path;
        bool folder;
    };

    bool run();
    bool workerRunning() const;
    void deliver(Batch batch);

    // The rest expects mutex_ held.
    void processChanges(const std::vector<platform::DirectoryWatch::Change>& changes, Batch& batch);
    void handleChange(const Path& path, uint32_t flags, Batch& batch);
    void trackWatchedPath(const Path& path);
    void trackFolder(const Path& folder, std::vector<FoundEntry>* found);
    // With `vanished` the folder is gone from its place, so everything known
    // below it goes; otherwise only what no other watched path still covers.
    void untrackFolder(const Path& folder, bool vanished);
    // Watches again by path whatever the watched paths hold now; a folder
    // watched already keeps its notification id.
    void resync();
    void untrackAll();
    bool isWatchedPath(const Path& path) const;
    // The path is a watched path or lies below one (whole path elements).
    bool isCovered(const Path& path) const;
    bool isNeeded(const Path& folder) const;
    void ensureWatch(const Path& folder);
    void releaseWatch(const Path& folder);
    void forgetWatch(int32_t watch);
    void reportOverflow(Batch& batch) const;
    bool isHidden(const Path& path) const;

    mutable std::mutex mutex_;
    // The system's notification queue; only while the worker runs.
    std::unique_ptr<platform::DirectoryWatch> watch_;
    std::shared_future<bool> worker_;
    std::thread::id workerThread_;
    std::atomic<bool> stopRequested_{false};
    // While true every watched path is tracked and folders are watched.
    bool tracking_ = false;

    // Folder -> the watched paths inside it.
    std::map<Path, std::set<Path>> watchMap_;
    // Every folder at or below a watched path that is known now.
    std::set<Path> folderSet_;
    // Folders the system notifies about, and back from a notification's id.
    std::map<Path, int32_t> watchIds_;
    std::unordered_map<int32_t, std::vector<Path>> watchFolders_;
};

} // namespace OV::GP

#pragma once
// Watches a set of files and folders and reports changes to them in batches,
// on a worker thread of its own: an entry was added, changed or removed, the
// system lost change records (the receiver has to rescan), or watching failed.
// A watched folder is followed with everything below it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace OV::GP {

enum class FilesystemEventType : int32_t {
    FileAdded = 0,         // created, or moved here under this name
    FileModified = 1,      // contents, size or last-write time changed
    FileRemoved = 2,       // deleted, or moved away from this name
    DirectoryAdded = 3,
    DirectoryModified = 4, // never delivered
    DirectoryRemoved = 7,
    MonitorFailed = 8,     // waiting failed; the worker has ended
    Overflow = 9,          // changes were lost below the folder in the path; rescan it
};

struct FilesystemMonitorOptions {
    // When false, additions and removals of hidden entries (dot-files) are not
    // reported; changes to them still are.
    bool includeHidden = false;
    // Kept for the caller; this implementation does not use it.
    std::optional<int64_t> setting;
};

class FilesystemMonitorImpl;

class FilesystemMonitor {
public:
    class FilesystemEvent {
    public:
        FilesystemEvent() = default;
        FilesystemEvent(FilesystemEventType eventType, std::filesystem::path eventPath)
            : type(eventType), path(std::move(eventPath))
        {
        }
        FilesystemEvent(const FilesystemEvent&) = default;
        FilesystemEvent(FilesystemEvent&&) noexcept = default;
        FilesystemEvent& operator=(const FilesystemEvent&) = default;
        FilesystemEvent& operator=(FilesystemEvent&&) noexcept = default;
        virtual ~FilesystemEvent() = default;

        FilesystemEventType type = FilesystemEventType::FileAdded;
        // The full path of the entry; for Overflow the folder with a trailing
        // separator; empty for MonitorFailed.
        std::filesystem::path path;
    };

    // Receives at least one event per call, on the worker thread, without any
    // lock of the monitor held (it may call addPath, removePath and stop).
    using Callback = std::function<void(std::vector<FilesystemEvent>)>;

    // Implementation selectors; both give this platform's implementation.
    static constexpr int32_t kDefaultImplementation = 0;
    static constexpr int32_t kPlatformImplementation = 4;

    // Throws std::invalid_argument for an unknown implementation. The system's
    // notification queue is only taken while the monitor runs.
    FilesystemMonitor(Callback callback, FilesystemMonitorOptions options,
                      int32_t implementation = kPlatformImplementation);
    FilesystemMonitor(const FilesystemMonitor&) = delete;
    FilesystemMonitor& operator=(const FilesystemMonitor&) = delete;
    // Stops the worker first.
    ~FilesystemMonitor();

    // False when the path does not exist. Relative paths are taken from the
    // current folder.
    bool addPath(const std::filesystem::path& path);
    // True when the path was watched and no longer is.
    bool removePath(const std::filesystem::path& path);
    // Starts the worker unless it runs; false when the system grants no
    // notification queue ("Error creating events: " and the error code go to
    // the error stream) or the thread cannot start.
    bool start();
    // Stops the worker and waits for it (from the worker's own thread it only
    // asks it to stop); true, also when none was running.
    bool stop();
    bool isRunning() const;

    // Folders the system currently notifies this monitor about (one per folder,
    // however many watched paths lie in it).
    int32_t getWatchedFolderCount() const;

    const FilesystemMonitorOptions& getOptions() const;

private:
    std::unique_ptr<FilesystemMonitorImpl> impl_;
};

} // namespace OV::GP

/*
 * Runs FilesystemMonitor on real folders and checks which events reach its callback and in what
 * order. The callback runs on a worker thread; EventLog gathers the batches under a mutex while
 * the test thread waits for the event it needs, with a time limit. To show that a change was not
 * reported, a test makes a later change that must be, waits for that one, and only then searches
 * the log. Paths may be added before or after start, but only changes made while the monitor runs
 * are reported.
 */
#include "gp/FilesystemMonitor.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using OV::GP::FilesystemEventType;
using OV::GP::FilesystemMonitor;
using OV::GP::FilesystemMonitorOptions;
using Event = FilesystemMonitor::FilesystemEvent;
using Type = FilesystemEventType;

// A bound on every wait, so that a missing event fails the test instead of
// hanging it; events normally arrive within milliseconds.
constexpr auto kPatience = std::chrono::seconds(20);

// Collects the batches of the worker thread for the test thread.
class EventLog {
public:
    // The function returned keeps a plain pointer to this log, so the log has to outlive the
    // monitor. The tests declare the log first, which destroys it last.
    FilesystemMonitor::Callback Callback()
    {
        return [this](std::vector<Event> batch) { Add(std::move(batch)); };
    }

    // Runs on the worker thread. Events are appended in the order they arrive, and waiters are
    // woken once per batch, not once per event.
    void Add(std::vector<Event> batch)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++batches_;
        for (Event& event : batch)
            events_.push_back(std::move(event));
        changed_.notify_all();
    }

    // Returns true at once when the event is already in the log, so a test can make its change
    // first and wait afterwards. False means that the time limit ran out.
    bool WaitFor(Type type, const fs::path& path)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is tested with the mutex held, so it has to use the variant that takes no
        // lock; IndexOf would lock the same std::mutex a second time.
        return changed_.wait_for(lock, kPatience, [&] { return IndexOfLocked(type, path) >= 0; });
    }

    // Position of the first such event, -1 when none arrived.
    int IndexOf(Type type, const fs::path& path) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return IndexOfLocked(type, path);
    }

    // Matches the path alone, whatever the event type, which makes it the stricter check for a
    // path that must not appear.
    bool Saw(const fs::path& path) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::any_of(events_.begin(), events_.end(), [&](const Event& e) { return e.path == path; });
    }

    // Returns a copy, so the caller can go through it without the lock while the worker adds more.
    std::vector<Event> Events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

    int Batches() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return batches_;
    }

private:
    // The caller must hold the mutex. Events are never removed, so of two indices the smaller one
    // belongs to the event that arrived first.
    int IndexOfLocked(Type type, const fs::path& path) const
    {
        for (size_t i = 0; i < events_.size(); ++i) {
            if (events_[i].type == type && events_[i].path == path)
                return static_cast<int>(i);
        }
        return -1;
    }

    // Mutable because the const queries have to lock it too.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    int batches_ = 0;
};

// Creates the file, or empties one that exists. The stream is closed on return, so the text is
// written out before the caller starts to wait.
void Write(const fs::path& path, const std::string& text = "x")
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Keeps what the file holds, so for an existing file the change is a modification and not an
// addition.
void Append(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

// Builds the text for failure messages, one line per event with the type as a number and then the
// path.
std::string Describe(const std::vector<Event>& events)
{
    std::string text;
    for (const Event& e : events)
        text += std::to_string(static_cast<int>(e.type)) + " " + e.path.string() + "\n";
    return text;
}

// A file that is missing or does not start with a number gives 0, which both callers take as a
// reason to skip their test.
int ReadSystemLimit(const char* file)
{
    std::ifstream in(file);
    int value = 0;
    in >> value;
    return in ? value : 0;
}

// Every instrument owns a monitor, but the system grants only a few notification
// queues per user: monitors that do not run must not hold one.
TEST(FilesystemMonitor, IdleMonitorsHoldNoSystemQueue)
{
    const int limit = ReadSystemLimit("/proc/sys/fs/inotify/max_user_instances");
    if (limit <= 0 || limit > 4096)
        GTEST_SKIP() << "the system's queue limit is unknown or too large";
    testing_support::TempFolder temp;
    EventLog log;
    std::vector<std::unique_ptr<FilesystemMonitor>> idle;
    // More monitors than the system has queues: with a limit of 128 this makes 136, so the started
    // one could get none if each idle one held a queue.
    for (int i = 0; i < limit + 8; ++i) {
        idle.push_back(std::make_unique<FilesystemMonitor>(log.Callback(), FilesystemMonitorOptions{}));
        ASSERT_TRUE(idle.back()->addPath(temp.path()));
    }
    ASSERT_TRUE(idle.front()->start());
    Write(temp.path() / "f");
    EXPECT_TRUE(log.WaitFor(Type::FileAdded, temp.path() / "f"));
}

TEST(FilesystemMonitor, RefusesMissingPathsAndUnknownImplementationsAndStopsWhenIdle)
{
    testing_support::TempFolder temp;
    EventLog log;
    FilesystemMonitor monitor(log.Callback(), FilesystemMonitorOptions{});
    EXPECT_FALSE(monitor.addPath(temp.path() / "missing"));
    EXPECT_FALSE(monitor.removePath(temp.path() / "missing"));
    // The folder exists but was never added, so there is nothing to remove.
    EXPECT_FALSE(monitor.removePath(temp.path()));
    EXPECT_FALSE(monitor.isRunning());
    // Stopping a monitor that does not run counts as success, before the first start as well as
    // after a stop.
    EXPECT_TRUE(monitor.stop());
    EXPECT_TRUE(monitor.stop());
    // A monitor can run without any path; it then watches no folder.
    EXPECT_TRUE(monitor.start());
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_EQ(monitor.getWatchedFolderCount(), 0);
    EXPECT_TRUE(monitor.stop());
    EXPECT_TRUE(monitor.stop());
    EXPECT_FALSE(monitor.isRunning());

    FilesystemMonitorOptions options;
    options.setting = 100;
    FilesystemMonitor byDefault(log.Callback(), options, FilesystemMonitor::kDefaultImplementation);
    EXPECT_EQ(byDefault.getOptions().setting, 100);
    EXPECT_FALSE(byDefault.getOptions().includeHidden);
    for (const int32_t implementation : {1, 3, 5, -1}) {
        try {
            FilesystemMonitor other(log.Callback(), FilesystemMonitorOptions{}, implementation);
            // Reached only when the constructor did not throw, which is the failure here.
            ADD_FAILURE() << implementation;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "The selected implementation is not available on this platform.");
        }
    }
}

// A folder "a" holding the watched folder "scripts" and an unwatched sibling.
class FilesystemMonitorEvents : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(scripts);
        fs::create_directories(other);
    }

    void Start(FilesystemMonitorOptions options = {})
    {
        monitor = std::make_unique<FilesystemMonitor>(log.Callback(), options);
        ASSERT_TRUE(monitor->addPath(scripts));
        ASSERT_TRUE(monitor->start());
    }

    // Events arrive in order: once a later change is seen, nothing is pending
    // for the earlier ones.
    void Mark(const std::string& name = "marker")
    {
        // Each call within a test needs a name of its own: a marker already in the log would end
        // the wait at once, and writing to an existing file adds none.
        const fs::path marker = scripts / name;
        Write(marker);
        ASSERT_TRUE(log.WaitFor(Type::FileAdded, marker)) << Describe(log.Events());
    }

    // The order of these members matters: the paths are built from temp and from each other, and
    // the monitor comes last so that it is destroyed before the log it reports to and the folder
    // it watches.
    testing_support::TempFolder temp;
    const fs::path a = temp.path() / "a";
    const fs::path scripts = a / "scripts";
    const fs::path other = a / "other";
    EventLog log;
    std::unique_ptr<FilesystemMonitor> monitor;
};

TEST_F(FilesystemMonitorEvents, ReportsFileChangesInsideTheWatchedFolderOnly)
{
    Start();
    // The unwatched changes come first, so an event for them would be in the log by the time the
    // later ones have arrived.
    Write(other / "o.txt");
    fs::create_directories(other / "deeper");
    const fs::path x = scripts / "x.txt";
    const fs::path y = scripts / "y.txt";
    Write(x, "one");
    ASSERT_TRUE(log.WaitFor(Type::FileAdded, x));
    Append(x, "two");
    ASSERT_TRUE(log.WaitFor(Type::FileModified, x));
    fs::rename(x, y);
    ASSERT_TRUE(log.WaitFor(Type::FileAdded, y));
    // A rename shows as a removal and an addition, in that order. The test for 0 is needed because
    // a missing removal gives -1, which is also smaller than the other index.
    EXPECT_TRUE(log.IndexOf(Type::FileRemoved, x) >= 0 && log.IndexOf(Type::FileRemoved, x) < log.IndexOf(Type::FileAdded, y));
    fs::remove(y);
    ASSERT_TRUE(log.WaitFor(Type::FileRemoved, y));

    for (const Event& event : log.Events()) {
        // Rules out events for the sibling folder, and also for the watched folder itself, whose
        // parent is a different one.
        EXPECT_EQ(event.path.parent_path(), scripts) << event.path;
        EXPECT_NE(event.type, Type::DirectoryModified);
        EXPECT_TRUE(event.type == Type::FileAdded || event.type == Type::FileModified || event.type == Type::FileRemoved);
    }
}

TEST_F(FilesystemMonitorEvents, FollowsFoldersBelowTheWatchedFolderAndTheFolderItself)
{
    Start();
    const fs::path sub = scripts / "sub";
    fs::create_directory(sub);
    // From this event on the new folder must be followed without an addPath of its own.
    ASSERT_TRUE(log.WaitFor(Type::DirectoryAdded, sub));
    Write(sub / "f");
    ASSERT_TRUE(log.WaitFor(Type::FileAdded, sub / "f"));

    // A renamed folder is followed under its new name only.
    const fs::path moved = scripts / "moved";
    fs::rename(sub, moved);
    ASSERT_TRUE(log.WaitFor(Type::DirectoryAdded, moved));
    EXPECT_GE(log.IndexOf(Type::DirectoryRemoved, sub), 0);
    Write(moved / "g");
    ASSERT_TRUE(log.WaitFor(Type::FileAdded, moved / "g"));
    // The event for g has arrived under the new name; one under the old name would mean that the
    // folder's former path was still in use.
    EXPECT_FALSE(log.Saw(sub / "g"));

    // A folder moved out is no longer followed; a sibling whose name starts
    // with the same text still is.
    const fs::path sibling = scripts / "moved-2";
    fs::create_directory(sibling);
    ASSERT_TRUE(log.WaitFor(Type::DirectoryAdded, sibling));
    fs::rename(moved, other / "out");
    ASSERT_TRUE(log.WaitFor(Type::DirectoryRemoved, moved));
    Write(other / "out" / "h");
    Write(sibling / "k");
    ASSERT_TRUE(log.WaitFor(Type::FileAdded, sibling / "k"));
    Mark();
    // Both h and the later marker were made after the move, so an event for h would be in the log
    // by now, under either its real path or its former one.
    EXPECT_FALSE(log.Saw(other / "out" / "h"));
    EXPECT_FALSE(log.Saw(moved / "h"));

    // Deleting the watched folder is reported although it is gone by then.
    fs::remove_all(scripts);
    ASSERT_TRUE(log.WaitFor(Type::DirectoryRemoved, scripts)) << Describe(log.Events());
    // This is the file that Mark left in the folder; deleting the folder reports its contents as
    // well.
    EXPECT_GE(log.IndexOf(Type::FileRemoved, scripts / "marker"), 0);

    // Made again, it is followed again.
    fs::create_directory(scripts);
    // No second addPath is made: the path stays registered while its folder is gone.
    ASSERT_TRUE(log.WaitFor(Type::DirectoryAdded, scripts));
    Mark("again");
}

TEST_F(FilesystemMonitorEvents, ReportsWhatAFolderMadeAtOnceAlreadyHolds)
{
    Start();
    const fs::path outer = scripts / "n1";
    const fs::path inner = outer / "n2";
    // Nothing waits between these steps, so the inner folder and its file may exist before the
    // monitor begins to follow the outer one.
    fs::create_directories(inner);
    Write(inner / "f");
    ASSERT_TRUE(log.WaitFor(Type::FileAdded, inner / "f")) << Describe(log.Events());
    ASSERT_TRUE(log.WaitFor(Type::DirectoryAdded, outer));
    ASSERT_TRUE(log.WaitFor(Type::DirectoryAdded, inner));
    // After the contents found on arrival, a change made later has to be reported too.
    Write(inner / "g");
    ASSERT_TRUE(log.WaitFor(Type::FileAdded, inner / "g"));
}

TEST_F(FilesystemMonitorEvents, StopsAndRestartsAndFollowsPathsAddedOrRemovedWhileRunning)
{
    Start();
    ASSERT_TRUE(monitor->addPath(other));
    Write(other / "first");
    ASSERT_TRUE(log.WaitFor(Type::FileAdded, other / "first"));

    ASSERT_TRUE(monitor->removePath(other));
    EXPECT_FALSE(monitor->removePath(other));
    Write(other / "second");
    // Written to the folder that is still watched, after the file in the removed one, so the check
    // below does not look too early.
    Mark("m1");
    EXPECT_FALSE(log.Saw(other / "second"));

    EXPECT_TRUE(monitor->stop());
    EXPECT_FALSE(monitor->isRunning());
    // Stopping gives up the watched folders but keeps the paths: the start below works without
    // adding scripts again.
    EXPECT_EQ(monitor->getWatchedFolderCount(), 0);
    Write(scripts / "while-stopped");
    ASSERT_TRUE(monitor->start());
    Mark("m2");
    // Changes made during the pause are not made up for after the restart.
    EXPECT_FALSE(log.Saw(scripts / "while-stopped"));
}

TEST_F(FilesystemMonitorEvents, TheHandlerMayStopItsOwnMonitor)
{
    // These are declared before the monitor because its handler uses them; they are destroyed
    // after it.
    std::mutex mutex;
    std::condition_variable stopped;
    bool stopAnswer = false;
    bool called = false;
    FilesystemMonitor* self = nullptr;
    FilesystemMonitor own(
        [&](std::vector<Event>) {
            // Called on the worker thread itself, so a stop that waited for the worker to end
            // would wait for itself here.
            const bool answer = self->stop();
            std::lock_guard<std::mutex> lock(mutex);
            stopAnswer = answer;
            called = true;
            stopped.notify_all();
        },
        FilesystemMonitorOptions{});
    // Set before start, so the handler cannot run while the pointer is still null.
    self = &own;
    ASSERT_TRUE(own.addPath(scripts));
    ASSERT_TRUE(own.start());
    Write(scripts / "f");
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(stopped.wait_for(lock, kPatience, [&] { return called; }));
    }
    EXPECT_TRUE(stopAnswer);
    // A further stop, now from the test thread, has to succeed as well.
    EXPECT_TRUE(own.stop());
    EXPECT_FALSE(own.isRunning());
}

TEST(FilesystemMonitorPaths, KeepsPathsApartWhoseTextsContainEachOther)
{
    testing_support::TempFolder temp;
    // The text of this path is the beginning of the other one's, so comparing texts without regard
    // to the separator would mix the two up.
    const fs::path scripts = temp.path() / "scripts";
    const fs::path longer = temp.path() / "scripts2";
    fs::create_directories(scripts);
    fs::create_directories(longer);

    EventLog both;
    FilesystemMonitor watchingBoth(both.Callback(), FilesystemMonitorOptions{});
    ASSERT_TRUE(watchingBoth.addPath(scripts));
    ASSERT_TRUE(watchingBoth.addPath(longer));
    EventLog shorter;
    FilesystemMonitor watchingShorter(shorter.Callback(), FilesystemMonitorOptions{});
    ASSERT_TRUE(watchingShorter.addPath(scripts));
    ASSERT_TRUE(watchingBoth.start());
    ASSERT_TRUE(watchingShorter.start());

    // Written before g, so once the second monitor has reported g, a wrong report of f would
    // already be in its log.
    Write(longer / "f");
    Write(scripts / "g");
    EXPECT_TRUE(both.WaitFor(Type::FileAdded, longer / "f"));
    EXPECT_TRUE(both.WaitFor(Type::FileAdded, scripts / "g"));
    ASSERT_TRUE(shorter.WaitFor(Type::FileAdded, scripts / "g"));
    EXPECT_FALSE(shorter.Saw(longer / "f"));
}

TEST(FilesystemMonitorPaths, WatchesEveryFolderOnceAndFilesByName)
{
    testing_support::TempFolder temp;
    const fs::path x = temp.path() / "x.txt";
    const fs::path y = temp.path() / "y.txt";
    const fs::path z = temp.path() / "z.txt";
    for (const fs::path& file : {x, y, z})
        Write(file);
    fs::create_directories(temp.path() / "tree" / "one" / "two");

    EventLog log;
    FilesystemMonitor monitor(log.Callback(), FilesystemMonitorOptions{});
    ASSERT_TRUE(monitor.addPath(x));
    ASSERT_TRUE(monitor.addPath(y));
    ASSERT_TRUE(monitor.start());
    // Two files were added, but they lie in the same folder, which is watched once.
    EXPECT_EQ(monitor.getWatchedFolderCount(), 1);

    // This file lies in the watched folder but was not added itself. It changes before x does, so
    // the check after the wait would catch a report.
    Append(z, "z");
    Append(x, "x");
    ASSERT_TRUE(log.WaitFor(Type::FileModified, x));
    EXPECT_FALSE(log.Saw(z));

    // The folder, the tree and its two sub-folders; the folder is watched once.
    ASSERT_TRUE(monitor.addPath(temp.path().string() + "/tree/")); // the same folder as ".../tree"
    EXPECT_EQ(monitor.getWatchedFolderCount(), 4);
    Write(temp.path() / "tree" / "one" / "two" / "deep");
    ASSERT_TRUE(log.WaitFor(Type::FileAdded, temp.path() / "tree" / "one" / "two" / "deep"));

    ASSERT_TRUE(monitor.removePath(temp.path() / "tree"));
    // Removing the tree drops its three folders together and leaves the one that x and y need.
    EXPECT_EQ(monitor.getWatchedFolderCount(), 1);
    ASSERT_TRUE(monitor.removePath(x));
    // The folder stays watched because y still needs it.
    EXPECT_EQ(monitor.getWatchedFolderCount(), 1);
    Append(x, "x");
    Append(y, "y");
    ASSERT_TRUE(log.WaitFor(Type::FileModified, y));
    int modificationsOfX = 0;
    for (const Event& event : log.Events())
        modificationsOfX += event.path == x ? 1 : 0;
    // Only the first of the two appends counts; the second was made after x had been removed.
    EXPECT_EQ(modificationsOfX, 1);
    ASSERT_TRUE(monitor.removePath(y));
    EXPECT_EQ(monitor.getWatchedFolderCount(), 0);
}

// Runs the same steps with hidden entries left out and with them included; the parameter is the
// includeHidden option.
class FilesystemMonitorHidden : public FilesystemMonitorEvents, public testing::WithParamInterface<bool> {};

// Hidden entries are dot-files here.
TEST_P(FilesystemMonitorHidden, AddingAndRemovingHiddenEntriesIsReportedOnlyOnRequest)
{
    const bool includeHidden = GetParam();
    FilesystemMonitorOptions options;
    options.includeHidden = includeHidden;
    Start(options);

    const fs::path hidden = scripts / ".hidden";
    const fs::path hiddenFolder = scripts / ".folder";
    Write(hidden);
    fs::create_directory(hiddenFolder);
    Mark("m1");
    // Comparing with the option covers both runs: the event must be there when it is set and must
    // be absent when it is not.
    EXPECT_EQ(log.IndexOf(Type::FileAdded, hidden) >= 0, includeHidden);
    EXPECT_EQ(log.IndexOf(Type::DirectoryAdded, hiddenFolder) >= 0, includeHidden);

    // Entries inside a hidden folder are not hidden themselves.
    Write(hiddenFolder / "visible");
    // Arrives in both runs, so a hidden folder is followed even when its own creation goes
    // unreported.
    ASSERT_TRUE(log.WaitFor(Type::FileAdded, hiddenFolder / "visible"));

    Append(hidden, "more");
    // The option governs adding and removing only; a change to a hidden file is reported either
    // way.
    ASSERT_TRUE(log.WaitFor(Type::FileModified, hidden));

    fs::remove(hidden);
    fs::remove_all(hiddenFolder);
    Mark("m2");
    EXPECT_EQ(log.IndexOf(Type::FileRemoved, hidden) >= 0, includeHidden);
    EXPECT_EQ(log.IndexOf(Type::DirectoryRemoved, hiddenFolder) >= 0, includeHidden);
    EXPECT_GE(log.IndexOf(Type::FileRemoved, hiddenFolder / "visible"), 0);
}

INSTANTIATE_TEST_SUITE_P(IncludeHidden, FilesystemMonitorHidden, testing::Bool());

// While the handler holds the worker, more changes happen than the system
// queues; the loss is reported for the watched path's folder, and watching goes on.
TEST_F(FilesystemMonitorEvents, ReportsALostQueueAsOverflowAndGoesOn)
{
    const int limit = ReadSystemLimit("/proc/sys/fs/inotify/max_queued_events");
    if (limit <= 0 || limit > 1000000)
        GTEST_SKIP() << "the system's queue limit is unknown or too large";

    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
    bool overflowed = false;
    std::vector<Event> seen;
    FilesystemMonitor held(
        [&](std::vector<Event> batch) {
            std::unique_lock<std::mutex> lock(mutex);
            // Only the first batch is held. The wait releases the mutex, so the test thread can
            // check and set the flags meanwhile.
            if (!holding) {
                holding = true;
                changed.notify_all();
                changed.wait(lock, [&] { return released; });
            }
            for (Event& event : batch) {
                // Stays true once set, and is set under the same lock as the append below, so
                // whoever sees it also finds the event in the list.
                overflowed = overflowed || event.type == Type::Overflow;
                seen.push_back(std::move(event));
            }
            changed.notify_all();
        },
        FilesystemMonitorOptions{});
    ASSERT_TRUE(held.addPath(scripts));
    ASSERT_TRUE(held.start());

    Write(scripts / "first");
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The worker has to be inside the handler before the flood begins; otherwise it would go
        // on emptying the queue.
        ASSERT_TRUE(changed.wait_for(lock, kPatience, [&] { return holding; }));
    }
    // Alternating files, so that the system cannot merge equal changes.
    {
        FILE* one = std::fopen((scripts / "one").c_str(), "wb");
        FILE* two = std::fopen((scripts / "two").c_str(), "wb");
        ASSERT_NE(one, nullptr);
        ASSERT_NE(two, nullptr);
        for (int i = 0; i < limit + 64; ++i) {
            FILE* file = i % 2 == 0 ? one : two;
            std::fputc('x', file);
            // Without the flush the C library would gather many bytes into one write, and far
            // fewer changes than the limit would happen.
            std::fflush(file);
        }
        std::fclose(one);
        std::fclose(two);
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
        // Waiting gives up the mutex, which lets the held handler go on and the worker reach the
        // overflow.
        ASSERT_TRUE(changed.wait_for(lock, kPatience, [&] { return overflowed; }));
        const auto overflow = std::find_if(seen.begin(), seen.end(), [](const Event& e) { return e.type == Type::Overflow; });
        // The path reported is the folder that contains the watched one, with a slash at its end.
        EXPECT_EQ(overflow->path.string(), a.string() + "/");
    }

    const fs::path after = scripts / "after";
    Write(after);
    // Declared after the monitor, so it is released before the monitor is destroyed, and a handler
    // waiting for the mutex can still finish.
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, kPatience, [&] {
        return std::any_of(seen.begin(), seen.end(), [&](const Event& e) { return e.type == Type::FileAdded && e.path == after; });
    }));
}

} // namespace

/*
 * Runs BResourceMonitor from a changed file through to the reload handler. A file event reaches
 * OnFilesystemEvents, the monitor hands a job to its poster, and the job waits in UIThreadQueue
 * until the test thread runs it and the handler records the slot in `reloads`. The fixture
 * supplies one program, a debugging link and a temporary folder tree. Some tests connect the link
 * and write real files, which needs a wait; others stay disconnected and feed events by hand, so
 * that job counts are exact.
 */
#include "engine/core/tests/EngineTestSupport.h"

#include "TempFolder.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BResourceMonitor.h"
#include "engine/patch/BBank.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "scrivointegration/ScrivoDebuggingClient.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Event = OV::GP::FilesystemMonitor::FilesystemEvent;
using Type = OV::GP::FilesystemEventType;

// A bound on the waits; jobs normally arrive within milliseconds.
constexpr auto kPatience = std::chrono::seconds(20);

// The test thread plays the user-interface thread: jobs posted from the
// monitor's thread wait here until the test runs them.
class UIThreadQueue {
public:
    // Runs on the monitor's thread for real file changes and on the test thread for events fed by
    // hand, which is why the queue is locked.
    void Post(BResourceMonitor::Job job)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        posted_.notify_all();
    }

    // False when no job came in time.
    bool RunNext()
    {
        BResourceMonitor::Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The predicate is checked before sleeping, so a job posted before the wait began is
            // taken at once, and a spurious wake-up does not end the wait.
            if (!posted_.wait_for(lock, kPatience, [this] { return !jobs_.empty(); }))
                return false;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The job runs after the inner block has released the mutex; a job that posted another one
        // while the lock was held would deadlock on it.
        job();
        return true;
    }

    size_t Size() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return jobs_.size();
    }

    void RunAll()
    {
        // Size gives up the lock before RunNext takes it again. That works because only the test
        // thread removes jobs, so a job counted here is still queued. Jobs that arrive during the
        // loop are run as well.
        while (Size() > 0)
            RunNext();
    }

private:
    // Mutable so that the const Size can lock it.
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<BResourceMonitor::Job> jobs_;
};

// Iterating "/tmp/x/" yields "/", "tmp", "x" and an empty last part. The first becomes an unnamed
// root element, the names become folder elements and the empty part is dropped, so a trailing
// slash makes no difference to the result.
BPath FolderPath(const fs::path& folder)
{
    BPath path;
    for (const fs::path& part : folder) {
        if (part == "/")
            path.AddElement("", kPathRoot);
        else if (!part.empty())
            path.AddElement(part.string(), kPathFolder);
    }
    return path;
}

void Write(const fs::path& path)
{
    // Appending makes a second write to the same path another change instead of a replacement. The
    // stream closes on return, so the text has left its buffer before the test starts waiting. The
    // parent folder must already exist.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << "on init\nend on\n";
}

// Owns the engine, the link and the monitor built on raw pointers to the other two, so the monitor
// has to be the first to go.
class ResourceMonitorTest : public EngineTest {
protected:
    static constexpr int32_t kSlot = 3;

    void SetUp() override
    {
        EngineTest::SetUp();
        SetThreads(1);
        // The settings object is shared with other tests, so the flag is set before each test and
        // put back in TearDown.
        BAppSettings::Get().enableResourceAutoUpdate = true;
        engine = std::make_unique<BInstrument>(nullptr);
        // A program index is its slot times kProgramsPerSlot plus its place in the slot, so this
        // is the first program of slot 3. The program must exist because a job for an empty slot
        // reloads nothing.
        ASSERT_NE(engine->GetRack()->CreateProgram(kSlot * BBank::kProgramsPerSlot), nullptr);
        link = std::make_unique<ov::scrivo::ScrivoDebuggingClient>(nullptr);
        monitor = MakeMonitor();
        for (const fs::path& folder : {scripts, performanceView, root / "other"})
            fs::create_directories(folder);
    }

    void TearDown() override
    {
        // Reverse order of construction: the monitor was given pointers to the link and to the
        // engine's services.
        monitor.reset();
        link.reset();
        engine.reset();
        BAppSettings::Get().enableResourceAutoUpdate = true;
        EngineTest::TearDown();
    }

    std::unique_ptr<BResourceMonitor> MakeMonitor()
    {
        auto made = std::make_unique<BResourceMonitor>(&engine->GetModelServices(), link.get());
        // The poster may run on the monitor's thread and touches only the locked queue. The reload
        // handler runs inside a job, hence on the test thread, so `reloads` needs no lock.
        made->SetJobPoster([this](BResourceMonitor::Job job) { ui.Post(std::move(job)); });
        made->SetReloadHandler([this](int32_t slot) { reloads.push_back(slot); });
        return made;
    }

    // Members are initialised in declaration order: `temp` must precede `root`, and `root` the two
    // folders derived from it.
    testing_support::TempFolder temp;
    const fs::path root = temp.path() / "Instrument Resources";
    const fs::path scripts = root / "scripts";
    const fs::path performanceView = root / "performance_view";
    UIThreadQueue ui;
    std::vector<int32_t> reloads; // on the test thread only
    std::unique_ptr<BInstrument> engine;
    std::unique_ptr<ov::scrivo::ScrivoDebuggingClient> link;
    std::unique_ptr<BResourceMonitor> monitor;
};

TEST_F(ResourceMonitorTest, ReloadsTheInstrumentWhenItsScriptOrPanelFilesChange)
{
    link->setConnected(true);
    monitor->SetInstrument(kSlot, FolderPath(root));
    EXPECT_EQ(monitor->GetResourceRoot(), root);
    EXPECT_EQ(monitor->GetWatchedSlot(), kSlot);
    ASSERT_TRUE(monitor->IsMonitorRunning());

    for (const fs::path& folder : {scripts, performanceView}) {
        // Drops what the previous folder left, so that front() below belongs to this one.
        reloads.clear();
        Write(folder / "edited.txt");
        // One write may be reported in several batches, each with its own job. The test waits for
        // the first, drains the others and checks only that a reload for the slot came.
        ASSERT_TRUE(ui.RunNext()) << folder;
        ui.RunAll();
        ASSERT_FALSE(reloads.empty());
        EXPECT_EQ(reloads.front(), kSlot);
    }
}

TEST_F(ResourceMonitorTest, OnlyFilesDirectlyInsideTheTwoFoldersOrALostQueueReload)
{
    monitor->SetInstrument(kSlot, FolderPath(root));
    ASSERT_FALSE(monitor->IsMonitorRunning()); // disconnected; events are fed by hand

    struct Case {
        Type type;
        fs::path path;
        bool reloads;
    };
    // The rejected rows probe the folder test: "scripts2" begins with the same letters as
    // "scripts", so comparing string prefixes would accept it, and "scripts/deeper/a.txt" lies
    // below the folder but not directly in it.
    const Case cases[] = {
        {Type::FileAdded, scripts / "a.txt", true},
        {Type::FileModified, performanceView / "panel.nckp", true},
        {Type::FileRemoved, scripts / "a.txt", true},
        {Type::Overflow, root.string() + "/", true},
        {Type::FileAdded, root / "other" / "a.txt", false},
        {Type::FileAdded, scripts / "deeper" / "a.txt", false},
        {Type::FileAdded, root / "scripts2" / "a.txt", false},
        {Type::FileModified, root / "a.txt", false},
        {Type::DirectoryAdded, scripts / "deeper", false},
        {Type::DirectoryRemoved, scripts, false},
        {Type::DirectoryModified, performanceView, false},
        {Type::MonitorFailed, fs::path(), false},
    };
    for (const Case& c : cases) {
        // Called on the test thread, so a job is already queued when the call returns and Size can
        // be read without waiting.
        monitor->OnFilesystemEvents({Event(c.type, c.path)});
        EXPECT_EQ(ui.Size(), c.reloads ? 1u : 0u) << static_cast<int>(c.type) << " " << c.path;
        ui.RunAll();
    }
    // The four accepted rows give one reload each, {3, 3, 3, 3}; the eight others add nothing.
    EXPECT_EQ(reloads, std::vector<int32_t>(4, kSlot));

    // One job per batch, however many files in it changed.
    monitor->OnFilesystemEvents({Event(Type::DirectoryAdded, scripts / "x"), Event(Type::FileAdded, scripts / "a"),
                                 Event(Type::FileAdded, performanceView / "b")});
    EXPECT_EQ(ui.Size(), 1u);
    ui.RunAll();
}

TEST_F(ResourceMonitorTest, WatchesOnlyWhileTheToolIsConnectedAndAutoUpdateIsOn)
{
    EXPECT_TRUE(BAppSettings::Get().enableResourceAutoUpdate); // the default
    monitor->SetInstrument(kSlot, FolderPath(root));
    EXPECT_FALSE(monitor->IsMonitorRunning());
    link->setConnected(true);
    EXPECT_TRUE(monitor->IsMonitorRunning());
    link->setConnected(false);
    EXPECT_FALSE(monitor->IsMonitorRunning());

    BAppSettings::Get().enableResourceAutoUpdate = false;
    link->setConnected(true);
    EXPECT_FALSE(monitor->IsMonitorRunning());
    // Naming the folder again does not override the switched-off setting, even with the link
    // connected.
    monitor->SetInstrument(kSlot, FolderPath(root));
    EXPECT_FALSE(monitor->IsMonitorRunning());

    BAppSettings::Get().enableResourceAutoUpdate = true;
    // The watch is expected only after this call; the test does not rely on the setting's
    // assignment alone to start it.
    monitor->SetInstrument(kSlot, FolderPath(root));
    ASSERT_TRUE(monitor->IsMonitorRunning());
    Write(scripts / "after.txt");
    ASSERT_TRUE(ui.RunNext());
    EXPECT_EQ(reloads.front(), kSlot);

    // Without a link the tool counts as disconnected.
    BResourceMonitor unlinked(&engine->GetModelServices());
    unlinked.SetInstrument(kSlot, FolderPath(root));
    // The folder is resolved and remembered even though nothing is being watched.
    EXPECT_EQ(unlinked.GetResourceRoot(), root);
    EXPECT_FALSE(unlinked.IsMonitorRunning());
}

TEST_F(ResourceMonitorTest, FoldersThatNameNoInstrumentFolderAreNotWatched)
{
    link->setConnected(true);
    BPath bareRoot;
    bareRoot.AddElement("", kPathRoot);
    BPath drive;
    drive.AddElement("E", kPathRoot);
    BPath library;
    library.AddElement("", kPathLibrary, 7);
    library.AddElement("Resources", kPathFolder);
    for (const BPath& folder : {bareRoot, drive, library, BPath()}) {
        // Each pass starts from a running watch, so the checks below show that an unusable folder
        // stops it and clears the root and the slot, rather than just failing to start one.
        monitor->SetInstrument(kSlot, FolderPath(root));
        ASSERT_TRUE(monitor->IsMonitorRunning());
        monitor->SetInstrument(kSlot, folder);
        EXPECT_TRUE(monitor->GetResourceRoot().empty());
        EXPECT_EQ(monitor->GetWatchedSlot(), -1);
        EXPECT_FALSE(monitor->IsMonitorRunning());
    }
}

TEST_F(ResourceMonitorTest, TheSameFolderAgainKeepsWatchingAndFollowsTheSlot)
{
    constexpr int32_t kOtherSlot = 9;
    // The second slot needs a program too, or the job posted for it would do nothing.
    ASSERT_NE(engine->GetRack()->CreateProgram(kOtherSlot * BBank::kProgramsPerSlot), nullptr);
    link->setConnected(true);
    monitor->SetInstrument(kSlot, FolderPath(root));
    // The trailing slash is lost in FolderPath, so this names the folder already watched. Only the
    // slot moves, from 3 to 9, and the next job must carry 9.
    monitor->SetInstrument(kOtherSlot, FolderPath(root.string() + "/"));
    EXPECT_EQ(monitor->GetResourceRoot(), root);
    EXPECT_EQ(monitor->GetWatchedSlot(), kOtherSlot);
    ASSERT_TRUE(monitor->IsMonitorRunning());
    Write(scripts / "a.txt");
    ASSERT_TRUE(ui.RunNext());
    EXPECT_EQ(reloads.front(), kOtherSlot);

    // Another folder replaces the watches.
    const fs::path next = temp.path() / "Next";
    // Only one of the two folders is created here: the monitor has to run with "scripts" absent.
    fs::create_directories(next / "performance_view");
    monitor->SetInstrument(kSlot, FolderPath(next));
    EXPECT_EQ(monitor->GetResourceRoot(), next);
    EXPECT_EQ(monitor->GetWatchedSlot(), kSlot);
    ASSERT_TRUE(monitor->IsMonitorRunning());
    // Jobs left over from the old folder would otherwise satisfy the RunNext below, so they are
    // run and their reloads forgotten first.
    ui.RunAll();
    reloads.clear();
    Write(next / "performance_view" / "p.txt");
    ASSERT_TRUE(ui.RunNext());
    EXPECT_EQ(reloads.front(), kSlot);
}

TEST_F(ResourceMonitorTest, AJobDoesNothingOnceTheSlotIsEmptyOrTheMonitorIsGone)
{
    monitor->SetInstrument(kSlot, FolderPath(root));
    const std::vector<Event> change{Event(Type::FileModified, scripts / "a.txt")};

    monitor->OnFilesystemEvents(change);
    monitor.reset();
    // The job sits in the test's queue and so outlives the monitor that posted it. RunNext
    // returning true shows that it did run, and it has to notice by itself that its monitor is
    // gone.
    ASSERT_TRUE(ui.RunNext());
    EXPECT_TRUE(reloads.empty());

    monitor = MakeMonitor();
    monitor->SetInstrument(kSlot, FolderPath(root));
    monitor->OnFilesystemEvents(change);
    // The program goes between posting and running, so a check for an empty slot made only at
    // posting time would miss it.
    ASSERT_TRUE(engine->GetRack()->RemoveProgram(kSlot * BBank::kProgramsPerSlot));
    ASSERT_TRUE(ui.RunNext());
    EXPECT_TRUE(reloads.empty());
}

} // namespace

// Drags between windows of this program and into a second run of it, the
// pointer and keys by xdotool; a foreign source spoken to by hand.

#include "WindowTestServer.h"

#include "ChildProcess.h"
#include "HangGuard.h"
#include "XdndForeignSource.h"

#include "uia/DragDropSupport.h"
#include "uia/Picture.h"
#include "uia/WindowProperties.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace drag_drop_tests {

using namespace window_tests;
using namespace OV::UIA;

constexpr const char* kPeerLog = "TESSARO_DRAG_PEER_LOG";
constexpr const char* kPeerTitle = "Drop peer";

// Waits on another thread for what the UI thread sets.
bool waitUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + testing_support::kHangGuard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Writes down every drag event it gets, and the data of a drop.
class DragRecorder : public EventTarget {
public:
    DragRecorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}

    bool handleEvent(int32_t code, void* record, intptr_t) override
    {
        std::string place;
        std::string data;
        if (code == DragEvent::kDrop) {
            const auto& event = *static_cast<Event*>(record);
            place = " at " + std::to_string(event.x) + "," + std::to_string(event.y);
            if (event.modifiers != 0) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%x", event.modifiers);
                place += std::string(" modifiers ") + hex;
            }
            if (const auto text = getDragText(event))
                data += " text:" + *text;
            if (const auto files = dragDropDelegate().getDragFileList(event))
                for (const OV::GP::FilePath& file : *files)
                    data += " file:" + file.text();
            if (tag != 0 && getInternalDragObject(event, tag) != nullptr)
                data += " payload";
        }
        if (code == DragEvent::kFinished)
            data = " result " + std::to_string(*static_cast<uint32_t*>(record));
        log_.push_back(name_ + " " + std::to_string(code) + place + data);
        if (onEntry)
            onEntry(std::to_string(code) + data);
        return true;
    }
    void postEvent(int32_t code, void*, intptr_t) override { log_.push_back(name_ + " heard " + std::to_string(code)); }

    int32_t tag = 0;
    std::function<void(const std::string&)> onEntry;

private:
    std::string name_;
    std::vector<std::string>& log_;
};

enum class Answer { kAccept, kRefuse, kListen };

// A window that takes drops and answers drag-over as told.
class DropWindow {
public:
    DropWindow(const std::string& title, int32_t x, int32_t y, std::vector<std::string>& log)
        : drop(title + " drop", log), listener(title + " listener", log)
    {
        WindowProperties properties = sizedProperties(x, y, 200, 150);
        properties.setTitle(title);
        properties.options |= WindowOption::kDropTarget;
        window.handler = [this](int32_t code, void* record) {
            if (code != DragEvent::kOver)
                return false;
            auto& event = *static_cast<Event*>(record);
            modifiers = event.modifiers;
            overs.fetch_add(1);
            // As a container routes it: the target sees the point in its own coordinates.
            event.x -= targetOrigin.x;
            event.y -= targetOrigin.y;
            if (answer == Answer::kAccept)
                event.acceptDrop(&drop, Event::kDropCopy | Event::kDropMove);
            else if (answer == Answer::kListen)
                event.addDragListener(&listener);
            event.x += targetOrigin.x;
            event.y += targetOrigin.y;
            return true;
        };
        window.create(properties);
    }

    RecordingWindow<StandaloneWindow> window;
    DragRecorder drop;
    DragRecorder listener;
    Answer answer = Answer::kAccept;
    OV::GP::Point targetOrigin; // where the drop target sits in the window
    std::atomic<int> overs{0};
    std::atomic<uint32_t> modifiers{0}; // of the last drag-over
};

class DragDropTests : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        server().run({"xdotool", "mousemove", "1200", "1000"});
        source = std::make_unique<DropWindow>("Drag source", 50, 50, log);
        source->answer = Answer::kRefuse;
        target = std::make_unique<DropWindow>("Drag target", 400, 50, log);
        for (DropWindow* each : {source.get(), target.get()})
            each->window.show(true);
        ASSERT_TRUE(server().pumpUntil([&] { return source->window.isVisible() && target->window.isVisible(); }));
        server().pumpPending();
        log.clear();
    }
    void TearDown() override
    {
        target.reset();
        source.reset();
        WindowTest::TearDown();
    }
    std::string idOf(const DropWindow& window) const { return std::to_string(xWindowOf(window.window)); }

    // Presses in the source window, runs `start` (which returns when the drag
    // ended) while another thread moves the pointer to (30, 40) of
    // `targetId`, waits for `reached` there and then does `finish`.
    void drag(const std::string& targetId, const std::function<bool()>& reached, const std::function<void()>& finish,
              const std::function<void()>& start)
    {
        server().run({"xdotool", "mousemove", "--window", idOf(*source), "20", "20"});
        server().run({"xdotool", "mousedown", "1"});
        ASSERT_TRUE(server().pumpUntil([&] { return source->window.received(WindowEvent::kMouseButton); }));
        std::atomic<bool> driven{false};
        std::thread driver([&] {
            // The drag is running once it passed over its own window.
            if (waitUntil([&] { return source->overs.load() > 0; })) {
                server().run({"xdotool", "mousemove", "--window", targetId, "30", "40"});
                waitUntil(reached);
            }
            finish();
            driven = true;
        });
        start();
        driver.join();
        server().run({"xdotool", "mouseup", "1"});
        EXPECT_TRUE(driven.load());
    }
    std::vector<std::string> entriesOf(const std::string& name) const
    {
        std::vector<std::string> found;
        for (const std::string& entry : log)
            if (entry.rfind(name, 0) == 0)
                found.push_back(entry);
        return found;
    }

    TestApplication application; // installs the windowing layer's delegate
    std::vector<std::string> log;
    std::unique_ptr<DropWindow> source;
    std::unique_ptr<DropWindow> target;
};

std::function<void()> running(WindowTestServer& server, std::vector<std::string> command)
{
    return [&server, command] { server.run(command); };
}

TEST_F(DragDropTests, TextAndFilesDropOnAnotherWindowWithTheEventsInOrder)
{
    struct Case {
        const char* name;
        std::function<void(DragFinishedCallback)> start;
        std::string dropped;
    };
    const std::vector<Case> cases = {
        {"text", [](DragFinishedCallback done) { startTextDrag("gr\xC3\xBC\xC3\x9F", Event::kDropCopy, nullptr, done); },
         "Drag target drop 1301 at 30,40 text:gr\xC3\xBC\xC3\x9F"},
        {"files",
         [](DragFinishedCallback done) {
             FileListClipBoardFormat files;
             files.files = {OV::GP::FilePath("/tmp/take 1.wav"), OV::GP::FilePath("/tmp/kit/")};
             DragDropSupport::startDrag(files, Event::kDropCopy, nullptr, done);
         },
         "Drag target drop 1301 at 30,40 file:/tmp/take 1.wav file:/tmp/kit/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        target->overs = 0;
        int finished = 0;
        drag(idOf(*target), [&] { return target->overs.load() > 0; }, running(server(), {"xdotool", "mouseup", "1"}),
             [&] { c.start([&] { log.push_back("finished " + std::to_string(++finished)); }); });
        EXPECT_EQ(finished, 1);
        ASSERT_TRUE(target->window.received(DragEvent::kOver));
        EXPECT_EQ(entriesOf("Drag target drop"),
                  (std::vector<std::string>{c.dropped, "Drag target drop 1303"}));
        // The callback runs once the drop was delivered.
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "finished 1");
        // The drag crossed the source window, which took nothing.
        EXPECT_TRUE(entriesOf("Drag source drop").empty());
    }
}

// A target placed away from the window's corner is routed the drag-over at
// its own point; the drop that follows reaches it there too, not at the
// window's point (a drop near a target's edge landed on its neighbour).
TEST_F(DragDropTests, TheDropReachesItsTargetWhereTheTargetSawTheDragOver)
{
    target->targetOrigin = {10, 25};
    drag(idOf(*target), [&] { return target->overs.load() > 0; }, running(server(), {"xdotool", "mouseup", "1"}),
         [&] { startTextDrag("moved", Event::kDropCopy, nullptr, nullptr); });
    EXPECT_EQ(entriesOf("Drag target drop"),
              (std::vector<std::string>{"Drag target drop 1301 at 20,15 text:moved", "Drag target drop 1303"}));
}

// A drag the program starts late, when the button was already let go over
// another window (a quick flick while the program was busy), still drops
// where it was let go: it was lost, the target never asked.
TEST_F(DragDropTests, ADragStartedAfterTheButtonWasLetGoDropsWhereItWasLetGo)
{
    server().run({"xdotool", "mousemove", "--window", idOf(*source), "20", "20"});
    server().run({"xdotool", "mousedown", "1"});
    ASSERT_TRUE(server().pumpUntil([&] { return source->window.received(WindowEvent::kMouseButton); }));
    server().run({"xdotool", "mousemove", "--window", idOf(*target), "30", "40"});
    server().run({"xdotool", "mouseup", "1"});
    int finished = 0;
    startTextDrag("late", Event::kDropCopy, nullptr, [&] { ++finished; });
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(entriesOf("Drag target drop"),
              (std::vector<std::string>{"Drag target drop 1301 at 30,40 text:late", "Drag target drop 1303"}));
}

TEST_F(DragDropTests, AnInternalDragTellsItsSourceHowItEnded)
{
    const int32_t tag = registerDragFormat("dropFormatPreset");
    target->drop.tag = tag;
    DragRecorder sourceTarget("source", log);
    Picture picture;
    ASSERT_TRUE(picture.allocate(16, 12, true));
    std::fill(picture.pixels(), picture.pixels() + 16 * 12, 0xFF336699u);
    struct Case {
        const char* name;
        Answer answer;
        std::vector<std::string> finish;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        // Copy and move allowed, no modifier held: a move.
        {"dropped", Answer::kAccept, {"xdotool", "mouseup", "1"},
         {"Drag target drop 1301 at 30,40 payload", "Drag target drop 1303", "source 1304 result 2"}},
        // Ctrl held picks the copy, and the drop's record says so.
        {"copy with Ctrl", Answer::kAccept, {},
         {"Drag target drop 1301 at 30,40 modifiers 20000000 payload", "Drag target drop 1303", "source 1304 result 1"}},
        {"escape", Answer::kAccept, {"xdotool", "key", "Escape"}, {"Drag target drop 1303", "source 1304 result 64"}},
        {"refused", Answer::kRefuse, {"xdotool", "mouseup", "1"}, {"source 1304 result 128"}},
        // The listener hears the rest of the drag but is given no drop.
        {"listening", Answer::kListen, {"xdotool", "mouseup", "1"}, {"Drag target listener 1303", "source 1304 result 128"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        target->overs = 0;
        target->answer = c.answer;
        int finished = 0;
        auto payload = std::make_shared<DragDropData>(tag);
        auto image = std::make_shared<DragDropSupport::DragImage>(DragDropSupport::DragImage{&picture, 8, 6});
        const auto withCtrl = [&] {
            server().run({"xdotool", "keydown", "ctrl"});
            waitUntil([&] { return target->modifiers.load() == 0x20000000u; });
            // Held until the drag has ended: the target reads the keys as the drop comes.
            server().run({"xdotool", "mouseup", "1"});
        };
        drag(idOf(*target), [&] { return target->overs.load() > 0; },
             c.finish.empty() ? std::function<void()>(withCtrl) : running(server(), c.finish), [&] {
            dragDropDelegate().startInternalDragFrom(&sourceTarget, payload, Event::kDropCopy | Event::kDropMove,
                                                     nullptr, image, [&] { ++finished; });
        });
        if (c.finish.empty())
            server().run({"xdotool", "keyup", "ctrl"});
        EXPECT_EQ(finished, 1);
        std::vector<std::string> seen;
        for (const std::string& entry : log)
            if (entry.find(" heard ") == std::string::npos && entry.rfind("Drag source", 0) != 0)
                seen.push_back(entry);
        EXPECT_EQ(seen, c.expected);
        // The drag is over: its block names no payload any more.
        EXPECT_FALSE(dragState().running);
        EXPECT_EQ(dragState().payload, nullptr);
        EXPECT_EQ(payload.use_count(), 1);
    }
}

// The files an internal drag carries are for other programs (the case
// "internal with files" of TextAndFilesDropIntoAnotherRun): a drop target of
// this run reads the payload and sees no file list.
TEST_F(DragDropTests, AnInternalDragsFilesStayOutOfThisRunsDrop)
{
    const int32_t tag = registerDragFormat("dropFormatRows");
    target->drop.tag = tag;
    auto payload = std::make_shared<DragDropData>(tag);
    payload->exportedFiles = {OV::GP::FilePath("/tmp/a b.wav")};
    drag(idOf(*target), [&] { return target->overs.load() > 0; }, running(server(), {"xdotool", "mouseup", "1"}),
         [&] { startInternalDrag(payload, Event::kDropCopy, nullptr, nullptr, nullptr); });
    EXPECT_EQ(entriesOf("Drag target drop"),
              (std::vector<std::string>{"Drag target drop 1301 at 30,40 payload", "Drag target drop 1303"}));
}

TEST_F(DragDropTests, AnInternalDragFromAWindowIsRefusedByTheOthers)
{
    const int32_t tag = registerDragFormat("dropFormatGroup");
    DragRecorder sourceTarget("source", log);
    // Only the window the drag started in sees it; the other gets no event.
    // Back over the source, whose next drag-over shows that the drag crossed
    // the other window before.
    const auto backToSource = [&] {
        const int before = source->overs.load();
        server().run({"xdotool", "mousemove", "--window", idOf(*source), "60", "60"});
        waitUntil([&] { return source->overs.load() > before; });
        server().run({"xdotool", "mouseup", "1"});
    };
    drag(idOf(*target), [] { return true; }, backToSource, [&] {
        dragDropDelegate().startInternalDragFrom(&sourceTarget, std::make_shared<DragDropData>(tag), Event::kDropCopy,
                                                 &source->window, nullptr, nullptr);
    });
    EXPECT_EQ(target->overs.load(), 0);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "source 1304 result 128");
}

TEST_F(DragDropTests, AnotherRunsInternalFormatIsRefusedBeforeAnyEvent)
{
    const auto offer = [&](uint64_t window, const std::string& type) {
        return testing_support::offerFromAnotherProgram(
            window, type, [&](const std::function<bool()>& answered) { server().pumpUntil(answered); });
    };
    // Text from another program reaches the window: the hand-made source works.
    EXPECT_EQ(offer(xWindowOf(target->window), "UTF8_STRING"), 1);
    EXPECT_EQ(target->overs.load(), 1);
    server().pumpPending();
    target->overs = 0;
    log.clear();
    // Another run's internal payload: this run cannot read it.
    EXPECT_EQ(offer(xWindowOf(target->window),
                    "orvelle.application.internalclipboardformat.00000000-0000-4000-8000-000000000000"),
              0);
    server().pumpPending();
    EXPECT_EQ(target->overs.load(), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(DragDropTests, TextAndFilesDropIntoAnotherRun)
{
    struct Case {
        const char* name;
        std::function<void()> start;
        std::string dropped;
        bool internalBefore = false;
    };
    const auto text = [] { startTextDrag("from afar", Event::kDropCopy, nullptr, nullptr); };
    const std::vector<Case> cases = {
        {"text", text, "1301 text:from afar"},
        {"files",
         [] {
             FileListClipBoardFormat files;
             files.files = {OV::GP::FilePath("/tmp/a b.wav")};
             DragDropSupport::startDrag(files, Event::kDropCopy, nullptr, nullptr);
         },
         "1301 file:/tmp/a b.wav"},
        // This run's payload means nothing there; the files it carries are taken.
        {"internal with files",
         [] {
             auto payload = std::make_shared<DragDropData>(7);
             payload->exportedFiles = {OV::GP::FilePath("/tmp/a b.wav")};
             startInternalDrag(payload, Event::kDropCopy, nullptr, nullptr, nullptr);
         },
         "1301 file:/tmp/a b.wav"},
        // An internal drag over the other run first: it is refused there
        // before any event, so the text drag's events are all it writes down.
        {"internal first", text, "1301 text:from afar", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ::testing::TempDir() + "/drag-peer-" + std::to_string(::getpid()) + "-" + c.name;
        std::filesystem::remove(path);
        auto peerLog = [&] {
            std::ifstream in(path);
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            return lines;
        };
        auto has = [&](const std::string& wanted) {
            const auto lines = peerLog();
            return std::find(lines.begin(), lines.end(), wanted) != lines.end();
        };
        std::vector<std::string> environment = testing_support::peerEnvironmentWith(kPeerLog, path);
        environment.push_back(std::string(kPeerDisplay) + "=" + std::getenv("DISPLAY"));
        int peer = testing_support::spawn({"/proc/self/exe", "--gtest_filter=DragDropPeer.*"}, environment);
        ASSERT_GT(peer, 0);
        const bool ready = server().pumpUntil([&] { return has("ready"); });
        std::istringstream found(server().output({"xdotool", "search", "--name", kPeerTitle}));
        std::string peerWindow;
        found >> peerWindow;
        if (!ready || peerWindow.empty())
            testing_support::stopChild(peer);
        ASSERT_TRUE(ready);
        ASSERT_NE(peerWindow, "");
        if (c.internalBefore) {
            DragRecorder sourceTarget("source", log);
            // Back over the source: the drag told the other run's window before.
            const auto backToSource = [&] {
                const int before = source->overs.load();
                server().run({"xdotool", "mousemove", "--window", idOf(*source), "60", "60"});
                waitUntil([&] { return source->overs.load() > before; });
                server().run({"xdotool", "mouseup", "1"});
            };
            drag(peerWindow, [] { return true; }, backToSource, [&] {
                dragDropDelegate().startInternalDragFrom(&sourceTarget, std::make_shared<DragDropData>(7),
                                                         Event::kDropCopy, nullptr, nullptr, nullptr);
            });
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), "source 1304 result 128");
        }
        drag(peerWindow, [&] { return has("1300"); }, running(server(), {"xdotool", "mouseup", "1"}), c.start);
        const bool ended = server().pumpUntil([&] { return has("1303"); });
        testing_support::stopChild(peer);
        ASSERT_TRUE(ended);
        std::vector<std::string> events;
        for (const std::string& line : peerLog())
            if (line != "ready" && (events.empty() || events.back() != line))
                events.push_back(line);
        EXPECT_EQ(events, (std::vector<std::string>{"1300", c.dropped, "1303"}));
        std::filesystem::remove(path);
    }
}

// Runs only as the peer started by the test above: one window that takes
// every drop, its events written down as they come.
TEST(DragDropPeer, WritesDownTheDragEventsOfItsWindow)
{
    const char* path = std::getenv(kPeerLog);
    if (path == nullptr)
        GTEST_SKIP() << "the peer of another run";
    std::string reason;
    WindowTestServer* server = WindowTestServer::get(reason);
    ASSERT_NE(server, nullptr) << reason;
    TestApplication application;
    std::ofstream out(path);
    std::vector<std::string> log;
    bool left = false;
    DropWindow window(kPeerTitle, 400, 250, log);
    window.drop.onEntry = [&](const std::string& entry) {
        out << entry << std::endl;
        left = left || entry == "1303";
    };
    window.window.handler = [&, inner = window.window.handler](int32_t code, void* record) {
        if (code == DragEvent::kOver)
            out << "1300" << std::endl;
        return inner(code, record);
    };
    window.window.show(true);
    ASSERT_TRUE(server->pumpUntil([&] { return window.window.isVisible(); }));
    server->pumpPending();
    out << "ready" << std::endl;
    EXPECT_TRUE(server->pumpUntil([&] { return left; }));
}

} // namespace drag_drop_tests

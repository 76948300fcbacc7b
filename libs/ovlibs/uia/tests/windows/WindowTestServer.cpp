/*
 * Gives window tests one X display and one event pump for the whole program. A global test
 * environment opens both before the first test, or uses the display named by kPeerDisplay, and
 * stores a reason if that fails. WindowTest::SetUp then gets the server object or skips with that
 * reason. Tests drive the library by pumping events on their own thread and look at the result
 * through X command-line tools run against the same display. Modal loops in the library go through
 * the same pump.
 */
#include "WindowTestServer.h"

#include "ChildProcess.h"
#include "HangGuard.h"

#include "uia/EventTarget.h"
#include "uia/InvokeInGuiThread.h"
#include "uia/NestedLoop.h"

#include "platform/NativeWindow.h"
#include "platform/UiEventPump.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>

#include <unistd.h>

namespace window_tests {

namespace server_detail {

// Filled by Environment and read by WindowTestServer. An empty pump means that no window test can
// run, and reason says why; a null xvfb with a pump means a peer run on another run's display.
struct Shared {
    testing_support::XvfbServer* xvfb = nullptr; // the program's one server
    std::unique_ptr<platform::UiEventPump> pump;
    std::unique_ptr<WindowTestServer> server;
    std::string reason;
};

Shared& shared()
{
    static Shared state;
    return state;
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Shared& state = shared();
        // A peer run of the program goes on the display of the run that started it.
        if (const char* display = std::getenv(kPeerDisplay)) {
            setenv("DISPLAY", display, 1);
        } else {
            state.xvfb = testing_support::sharedXvfbServer(state.reason);
            // Leaves the pump empty, so the window tests are skipped and not failed.
            if (!state.xvfb) return;
        }
        // SDL reads this when its video starts, so it has to be set before the pump is opened.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        state.pump = std::make_unique<platform::UiEventPump>();
        if (!state.pump->open(platform::UiEventPump::Video::kWanted) || !state.pump->hasVideo()) {
            state.reason = "no X11 video on the test server";
            state.pump.reset();
            return;
        }
        OV::UIA::InvokeInGuiThread::create();
        // Lets runModal and other nested loops pump inside a test. The pump exists by now, so get
        // does not return null here; pumpUntil's time limit also bounds these loops.
        OV::UIA::setNestedLoopRunner([](const OV::UIA::LoopCondition& done) {
            std::string ignored;
            WindowTestServer::get(ignored)->pumpUntil(done);
        });
    }
    void TearDown() override
    {
        Shared& state = shared();
        // The runner goes first because it uses the pump, and the invoker is destroyed just when a
        // pump shows that SetUp came as far as creating it.
        OV::UIA::setNestedLoopRunner({});
        if (state.pump) OV::UIA::InvokeInGuiThread::destroy();
        state.pump.reset();
    }
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object, so it is not deleted here.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

// Reads four bytes, highest first, as the header of an xwd dump stores its numbers: 00 00 01 02
// gives 258.
uint32_t bigEndian(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace server_detail

WindowTestServer* WindowTestServer::get(std::string& reason)
{
    server_detail::Shared& state = server_detail::shared();
    if (!state.pump) {
        reason = state.reason;
        return nullptr;
    }
    if (!state.server) state.server.reset(new WindowTestServer);
    return state.server.get();
}

// Tests done before the first wait, so a condition that already holds pumps nothing. Returns false
// once kHangGuard has passed.
bool WindowTestServer::pumpUntil(const std::function<bool()>& done)
{
    platform::UiEventPump& pump = *server_detail::shared().pump;
    const auto limit = std::chrono::steady_clock::now() + testing_support::kHangGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        // A short wait, because a condition such as another process's output may change without
        // any event that would wake the pump.
        pump.waitFor(std::chrono::milliseconds(5));
        OV::UIA::deliverPostedUiMessages();
    }
    return true;
}

void WindowTestServer::pumpPending()
{
    // The server answers a round trip only after it has sent every earlier event.
    run({"xdotool", "getmouselocation"});
    int passes = 0;
    // The sixth test of the condition is the first to hold, so five full passes are pumped.
    pumpUntil([&] { return ++passes > 5; });
}

// Returns xprop's text with the property's name in it, so callers have to search for the value,
// not for the name they asked for.
std::string WindowTestServer::property(uint64_t window, const std::string& name) const
{
    return output({"xprop", "-id", std::to_string(window), name});
}

int WindowTestServer::run(const std::vector<std::string>& arguments) const
{
    // A peer run has no XvfbServer object; its commands get the display through DISPLAY instead.
    if (server_detail::shared().xvfb == nullptr)
        return testing_support::runToEnd(arguments, testing_support::environmentWith("DISPLAY", std::getenv("DISPLAY")));
    return server_detail::shared().xvfb->run(arguments);
}

std::string WindowTestServer::output(const std::vector<std::string>& arguments) const
{
    if (server_detail::shared().xvfb == nullptr) {
        // The process id keeps runs that share a temporary directory from writing to the same
        // file.
        const std::string file = ::testing::TempDir() + "/peer-output-" + std::to_string(::getpid());
        testing_support::runToEnd(arguments, testing_support::environmentWith("DISPLAY", std::getenv("DISPLAY")), file);
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        std::filesystem::remove(file);
        return text.str();
    }
    return server_detail::shared().xvfb->output(arguments);
}

// The arguments in which tell xwd what to capture. Each failure returns an image without pixels
// instead of failing the test.
ServerImage WindowTestServer::captureWith(const std::vector<std::string>& which) const
{
    ServerImage image;
    char path[] = "/tmp/tessaro-window-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return image;
    // mkstemp is used to reserve a unique name; xwd opens the file again by that name.
    close(fd);
    std::vector<std::string> arguments{"xwd", "-silent", "-out", path};
    arguments.insert(arguments.end(), which.begin(), which.end());
    if (run(arguments) != 0) {
        std::remove(path);
        return image;
    }
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path);
    // Covers the header fields read below, the last of which ends at byte 79.
    if (data.size() < 100) return image;
    using server_detail::bigEndian;
    const uint32_t headerSize = bigEndian(&data[0]);
    const uint32_t width = bigEndian(&data[16]), height = bigEndian(&data[20]);
    const uint32_t byteOrder = bigEndian(&data[28]);
    const uint32_t bytesPerLine = bigEndian(&data[48]), colours = bigEndian(&data[76]);
    // Pixels follow the header and a colour table of 12 bytes an entry: a header of 160 bytes and
    // 256 colours put them at 3232.
    const size_t start = size_t(headerSize) + size_t(colours) * 12;
    // 24-bit pixels in 32-bit units, whatever the header's pixel size says.
    if (width == 0 || bytesPerLine / width != 4 || data.size() < start + size_t(bytesPerLine) * height) return image;
    image.width = int32_t(width);
    image.height = int32_t(height);
    image.pixels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Rows advance by bytesPerLine, which may include padding after the last pixel.
            const unsigned char* p = &data[start + size_t(y) * bytesPerLine + size_t(x) * 4];
            // Both orders give 0xRRGGBB. With order 0 the bytes 30 20 10 00 become 0x102030;
            // otherwise the unused byte comes first and is skipped.
            const uint32_t pixel = byteOrder == 0 ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16
                                                  : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16;
            image.pixels[size_t(y) * width + x] = pixel & 0xFFFFFF;
        }
    return image;
}

uint64_t xWindowOf(const OV::UIA::WindowBase& window)
{
    auto* native = static_cast<platform::NativeWindow*>(window.getNativeHandle());
    return native != nullptr ? native->xWindow() : 0;
}

// The skip ends this function alone, so a derived SetUp has to test IsSkipped before it uses the
// server.
void WindowTest::SetUp()
{
    std::string reason;
    server_ = WindowTestServer::get(reason);
    if (server_ == nullptr) GTEST_SKIP() << reason;
}

// Uses up the events a test leaves behind, so that they do not reach the next one.
void WindowTest::TearDown()
{
    if (server_ != nullptr) server_->pumpPending();
}

// Records before answering, so refused closes are listed as well. The close query is answered here
// from allowClose, and other codes go on to Application.
bool TestApplication::onEvent(int32_t code, void* record, intptr_t extra)
{
    received.push_back({code, reinterpret_cast<OV::UIA::WindowBase*>(extra)});
    if (code == OV::UIA::kCloseQueryEvent) {
        static_cast<OV::UIA::CloseQueryRecord*>(record)->mayClose = allowClose;
        return true;
    }
    return Application::onEvent(code, record, extra);
}

OV::UIA::WindowProperties sizedProperties(int32_t x, int32_t y, int32_t width, int32_t height)
{
    OV::UIA::WindowProperties properties;
    properties.flags = OV::UIA::WindowProperties::kSizeGiven | OV::UIA::WindowProperties::kClientSize |
                       OV::UIA::WindowProperties::kPositionGiven | OV::UIA::WindowProperties::kClientPosition;
    properties.left = x;
    properties.top = y;
    // The properties hold edges, not a size: 50, 50, 400, 300 gives right 450 and bottom 350.
    properties.right = x + width;
    properties.bottom = y + height;
    return properties;
}

} // namespace window_tests

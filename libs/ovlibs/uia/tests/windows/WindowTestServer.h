#pragma once
// The X server of the window tests and the UI thread's pump over it: one
// Xvfb for the whole test program, the test's own thread as the UI thread.

#include "SharedXvfbServer.h"

#include "uia/Geometry.h"
#include "uia/Window.h"
#include "uia/Application.h"
#include "uia/WindowEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace window_tests {

// Names the display of the run that started this one as its peer.
inline constexpr const char* kPeerDisplay = "TESSARO_TEST_PEER_DISPLAY";

// Pixels read back from the X server (0x00RRGGBB, rows from the top).
struct ServerImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

class WindowTestServer {
public:
    // Null (and the reason) when no X server could be had.
    static WindowTestServer* get(std::string& reason);

    // Delivers the UI thread's events until `done` answers true; false when
    // it did not within the generous limit.
    bool pumpUntil(const std::function<bool()>& done);
    // Delivers what is pending now (a few passes of the pump).
    void pumpPending();
    // Tools on the server; their exit code or output.
    int run(const std::vector<std::string>& arguments) const;
    std::string output(const std::vector<std::string>& arguments) const;
    std::string property(uint64_t window, const std::string& name) const;
    // The window's pixels as the server holds them.
    ServerImage capture(uint64_t window) const { return captureWith({"-id", std::to_string(window)}); }
    // The whole screen, windows and root as shown.
    ServerImage captureScreen() const { return captureWith({"-root"}); }

private:
    ServerImage captureWith(const std::vector<std::string>& which) const;
};

// The X window of a uia window (its top-level window for a child).
uint64_t xWindowOf(const OV::UIA::WindowBase& window);

// A fixture that skips without an X server.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    WindowTestServer& server() { return *server_; }

private:
    WindowTestServer* server_ = nullptr;
};

// The application object of a test: records what reaches it.
class TestApplication : public OV::UIA::Application {
public:
    struct Received {
        int32_t code;
        OV::UIA::WindowBase* window;
    };
    bool onEvent(int32_t code, void* record, intptr_t extra) override;

    std::vector<Received> received;
    bool allowClose = true;
};

// A window that records its events with their records' fields.
template <class Base>
class RecordingWindow : public Base {
public:
    struct Event {
        int32_t code;
        std::vector<int64_t> fields;
    };
    bool onEvent(int32_t code, void* data, intptr_t extra) override
    {
        Event event{code, {}};
        namespace E = OV::UIA::WindowEvent;
        if (code == E::kMouseButton) {
            auto* r = static_cast<OV::UIA::MouseButtonRecord*>(data);
            event.fields = {r->x, r->y, r->modifiers, r->button, r->click};
        } else if (code == E::kMouseMove || code == E::kMouseDrag || code == E::kMouseEnter || code == E::kMouseLeave) {
            auto* r = static_cast<OV::UIA::MouseMoveRecord*>(data);
            event.fields = {r->x, r->y, r->modifiers};
        } else if (code == E::kMouseWheel) {
            auto* r = static_cast<OV::UIA::WheelRecord*>(data);
            event.fields = {r->x, r->y, r->modifiers, r->delta, r->vertical};
        } else if (code == E::kModifiersChanged) {
            event.fields = {static_cast<OV::UIA::ModifiersRecord*>(data)->modifiers};
        } else if (code == E::kSizeChanged) {
            event.fields = {static_cast<OV::UIA::SizeChangeRecord*>(data)->state};
        }
        events.push_back(event);
        // The handler first; what it leaves goes to the window's own handling.
        if (handler && handler(code, data)) return true;
        return Base::onEvent(code, data, extra);
    }
    std::vector<int32_t> codes() const
    {
        std::vector<int32_t> result;
        for (const Event& event : events) result.push_back(event.code);
        return result;
    }
    // The events of one code, oldest first.
    std::vector<Event> of(int32_t code) const
    {
        std::vector<Event> result;
        for (const Event& event : events)
            if (event.code == code) result.push_back(event);
        return result;
    }
    bool received(int32_t code) const { return !of(code).empty(); }
    std::vector<Event> events;
    std::function<bool(int32_t, void*)> handler;
};

OV::UIA::WindowProperties sizedProperties(int32_t x, int32_t y, int32_t width, int32_t height);

} // namespace window_tests

/*
 * Connects a test suite to the shared X server and gives the tests ways to make windows and wait
 * for their events. The suite setup points DISPLAY at the server and opens one event pump; without
 * a server or video it leaves a reason, and SetUp skips each test with it. Input is sent by
 * outside programs and arrives at some later time, so tests pump until a condition holds instead
 * of sleeping for a fixed time.
 */
#include "NativeWindowFixture.h"

#include "HangGuard.h"

#include <cstdio>
#include <cstdlib>

namespace native_window_test {

// Shared with the other suites of the program, so the suite teardown leaves it alone and deletes
// only the pump.
testing_support::XvfbServer* NativeWindowTest::server_ = nullptr;
std::string NativeWindowTest::skipReason_;
platform::UiEventPump* NativeWindowTest::pump_ = nullptr;

void NativeWindowTest::SetUpTestSuite()
{
    server_ = testing_support::sharedXvfbServer(skipReason_);
    if (server_ == nullptr)
        return;
    // Has to be set before the pump opens, since SDL reads it when its video starts.
    setenv("DISPLAY", server_->display().c_str(), 1);
    // A run of clicks is one however slowly a busy machine takes it.
    setenv("SDL_MOUSE_DOUBLE_CLICK_TIME", "60000", 1);
    pump_ = new platform::UiEventPump;
    if (!pump_->open(platform::UiEventPump::Video::kWanted) || !pump_->hasVideo())
        skipReason_ = "no video on the test's X server";
}

platform::NativeWindowOptions NativeWindowTest::placed(platform::NativeWindowKind kind, int32_t x, int32_t y,
                                                    int32_t width, int32_t height)
{
    platform::NativeWindowOptions options;
    options.kind = kind;
    options.positionGiven = true;
    options.x = x;
    options.y = y;
    options.width = width;
    options.height = height;
    return options;
}

void NativeWindowTest::TearDownTestSuite()
{
    // The pump goes while DISPLAY is still set, and the null pointer makes a later TearDown
    // harmless.
    delete pump_;
    pump_ = nullptr;
    // The other tests of the program run without a display.
    unsetenv("DISPLAY");
    unsetenv("SDL_MOUSE_DOUBLE_CLICK_TIME");
}

void NativeWindowTest::SetUp()
{
    if (server_ == nullptr || pump_ == nullptr || !pump_->hasVideo())
        GTEST_SKIP() << skipReason_;
    // Each test starts with the pointer away from its windows and the US layout.
    run({"setxkbmap", "us"});
    run({"xdotool", "mousemove", "1200", "1000"});
    // Takes in what is already queued, so that a test does not begin with events from the
    // preparation.
    pump_->waitFor(std::chrono::milliseconds(0));
}

void NativeWindowTest::TearDown()
{
    if (pump_ != nullptr)
        pump_->waitFor(std::chrono::milliseconds(0));
}

std::unique_ptr<platform::NativeWindow> NativeWindowTest::makeWindow(platform::NativeWindowOptions options,
                                                                     EventRecorder& recorder, bool show)
{
    std::string error;
    auto window = platform::NativeWindow::create(options, error);
    EXPECT_NE(window, nullptr) << error;
    if (window == nullptr)
        return nullptr;
    // Set before the window is shown, so the recorder misses neither the first paint nor the
    // events around it. The window keeps this pointer: declare the recorder before the window, so
    // that it is destroyed after it.
    window->setListener(&recorder);
    if (show) {
        window->show(true);
        EXPECT_TRUE(pumpUntil([&] { return recorder.find(platform::NativeEventType::kPaint) != nullptr; }));
    }
    return window;
}

bool NativeWindowTest::pumpUntil(const std::function<bool()>& condition)
{
    // Long enough for a slow machine; it only keeps a failing test from hanging.
    const auto limit = std::chrono::steady_clock::now() + testing_support::kHangGuard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        // Waits in short slices, because the condition may depend on something that brings no
        // event, such as the answer of an outside program.
        pump_->waitFor(std::chrono::milliseconds(20));
    }
    return true;
}

bool NativeWindowTest::focus(platform::NativeWindow& window)
{
    window.setFocus();
    return pumpUntil([&] { return window.hasFocus(); });
}

std::string hexId(uint64_t window)
{
    // "0x", at most 16 digits and the closing zero need 19 characters.
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(window));
    return text;
}

} // namespace native_window_test

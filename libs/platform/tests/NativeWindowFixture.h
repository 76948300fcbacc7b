#pragma once
// Native windows on an X server of the test program's own: one Xvfb for all
// of them, a pump with video for each suite, and a listener that records.

#include "platform/NativeWindow.h"
#include "platform/UiEventPump.h"
#include "SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace native_window_test {

struct EventRecorder : platform::NativeWindowListener {
    std::vector<platform::NativeEvent> events;
    void onNativeEvent(platform::NativeWindow&, const platform::NativeEvent& event) override
    {
        events.push_back(event);
    }
    // The first event of the type from `from` on; null when none.
    const platform::NativeEvent* find(platform::NativeEventType type, size_t from = 0) const
    {
        for (size_t i = from; i < events.size(); ++i)
            if (events[i].type == type)
                return &events[i];
        return nullptr;
    }
    size_t indexOf(platform::NativeEventType type, size_t from = 0) const
    {
        const auto* found = find(type, from);
        return found == nullptr ? size_t(-1) : size_t(found - events.data());
    }
};

class NativeWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A window at a place of the screen, shown, its first paint taken.
    std::unique_ptr<platform::NativeWindow> makeWindow(platform::NativeWindowOptions options, EventRecorder& recorder,
                                                       bool show = true);
    // Pumps until the condition holds; false after a generous limit.
    bool pumpUntil(const std::function<bool()>& condition);
    // Gives the window the keyboard focus and waits until it has it.
    bool focus(platform::NativeWindow& window);
    const testing_support::XvfbServer& server() const { return *server_; }
    // Positioned options of a kind.
    static platform::NativeWindowOptions placed(platform::NativeWindowKind kind, int32_t x, int32_t y, int32_t width,
                                                int32_t height);
    std::string x(const std::vector<std::string>& arguments) const { return server_->output(arguments); }
    int run(const std::vector<std::string>& arguments) const { return server_->run(arguments); }

    static testing_support::XvfbServer* server_; // the program's one server
    static std::string skipReason_;
    static platform::UiEventPump* pump_;
};

std::string hexId(uint64_t window);

} // namespace native_window_test

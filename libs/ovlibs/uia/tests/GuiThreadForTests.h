#pragma once
// A UI thread for tests: a real application loop on its own thread, headless
// (SDL's dummy video) unless a test names a driver of a display.

#include "uia/Application.h"

#include "platform/ManualResetEvent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

class GuiThreadForTests {
public:
    // `setUp` and `tearDown` run on the UI thread around the loop.
    explicit GuiThreadForTests(std::function<void()> setUp = {}, std::function<void()> tearDown = {},
                               const char* videoDriver = "dummy")
    {
        // Never a window on the developer's display: the tests' own X server
        // is the one a test names with "x11".
        setenv("SDL_VIDEODRIVER", videoDriver, 1);
        thread_ = std::thread([this, setUp = std::move(setUp), tearDown = std::move(tearDown)] {
            // Made on its own thread, which is the UI thread from now on.
            loop_ = std::make_unique<OV::UIA::Application>();
            opened_ = loop_->open(OV::UIA::Application::Video::kWanted);
            videoDriver_ = loop_->videoDriver();
            if (setUp)
                setUp();
            running_.set();
            if (opened_)
                result_ = loop_->run();
            if (tearDown)
                tearDown();
            loop_->close();
        });
        id_ = thread_.get_id();
        running_.wait();
    }
    ~GuiThreadForTests() { stop(); }

    // Ends the loop and waits for the thread; the loop's result.
    int32_t stop()
    {
        if (thread_.joinable()) {
            loop_->quit();
            thread_.join();
        }
        return result_;
    }

    bool opened() const { return opened_; }
    const std::string& videoDriver() const { return videoDriver_; }
    std::thread::id id() const { return id_; }
    OV::UIA::Application& loop() { return *loop_; }

private:
    std::unique_ptr<OV::UIA::Application> loop_;
    platform::ManualResetEvent running_;
    bool opened_ = false;
    std::string videoDriver_;
    int32_t result_ = -1;
    std::thread thread_;
    std::thread::id id_;
};

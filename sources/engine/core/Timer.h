#pragma once
// A periodic callback on the UI thread, from construction to destruction.

#include "uia/EventTarget.h"

#include <cstdint>
#include <functional>

class Timer final : public OV::UIA::EventTarget {
public:
    // UI thread.
    Timer(uint32_t periodMs, std::function<void()> callback);
    ~Timer() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;

private:
    std::function<void()> callback_;
    OV::UIA::EventTimer* timer_;
};

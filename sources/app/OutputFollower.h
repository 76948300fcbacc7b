#pragma once
// Keeps the audio device's outputs in step with the rack's output section
// while the program runs: on each tick the interface follows what the rack
// plays on its outputs, so that a Jack port pair comes with each output
// channel, goes with it and takes its strip's name. UI thread.

#include "uia/EventTarget.h"

#include <cstdint>

namespace OV::AB {
class InterfaceHAF;
}

class OutputFollower : public OV::UIA::EventTarget {
public:
    static constexpr uint32_t kIntervalMs = 100;

    explicit OutputFollower(OV::AB::InterfaceHAF& host);
    ~OutputFollower() override;
    OutputFollower(const OutputFollower&) = delete;
    OutputFollower& operator=(const OutputFollower&) = delete;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;

private:
    OV::AB::InterfaceHAF& host_;
    OV::UIA::EventTimer* timer_ = nullptr;
};

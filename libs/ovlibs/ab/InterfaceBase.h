#pragma once
// The host side of the contract between the audio host and the instrument:
// what an instrument reads of its host while it is built. The devices, event
// queues and bus lists come with the audio host.

#include "ab/Transport.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace OV::AB {

class InterfaceBase {
public:
    InterfaceBase() : clock_(std::make_shared<Transport>()) {}
    InterfaceBase(const InterfaceBase&) = delete;
    InterfaceBase& operator=(const InterfaceBase&) = delete;
    virtual ~InterfaceBase() = default;

    Transport* getMasterClock() const { return clock_.get(); }
    const double* getTempoAddress() const { return &clock_->tempo; }

    void setMode(int32_t mode) { mode_ = mode; }
    int32_t getMode() const { return mode_; }

    // Stores the level; a change of the flag also restarts the level's count.
    void setLevel(bool flag, float level)
    {
        level_ = level;
        if (flag != levelFlag_) {
            levelFlag_ = flag;
            ++levelResetCount_;
        }
    }
    float getLevel() const { return level_; }
    bool getLevelFlag() const { return levelFlag_; }
    int32_t getLevelResetCount() const { return levelResetCount_; }

    // Smoothed processing load in percent, at most 100.
    float getProcessingLoad() const { return load_; }
    void setProcessingLoad(float percent) { load_ = std::clamp(percent, 0.0f, 100.0f); }
    bool isActive() const { return active_; }
    void setActive(bool active) { active_ = active; }

private:
    std::shared_ptr<Transport> clock_;
    int32_t mode_ = 0;
    float level_ = 0.0f;
    bool levelFlag_ = false;
    int32_t levelResetCount_ = 0;
    float load_ = 0.0f;
    bool active_ = false;
};

} // namespace OV::AB

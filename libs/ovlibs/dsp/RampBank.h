#pragma once
// Linear smoothing of a core's control values: every lane glides from its
// current value to the newest written one over a whole number of control
// blocks; all lanes of one bank share one ramp.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace OV::FXPLUGIN {

class RampBank {
public:
    // How small a difference is taken over at once instead of ramped. Both
    // snap a lane that differs by less than one unit in the last place of its
    // current value; they differ for a current value of zero or a subnormal.
    enum class SettleRule {
        CoarseZero, // from 0 anything below 2^-23 snaps; subnormals always ramp
        FineZero,   // from 0 or a subnormal only the smallest subnormal snaps
    };

    enum State : int32_t { Steady = 0, Changed = 1, RampStarted = 2, Ramping = 3, Settled = 4 };

    // laneCount is rounded up to a multiple of four. Throws std::bad_alloc.
    RampBank(std::size_t laneCount, SettleRule rule);
    ~RampBank() { release(); }
    RampBank(const RampBank&) = delete;
    RampBank& operator=(const RampBank&) = delete;

    void clear();
    void release();
    void setRampTime(float seconds, float sampleRate, int32_t blockSize);

    void setTarget(std::size_t lane, float value);
    void setImmediate(std::size_t lane, float value);
    void startRamp();
    void completeRamp();
    void snapToPending();
    void tick();

    // Once per sample, before the sample's values are read.
    void advance()
    {
        const float s = step_;
        float* position = position_.get();
        float* current = current_.get();
        const float* start = start_.get();
        const float* delta = delta_.get();
        for (std::size_t i = 0; i < lanes_; ++i) {
            position[i] += 1.0f;
            current[i] = start[i] + delta[i] * (position[i] * s);
        }
    }

    std::size_t laneCount() const { return lanes_; }
    float current(std::size_t lane) const { return current_[lane]; }
    const float* currentValues() const { return current_.get(); }
    float delta(std::size_t lane) const { return delta_[lane]; }
    float target(std::size_t lane) const { return target_[lane]; }
    float pending(std::size_t lane) const { return pending_[lane]; }
    State state() const { return state_; }
    bool isChanged() const { return changed_; }
    bool isRamping() const { return ramping_; }
    uint32_t remainingBlocks() const { return remainingBlocks_; }
    int32_t rampBlocks() const { return rampBlocks_; }
    float step() const { return step_; }

private:
    struct AlignedFree {
        void operator()(float* p) const;
    };
    using LaneArray = std::unique_ptr<float[], AlignedFree>;

    static LaneArray allocateLanes(std::size_t count);
    // Every lane at its target, nothing moving.
    void settleAllLanes();

    SettleRule rule_;
    std::size_t lanes_ = 0;
    LaneArray current_;
    LaneArray delta_;
    LaneArray target_;
    LaneArray pending_;
    LaneArray start_;
    LaneArray position_;
    State state_ = Steady;
    bool changed_ = false;
    bool ramping_ = false;
    uint32_t remainingBlocks_ = 0;
    int32_t rampBlocks_ = 0;
    float step_ = 0.0f;
};

} // namespace OV::FXPLUGIN

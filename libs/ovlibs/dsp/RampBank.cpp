/*
 * Moves a bank of control values to their targets as a small state machine. setTarget only stores
 * a pending value; the next tick takes all pending values as targets and starts one ramp shared by
 * the whole bank. Between ticks advance moves the lanes, and after the set number of blocks
 * completeRamp puts them exactly on target. setRampTime has to come after clear, which forgets the
 * ramp length.
 */
#include "dsp/RampBank.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

namespace OV::FXPLUGIN {

namespace {

constexpr std::align_val_t kRampLaneAlignment{64};

// One unit in the last place of x's binade, built from its exponent field.
// Below exponent 23 the pattern has the sign bit set: a negative threshold,
// so such a lane is never snapped. Non-finite values give NaN: always snapped.
float rampSettleThreshold(float x, RampBank::SettleRule rule)
{
    const uint32_t exponent = (std::bit_cast<uint32_t>(x) >> 23) & 0xFFu;
    if (exponent == 0xFFu)
        return std::numeric_limits<float>::quiet_NaN();
    if (exponent == 0) {
        if (rule == RampBank::SettleRule::FineZero)
            return std::numeric_limits<float>::denorm_min();
        if (x == 0.0f)
            return 0x1p-23f;
    }
    // For 1.0 the exponent field 127 becomes 104, which is 2^-23; for 20000 it is 141 and gives
    // 2^-9.
    return std::bit_cast<float>((exponent - 23u) << 23);
}

} // namespace

void RampBank::AlignedFree::operator()(float* p) const
{
    ::operator delete[](p, kRampLaneAlignment);
}

RampBank::LaneArray RampBank::allocateLanes(std::size_t count)
{
    return LaneArray(static_cast<float*>(::operator new[](count * sizeof(float), kRampLaneAlignment)));
}

RampBank::RampBank(std::size_t laneCount, SettleRule rule)
    : rule_(rule)
{
    // Rounds up: 11 lanes become 12, 31 become 32. The memory arrives uninitialised, so lanes_ has
    // to be set before clear, which zeroes that many values per array.
    const std::size_t lanes = (laneCount + 3) / 4 * 4;
    current_ = allocateLanes(lanes);
    delta_ = allocateLanes(lanes);
    target_ = allocateLanes(lanes);
    pending_ = allocateLanes(lanes);
    start_ = allocateLanes(lanes);
    position_ = allocateLanes(lanes);
    lanes_ = lanes;
    clear();
}

void RampBank::clear()
{
    state_ = Steady;
    changed_ = false;
    ramping_ = false;
    remainingBlocks_ = 0;
    rampBlocks_ = 0;
    step_ = 0.0f;
    for (float* lanes : {current_.get(), delta_.get(), target_.get(), pending_.get(), start_.get(), position_.get()})
        std::fill_n(lanes, lanes_, 0.0f);
}

void RampBank::release()
{
    lanes_ = 0;
    position_.reset();
    start_.reset();
    pending_.reset();
    target_.reset();
    delta_.reset();
    current_.reset();
}

void RampBank::setRampTime(float seconds, float sampleRate, int32_t blockSize)
{
    const float perBlock = 1.0f / static_cast<float>(blockSize);
    const float blocks = std::trunc(sampleRate * seconds * perBlock + 0.5f);
    // Also keeps NaN and absurd lengths out of the integer.
    rampBlocks_ = blocks >= 1.0f ? static_cast<int32_t>(std::min(blocks, 1.0e9f)) : 1;
    // Makes position times step reach 1 at the ramp's last sample. 0.05 s at 44100 Hz in blocks of
    // 32 is 68.9 blocks, so 69 and a step of 1/2208.
    step_ = 1.0f / (static_cast<float>(blockSize) * static_cast<float>(rampBlocks_));
}

void RampBank::setTarget(std::size_t lane, float value)
{
    pending_[lane] = value;
    changed_ = true;
    state_ = Changed;
}

void RampBank::setImmediate(std::size_t lane, float value)
{
    // With a delta of 0 advance yields start whatever the position, so the lane also holds still
    // during a running ramp.
    delta_[lane] = 0.0f;
    target_[lane] = value;
    pending_[lane] = value;
    current_[lane] = value;
    start_[lane] = value;
}

// Starts from each lane's current value, so a write during a ramp sends the whole bank on a new
// ramp of full length.
void RampBank::startRamp()
{
    float sum = 0.0f;
    for (std::size_t i = 0; i < lanes_; ++i) {
        target_[i] = pending_[i];
        start_[i] = current_[i];
        position_[i] = 0.0f;
        const float difference = target_[i] - current_[i];
        sum += std::fabs(difference);
        if (std::fabs(difference) >= rampSettleThreshold(current_[i], rule_)) {
            delta_[i] = difference;
        } else {
            delta_[i] = 0.0f;
            current_[i] = target_[i];
            start_[i] = target_[i];
        }
    }
    if (!(sum > 0.0f)) {
        state_ = Settled;
        return;
    }
    // Without a ramp length (no setRampTime since clear) the countdown would
    // never reach its end: arrive at once instead.
    if (rampBlocks_ < 1) {
        settleAllLanes();
        ramping_ = false;
        state_ = Settled;
        return;
    }
    remainingBlocks_ = static_cast<uint32_t>(rampBlocks_);
    ramping_ = true;
    state_ = RampStarted;
}

void RampBank::settleAllLanes()
{
    for (std::size_t i = 0; i < lanes_; ++i) {
        current_[i] = target_[i];
        start_[i] = target_[i];
        delta_[i] = 0.0f;
        position_[i] = 0.0f;
    }
}

void RampBank::completeRamp()
{
    settleAllLanes();
    state_ = Settled;
    ramping_ = false;
    // Picks up pending values that differ from the targets just reached; with none the sum is 0
    // and no ramp starts.
    startRamp();
}

void RampBank::snapToPending()
{
    std::copy_n(pending_.get(), lanes_, target_.get());
    settleAllLanes();
    state_ = Settled;
    ramping_ = false;
    startRamp();
}

void RampBank::tick()
{
    // New targets go first, and this tick does not count towards their ramp: with 3 blocks, the
    // third tick after it completes the ramp.
    if (changed_) {
        changed_ = false;
        startRamp();
        return;
    }
    if (state_ == Steady)
        return;
    // After a completed ramp the count is 0 and wraps here; startRamp sets it again for the next
    // ramp.
    const uint32_t blocksBefore = remainingBlocks_--;
    if (blocksBefore == 1)
        completeRamp();
    else if (state_ == Settled)
        state_ = Steady;
    else if (state_ == RampStarted)
        state_ = Ramping;
}

} // namespace OV::FXPLUGIN

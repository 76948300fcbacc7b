/*
 * Shifts the pitch of two channels slightly by reading a ring at a speed other than the writer's.
 * process advances the parameter ramps once per frame; channelSample then reads the ring, moves
 * the LFO, picks the read speed and stores the new input, and process mixes both results with the
 * dry signal. The channels share the LFO state, while each has its own ring, write index and read
 * position. setSampleRate allocates the rings; until then process copies input to output.
 */
#include "dsp/MicroShifter.h"

#include <algorithm>
#include <cmath>

namespace OV::DSP {

namespace {

constexpr float kMicroLowestRate = 1000.0f;
constexpr float kMicroHighestRate = 1.0e6f;
constexpr float kMicroRampSeconds = 0.04f;
constexpr float kMicroInputLimit = 1.0e6f;

// Which lane each parameter writes.
constexpr int32_t kMicroParameterLane[MicroShifter::kParameterCount] = {0, 1, 3, 2, 5, 4};

} // namespace

MicroShifter::MicroShifter()
    : bank_(8, OV::FXPLUGIN::RampBank::SettleRule::FineZero)
{
}

bool MicroShifter::init()
{
    bank_.clear();
    return true;
}

void MicroShifter::release()
{
    buffers_[0].release();
    buffers_[1].release();
    bufferLength_ = 0;
}

bool MicroShifter::setSampleRate(float rate, int32_t blockSize)
{
    if (!(rate >= kMicroLowestRate && rate <= kMicroHighestRate) || blockSize < 1)
        return false;
    const auto length = static_cast<int32_t>(rate * 0.05f);
    try {
        // Both rings are built in locals and moved in afterwards, so a failed allocation leaves
        // the old ones in use.
        AlignedFloatBuffer left, right;
        left.allocate(length);
        right.allocate(length);
        buffers_[0] = std::move(left);
        buffers_[1] = std::move(right);
    } catch (const std::bad_alloc&) {
        return false;
    }
    sampleRate_ = rate;
    bank_.setRampTime(kMicroRampSeconds, rate, blockSize);
    crossfadeLength_ = static_cast<int32_t>(rate * 0.020000001f);
    bufferLength_ = length;
    lfoStep_ = 0.4f / rate;
    smoothing_ = static_cast<float>(std::exp(-0.9424778101209514 / static_cast<double>(rate)));
    reset();
    return true;
}

void MicroShifter::resume()
{
    bank_.snapToPending();
    fresh_ = false;
}

void MicroShifter::reset()
{
    buffers_[0].clear();
    buffers_[1].clear();
    writeIndex_[0] = writeIndex_[1] = 0;
    // Starts half a ring from the writer, 1200 of 2400 frames at 48 kHz, as far as possible from a
    // meeting in either direction.
    readPosition_[0] = readPosition_[1] = static_cast<float>(bufferLength_) * 0.5f;
    lfoValue_ = 0.0f;
    lfoDirection_ = 1.0f;
    smoothedLfo_ = 0.0f;
}

void MicroShifter::setParameter(uint32_t index, float value)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
        return;
    const float x = std::clamp(value, 0.0f, 1.0f);
    parameters_[index] = x;
    bank_.setTarget(kMicroParameterLane[index], index < 2 ? 2.0f * x - 1.0f : x);
    if (fresh_)
        bank_.snapToPending();
}

float MicroShifter::getParameter(uint32_t index) const
{
    return index < static_cast<uint32_t>(kParameterCount) ? parameters_[index] : 0.0f;
}

float MicroShifter::readAt(int32_t channel, float position) const
{
    const AlignedFloatBuffer& buffer = buffers_[channel];
    const int32_t m = bufferLength_;
    // One subtraction is enough, since the read position is below m and the crossfade is shorter
    // than the ring.
    if (position >= static_cast<float>(m))
        position -= static_cast<float>(m);
    auto i = static_cast<int32_t>(position);
    i = std::clamp(i, 0, m - 1);
    const float fraction = position - static_cast<float>(i);
    const int32_t next = i + 1 < m ? i + 1 : 0;
    return buffer[i] + fraction * (buffer[next] - buffer[i]);
}

float MicroShifter::channelSample(int32_t channel, float input)
{
    const int32_t m = bufferLength_;
    const auto u = static_cast<float>(crossfadeLength_);
    const auto w = static_cast<float>(writeIndex_[channel]);
    const float o = readPosition_[channel];
    float out = readAt(channel, o);

    // Runs for each channel, so the LFO moves twice a frame: 0.8 per second, or 5 s for the full
    // path from -1 to 1 and back.
    lfoValue_ += lfoStep_ * lfoDirection_;
    if (lfoValue_ >= 1.0f) {
        lfoValue_ = 1.0f;
        lfoDirection_ = -1.0f;
    } else if (lfoValue_ <= -1.0f) {
        lfoValue_ = -1.0f;
        lfoDirection_ = 1.0f;
    }
    smoothedLfo_ = (smoothedLfo_ - lfoValue_) * smoothing_ + lfoValue_;
    const float detune = bank_.current(channel == 0 ? kLeftDetuneLane : kRightDetuneLane);
    // At detune 0.5 and depth 0 the speed is 2^(0.5/12), about 1.029; at full depth the LFO can
    // move the detune between 0 and 1 semitone.
    const float speed = std::exp2((smoothedLfo_ * bank_.current(kDepthLane) + 1.0f) * detune * 0.083333336f);

    // Where the read meets the write, a second read one crossfade further on
    // takes over, and the pointer jumps there once it is alone.
    float jump = 0.0f;
    float seen = o;
    // A fast reader nears the writer from behind, so its position is unwrapped to at or below w. A
    // gap of 240 with a crossfade of 960 gives t = 0.25: a quarter of the first read and three
    // quarters of the second.
    if (speed >= 1.0f) {
        if (seen > w)
            seen -= static_cast<float>(m);
        if (seen >= w - u && seen < w) {
            const float t = (w - seen) / u;
            out = readAt(channel, o + u) * (1.0f - t) + t * out;
        }
        if (seen + speed > w + 1.0f)
            jump = u;
    } else {
        // A slow reader is caught up by the writer instead, so its position is unwrapped to at or
        // above w.
        if (seen < w)
            seen += static_cast<float>(m);
        if (seen >= w && seen < w + u) {
            const float t = (seen - w) / u;
            out = readAt(channel, o + u) * (1.0f - t) + t * out;
        }
        if (seen + speed < w + 1.0f)
            jump = u;
    }
    float next = o + jump + speed;
    while (next >= static_cast<float>(m))
        next -= static_cast<float>(m);
    readPosition_[channel] = next;
    // Stored after the read. NaN fails the comparison too, so neither it nor a huge sample enters
    // the ring.
    buffers_[channel][writeIndex_[channel]] = std::fabs(input) < kMicroInputLimit ? input : 0.0f;
    writeIndex_[channel] = writeIndex_[channel] + 1 < m ? writeIndex_[channel] + 1 : 0;
    return out;
}

void MicroShifter::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*,
                           int32_t)
{
    if (bufferLength_ < 2) {
        for (int32_t ch = 0; ch < 2; ++ch)
            std::copy_n(inputs[ch], numFrames, outputs[ch]);
        return;
    }
    for (uint32_t n = 0; n < numFrames; ++n) {
        bank_.advance();
        const float dryL = inputs[0][n];
        const float dryR = inputs[1][n];
        const float wet0 = channelSample(0, dryL);
        const float wet1 = channelSample(1, dryR);
        // Width 0.5 returns the two reads unchanged, since the side is doubled below; 0 gives mono
        // and 1 twice the difference.
        const float side = (wet0 - wet1) * 0.5f * bank_.current(kWidthLane);
        const float centre = (wet0 + wet1) * 0.5f;
        const float mix = bank_.current(kMixLane);
        const float gain = bank_.current(kGainLane);
        outputs[0][n] = ((centre + 2.0f * side) * mix + (1.0f - mix) * dryL) * gain;
        outputs[1][n] = ((centre - 2.0f * side) * mix + (1.0f - mix) * dryR) * gain;
    }
}

} // namespace OV::DSP

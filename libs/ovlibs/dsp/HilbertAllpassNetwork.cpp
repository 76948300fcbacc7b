#include "dsp/HilbertAllpassNetwork.h"

#include <algorithm>

namespace OV::DSP {

namespace {

// Lanes A and B of each section before warping; sections 4 to 6 mirror 1 to 3
// so that each pair is a second-order all-pass in z^-2, and section 7 is the
// extra unit delay of the B path.
constexpr float kPrototype[HilbertAllpassNetwork::kSections][2] = {
    {0.32915163f, 0.594312906f},   {0.773534596f, 0.881661594f},   {0.944375217f, 0.983717084f},
    {-0.32915163f, -0.594312906f}, {-0.773534596f, -0.881661594f}, {-0.944375217f, -0.983717084f},
    {0.0f, 0.0f},
};

} // namespace

void HilbertAllpassNetwork::design(float warp)
{
    for (int32_t s = 0; s < kSections; ++s) {
        Section& section = sections_[s];
        for (int32_t lane = 0; lane < kLanes; ++lane) {
            const float a = kPrototype[s][lane & 1];
            section.coefficient[lane] = (a + warp) / (1.0f + a * warp);
        }
        section.stride = 1;
    }
    clear();
}

void HilbertAllpassNetwork::setStride(int32_t rateFactor)
{
    const int32_t stride = std::clamp(rateFactor, 1, kMaxStride);
    for (Section& section : sections_) {
        if (section.stride == stride)
            continue;
        section.stride = stride;
        section.ring = {};
        section.writeIndex = 0;
    }
}

void HilbertAllpassNetwork::clear()
{
    for (Section& section : sections_) {
        section.ring = {};
        section.writeIndex = 0;
    }
}

HilbertAllpassNetwork::Output HilbertAllpassNetwork::process(float left, float right)
{
    std::array<float, kLanes> x = {left, left, right, right};
    std::array<float, kLanes> afterSix{};
    for (int32_t s = 0; s < kSections; ++s) {
        Section& section = sections_[s];
        // The state written `stride` samples ago.
        const auto& delayed = section.ring[(section.writeIndex + 1u - static_cast<uint32_t>(section.stride)) % kRing];
        section.writeIndex = (section.writeIndex + 1u) % kRing;
        auto& written = section.ring[section.writeIndex];
        std::array<float, kLanes> y{};
        for (int32_t lane = 0; lane < kLanes; ++lane) {
            const float d = delayed[lane];
            const float t = section.coefficient[lane] * (x[lane] - d);
            written[lane] = t + x[lane];
            y[lane] = t + d;
        }
        x = y;
        if (s == 5)
            afterSix = y;
    }
    return {afterSix[0], x[1], afterSix[2], x[3]};
}

} // namespace OV::DSP

// The pair mix of the held gains against the same products worked out one
// sample at a time: every held-gain count, routing gain, copy or add, twin
// or two sources, at lengths that leave frames past any eight- or
// sixteen-wide run and at lengths that leave none.

#include "engine/renderdata/VoiceBufferOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace pending_gains_test {

constexpr int32_t kStride = 512;

// What happens to the right side between the copy and the mix.
enum class After {
    kNothing,
    kSideGains,       // a gain of its own on each side
    kApplyAndChange,  // the gains go out and the side is changed (an insert effect)
};

struct MixCase {
    int32_t held;      // gains added to both channels
    bool copyChannel;  // channel 1 a copy of channel 0 (a mono voice)
    float leftGain;
    float rightGain;
    bool copy;
    After after = After::kNothing;
};

constexpr MixCase kCases[] = {
    {0, true, 1.0f, 1.0f, true},     {1, true, 1.0f, 1.0f, true},     {2, true, 1.0f, 1.0f, false},
    {3, true, 0.5f, 0.5f, true},     {4, true, 0.25f, 0.25f, false},  {5, true, 1.0f, 1.0f, true},
    {2, true, 1.0f, 1.0f, true, After::kSideGains},  {3, true, 0.5f, 0.5f, false, After::kApplyAndChange},
    {2, false, 1.0f, 1.0f, true},    {2, false, 0.5f, 2.0f, false},   {4, false, 0.5f, 2.0f, true},
    {1, true, 0.5f, 2.0f, false},    {0, false, 1.0f, 1.0f, false},
    // The copy's own gains read on their own side: every count the copy takes.
    {2, true, 0.5f, 2.0f, true},     {3, true, 0.5f, 2.0f, false},    {4, true, 0.5f, 2.0f, true},
    {4, true, 1.0f, 1.0f, false, After::kSideGains},
};

constexpr int32_t kLengths[] = {1, 7, 8, 17, 24, 33, 64, 100, 441};

// Gains that round differently in each order, so a reordered product shows.
float HeldGain(int32_t k) { return 0.7f + 0.137f * float(k); }

constexpr float kLeftGain = 0.8f;
constexpr float kRightGain = 0.9f;

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(PendingGains, APairMixEqualsTheProductsSampleBySample)
{
    for (const MixCase& c : kCases) {
        for (const int32_t frames : kLengths) {
            std::vector<float> channels(2 * kStride, 0.0f);
            std::vector<float> left(kStride, 0.0f);
            std::vector<float> right(kStride, 0.0f);
            for (int32_t i = 0; i < kStride; ++i) {
                channels[size_t(i)] = std::sin(0.05f * float(i)) * 0.9f;
                channels[size_t(kStride + i)] = std::cos(0.031f * float(i)) * 0.8f;
                left[size_t(i)] = 0.01f * float(i % 13);
                right[size_t(i)] = -0.02f * float(i % 7);
            }
            const std::vector<float> leftBefore = left, rightBefore = right, source = channels;

            PendingGains gains(channels.data(), kStride, frames);
            // Gains of its own the copy must replace, every one of them.
            if (c.copyChannel)
                for (int32_t k = 0; k < PendingGains::kGains; ++k)
                    gains.AddTo(1, 0.3f);
            for (int32_t k = 0; k < c.held; ++k)
                gains.Add(c.copyChannel ? 1 : 2, HeldGain(k));
            if (c.copyChannel)
                gains.CopyChannel(0, 1);
            if (c.after == After::kSideGains) {
                gains.AddTo(0, kLeftGain);
                gains.AddTo(1, kRightGain);
            }
            if (c.after == After::kApplyAndChange) {
                gains.Apply(2);
                for (int32_t i = 0; i < frames; ++i)
                    channels[size_t(kStride + i)] *= 0.5f;
            }
            gains.MixPairInto(left.data(), c.leftGain, right.data(), c.rightGain, c.copy);

            // A fifth gain sends the first four into the channel itself.
            const float* sourceRight = source.data() + (c.copyChannel ? 0 : kStride);
            for (int32_t i = 0; i < kStride; ++i) {
                const size_t f = size_t(i);
                float a = source[f];
                float b = sourceRight[f];
                for (int32_t k = 0; k < c.held; ++k) {
                    a = a * HeldGain(k);
                    b = b * HeldGain(k);
                }
                if (c.after == After::kSideGains) {
                    a = a * kLeftGain;
                    b = b * kRightGain;
                }
                if (c.after == After::kApplyAndChange)
                    b = b * 0.5f;
                if (c.leftGain != 1.0f)
                    a = a * c.leftGain;
                if (c.rightGain != 1.0f)
                    b = b * c.rightGain;
                const bool mixed = i < frames;
                const float wantLeft = !mixed ? leftBefore[f] : c.copy ? a : leftBefore[f] + a;
                const float wantRight = !mixed ? rightBefore[f] : c.copy ? b : rightBefore[f] + b;
                ASSERT_TRUE(SameBits(left[f], wantLeft) && SameBits(right[f], wantRight))
                    << "held " << c.held << (c.copyChannel ? " twin" : " pair") << " gains " << c.leftGain << "/"
                    << c.rightGain << (c.copy ? " copy" : " add") << " frames " << frames << " at " << i;
            }
        }
    }
}

} // namespace pending_gains_test

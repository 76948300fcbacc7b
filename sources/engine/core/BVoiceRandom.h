#pragma once
// The note sources' random generator of the voice start: a linear congruence,
// cheap enough for every voice start on the audio thread.

#include <bit>
#include <cstdint>

class BVoiceRandom {
public:
    // A float in [2, 4).
    float Next()
    {
        state_ = state_ * 196314165u + 907633515u;
        return std::bit_cast<float>(0x40000000u | (state_ & 0x7FFFFFu));
    }

private:
    uint32_t state_ = 0x2545F491u;
};

#pragma once
// Two chains of first-order all-passes that turn each channel of a stereo
// signal into a pair whose phases differ by 90 degrees over a wide band: the
// A output leads the B output. The magnitude of a pair is the envelope of the
// analytic signal. Seven sections of four lanes (left A, left B, right A,
// right B); A is taken after section 6, B after section 7. A section's stride
// is its delay in samples: at a whole multiple k of 44.1 kHz a stride of k
// keeps the 90-degree band where it is at 44.1 kHz. No heap memory.

#include <array>
#include <cstdint>

namespace OV::DSP {

class HilbertAllpassNetwork {
public:
    static constexpr int32_t kSections = 7;
    static constexpr int32_t kLanes = 4;
    static constexpr int32_t kRing = 8;
    static constexpr int32_t kMaxStride = kRing;

    struct Output {
        float leftA;
        float leftB;
        float rightA;
        float rightB;
    };

    // Designed with warp 0.
    HilbertAllpassNetwork() { design(0.0f); }

    // Every coefficient warped by w, every stride 1, the state cleared.
    void design(float warp);
    // Strides of min(k, 8); a section whose stride changes starts from silence.
    void setStride(int32_t rateFactor);
    void clear();
    Output process(float left, float right);

    int32_t stride(int32_t section) const { return sections_[section].stride; }
    float coefficient(int32_t section, int32_t lane) const { return sections_[section].coefficient[lane]; }

private:
    struct Section {
        std::array<std::array<float, kLanes>, kRing> ring{};
        uint32_t writeIndex = 0;
        std::array<float, kLanes> coefficient{};
        int32_t stride = 1;
    };

    std::array<Section, kSections> sections_{};
};

} // namespace OV::DSP

#pragma once
// A stereo delay line of double frames for the modulated-delay cores, each
// frame stored twice (at its index and Frames further on) so that the four
// frames of an interpolated read always lie side by side, never wrapped.

#include "dsp/StereoFrame.h"

#include <cstdint>
#include <memory>
#include <new>

namespace ov::fxweave::dsp {

template <uint32_t Frames>
class MirroredStereoLine {
    static_assert((Frames & (Frames - 1)) == 0, "the index is masked");

public:
    static constexpr uint32_t kMask = Frames - 1;

    // Throws std::bad_alloc.
    explicit MirroredStereoLine(uint32_t startIndex)
        : frames_(static_cast<StereoFrame*>(::operator new(sizeof(StereoFrame) * 2 * Frames, std::align_val_t{64}))),
          writeIndex_(startIndex & kMask)
    {
        for (uint32_t i = 0; i < 2 * Frames; ++i)
            frames_[i] = StereoFrame{};
    }

    void write(StereoFrame frame)
    {
        frames_[writeIndex_] = frame;
        frames_[writeIndex_ + Frames] = frame;
        writeIndex_ = (writeIndex_ + 1) & kMask;
    }

    // Four-point Catmull-Rom read at a position counted back from the next
    // write slot: 1 is the frame just written. Positions from 1 to Frames - 2
    // read inside the line; others are folded into it by the mask.
    StereoFrame read(double position) const
    {
        const auto whole = static_cast<int64_t>(position);
        const double t = position - static_cast<double>(whole);
        // p3 is the oldest of the four frames and the first in memory.
        const uint32_t oldest = (writeIndex_ - static_cast<uint32_t>(whole) - 2u) & kMask;
        const StereoFrame* p = frames_.get() + oldest;
        return {interpolate(p[3].left, p[2].left, p[1].left, p[0].left, t),
                interpolate(p[3].right, p[2].right, p[1].right, p[0].right, t)};
    }

    // Silence in span frames from the write index on; the write index moves
    // past them, as if they had been written.
    void clear(uint32_t span)
    {
        for (uint32_t i = 0; i < span; ++i) {
            const uint32_t at = (writeIndex_ + i) & kMask;
            frames_[at] = StereoFrame{};
            frames_[at + Frames] = StereoFrame{};
        }
        writeIndex_ = (writeIndex_ + span) & kMask;
    }

    uint32_t writeIndex() const { return writeIndex_; }

private:
    struct AlignedFree {
        void operator()(StereoFrame* p) const { ::operator delete(p, std::align_val_t{64}); }
    };

    // p0 the newer neighbour, p1 the frame at the whole position, p2 and p3 older.
    static double interpolate(double p0, double p1, double p2, double p3, double t)
    {
        return p1 + 0.5 * t * (p2 - p0) + t * t * (p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3) +
               t * t * t * (1.5 * p1 - 1.5 * p2 + 0.5 * p3 - 0.5 * p0);
    }

    std::unique_ptr<StereoFrame[], AlignedFree> frames_;
    uint32_t writeIndex_ = 0;
};

} // namespace ov::fxweave::dsp

#pragma once
// One stereo sample pair of the modulated-delay cores, which run their
// lines, filters and rotations in double precision.

namespace ov::fxweave::dsp {

struct StereoFrame {
    double left = 0.0;
    double right = 0.0;
};

} // namespace ov::fxweave::dsp

#pragma once
// The pitch analysis' fixed framing and the harmonic template it matches
// against a semitone profile. The template is built on first use (the
// program's start builds it before any other thread runs), read-only after.

#include "tagging/AlignedVector.h"

#include <cstdint>

namespace ov::tagging {

// 0.5 s and its half at 22050 Hz; the hop is 5512.5 rounded half away from zero.
inline constexpr int64_t frameLength = 11025;
inline constexpr int64_t frameHop = 5513;
inline constexpr size_t kTemplateBands = 106;
// Index 40 holds the fundamental, 40 + s the partial s semitones above it.
inline constexpr size_t kTemplateRoot = 40;

// 106 weights of ten harmonics (each with half-weight neighbours), centred to sum zero.
const ov::dsp::aligned_vector& harmonicTemplate();

} // namespace ov::tagging

#pragma once
// The pitch of a mono signal at 22050 Hz as a fractional MIDI note: a coarse
// note from a harmonic template matched against the semitone profile of the
// loud frames, refined by the spectral peak near it.

#include <cstdint>
#include <span>

namespace ov::tagging {

// 0 for an empty signal or when no note is found. Throws std::bad_alloc.
float estimatePitch(std::span<const float> signal);

// Frames of 11025 samples every 5513, the last ones zero-extended; one frame
// for a signal shorter than a frame.
int64_t pitchFrameCount(int64_t samples);
// A frame takes part unless it lies more than 40 dB below the loudest.
bool isLoudPitchFrame(float level, float loudest);

} // namespace ov::tagging

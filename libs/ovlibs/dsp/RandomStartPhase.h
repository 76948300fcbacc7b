#pragma once
// The starting phase of a modulation core's LFO, so that two instances of an
// effect do not sweep in step.

namespace ov::fxweave::dsp {

// A phase in [0, 1) from one process-wide minimal-standard generator seeded
// once from the system. Not for the audio thread: it takes a lock.
double randomStartPhase();

} // namespace ov::fxweave::dsp

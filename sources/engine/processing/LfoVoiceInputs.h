#pragma once
// The LFO side of the voice render's modulator inputs: which slots feed an
// LFO's frequency, pulse width and start phase, and the unmodulated values
// the first writer of those slots and of a group filter's cutoff and
// resonance starts from. Audio thread; allocates nothing.

#include <cstdint>

class BContMod;
class BGroup;
class BRenderThreadArea;
struct BVoice;

namespace lfo_voice_inputs {

// Wires the module's frequency (22, when it takes a frequency input), pulse
// width (23, shapes with one) and start phase (170) from the slots written
// for it in this voice render, from its first fresh tick on. False when the
// module is no LFO or nothing is wired.
bool Connect(BRenderThreadArea& area, BVoice& voice, uint32_t voiceStamp, int32_t position);

// Base values of 22, 23 and 170 from the group's modulator (0 when there is
// none); false for other ids.
bool BaseValue(const BContMod* master, int32_t targetId, float& value);

// Base values of 27 and 28: cutoff and resonance of the filter in the
// group's insert slot `slot`; 0 where there is none. False for other ids.
bool FilterBaseValue(const BGroup* group, int32_t targetId, int32_t slot, float& value);

} // namespace lfo_voice_inputs

#pragma once
// The render's delay of an output that is earlier than the latest one: its
// block goes into the output's ring `delay` frames ahead and the block due
// now comes out in its place. Audio thread; allocates nothing.

#include <cstdint>

class BMultiChannelDelayBuffer;

// rows[c] for each of the ring's channels (null rows are skipped). A ring
// without storage leaves the rows as they are. Added into the ring, so the
// tail of a longer earlier delay still plays out when the delay shrinks.
void DelayOutputBlock(BMultiChannelDelayBuffer& ring, float* const* rows, int32_t frames, int32_t delay);

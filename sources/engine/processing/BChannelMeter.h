#pragma once
// The level meter of one engine output channel. It is the same meter the
// instrument's own displays use (BLevelMeter); this adds the audio side's feed.

#include "engine/patch/BLevelMeter.h"

#include <cstdint>

using BChannelMeter = BLevelMeter;

// One period: the block's peak (times gain) enters the ring and raises the
// held peak. `latency` frames at the block's start belong to the previous
// period of a channel that is later than the others, so they are skipped.
void FeedChannelMeter(BChannelMeter& meter, const float* data, int32_t frames, int32_t latency, float gain);

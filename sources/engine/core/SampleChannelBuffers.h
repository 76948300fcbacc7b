#pragma once
// A whole sample read from its file into one float buffer per channel, for
// the analyses of the script's sample requests.

#include "tagging/AlignedVector.h"

class BSample;

// Every frame of every channel. Throws std::runtime_error when the frames
// cannot be read (the file went away, a block is damaged); std::bad_alloc.
ov::dsp::channel_buffers ReadSampleChannelBuffers(BSample& sample);

#pragma once
// One engine output channel as one processing lane sees it: a row of floats
// and how many frames of it were written in the current block.

#include <cstdint>

struct BChannelBuffer {
    float* data = nullptr;
    int32_t stride = 0;   // floats per channel row
    int32_t channels = 0; // rows
    int32_t usedFrames = 0;

    // Adds `source` into `destination`; zero-extends the destination first when
    // the source wrote more frames. Nothing when the two are shaped differently.
    static void Accumulate(BChannelBuffer& destination, const BChannelBuffer& source);
    // Accumulate of each source in turn, with the same sum in every sample,
    // bit for bit; one pass over the destination where the shapes allow.
    static void AccumulateInOrder(BChannelBuffer& destination, BChannelBuffer* const* sources, int32_t count);
};

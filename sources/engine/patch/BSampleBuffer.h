#pragma once
// One derived buffer of a sample (seven per sample) or a zone (two per zone):
// its storage from the process-wide engine pool, the rate it was made for and
// the loops that go with it.

#include "engine/patch/BLoop.h"
#include "memory/BHeapMem.h"

#include <cstdint>

class BSampleBuffer {
public:
    BSampleBuffer();
    BSampleBuffer(const BSampleBuffer&) = delete;
    BSampleBuffer& operator=(const BSampleBuffer&) = delete;
    ~BSampleBuffer() = default;

    // Storage freed, indexes -1, loops reset; the rate stays.
    void Reset();

    BHeapMem storage{true};
    float sampleRate = 44100.0f;
    int32_t indexes[3] = {-1, -1, -1};
    BLoopArray loops;
};

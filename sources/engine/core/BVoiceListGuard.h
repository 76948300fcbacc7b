#pragma once
// Guards the engine's voice lists while they are resized; the audio thread
// never takes it.

#include <atomic>
#include <cstdint>
#include <mutex>

class BEngine;

struct BVoiceListGuard {
    explicit BVoiceListGuard(BEngine* owner) : engine(owner) {}

    BEngine* engine;
    void* pointer = nullptr;
    int32_t value = 0;
    std::atomic<int32_t> count{0};
    std::recursive_mutex mutex;
};

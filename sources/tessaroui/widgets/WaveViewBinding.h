#pragma once
// How the sample editor's wave view widgets find what they show: the owning
// form hands each a context and two functions (the owner's engine and
// instrument slot), and every use looks the instrument and its selected
// zone up afresh, so a zone removed meanwhile shows nothing. UI thread.

#include <cstdint>

class BEngineOperations;
class BProgram;
class BZone;

struct WaveViewBinding {
    using EngineGetter = BEngineOperations* (*)(void* context);
    using SlotGetter = int32_t (*)(void* context);
    static constexpr int32_t kMaxSlot = 8191;

    void* engineContext = nullptr;
    EngineGetter getEngine = nullptr;
    SlotGetter getSlot = nullptr;

    BEngineOperations* engine() const;
    // -1 without an owner or for a slot outside 0..8191.
    int32_t slot() const;
    // Null for an empty slot.
    BProgram* program() const;
    // The instrument's selected zone when it has a sample; its index.
    BZone* zone(int32_t* zoneIndex = nullptr) const;
    int64_t frames() const;
    // The zone's view scale, frames per pixel column, at least 1.
    static int32_t FramesPerPixel(const BZone& zone);
};

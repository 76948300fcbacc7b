#pragma once
// The active voices in list order as a block's walks last met them, so that
// a walk asks for the lines of the voices a few places ahead without
// following the list's links there: each step of a walk otherwise waits for
// the link it loads. Only a hint: an entry left from an earlier block, or a
// record given back since, costs a useless prefetch, never a read. Audio
// thread.

#include "engine/renderdata/BVoice.h"

#include <cstdint>

class VoiceWalkAhead {
public:
    // Voices past this many are walked without the hint.
    static constexpr int32_t kCapacity = 1024;
    // Voices ahead: about the links a walk loads while the prefetch comes in.
    static constexpr int32_t kDistance = 8;

    // The walk's `index`th voice is `voice`.
    void Note(int32_t index, BVoice* voice)
    {
        if (index < kCapacity)
            order_[index] = voice;
    }
    // Asks for the lines the walks read of the voice `kDistance` past `index`.
    void Ahead(int32_t index) const
    {
        const int32_t at = index + kDistance;
        if (at < kCapacity && order_[at] != nullptr)
            order_[at]->PrefetchWalkedFields();
    }
    // Asks for the lines of the first `kDistance` voices, which no step of a
    // walk asks for: early in a block, they come in while the block does
    // its other work before the first walk.
    void First() const
    {
        for (int32_t at = 0; at < kDistance && order_[at] != nullptr; ++at)
            order_[at]->PrefetchWalkedFields();
    }

private:
    BVoice* order_[kCapacity] = {};
};

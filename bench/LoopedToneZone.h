#pragma once
// The held tone the voice benchmarks play: a stereo 16-bit sample of two
// detuned partials per channel, in memory, on one zone over every key, its
// middle looping until the note ends.

#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BPath.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace bench {

// The zone goes into group 0 of `program`; the caller keeps the sample.
inline std::unique_ptr<BSamplePoolItem> AddLoopedToneZone(BProgram& program, int64_t frames, int32_t rate,
                                                          int16_t rootKey, int64_t loopStart)
{
    auto sample = std::make_unique<BSamplePoolItem>(BPath(), BSample::kFileWav);
    sample->info.formatCode = 2;
    sample->info.channelCount = 2;
    sample->info.frameCount = frames;
    sample->info.sampleRate = rate;
    sample->audioMemory.Allocate(uint32_t(frames * 4));
    auto* data = static_cast<int16_t*>(sample->audioMemory.GetData());
    for (int64_t f = 0; f < frames; ++f)
        for (int64_t c = 0; c < 2; ++c) {
            const double t = double(f) / double(rate);
            const double v = std::sin(2.0 * M_PI * (220.0 + double(c)) * t) + 0.3 * std::sin(2.0 * M_PI * 661.0 * t);
            data[f * 2 + c] = int16_t(9000.0 * v);
        }
    sample->flags |= BSample::kFlagDataResident;

    BZone* zone = program.GetZone(program.AddZone(0));
    zone->lowKey = 0;
    zone->highKey = 127;
    zone->lowVelocity = 1;
    zone->highVelocity = 127;
    zone->rootKey = rootKey;
    zone->SetSample(sample.get());
    BLoop& loop = *zone->loops.GetLoop(0);
    loop.start = loop.liveStart = int32_t(loopStart);
    loop.length = loop.liveLength = int32_t(frames / 2);
    loop.mode = BLoop::kModeUntilEnd;
    zone->loops.SetLoopCount(1);
    return sample;
}

} // namespace bench

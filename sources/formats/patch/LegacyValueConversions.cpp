/*
 * Brings values read from older patches into the ranges the engine objects take, by clamping them
 * or converting their unit. The functions keep no state between calls; a dropped pair or a moved
 * voice count leaves one log line.
 */
#include "formats/patch/LegacyValueConversions.h"

#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BVoiceLimit.h"
#include "engine/patch/BZone.h"
#include "gp/LogChannel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void LogLegacyDrop(const char* what, const char* name, const char* value)
{
    char line[256];
    std::snprintf(line, sizeof line, "%s: \"%.40s\" = \"%.40s\" dropped", what, name != nullptr ? name : "",
                  value != nullptr ? value : "");
    OV::GP::debugPrint("+legacypatch", line);
}

void FitLegacyZoneRanges(BZone& z, int32_t start, int32_t end)
{
    z.lowVelocity = std::max<int16_t>(z.lowVelocity, 1);
    z.highVelocity = std::min<int16_t>(z.highVelocity, 127);
    // An inverted range collapses onto its upper end: 100 to 60 becomes 60 to 60. The key range
    // below follows the same rule.
    if (z.highVelocity < z.lowVelocity)
        z.lowVelocity = z.highVelocity;
    z.lowKey = std::max<int16_t>(z.lowKey, 0);
    z.highKey = std::min<int16_t>(z.highKey, 127);
    if (z.highKey < z.lowKey)
        z.lowKey = z.highKey;
    z.rootKey = std::clamp<int16_t>(z.rootKey, 0, 127);
    const int64_t length = z.HasSample() ? z.GetSample()->info.frameCount : 0;
    start = std::max(start, 0);
    if (length > 0 && int64_t{start} + 4 >= int64_t{z.sampleEnd} + length)
        start = static_cast<int32_t>(std::max<int64_t>(int64_t{z.sampleEnd} + length - 4, 0));
    end = std::min(end, 0);
    // The start is settled first, then the end gives way to keep four frames: length 100, start
    // 50, end -60 would stop at frame 40, so the end becomes -46 and the window runs 50 to 54.
    if (length > 0 && int64_t{end} + length < int64_t{start} + 4)
        end = static_cast<int32_t>(std::min<int64_t>(int64_t{start} - length + 4, 0));
    z.sampleStart = start;
    z.sampleEnd = end;
}

int32_t ClampLegacyVoiceCount(int64_t voices)
{
    if (voices >= 0 && voices <= BVoiceLimit::kMaxVoices)
        return static_cast<int32_t>(voices);
    char line[96];
    std::snprintf(line, sizeof line, "maxNumVoices %lld held to the voice pool's limit", static_cast<long long>(voices));
    OV::GP::debugPrint("+legacypatch", line);
    return static_cast<int32_t>(std::clamp<int64_t>(voices, 0, BVoiceLimit::kMaxVoices));
}

bool LegacyDecibels(float& value)
{
    if (!(value > 0.0f) || !std::isfinite(value))
        return false;
    // The factor is 6 / ln 2, so each halving is 6 dB: 0.5 gives -6.
    value = static_cast<float>(std::log(double(value)) * 8.65617024533378);
    return true;
}

float LegacyFormantOctaves(float ratio)
{
    // The factor is 1 / ln 2: a ratio of 2 gives one octave.
    return ratio > 0.0f && std::isfinite(ratio) ? std::log(ratio) * 1.442695f : 0.0f;
}

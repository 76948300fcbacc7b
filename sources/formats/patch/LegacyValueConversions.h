#pragma once
// Value rules both text patch generations apply after reading an object's
// pairs, so that the two readers of one object agree.

#include <cstdint>

class BZone;

// One log line for a pair a reader drops: what was wrong, its name and value.
void LogLegacyDrop(const char* what, const char* name, const char* value);

// A zone's velocity and key ranges and root key into their tables, and the
// sample window `start` and `end` (end offset, 0 or negative) into the zone's
// sample when it has one.
void FitLegacyZoneRanges(BZone& zone, int32_t start, int32_t end);

// A voice group's voice count held to the voice pool's limit (a log line when it moves).
int32_t ClampLegacyVoiceCount(int64_t voices);

// A formant ratio as octaves; a ratio of 0 or below has no octave value and
// gives the neutral 0.
float LegacyFormantOctaves(float ratio);

// ln(x) x 8.65617..., the older files' level curve (not 20 / ln 10); false,
// the value unchanged, when x has no finite logarithm.
bool LegacyDecibels(float& value);

#pragma once
// The sample editor's auditions of a zone: its sample, a loop, a slice or the
// selection played once or looped through the engine's one preview voice,
// outside every instrument. UI thread; the audio thread starts the voice at
// the next block and marks the end when the voice goes.

#include <cstdint>

class BEngine;

// What StartZonePreview plays.
namespace preview_kind {
inline constexpr int32_t kZone = 0;          // the sample window; with a loop number, that loop plays
inline constexpr int32_t kLoopOnce = 1;
inline constexpr int32_t kSlice = 2;
inline constexpr int32_t kSliceLooped = 3;
inline constexpr int32_t kSelection = 4;     // from the cursor to the end without a selection
inline constexpr int32_t kSelectionToo = 5;  // as kSelection
inline constexpr int32_t kSelectionLooped = 6;
} // namespace preview_kind

// Arms the preview; ignored while the engine is suspended or an audition
// plays or is on its way, and for a missing program, zone, sample, loop,
// slice or (kSelectionLooped) selection.
void StartZonePreview(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t kind, int32_t number);
// Not suspended, and nothing playing or armed.
bool IsPreviewIdle(BEngine& engine);
// Asks the playing audition to fade out. With `wait`, returns once it has
// gone, or at once when no block renders (nothing could end it then: the next
// block will). The engine's suspension depth; 5 when a stop was asked
// without waiting.
int32_t StopPreview(BEngine& engine, bool wait);

#pragma once
// The sample editor's auditions of a zone (its sample, a loop, a slice or the
// selection, played once or looped) and the browser's pre-listen of a file,
// through the engine's one preview voice, outside every instrument. UI thread; the audio thread starts the voice at
// the next block and marks the end when the voice goes.

#include <cstdint>

class BEngine;
class BPath;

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
// How a loop file is fitted to the engine tempo: the file's beat count
// after halving or doubling it towards the engine tempo, the beats it is
// played as, and the stretch factor (0 to 8).
struct FilePreviewFit {
    int32_t fileBeats = 0;
    int32_t beats = 0;
    double stretch = 0.0;
};
// `engineTempo` and `fileTempo` in beats per minute, `lengthMs` the file's
// length. Never divides by zero: a file without length and beats plays as one beat.
FilePreviewFit FitFilePreview(double engineTempo, double lengthMs, int32_t fileBeats, double fileTempo);

// The browser's pre-listen: loads the file into the preview zone and arms
// it. A loop file with slices and tempo is armed tempo-synced. Ignored as
// StartZonePreview is; a file that does not load arms nothing. True when armed.
bool StartFilePreview(BEngine& engine, const BPath& path);
// Not suspended, and nothing playing or armed.
bool IsPreviewIdle(BEngine& engine);
// An audition sounds now (the sample editor's play switch shows it).
bool IsPreviewPlaying(BEngine& engine);
// The frame of the zone's sample the audition reads now; -1 while none sounds.
int32_t GetPreviewPosition(BEngine& engine);
// Asks the playing audition to fade out. With `wait`, returns once it has
// gone, or at once when no block renders (nothing could end it then: the next
// block will). The engine's suspension depth; 5 when a stop was asked
// without waiting.
int32_t StopPreview(BEngine& engine, bool wait);

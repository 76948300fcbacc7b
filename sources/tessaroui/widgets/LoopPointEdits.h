#pragma once
// The edits of a zone loop's points that the wave view's loop drag and the
// loop page's edits share, each one undo step per gesture (`final` closes
// it; before that the engine defers what a streamed sample's voices read).
// A loop keeps at least kMinLoopLength frames. Editing (UI) thread.

#include <cstdint>

class BEngineOperations;

namespace loop_point_edits {

inline constexpr int32_t kMinLoopLength = 4;

struct LoopRef {
    BEngineOperations& engine;
    int32_t programIndex;
    int32_t zoneIndex;
    int32_t loop;
};

// The start to `start` (0 up to kMinLoopLength before the end), the end kept.
void SetStartKeepingEnd(const LoopRef& ref, int64_t start, bool forwards, bool snap, bool final, int32_t undoAction);
// The end to `end`, at least kMinLoopLength after the start.
void SetEnd(const LoopRef& ref, int64_t end, bool forwards, bool snap, bool final, int32_t undoAction);
// The whole loop to `start`, its length kept and its end inside `frames`.
void Move(const LoopRef& ref, int64_t start, int64_t frames, bool final, int32_t undoAction);
// A new loop over [start, start + length) in the free slot `loop`, made the
// selected one; one undo step.
void Create(const LoopRef& ref, int64_t start, int64_t length);
// The zone's selected loop, under the slot's guard; -1 for none.
void Select(const LoopRef& ref);

} // namespace loop_point_edits

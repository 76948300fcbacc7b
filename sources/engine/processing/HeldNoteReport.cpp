#include "engine/processing/HeldNoteReport.h"

#include "engine/patch/BProgram.h"
#include "engine/renderdata/BVoice.h"

#include <bitset>

void ReportHeldNotes(BProgram* program, int32_t instrumentIndex, BVoice* firstActive)
{
    if (instrumentIndex < 0 || program == nullptr || program->heldNoteRequest.load(std::memory_order_acquire) == 0)
        return;
    // Several zones on one key start several voices: the key shows once.
    std::bitset<128> seen;
    int32_t count = 0;
    for (BVoice* voice = firstActive; voice != nullptr && count < BProgram::kHeldNotes;
         voice = voice->NextActive()) {
        // A voice whose note-off came in this block is released by the render
        // later: its key is up already.
        if (voice->isPreview || !voice->keyHeld || voice->released || voice->delayedRelease || voice->key < 0 ||
            voice->key > 127 || voice->instrumentIndex.load(std::memory_order_relaxed) != instrumentIndex ||
            seen.test(size_t(voice->key)))
            continue;
        seen.set(size_t(voice->key));
        program->heldNotes[count++] = {voice->key, voice->velocity > 0 ? voice->velocity : 1};
    }
    if (count < BProgram::kHeldNotes)
        program->heldNotes[count] = {0, 0};
    program->heldNoteRequest.store(0, std::memory_order_release);
}

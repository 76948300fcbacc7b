#pragma once
// The voices of a note record, linked through the record, so that its
// release or a script's change of the note reaches them without walking
// every active voice. A voice joins when it starts and leaves when it is
// retired or its record is freed. Audio thread.

#include "engine/events/BEngineEvent.h"
#include "engine/renderdata/BVoice.h"

namespace note_voices {

// Appended: the chain keeps the order the voices started in, which is their
// order in the active list.
inline void Link(BVoice& voice, BEngineEvent& record)
{
    voice.noteRecord = &record;
    voice.noteId = record.id;
    voice.notePrev = record.lastVoice;
    voice.noteNext = nullptr;
    if (record.lastVoice != nullptr)
        record.lastVoice->noteNext = &voice;
    else
        record.firstVoice = &voice;
    record.lastVoice = &voice;
}

// Takes the voice off its record's chain; it then has no record.
inline void Unlink(BVoice& voice)
{
    BEngineEvent* record = voice.noteRecord;
    if (voice.notePrev != nullptr)
        voice.notePrev->noteNext = voice.noteNext;
    else if (record != nullptr && record->firstVoice == &voice)
        record->firstVoice = voice.noteNext;
    if (voice.noteNext != nullptr)
        voice.noteNext->notePrev = voice.notePrev;
    else if (record != nullptr && record->lastVoice == &voice)
        record->lastVoice = voice.notePrev;
    voice.notePrev = voice.noteNext = nullptr;
    voice.noteRecord = nullptr;
}

// f(voice) for each voice of the record; f may unlink the voice it is given.
template <class F>
void ForEach(const BEngineEvent& record, F&& f)
{
    for (BVoice* voice = record.firstVoice; voice != nullptr;) {
        BVoice* next = voice->noteNext;
        f(*voice);
        voice = next;
    }
}

// The record leaves its list: its voices, released already, forget it.
inline void Forget(BEngineEvent& record)
{
    for (BVoice* voice = record.firstVoice; voice != nullptr;) {
        BVoice* next = voice->noteNext;
        voice->noteRecord = nullptr;
        voice->notePrev = voice->noteNext = nullptr;
        voice = next;
    }
    record.firstVoice = record.lastVoice = nullptr;
}

} // namespace note_voices

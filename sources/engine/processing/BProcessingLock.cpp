// The end of a voice's life.

#include "engine/processing/BProcessingLock.h"

#include "engine/machines/BTimeMachine3.h"
#include "engine/modulation/BContMod.h"
#include "engine/patch/BSample.h"
#include "engine/processing/BVoice.h"

BVoice* BEngine::GetFirstActiveVoice()
{
    return BVoice::FromRecord(voices_.GetHead());
}

BVoice* BEngine::AcquireVoice()
{
    void* record = voices_.Allocate();
    if (record == nullptr)
        return nullptr;
    BVoice* voice = BVoice::FromRecord(record);
    voice->Reset();
    voice->active = true;
    ++render_.activeVoiceCount;
    return voice;
}

void BEngine::RetireVoice(BVoice* voice)
{
    if (voice == nullptr || !voice->active)
        return;
    // Streamed pages the voice still holds go back to the streaming side; a
    // page whose last reference goes is queued with the engine's own mode.
    ReleaseAllVoicePageRefs(GetStreamingControl(), *voice);
    ReleaseVoiceChannelBlocks(*voice);

    if (!voice->isPreview && render_.activeVoiceCount > 0)
        --render_.activeVoiceCount;
    UncountVoice(*voice);
    // The note record's count; the event stage frees the record once it is done.
    DetachVoiceFromNote(*voice);
    if (!voice->isPreview) {
        // The voice's modulator copies lose this owner.
        for (int32_t m = 0; m < voice->moduleCount && m < BVoice::kMaxModules; ++m) {
            BContMod* module = voice->modules[m];
            if (module != nullptr && module->voiceCopies > 0)
                --module->voiceCopies;
        }
    }
    // A time-stretch machine copy holds a kit instance of the program's pool.
    if (voice->machine != nullptr && voice->machine->UsesVoiceDataPool())
        static_cast<BTimeMachine3*>(voice->machine)->ReleaseVoiceData();
    voice->machine = nullptr;
    // The copies are plain data the voice alone ran: the block just goes back.
    moduleCopies_.Give(voice->moduleBlock);
    voice->moduleBlock = nullptr;
    voice->moduleBlockBytes = 0;
    voice->moduleCount = 0;
    voice->state = BVoice::kPlaying;
    voice->started = false;
    voice->active = false;
    voice->retire = false;
    voice->retired = 1;
    voices_.Free(voice->GetRecord());
    if (voices_.GetHead() == nullptr) {
        try {
            render_.voicesIdleEvent.set();
        } catch (...) {
            render_.eventSignalFailures.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

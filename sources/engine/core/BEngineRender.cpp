// The engine's share of the block render: the per-block hooks it implements
// for the pipeline and how a host buffer is cut into sub-blocks. The render
// itself is BRenderPipeline's, the voice render and the voice ends
// BVoiceRenderer's.

#include "engine/core/BEngine.h"

#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSample.h"
#include "engine/processing/BEventStage.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/VoiceModuleCopies.h"
#include "engine/render/ForEachSlotProgram.h"
#include "engine/units/BFXDataCollector.h"
#include "formats/files/BAppSettings.h"

#include <algorithm>
#include <bit>

namespace {

using RS = BEngineRenderState;

} // namespace

// Block start: every collector of the slot's instruments publishes what the
// last block collected, whether a panel reads it or not. A slot the last
// block did not render collected nothing: it publishes that once, so its
// meters fall to rest instead of holding its last sounding block, and then
// no more until it sounds again.
void BEngine::UpdateDataCollectors(int32_t slot)
{
    if (render_.slotIdle[slot] && !render_.slotRinging[slot]) {
        if (render_.slotCollectorsAtRest[slot])
            return;
        render_.slotCollectorsAtRest[slot] = true;
    } else {
        render_.slotCollectorsAtRest[slot] = false;
    }
    ForEachSlotProgram(rack_->GetSlot(slot), [](BProgram& program) {
        // Most instruments have no collector: one look passes their lists by.
        const auto& lists = program.fxCollectorLists;
        if (std::ranges::none_of(lists, [](const BFXDataCollector* list) { return list != nullptr; }))
            return;
        for (BFXDataCollector* list : lists)
            for (BFXDataCollector* collector = list; collector != nullptr; collector = collector->link)
                collector->Swap();
    });
}

void BEngine::RunPreviewVoice() { previewVoice_.Run(); }

void BEngine::InjectKeyboardEvents()
{
    if (render_.keyboardQueue.IsEmpty())
        return;
    BEventList& incoming = GetEventStage().GetMidiQueue().GetIncoming();
    render_.keyboardQueue.Drain([this, &incoming](int32_t status, int32_t data1, int32_t data2, int32_t port,
                                                  int32_t extra, int32_t target) {
        BEngineEvent* last = incoming.Head();
        while (last != nullptr && last->next != nullptr)
            last = last->next;
        eventStage_->QueueMidiEvent(status, data1, data2, port, 0, extra);
        // The new event (a controller only updates the channel state) is
        // marked as played on the keyboard, and goes to its one instrument
        // when it was meant for that one only.
        BEngineEvent* added = last != nullptr ? last->next : incoming.Head();
        if (added != nullptr) {
            added->fromKeyboard = 1;
            if (target >= 0)
                added->instrumentIndex = target;
        }
    });
}

void BEngine::AdvanceMeters()
{
    BDsp::AdvanceMeters();
    // Only a whole block changes which slots are idle: with no whole block,
    // no playing change and the same slots since a walk that found every
    // slot idle, the walk would take nothing.
    const RS::MetersAtRest& atRest = render_.metersAtRest;
    if (atRest.rack != rack_.get() || atRest.walked != (render_.slotsInUse & ~render_.slotsLocked) ||
        atRest.wholeBlocks != render_.blockSerial - uint64_t(render_.restBlocks) ||
        atRest.playingChanges != BPlayingChanges::Count())
        CollectInstrumentMeters();
}

void BEngine::CollectInstrumentMeters()
{
    const uint32_t playingChanges = BPlayingChanges::Count();
    const uint64_t walked = render_.slotsInUse & ~render_.slotsLocked;
    bool allIdle = true;
    for (uint64_t rest = walked; rest != 0; rest &= rest - 1) {
        const int32_t slot = std::countr_zero(rest);
        const BProgramContainer* container = rack_->GetSlot(slot);
        BProgram* program = container->GetPlayingProgram();
        if (program == nullptr)
            continue;
        allIdle = allIdle && render_.slotIdle[slot];
        if (render_.slotIdle[slot] && render_.meterProgram[slot] == program &&
            render_.meterBusUse[slot] == program->busUseTable)
            continue;
        render_.meterProgram[slot] = program;
        render_.meterBusUse[slot] = program->busUseTable;
        // Bus rows of buses no group feeds read as silent; a row shown
        // silent already is not written again.
        static_assert(BProgram::kMeterRows == 16, "one bit of the use table a row");
        const uint16_t used = program->busUseTable;
        for (uint32_t fresh = uint16_t(~used & ~program->displayedSilentRows); fresh != 0; fresh &= fresh - 1) {
            float* levels = program->displayedLevels[std::countr_zero(fresh)];
            std::fill(levels, levels + BProgram::kMetersPerRow, 0.0f);
        }
        program->displayedSilentRows = uint16_t(~used);
        // Only the channels the render has fed: each meter sits in a cache
        // line of its own, and the others would be as many reads of a peak
        // that stays 0.
        const int32_t metered = std::clamp(program->meteredChannels, 0, BProgram::kMetersPerRow);
        for (uint32_t rest = used; rest != 0; rest &= rest - 1) {
            const int32_t row = std::countr_zero(rest);
            for (int32_t m = 0; m < metered; ++m)
                program->displayedLevels[row][m] = program->levelMeters[row][m].peakHold;
        }
        for (int32_t m = 0; m < metered; ++m)
            program->displayedBusLevels[m] = program->busMeters[m].peakHold;
    }
    render_.metersAtRest = allIdle ? RS::MetersAtRest{rack_.get(), walked,
                                                      render_.blockSerial - uint64_t(render_.restBlocks), playingChanges}
                                   : RS::MetersAtRest{};
}
void BEngine::RebuildVoiceChain(BVoice* voice)
{
    if (voice->group != nullptr && !SyncVoiceModules(*voice->group, *voice))
        voiceRender_.RetireVoice(voice);
}


#include "engine/core/BMasterSection.h"

#include "ab/InterfaceBase.h"
#include "ab/MasterClock.h"
#include "ab/Transport.h"
#include "engine/face/BRackOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/BChangeFlags.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/processing/BHostBridge.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/processing/BStreamingThread.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/sync/LiveValue.h"
#include "formats/files/BAppSettings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace {

// The master tempo in thousandths of a beat per minute, as the setting keeps it.
constexpr int32_t kLowestTempo = 20000;
constexpr int32_t kHighestTempo = 400000;

// As the settings store them: steps an octave, shifted by the range.
int32_t masterSettingSteps(float value, double stepsPerOctave, double range)
{
    double offset = std::log2(static_cast<double>(value)) * stepsPerOctave;
    offset = std::isfinite(offset) ? std::clamp(offset, -range, range) : (offset < 0 ? -range : 0.0);
    return static_cast<int32_t>(std::lround(offset + range));
}

} // namespace

BMasterSection::BMasterSection(const std::unique_ptr<BBank>& rack, BEngineRenderState& render,
                               BProcessingLocks& locks, BAudioTaskQueue& tasks,
                               const std::unique_ptr<BChangeFlags>& changeFlags,
                               const std::unique_ptr<BHostBridge>& hostBridge, const BRackOperations& slots,
                               std::function<float()> hostLoad)
    : rack_(rack), render_(render), locks_(locks), tasks_(tasks), changeFlags_(changeFlags), hostBridge_(hostBridge),
      slots_(slots), hostLoad_(std::move(hostLoad)), metronomeGain_(BAppSettings::Get().GetMetronomeGain())
{
}

int32_t BMasterSection::CountUsedSlots() const
{
    int32_t used = 0;
    for (int32_t slot = 0; rack_ != nullptr && slot < BBank::kSlotCount; ++slot)
        if (const BProgramContainer* container = rack_->GetSlot(slot))
            used += container->slotKind != BProgramContainer::kKindEmpty ? 1 : 0;
    return used;
}

int32_t BMasterSection::GetBankCurrentEntry(int32_t slot) const
{
    const BProgramContainer* container =
        rack_ != nullptr && slot >= 0 && slot < BBank::kSlotCount ? rack_->GetSlot(slot) : nullptr;
    if (container == nullptr || container->slotKind == BProgramContainer::kKindEmpty)
        return 0;
    return container->slotKind == BProgramContainer::kKindBank ? container->GetPlayingEntry() : -1;
}

float BMasterSection::GetMasterVolume() const
{
    return rack_ != nullptr ? std::atomic_ref<float>(rack_->masterVolume[0]).load(std::memory_order_relaxed)
                            : BAppSettings::Get().GetMasterVolumeGain();
}

void BMasterSection::SetMasterVolume(float gain)
{
    if (!(gain >= 0.0f) || !std::isfinite(gain)) return;
    // Scripts set it from the audio thread while the interface reads it.
    BAppSettings::Get().StoreMasterVolume(masterSettingSteps(gain, 600.0, 3600.0));
    if (rack_ != nullptr)
        for (float& volume : rack_->masterVolume)
            std::atomic_ref<float>(volume).store(gain, std::memory_order_relaxed);
    render_.masterTargetVolume.store(gain, std::memory_order_relaxed);
    changeFlags_->MarkParameterChanged(-1, 411);
}

float BMasterSection::GetMasterTune() const
{
    return BAppSettings::Get().GetMasterTuneRatio();
}

void BMasterSection::SetMasterTune(float ratio)
{
    if (!(ratio > 0.0f) || !std::isfinite(ratio)) return;
    BAppSettings& settings = BAppSettings::Get();
    settings.StoreMasterTune(masterSettingSteps(ratio, 12000.0, 2000.0));
    if (rack_ != nullptr)
        std::atomic_ref<float>(rack_->masterTune).store(settings.GetMasterTuneRatio(), std::memory_order_relaxed);
    // A sounding reference tone follows at once.
    render_.masterTuneRatio.store(settings.GetMasterTuneRatio(), std::memory_order_relaxed);
    changeFlags_->MarkParameterChanged(-1, 413);
}

void BMasterSection::SetReferenceTone(bool on)
{
    const BAppSettings& settings = BAppSettings::Get();
    render_.refToneNote.store(settings.refTone, std::memory_order_relaxed);
    render_.refToneLevel.store(settings.GetReferenceToneGain(), std::memory_order_relaxed);
    render_.masterTuneRatio.store(settings.GetMasterTuneRatio(), std::memory_order_relaxed);
    render_.referenceToneOn.store(on, std::memory_order_relaxed);
}

bool BMasterSection::IsReferenceToneOn() const
{
    return render_.referenceToneOn.load(std::memory_order_relaxed);
}

void BMasterSection::SetMetronome(bool on)
{
    render_.clickLevelTarget.store(BAppSettings::Get().GetMetronomeGain(), std::memory_order_relaxed);
    render_.metronomeOn.store(on, std::memory_order_relaxed);
}

bool BMasterSection::IsMetronomeOn() const
{
    return render_.metronomeOn.load(std::memory_order_relaxed);
}

bool BMasterSection::ConsumeMetronomeBlink() { return changeFlags_->ConsumeMetronomeBlink(); }

bool BMasterSection::IsTransportPlaying() const
{
    return render_.transportPlaying.load(std::memory_order_relaxed);
}

float BMasterSection::GetTempoBpm() const
{
    const float hostTempo = hostBridge_->GetTempo();
    if (std::isfinite(hostTempo) && hostTempo > 0.0f)
        return hostTempo;
    const BBank* rack = rack_.get();
    const int32_t rackTempo = rack != nullptr ? ReadLive(rack->masterTempo) : 0;
    if (rackTempo > 0)
        return static_cast<float>(rackTempo) * 0.001f;
    return 120.0f;
}

void BMasterSection::SetMasterTempo(float beatsPerMinute)
{
    if (rack_ == nullptr || !std::isfinite(beatsPerMinute))
        return;
    const double thousandths = std::trunc(double(beatsPerMinute) * 1000.0);
    const auto tempo = int32_t(std::clamp(thousandths, double(kLowestTempo), double(kHighestTempo)));
    WriteLive(rack_->masterTempo, tempo);
    BAppSettings::Get().masterTempo = tempo;
}

void BMasterSection::ChangeTransportTempo(float beatsPerMinute)
{
    OV::AB::InterfaceBase* host = slots_.GetHostInterface();
    OV::AB::SyncedClock* clock = host != nullptr ? host->getMasterClock() : nullptr;
    if (clock == nullptr || !std::isfinite(beatsPerMinute) || BAppSettings::Get().syncToExtTempo ||
        host->getExternalTempoSync())
        return;
    const float tempo = std::clamp(beatsPerMinute, 20.0f, 400.0f);
    // A device's clock advances at the tempo it took from its own mailbox: a
    // tempo written past it would be shown but never played.
    if (auto* master = dynamic_cast<OV::AB::MasterClock*>(clock)) {
        master->setTempo(tempo);
        return;
    }
    BAudioTaskQueue::Task change([clock, tempo] { clock->changeTempo(tempo); });
    tasks_.RunSync(change);
}

void BMasterSection::StartStopTransport(bool start, bool rewind)
{
    OV::AB::InterfaceBase* host = slots_.GetHostInterface();
    OV::AB::SyncedClock* clock = host != nullptr ? host->getMasterClock() : nullptr;
    if (clock == nullptr || BAppSettings::Get().syncToExtTempo || host->getExternalTempoSync())
        return;
    // A device's clock moves its transport from its own mailbox, where it
    // also tells the MIDI outputs (Start, Continue, Stop, song position).
    if (auto* master = dynamic_cast<OV::AB::MasterClock*>(clock)) {
        if (start)
            master->start();
        else
            master->stop(rewind);
        return;
    }
    BAudioTaskQueue::Task change([clock, start, rewind] {
        if (start)
            clock->changeToPlaying();
        else
            clock->changeToStopped(rewind);
    });
    tasks_.RunSync(change);
}

void BMasterSection::SetSyncToExternalTempo(bool on)
{
    BAppSettings::Get().syncToExtTempo = on;
    if (OV::AB::InterfaceBase* host = slots_.GetHostInterface())
        host->setExternalTempoSync(on);
}

int32_t BMasterSection::GetActiveVoiceCount() const
{
    return render_.voicesInLastBlock.load(std::memory_order_relaxed);
}

double BMasterSection::GetRackSampleMemory() const
{
    double bytes = 0.0;
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot)
        bytes += static_cast<double>(slots_.GetSampleMemoryUsage(slot * BBank::kProgramsPerSlot, true));
    return bytes;
}

float BMasterSection::GetProcessingLoadPercent() const
{
    return hostLoad_();
}

float BMasterSection::TakeDiskLoad() { return diskLoad_.Take(); }

bool BMasterSection::TakeCpuOverload()
{
    return render_.overloadFlag.exchange(false, std::memory_order_relaxed);
}

bool BMasterSection::TakeDiskOverload()
{
    const int64_t underruns = GetStreamUnderrunCount();
    const bool overloaded = underruns != diskUnderrunsSeen_;
    diskUnderrunsSeen_ = underruns;
    return overloaded;
}

float BMasterSection::ReadOutputChannelMeter(int32_t channel)
{
    if (channel < 0 || channel >= BEngineRenderState::kMaxChannels) return 0.0f;
    return render_.channelMeters[channel].ReadLevel();
}

void BMasterSection::GetReceivedNotes(int32_t* notes) const
{
    for (int32_t note = 0; note < 128; ++note) notes[note] = render_.receivedNotes[note].load(std::memory_order_relaxed);
}

void BMasterSection::GetSlotWheels(int32_t slot, float& modulation, float& pitchBend) const
{
    modulation = 0.0f;
    pitchBend = 0.0f;
    if (slot < 0 || slot >= BBank::kSlotCount) return;
    const int32_t channel = std::max(slots_.GetSlotMidiChannel(slot) - 1, 0);
    if (channel >= 64) return;
    modulation = static_cast<float>(render_.receivedModulation[channel].load(std::memory_order_relaxed)) / 127.0f;
    pitchBend = static_cast<float>(render_.receivedPitchBend[channel].load(std::memory_order_relaxed)) / 8192.0f;
}

void BMasterSection::RestartEngine()
{
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot)
        if (rack_ != nullptr && rack_->GetSlot(slot) != nullptr) locks_.StopSlotVoices(slot, true);
    for (auto& held : render_.receivedNotes) held.store(0, std::memory_order_relaxed);
}

int32_t BMasterSection::SelectAdjacentSlot(int32_t step)
{
    if (rack_ == nullptr) return -1;
    BBank& rack = *rack_;
    const int32_t count = BBank::kSlotCount;
    const int32_t start = std::clamp(rack.singleViewSlot, 0, count - 1);
    int32_t found = 0;
    const auto used = [&](int32_t slot) {
        const BProgramContainer* container = rack.GetSlot(slot);
        return container != nullptr && container->IsInUse();
    };
    if (step == 0 && used(start)) {
        found = start;
    } else {
        const int32_t direction = step < 0 ? -1 : 1;
        int32_t slot = start;
        for (int32_t i = 0; i < count; ++i) {
            slot = (slot + direction + count) % count;
            if (used(slot)) {
                found = slot;
                break;
            }
        }
    }
    rack.singleViewSlot = found;
    rack.rackPage = found / BBank::kSlotsPerRackPage;
    // A single instrument's scripted panel is built anew for the view.
    if (const BProgramContainer* container = rack.GetSlot(found);
        container != nullptr && container->slotKind == BProgramContainer::kKindInstrument)
        if (BProgram* program = container->GetPlayingProgram())
            program->perfViewRebuild.store(1, std::memory_order_release);
    return found;
}

std::shared_ptr<void> BMasterSection::ConnectMultiNameListener(std::function<void(const std::string&)> callback)
{
    return changeFlags_->ConnectMultiNameListener(std::move(callback));
}

/*
 * Carries the master controls between the interface, the stored settings, the rack and the atomics
 * of the render state. Setters turn away unusable numbers, then update the settings, the rack if
 * there is one, and the render state. The atomics use relaxed order, so each value stands alone
 * and a group of them is no consistent snapshot. The Take methods consume what they report, so two
 * pollers of the same one would split its results between them.
 */
#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "engine/processing/BStreamingThread.h"
#include "formats/files/BAppSettings.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// As the settings store them: steps an octave, shifted by the range.
int32_t masterSettingSteps(float value, double stepsPerOctave, double range)
{
    // The logarithm turns a ratio into octaves, and the added range makes the stored number
    // non-negative. With 600 steps and a range of 3600, gain 1 is stored as 3600, gain 2 as 4200
    // and gain 0.5 as 3000.
    double offset = std::log2(static_cast<double>(value)) * stepsPerOctave;
    // Zero has a logarithm of minus infinity and is stored as 0, the bottom of the range. Other
    // non-finite results fall to the middle, since a NaN fails the comparison.
    offset = std::isfinite(offset) ? std::clamp(offset, -range, range) : (offset < 0 ? -range : 0.0);
    return static_cast<int32_t>(std::lround(offset + range));
}

} // namespace

float BEngine::GetMasterVolume() const
{
    return rack_ != nullptr ? rack_->masterVolume[0] : BAppSettings::Get().GetMasterVolumeGain();
}

void BEngine::SetMasterVolume(float gain)
{
    // Written as a negated comparison so that NaN is refused along with negative gains. Zero
    // passes and means silence.
    if (!(gain >= 0.0f) || !std::isfinite(gain)) return;
    BAppSettings::Get().masterVolume = masterSettingSteps(gain, 600.0, 3600.0);
    if (rack_ != nullptr) rack_->masterVolume[0] = rack_->masterVolume[1] = gain;
    GetRenderState().masterTargetVolume.store(gain, std::memory_order_relaxed);
    MarkParameterChanged(-1, 411);
}

void BEngine::SetMasterTune(float ratio)
{
    if (!(ratio > 0.0f) || !std::isfinite(ratio)) return;
    BAppSettings& settings = BAppSettings::Get();
    // At 12000 steps an octave a semitone is 1000 steps, so the range allows two semitones either
    // way: a ratio of 2 is clamped to 2000 and stored as 4000.
    settings.masterTune = masterSettingSteps(ratio, 12000.0, 2000.0);
    // Read back from the settings instead of using the argument, so the rack and the render state
    // follow the clamped and rounded setting.
    if (rack_ != nullptr) rack_->masterTune = settings.GetMasterTuneRatio();
    // A sounding reference tone follows at once.
    GetRenderState().masterTuneRatio.store(settings.GetMasterTuneRatio(), std::memory_order_relaxed);
    MarkParameterChanged(-1, 413);
}

void BEngine::SetReferenceTone(bool on)
{
    BEngineRenderState& state = GetRenderState();
    const BAppSettings& settings = BAppSettings::Get();
    // Note, level and tuning are fetched from the settings at each call, so calling again with
    // true brings a changed setting to a tone that already sounds.
    state.refToneNote.store(settings.refTone, std::memory_order_relaxed);
    state.refToneLevel.store(settings.GetReferenceToneGain(), std::memory_order_relaxed);
    state.masterTuneRatio.store(settings.GetMasterTuneRatio(), std::memory_order_relaxed);
    state.referenceToneOn.store(on, std::memory_order_relaxed);
}

bool BEngine::IsReferenceToneOn() const
{
    return GetRenderState().referenceToneOn.load(std::memory_order_relaxed);
}

void BEngine::SetMetronome(bool on)
{
    BEngineRenderState& state = GetRenderState();
    state.clickLevelTarget.store(BAppSettings::Get().GetMetronomeGain(), std::memory_order_relaxed);
    state.metronomeOn.store(on, std::memory_order_relaxed);
}

bool BEngine::IsMetronomeOn() const
{
    return GetRenderState().metronomeOn.load(std::memory_order_relaxed);
}

bool BEngine::IsTransportPlaying() const
{
    return GetRenderState().transportPlaying.load(std::memory_order_relaxed);
}

int32_t BEngine::GetActiveVoiceCount() const
{
    return GetRenderState().voicesInLastBlock.load(std::memory_order_relaxed);
}

double BEngine::GetRackSampleMemory() const
{
    double bytes = 0.0;
    // The first program index of each slot stands for the slot, and the true argument asks for the
    // whole of it.
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot)
        bytes += static_cast<double>(GetSampleMemoryUsage(slot * BBank::kProgramsPerSlot, true));
    return bytes;
}

float BEngine::GetProcessingLoadPercent() const
{
    return GetHostLoad();
}

float BEngine::TakeDiskLoad()
{
    const int64_t busy = GetStreamingBusyNanoseconds();
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    float load = 0.0f;
    // The share of elapsed time spent busy since the previous call: 10 ms busy within 40 ms gives
    // 0.25. A negative diskBusySeen_ marks that there is no earlier reading, and the load is then
    // 0.
    if (diskBusySeen_ >= 0 && now > diskTimeSeen_)
        load = std::clamp(static_cast<float>(busy - diskBusySeen_) / static_cast<float>(now - diskTimeSeen_), 0.0f, 1.0f);
    diskBusySeen_ = busy;
    diskTimeSeen_ = now;
    return load;
}

bool BEngine::TakeCpuOverload()
{
    // Reading and clearing are one atomic step, so an overload raised between them cannot be lost.
    return GetRenderState().overloadFlag.exchange(false, std::memory_order_relaxed);
}

bool BEngine::TakeDiskOverload()
{
    const int64_t underruns = GetStreamUnderrunCount();
    const bool overloaded = underruns != diskUnderrunsSeen_;
    diskUnderrunsSeen_ = underruns;
    return overloaded;
}

void BEngine::GetReceivedNotes(int32_t* notes) const
{
    const BEngineRenderState& state = GetRenderState();
    // The caller's array must have room for 128 entries.
    for (int32_t note = 0; note < 128; ++note) notes[note] = state.receivedNotes[note].load(std::memory_order_relaxed);
}

void BEngine::GetSlotWheels(int32_t slot, float& modulation, float& pitchBend) const
{
    // Set first, so an invalid slot or a channel out of range still leaves both outputs defined.
    modulation = 0.0f;
    pitchBend = 0.0f;
    if (slot < 0 || slot >= BBank::kSlotCount) return;
    // Channels count from 1 and the arrays from 0; a channel of 0 or below reads the first entry
    // too.
    const int32_t channel = std::max(GetSlotMidiChannel(slot) - 1, 0);
    if (channel >= 64) return;
    const BEngineRenderState& state = GetRenderState();
    modulation = static_cast<float>(state.receivedModulation[channel].load(std::memory_order_relaxed)) / 127.0f;
    pitchBend = static_cast<float>(state.receivedPitchBend[channel].load(std::memory_order_relaxed)) / 8192.0f;
}

void BEngine::RestartEngine()
{
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot)
        if (rack_ != nullptr && rack_->GetSlot(slot) != nullptr) StopSlotVoices(slot, true);
    BEngineRenderState& state = GetRenderState();
    // Cleared even without a rack, so no note stays shown as held.
    for (auto& held : state.receivedNotes) held.store(0, std::memory_order_relaxed);
}

int32_t BEngine::SelectNextSlot(int32_t step)
{
    if (rack_ == nullptr) return -1;
    const int32_t count = BBank::kSlotCount;
    const int32_t start = std::clamp(rack_->singleViewSlot, 0, count - 1);
    int32_t found = 0;
    if (step == 0 && rack_->GetSlot(start) != nullptr) {
        found = start;
    } else {
        // Only the sign of the step counts: 5 moves to the next used slot just as 1 does. Zero
        // comes here when the current slot is empty, and searches forward.
        const int32_t direction = step < 0 ? -1 : 1;
        int32_t slot = start;
        for (int32_t i = 0; i < count; ++i) {
            // Adding count keeps the remainder non-negative, so going back from slot 0 reaches the
            // last one. The final round returns to the start, so a lone used slot finds itself;
            // with none used, found stays 0.
            slot = (slot + direction + count) % count;
            if (rack_->GetSlot(slot) != nullptr) {
                found = slot;
                break;
            }
        }
    }
    rack_->singleViewSlot = found;
    rack_->rackPage = found / BBank::kSlotsPerRackPage;
    return found;
}

#pragma once
// The engine's master and transport section: the settings and rack values
// the master panel sets, the render state it switches, and the rack-wide
// counts the header reads.

#include "engine/face/BHostTransport.h"
#include "engine/processing/BStreamingThread.h"

#include <cstdint>
#include <functional>
#include <memory>

class BAudioTaskQueue;
class BBank;
class BChangeFlags;
class BHostBridge;
class BProcessingLocks;
class BRackOperations;
struct BEngineRenderState;

class BMasterSection final : public BHostTransport {
public:
    // The references are the engine's own members, read only once it is
    // built; `slots` names the host, `hostLoad` answers its processing load
    // in percent, and the transport's clock changes through `tasks`.
    BMasterSection(const std::unique_ptr<BBank>& rack, BEngineRenderState& render, BProcessingLocks& locks,
                   BAudioTaskQueue& tasks, const std::unique_ptr<BChangeFlags>& changeFlags,
                   const std::unique_ptr<BHostBridge>& hostBridge, const BRackOperations& slots,
                   std::function<float()> hostLoad);

    int32_t CountUsedSlots() const override;
    int32_t GetBankCurrentEntry(int32_t slot) const override;
    float GetMasterVolume() const override;
    void SetMasterVolume(float gain) override;
    float GetMasterTune() const override;
    void SetMasterTune(float ratio) override;
    void SetReferenceTone(bool on) override;
    bool IsReferenceToneOn() const override;
    void SetMetronome(bool on) override;
    bool IsMetronomeOn() const override;
    float GetMetronomeGain() const override { return metronomeGain_; }
    bool ConsumeMetronomeBlink() override;
    bool IsTransportPlaying() const override;
    float GetTempoBpm() const override;
    void SetMasterTempo(float beatsPerMinute) override;
    void ChangeTransportTempo(float beatsPerMinute) override;
    void StartStopTransport(bool start, bool rewind) override;
    void SetSyncToExternalTempo(bool on) override;
    int32_t GetActiveVoiceCount() const override;
    double GetRackSampleMemory() const override;
    float GetProcessingLoadPercent() const override;
    float TakeDiskLoad() override;
    bool TakeCpuOverload() override;
    bool TakeDiskOverload() override;
    float ReadOutputChannelMeter(int32_t channel) override;
    void GetReceivedNotes(int32_t* notes) const override;
    void GetSlotWheels(int32_t slot, float& modulation, float& pitchBend) const override;
    void RestartEngine() override;
    int32_t SelectAdjacentSlot(int32_t step) override;
    std::shared_ptr<void> ConnectMultiNameListener(std::function<void(const std::string&)> callback) override;

private:
    const std::unique_ptr<BBank>& rack_;
    BEngineRenderState& render_;
    BProcessingLocks& locks_;
    BAudioTaskQueue& tasks_;
    const std::unique_ptr<BChangeFlags>& changeFlags_;
    const std::unique_ptr<BHostBridge>& hostBridge_;
    const BRackOperations& slots_;
    std::function<float()> hostLoad_;
    float metronomeGain_ = 1.0f;
    BDiskLoadReading diskLoad_;
    // What the streaming thread's underrun counter read at the last take.
    int64_t diskUnderrunsSeen_ = 0;
};

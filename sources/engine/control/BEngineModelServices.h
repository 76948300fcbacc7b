/*
 * Lets instrument data reach the engine through the abstract BModelServices, so that its code can
 * work against that interface and not against BEngine. The object keeps nothing but a reference to
 * its engine, so each answer reflects the engine's state at the time of the call. Pointers and
 * references it hands out lead to objects it does not own.
 */
#pragma once
// The engine's side of the instrument data's services: each call goes to the
// engine's own member of the same name.

#include "engine/patch/BModelServices.h"

// A new service needs its virtual in the base, its override here and its forwarding body in the
// source file.
class BEngineModelServices final : public BModelServices {
public:
    explicit BEngineModelServices(BEngine& engine);
    // Not copyable, so an engine's services stay one object with one address.
    BEngineModelServices(const BEngineModelServices&) = delete;
    BEngineModelServices& operator=(const BEngineModelServices&) = delete;

    // Gives out a mutable engine from a const method, which the reference member allows.
    BEngine* GetEngine() const override { return &engine_; }
    BBank* GetRack() const override;
    BProgram* GetProgram(int32_t programIndex) const override;
    BPoolMem* GetEnginePool() override;
    BAudioTaskQueue& GetAudioTaskQueue() override;
    ScriptHost* GetScriptHost() override;
    MIDIScanner* GetScriptLexer() const override;
    float GetSampleRate() const override;
    float GetTempoBpm() const override;
    int32_t GetProcessingThreadCount() const override;
    int32_t LockProcessing(bool flushStreaming) override;
    void UnlockProcessing() override;
    void LockProgram(int32_t slot) override;
    void UnlockProgram(int32_t slot) override;
    void UpdateLatency() override;
    void UpdateAllSendLatencies() override;
    BParameterCell* GetEngineParameter(BParameterCell* result, int32_t programIndex, int32_t id, int32_t valueKind,
                                       int32_t slotIndex, int32_t groupIndex, int32_t genericIndex) override;
    int32_t SetEngineParameter(int32_t programIndex, int32_t id, int32_t valueKind, const BParameterCell* value,
                               int32_t slotIndex, int32_t groupIndex, int32_t genericIndex, bool singleObject,
                               bool callerExcluded, bool refreshEffects, bool streaming) override;
    int32_t SetGroupChannelCount(int32_t programIndex, int32_t groupIndex, int32_t count) override;
    void DropUndoHistory(int32_t programIndex) override;
    // Runs the edit before returning, so the callback may capture the caller's locals by
    // reference.
    void RunSlotEdit(int32_t slot, const std::function<void()>& edit) override;
    BUIHandOver* GetHandOver() override;
    ov::scrivo::ScrivoDebuggingClient* GetDebuggingClient() const override;
    void RemoveScriptEntries(int32_t instrumentSlot, int32_t scriptSlot) override;
    void MoveScriptWaits(int32_t fromSlot, int32_t toSlot) override;
    BSpinCounter& GetModulationLock() override;
    void RequestVoiceResync() override;
    void ClearVoiceResyncRequest() override;
    int32_t NextModuleSerial() override;
    int32_t ResizeVoicePool(int32_t cloneBytes) override;
    void RebuildVoiceChains(const BGroup& group) override;
    // The order is read during the call only and is not kept.
    void ReorderVoiceInserts(const BGroup& group, const int16_t* order) override;
    void RebindMorphNodes(const BProgram& program) override;
    BModuleCopyArea& GetModuleCopyArea() override;
    void SetupVoiceMachine(BGroup& group, BVoice& voice) override;
    const BEventStage& GetEventStage() const override;

private:
    // Must outlive this object; the reference can be neither null nor pointed at another engine
    // later.
    BEngine& engine_;
};

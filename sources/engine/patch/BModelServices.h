#pragma once
// What the instrument data asks of the engine that holds it: the rack and its
// programs, the engine's pool, the audio task queue, the rate and tempo, the
// processing locks and the latency updates. The engine implements it; a model
// object without an engine holds none and takes the detached defaults.

#include <cstdint>
#include <functional>

class BAudioTaskQueue;
class BBank;
class BEventStage;
class BGroup;
class BModuleCopyArea;
class BSpinCounter;
class BEngine;
class BPoolMem;
class BProgram;
struct BUIHandOver;
class MIDIScanner;
class ScriptHost;
struct BParameterCell;
struct BVoice;
namespace ov::scrivo {
class ScrivoDebuggingClient;
}

class BModelServices {
public:
    // Only handed on to the layers above, which know the engine.
    virtual BEngine* GetEngine() const = 0;

    virtual BBank* GetRack() const = 0;
    // Slot x 128 + entry; null for another index or an empty entry.
    virtual BProgram* GetProgram(int32_t programIndex) const = 0;
    virtual BPoolMem* GetEnginePool() = 0;
    virtual BAudioTaskQueue& GetAudioTaskQueue() = 0;
    virtual ScriptHost* GetScriptHost() = 0;
    virtual MIDIScanner* GetScriptLexer() const = 0;

    virtual float GetSampleRate() const = 0;
    virtual float GetTempoBpm() const = 0;
    virtual int32_t GetProcessingThreadCount() const = 0;

    virtual int32_t LockProcessing(bool flushStreaming) = 0;
    virtual void UnlockProcessing() = 0;
    virtual void LockProgram(int32_t slot) = 0;
    virtual void UnlockProgram(int32_t slot) = 0;

    // Parameters by id, as the automation assignments drive them.
    virtual BParameterCell* GetEngineParameter(BParameterCell* result, int32_t programIndex, int32_t id,
                                               int32_t valueKind, int32_t slotIndex, int32_t groupIndex,
                                               int32_t genericIndex) = 0;
    virtual int32_t SetEngineParameter(int32_t programIndex, int32_t id, int32_t valueKind,
                                       const BParameterCell* value, int32_t slotIndex, int32_t groupIndex,
                                       int32_t genericIndex, bool singleObject, bool callerExcluded,
                                       bool refreshEffects, bool streaming) = 0;

    // -1 when refused: a group holding zones keeps its channel count.
    virtual int32_t SetGroupChannelCount(int32_t programIndex, int32_t groupIndex, int32_t count) = 0;

    virtual void UpdateLatency() = 0;
    virtual void UpdateAllSendLatencies() = 0;

    // --- What the rack's own changes of a slot take part in.
    // A program that goes takes its undo steps with it.
    virtual void DropUndoHistory(int32_t programIndex) = 0;
    // Runs `edit` with the slot's voices stopped and the slot guarded.
    virtual void RunSlotEdit(int32_t slot, const std::function<void()>& edit) = 0;
    virtual BUIHandOver* GetHandOver() = 0;

    // --- The instruments' scripts.
    virtual ov::scrivo::ScrivoDebuggingClient* GetDebuggingClient() const = 0;
    // Nothing the engine holds may lead into a script that goes.
    virtual void RemoveScriptEntries(int32_t instrumentSlot, int32_t scriptSlot) = 0;
    // The scripts' waits follow an instrument to its new slot.
    virtual void MoveScriptWaits(int32_t fromSlot, int32_t toSlot) = 0;

    // --- The modules of the groups and the voices that play copies of them.
    // Shared by the modulation rebuilds and the block that re-syncs voices.
    virtual BSpinCounter& GetModulationLock() = 0;
    virtual void RequestVoiceResync() = 0;
    virtual void ClearVoiceResyncRequest() = 0;
    // The serial of the next module created in a group slot.
    virtual int32_t NextModuleSerial() = 0;
    // Grows the voices' blocks for copies of `cloneBytes`; 0 ok.
    virtual int32_t ResizeVoicePool(int32_t cloneBytes) = 0;
    // Audio thread: every active voice of the group builds its module chain again.
    virtual void RebuildVoiceChains(const BGroup& group) = 0;
    // Audio thread: the insert effects of the group's active voices take the
    // new order (position k takes the effect of slot order[k]).
    virtual void ReorderVoiceInserts(const BGroup& group, const int16_t* order) = 0;
    // Audio thread: the morph effects of the program's active voices look
    // their nodes up again in the maps' current cells.
    virtual void RebindMorphNodes(const BProgram& program) = 0;
    // The blocks the voices keep their module copies in.
    virtual BModuleCopyArea& GetModuleCopyArea() = 0;
    // A voice's fresh machine copy starts at the voice's position.
    virtual void SetupVoiceMachine(BGroup& group, BVoice& voice) = 0;
    // Only handed on to the voice side, which reads the notes played last.
    virtual const BEventStage& GetEventStage() const = 0;

protected:
    ~BModelServices() = default;
};

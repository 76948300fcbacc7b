#pragma once
// The engine's automation assignments: adding and removing them, keeping the
// rack slots' lookup lists in step, and applying values that come from the
// host or from parameter changes. Edits run on the editing threads, one slot
// at a time under the slot's guard; a record array is prepared beside the
// live one and exchanged by an audio-thread task, the old one freed after.

#include "engine/face/BParameterOperations.h"

#include <atomic>
#include <cstdint>
#include <memory>

class BAudioTaskQueue;
class BAutomationObject;
class BBank;
class BEngine;
class BProcessingLocks;
class BProgram;
struct BEngineRenderState;
template <class T>
class BHeapArray;

class BAutomationAssignments final : public BAutomationEdits {
public:
    static constexpr int32_t kHostIds = 1024;
    // Host automation ids the host hears of.
    static constexpr int32_t kReportedHostIds = 512;

    // What the assignments ask of the engine beyond its rack, locks, task
    // queue and render state; the engine answers.
    class Host {
    public:
        // The parameter's normalized value as the parameter access reads it.
        virtual float ReadAutomatedValue(int32_t programIndex, int32_t parameterId, int32_t slot, int32_t groupIndex,
                                         int32_t genericIndex) = 0;
        virtual void NotifyHostParameter(int32_t parameter, float value, int32_t kind, int32_t token) = 0;
        // The controls of a kind a script slot declares.
        virtual int32_t CountScriptControls(int32_t programIndex, int32_t scriptSlot, int32_t kind) const = 0;
        // The calling thread renders for the engine.
        virtual bool IsRenderThread() const = 0;

    protected:
        ~Host() = default;
    };

    // `rack` may be empty until the engine has built it; `owner` is only
    // handed to the records, which drive its parameters.
    BAutomationAssignments(Host& host, const std::unique_ptr<BBank>& rack, BProcessingLocks& locks,
                           BAudioTaskQueue& tasks, const BEngineRenderState& render, BEngine* owner)
        : host_(host), rack_(rack), locks_(locks), tasks_(tasks), render_(render), owner_(owner)
    {
    }
    BAutomationAssignments(const BAutomationAssignments&) = delete;
    BAutomationAssignments& operator=(const BAutomationAssignments&) = delete;

    // False when refused (empty slot, no such program or group, a kind
    // other than 1 or 2, a number outside the kind's range, no memory) or
    // when an equal assignment exists.
    bool Add(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex, int32_t parameterId,
             int32_t kind, int32_t number, bool pushValue);
    // Removes the first matching assignment; false when none matched.
    bool Remove(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex, int32_t parameterId,
                int32_t kind, int32_t number);
    bool Edit(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex, int32_t parameterId,
              int32_t kind, int32_t number, BAutomationField field, float value) override;
    bool TakeChanged() override { return changed_.exchange(false, std::memory_order_acq_rel); }
    // Drops the instrument's assignments to the parameters of script slot
    // 0..4; with `keepValid` those of controls the script still declares stay.
    void RemoveScriptSlot(int32_t programIndex, int32_t scriptSlot, bool keepValid);
    void RemoveScriptCreated(int32_t programIndex, int32_t scriptSlot);
    // A host-automation assignment declared by a script, its id shifted by
    // the instrument's automation-id offset; true when the record was made.
    bool AddScript(int32_t programIndex, int32_t slot, int32_t parameterId, int32_t automationId,
                   int32_t genericIndex);
    // Parameter value x reaches every matching assignment's current value;
    // the first host-automation match tells the host (ids below 512).
    void ApplyValue(float x, int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex,
                    int32_t parameterId, int32_t gesture, int32_t hostArgument);
    // Rack slot 0..63, or negative for all.
    void RebuildLists(int32_t slot);

    // A value 0..1 the host set for automation id 0..1023. Any thread,
    // audio thread included: a slot whose lock is held is skipped.
    void DispatchHost(int32_t id, float x);
    // Whether a host value arrived for the id since the last clear.
    bool IsHostActivitySet(int32_t id) const;
    void ClearHostActivity();
    // Whether a host value arrived for the id since the last take of it.
    bool TakeHostActivity(int32_t id);

private:
    struct Target;
    bool Choose(int32_t programIndex, int32_t groupIndex, int32_t parameterId, Target& target) const;
    // Exchanges the prepared array with the live one on the audio thread and
    // relinks the slot's lists; `prepared` then holds the old records.
    void Install(Target& target, BHeapArray<BAutomationObject>& prepared);
    // A copy of the live array keeping the records `keep` accepts; false
    // when the memory cannot be had.
    template <class Keep>
    bool CopyKeeping(const BHeapArray<BAutomationObject>& live, BHeapArray<BAutomationObject>& copy, int32_t extra,
                     Keep&& keep) const;

    Host& host_;
    const std::unique_ptr<BBank>& rack_;
    BProcessingLocks& locks_;
    BAudioTaskQueue& tasks_;
    const BEngineRenderState& render_;
    BEngine* owner_;
    std::atomic<uint64_t> hostActivity_[kHostIds / 64] = {};
    std::atomic<bool> changed_{false};
};

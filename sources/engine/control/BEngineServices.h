#pragma once
// The services of engine processing, the script engine and the editing
// operations that the parameter access by id calls after it changed a
// value. The engine's own services do the work of what the engine holds
// today: a group's rebuild from its parameter blocks, the recreation of an
// instrument's bus, chain and send effects from theirs, and the sizing of its
// time-stretch pool. The other requests (script recompiles, disk streaming,
// machine preparation, output effects, script controls) belong to subsystems that
// are not part of the engine yet: until they are, each is only counted here,
// and the queries answer as for an engine with no script controls, no
// running filters and no sounding voices. Every request is counted, so that
// callers and tests can see that it was made; a host or a test replaces
// bodies by overriding them.

#include "engine/parameters/ParameterAddress.h"

#include <atomic>
#include <string>
#include <cstdint>

class BEngine;
class BGroup;
class BProgram;

class BEngineServices {
public:
    // Requests made so far. Written from the editing and the audio thread.
    struct Requests {
        std::atomic<int32_t> groupRebuilds{0};
        std::atomic<int32_t> shapeTableRefreshes{0};
        std::atomic<int32_t> chainRefreshes{0};
        std::atomic<int32_t> outputRefreshes{0};
        std::atomic<int32_t> scriptRecompiles{0};
        std::atomic<int32_t> dfdReapplies{0};
        std::atomic<int32_t> streamingUpdates{0};
        std::atomic<int32_t> tempoRefreshes{0};
        std::atomic<int32_t> speedLocks{0};
        std::atomic<int32_t> machinePreparations{0};
        std::atomic<int32_t> machineStateRebuilds{0};
        std::atomic<int32_t> externalSourceUpdates{0};
        std::atomic<int32_t> automationValues{0};
        std::atomic<int32_t> speakerLayouts{0};
        std::atomic<int32_t> busyScopes{0};
        std::atomic<int32_t> scriptControlWrites{0};
        std::atomic<int32_t> scriptNotifications{0};
    };

    BEngineServices() = default;
    BEngineServices(const BEngineServices&) = delete;
    BEngineServices& operator=(const BEngineServices&) = delete;
    virtual ~BEngineServices() = default;

    const Requests& GetRequests() const { return requests_; }

    // --- Engine processing.
    // Whether the calling thread is the audio thread.
    virtual bool IsAudioThread() const { return false; }
    // Voices of the group that sound now.
    virtual int32_t GetActiveVoiceCount(const BGroup& group) const;
    // Rebuilds the group's modulation, effect and source instances from its
    // parameter blocks.
    virtual void RebuildGroupModulation(BGroup& group, bool onAudioThread, bool callerNotExcluded);
    // The group's running scripts take its modulation tables' values.
    virtual void RefreshShapeTables(BGroup& group, bool onAudioThread, bool callerNotExcluded);
    // Recreates the effect instances of an instrument chain slot (slot -1:
    // every slot of the chain) from its block. A caller that is not excluded
    // holds the chain's lock around it; on the audio thread only values move.
    virtual void RefreshEffectChain(BProgram& program, BChainKind chain, int32_t bus, int32_t slot,
                                    bool onAudioThread, bool callerNotExcluded);
    // Recreates the insert effects of an output channel; `suspended` when the
    // engine is stopped around it.
    virtual void RefreshOutputChannel(int32_t output, int32_t slot, bool onAudioThread, bool suspended);
    // Regenerates and recompiles the instrument's system script.
    virtual void RecompileScripts(int32_t programIndex);
    // Hands a value to the automation assignments that match.
    virtual void SendAutomationValue(float value, int32_t programIndex, int32_t groupIndex, int32_t slot,
                                     int32_t bits16to23, int32_t bits0to15, int32_t bits24to27);
    // The surround panner learns the speaker layout just written.
    virtual void ReconfigureSpeakerLayout(int32_t layout);
    // The cutoff in hertz that the running filter of the addressed chain slot
    // reports; 0 when none runs there.
    virtual float GetRunningFilterCutoff(int32_t programIndex, int32_t groupIndex, int32_t chainSelector,
                                         int32_t slot) const;
    // The frequency in hertz that a filter of the sub-type shows for a stored
    // cutoff (sub-types 22 to 78 with their own display conversions).
    virtual float GetFilterCutoffDisplay(int32_t subType, float stored) const;
    // The running filter's reading of a typed cutoff: true with the stored
    // value when a filter with a cutoff runs there.
    virtual bool ParseRunningFilterCutoff(int32_t programIndex, int32_t groupIndex, int32_t chainSelector,
                                          int32_t slot, const char* text, float& stored);

    // --- Editing operations.
    virtual void ReapplyDFDSettings(int32_t programIndex);
    virtual void UpdateSlotWithProgress(int32_t programIndex, int32_t groupIndex, bool allSelected, bool streaming);
    virtual void RefreshTempoValues();
    // Scales the group's zones so that each lasts `beats` beats.
    virtual void LockSpeedToZones(int32_t programIndex, int32_t groupIndex, float beats);
    // Prepares the machine of the group's source mode: the marker tables of
    // its zones' samples for modes 1, 3 and 6, their table sets for mode 2.
    // Editing thread.
    virtual void PrepareSourceMachine(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t mode);
    // After a group entered or left duvu duzavud evu, or changed its kit:
    // sizes the instrument's time-stretch pool anew, its voices ended first.
    virtual void RebuildMachineState(BEngine& engine, int32_t programIndex);
    // Whether every zone of the group may stream from disk.
    virtual bool CanStreamFromDisk(const BProgram& program, const BGroup& group) const;
    virtual void UpdateExternalSources(int32_t programIndex);
    // The user interface shows that the engine is busy.
    virtual void SetBusy(bool busy);

    // --- Script controls (kind codes 2 knob, 9 slider, 12 switch, 13 XY pad).
    virtual int32_t GetScriptControlCount(int32_t programIndex, int32_t scriptSlot, int32_t kind) const;
    // Property 1 value, 21 minimum, 22 maximum (integers); 14 the control's
    // text (never null). A missing control answers 0 or "".
    virtual int32_t GetScriptControlValue(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t control,
                                          int32_t property, int32_t element) const;
    virtual const char* GetScriptControlText(int32_t programIndex, int32_t scriptSlot, int32_t kind,
                                             int32_t control) const;
    // The name a host shows for the control (its automation name); the
    // control's text unless overridden.
    virtual std::string GetScriptControlAutomationName(int32_t programIndex, int32_t scriptSlot, int32_t kind,
                                                       int32_t control, int32_t element) const
    {
        (void)element;
        const char* text = GetScriptControlText(programIndex, scriptSlot, kind, control);
        return text != nullptr ? text : "";
    }
    virtual void SetScriptControlValue(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t control,
                                       int32_t value);
    // An XY pad's coordinate `element` (2c the x, 2c + 1 the y of cursor
    // c), 0..1; 0 for a coordinate the pad does not have.
    virtual double GetScriptXYValue(int32_t programIndex, int32_t scriptSlot, int32_t control,
                                    int32_t element) const;
    // The label the script gave that coordinate; empty when it gave none.
    virtual std::string GetScriptXYLabel(int32_t programIndex, int32_t scriptSlot, int32_t control,
                                         int32_t element) const;
    // Stores an XY pad's coordinate, clamped to 0..1.
    virtual void SetScriptXYValue(int32_t programIndex, int32_t scriptSlot, int32_t control, int32_t element,
                                  float value);
    virtual void NotifyScriptControlChanged(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t control);
    // A property of a script user-interface control by code (52 to 58 the
    // fonts of its states); 0 when unset.
    virtual int32_t GetScriptControlProperty(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t control,
                                             int32_t code) const;

protected:
    Requests requests_;
};

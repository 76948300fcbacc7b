#pragma once
// A group of zones: what its zones share (source mode, modulators, insert
// effects, start criteria, output routing for every channel count, the
// modulation scripts) and the run-time state the renderer keeps beside it.
// Groups belong to their program's group vector; they are created and
// deleted on the editing thread while the engine does not use them.

#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParFXInsertKinds.h"
#include "engine/parblocks/BParGroupDynamics.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/parblocks/BParStartCriteria.h"
#include "engine/parblocks/BParameterArraySer.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BEngineObj.h"
#include "engine/patch/BGroupOutputRouting.h"
#include "engine/patch/BModuleSlot.h"
#include "formats/serialization/BSerializableStructured.h"
#include "memory/BHeapArray.h"
#include "memory/BPoolString.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class BBank;
class BContModTargetNode;
class BModAssignment;
class BModelServices;
class BMachineBase;
class BProgram;
class BSoundObj;
struct BEngineEvent;
struct BVoice;

class BGroup : public BEngineObj, public SER::BSerializableStructured {
public:
    static constexpr uint16_t kChunkId = 4;
    static constexpr uint16_t kVersion = 149;
    static constexpr int32_t kInsertEffectSlots = 8;
    static constexpr int32_t kInternalModulators = 16;
    static constexpr int32_t kExternalModulators = 32;
    static constexpr int32_t kModulatorSlots = kInternalModulators + kExternalModulators;
    // The module slots in one numbering: modulators 0-47, the source machine
    // 48, insert effects 49-56.
    static constexpr int32_t kMachineSlot = kModulatorSlots;
    // What a group outside an engine assumes.
    static constexpr float kDetachedSampleRate = 44100.0f;
    static constexpr float kDetachedTempoBpm = 120.0f;
    static constexpr int32_t kFirstEffectSlot = kMachineSlot + 1;
    static constexpr int32_t kModuleSlots = kFirstEffectSlot + kInsertEffectSlots;
    static constexpr int32_t kStartCriteria = BParStartCriteria::kPerGroup;
    static constexpr int32_t kRoutingCount = 16;
    static constexpr int32_t kIndexCount = 12;
    static constexpr int32_t kAutomationCapacity = 16;
    static constexpr int32_t kDefaultAmpSplitPoint = 6;
    static constexpr const char* kDefaultName = "default group";
    static const char* const kDefaultModulationScript;

    // Ends with the reset; the twelve indexes are -1, the script list holds
    // the default modulation script.
    BGroup();
    // Processing objects back to the process-wide engine pool, parameter
    // blocks destroyed.
    ~BGroup() override;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }

    // The group's defaults: name "default group", volume 0.5, pan 0, tune 1,
    // the instrument's MIDI channel and output, no solo or mute, key tracking
    // on, no reverse or release trigger (note-monophonic on), no voice group,
    // standard interpolation, amplifier after insert slot 5, cleared routings,
    // empty effect and modulator slots, empty automation, source mode and
    // start criteria defaults. Keeps the purged flag, the edit selection, the
    // kit cell and the zone count.
    void Reset();

    // Versions 144-149; any other is refused before anything is read.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    static bool ReadsVersion(uint16_t version);
    // Sets the loading flag (routing refreshes wait until it is cleared).
    void OnBeforeRead(PatchStreamContext* context) override;
    // The pooled display name follows the name.
    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;
    // The output identifier stored for `output`: the output's channel count in
    // the high half and, in the low half, how many earlier outputs of the rack
    // have as many channels; -1 for no output of the rack.
    static int32_t MakeOutputIdentifier(const BBank* rack, int32_t output);
    void ReadMainSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void ReadExtraSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void ReadChildSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void WriteMainSection(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void WriteExtraSection(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context) override;

    // Checked access for callers that pass indexes from outside (automation,
    // MIDI learn, scripts, remote callers): null outside the range.
    // Routing for `channels` output channels, 1..16.
    BGroupOutputRoutingBase* GetOutputRouting(int32_t channels);
    // The routing editor's name of the group's output channel: a surround
    // panner's speaker label when an insert slot holds one, else "C" for a
    // mono group and "L", "R" for a stereo one; null for any other.
    const char* GetOutputChannelName(int32_t channel) const;
    // The tune in octaves; -10 for a ratio of 0 or less, which has none.
    float GetTuneOctaves() const;
    const BGroupOutputRoutingBase* GetOutputRouting(int32_t channels) const;
    // Every matrix at the routing of a new group: voice channel c into output
    // channel c modulo the outputs at 0 dB (one output: channel 0 alone).
    void ResetOutputRouting();
    // Start criterion 0..3.
    BParStartCriteria* GetStartCriteria(int32_t index);
    // Modulator slot 0..47: 0..15 internal, 16..47 external.
    BModuleSlot* GetModulatorInstance(int32_t slot);
    // Module slot 0..56 (see kMachineSlot).
    BModuleSlot* GetModuleSlot(int32_t slot);
    // Insert effect slot 0..7.
    BModuleSlot* GetEffectInstance(int32_t slot);
    // Index 0..11 of the group's run-time index table.
    int64_t* GetIndex(int32_t which);
    // Dynamics value 0..63.
    float* GetDynamicsValue(int32_t index);
    // Drops the parameter assignments whose target parameter is unknown or
    // no longer belongs to the effect, modulator or source mode of their slot
    // (after a load or a removal); the number dropped.
    int32_t PurgeStaleParameterAssignments();

    // Classes of modulation target that RemoveModulationTargets prunes.
    enum TargetClass : int32_t {
        kInternalModulatorTargets = 0, // parameters of one internal modulator
        kEffectSlotTargets = 1,        // parameters of one insert effect slot
        kSourceModeTargets = 2,        // every source-mode parameter
        kSourceModePartTargets = 3,    // the part kept between machine modes
    };
    // Whether a target kind belongs to a class.
    static bool IsTargetOfClass(int32_t targetKind, int32_t targetClass);
    // Drops every assignment of the counting modulators that aims at the
    // class (for the first two, at `targetSlot` or at any slot). A modulator
    // left without entries is deleted, and when it was internal modulator i
    // the assignments aimed at i go too. The number of entries dropped.
    int32_t RemoveModulationTargets(int32_t targetSlot, int32_t targetClass);
    // Whether internal modulator `index` takes part in modulation: present,
    // not bypassed, with a kind and a target of non-zero amount.
    bool IsInternalModulatorActive(int32_t index) const;
    // Drops the assignments aimed at internal modulators that take no part,
    // and those aimed at source-mode parameters when the source mode has
    // none to modulate (modes 0, 4 and 10 on). The number dropped.
    int32_t PurgeStaleModulatorTargets();
    // --- Conversions of older files (bodies in BProgramLoadConversions.cpp).
    // Modulation of the Distortion's drive and the Lo-Fi's values once
    // counted from the parameter's value up: old entries (external blocks
    // before 0x90, internal before 0x60) are rescaled to today's span.
    void ConvertLegacyEffectModAmounts(float sampleRate);
    void ConvertEffectModAmount(BModAssignment& entry, float sampleRate) const;
    // The Lo-Fi's sample rate was a share of 16 kHz: it is marked so and
    // read against that base at any engine rate (1.0, no reduction, stays).
    void ConvertLegacyLoFiRate();
    // Old step modulators moving the pitch through one target were read the
    // other way by intensity modulation: those entries change sign. False
    // when such a modulator had more targets and was left as it was.
    bool ConvertLegacyStepModulators();
    // Release-trigger groups: old AHDSR envelopes play without waiting for a
    // note-off.
    void FlagReleaseTriggerEnvelopes();
    // Drops the targets that name a parameter their modulator or insert
    // effect does not have (or one that is gone); a modulator left without
    // targets is deleted. Other targets stay. The number dropped.
    int32_t PruneModulationTargets();
    // After a load: every counting modulator with a free entry (target 0)
    // among its first count entries goes; no rebuild (the loader's follows).
    // The number deleted.
    int32_t DropModulatorsWithFreeEntries();
    // After an older file: assignments and modulation targets on an effect's
    // parameters point at the first insert slot holding that kind of effect
    // (none: left alone). The number changed.
    int32_t RelinkAssignmentsToEffects();
    int32_t RelinkModTargetsToEffects();
    // Column 0..15 an internal modulator, 16..47 an external source, that
    // takes part in modulation.
    bool IsModulatorSlotInUse(int32_t column) const;
    // Adds 1 to `counters[c]` (48 entries) for each modulator-to-modulator
    // link that reaches column c on the chains from `column` (negative: the
    // origin itself; the origin: nothing), never entering the origin or a
    // slot already on the chain again.
    void CountModulatorChains(uint16_t* counters, int32_t column, int32_t origin) const;
    // Whether a counting modulator aims at a send level or side-chain bus (103..127).
    bool ModulatesRange103To127() const;
    // Each cross-sync modulator of an older file hands its first target to
    // the modulator it follows and goes; one whose modulator is missing or
    // has 16 targets stays as it is. Whether anything was converted. A
    // reader still building the instrument leaves the modules to its load's
    // own rebuild (`rebuild` false).
    bool ConvertXSyncModulators(bool rebuild = true);
    // Brings the module slots in line with the parameter blocks: modules
    // whose kind or target count no longer fits are taken out of service on
    // the audio thread and retired, missing ones are created from the engine
    // pool, every module takes its block's values, and a commit puts them in
    // service and re-syncs the group's voices. `direct`: the audio thread
    // does not process the group, everything runs here. `onAudioThread`: the
    // caller renders; only values are applied (creation, destruction and
    // resizing wait for the next rebuild from an editing thread). `useLock`:
    // hold the engine's modulation lock throughout.
    void RebuildModulation(bool resizeVoicePool, bool direct, bool onAudioThread, bool useLock);
    // The scripts written from an assignment's table take the table's values
    // as they stand, without a rebuild: an edited element reaches held notes
    // at the next buffer, their glides carrying on. From an editing thread
    // the values change hands in an audio-thread task (under the engine's
    // modulation lock with `useLock`), and the scripts take the texts they
    // now stand for; on the audio thread they are written at once and the
    // next rebuild from an editing thread writes the texts.
    void RefreshShapeTables(bool onAudioThread, bool useLock);
    // Audio thread (or direct): puts every slot holding a module in service,
    // takes the target identities again for the slots marked in `changed`
    // (48 bytes) and re-syncs the group's voices.
    void CommitModules(const uint8_t* changed, bool created);
    // Rewrites modulatorOrder: the controller sources first, then level by
    // level every modulator after the modulators that modulate it; a cycle
    // is broken at its lowest slot. The commit calls it (on the audio
    // thread: bounded work, no heap); the voices run their copies in this
    // order.
    void ComputeModulatorOrder();
    // Whether the group's playing voices need their module copies brought
    // up to date now (`force`, or a modulator in use that changed in this
    // rebuild, was not yet in service or switched between running per voice
    // and for the group); else a later re-sync will do. `changed`: 48 bytes.
    bool NeedsVoiceChainUpdate(const uint8_t* changed, bool force) const;
    // A slot marked in `changed` holds a module whose target list only the
    // commit can fill in.
    bool HasTargetFillPending(const uint8_t* changed) const;
    // The bytes one voice needs for its copies: over the slots holding a live
    // module, size + 64. With the flag the engine's voice pool follows.
    void UpdateCloneBytes(bool resizeVoicePool);
    // The kind key each slot's parameter block asks for, -1 for none; for a
    // modulator slot also its target count (0 for none).
    int32_t GetRequestedTypeCode(int32_t slot, int32_t* targetCount = nullptr) const;
    // Retires every module (only while no voice and no render can reach them).
    void ReleaseModuleSlots();
    // Hands the source-mode block to the group's machine at the engine's
    // rate and tempo: after every rebuild and every source-mode change.
    void ApplySourceParameters(const BParSrcMode& block, BMachineBase& machine) const;

    std::recursive_mutex& GetLock() { return lock; }

    // Link of the lock-free stack of groups (the render's hand-over list).
    BGroup* stackLink = nullptr;
    // Drawn at construction from the counter groups and zones share, so no two
    // objects of a process ever have the same id; never stored.
    uint64_t id = 0;
    std::vector<std::string> modulationScripts;

    // Edit state; persisted, kept by the reset.
    uint8_t selectedForEdit = 0;
    uint8_t selectedInGroupEditor = 0;
    uint8_t zonesVisibleInMapListView = 1;
    int32_t jembaloCellColor = 0;
    int32_t jembaloLowKey = 0;
    int32_t jembaloHighKey = 0;
    uint8_t fxBeingEdited = 0;
    int32_t idxFXBeingEdited = 0;
    int32_t grooveBoxID = 0;
    uint8_t groupPurged = 0;
    // A request to load the group's samples, cleared by every sample pool update.
    uint8_t loadGroup = 0;
    // Asks the next sample pool update to load the group's samples: a script
    // that takes back a purge, a snapshot that reads the group unpurged.
    void SetLoadPending() { loadGroup = 1; }
    // The instrument whose group list holds this group; set by the list.
    void SetOwner(BProgram* owner) { owner_ = owner; }
    uint8_t dynamicsPresent = 1;
    int32_t groupValue1 = 0;
    int32_t groupValue2 = 0;
    int8_t groupByte = 0;
    // Set while the group is being read: refreshes of its output routing wait.
    uint8_t loading = 0;
    // Set by a source-mode change out of a machine mode: the change's
    // follow-up drops the modulation of the parameters the new mode lacks.
    uint8_t leftMachineMode = 0;

    // Zones whose group index names this group, and the group's current zone
    // (an index into the program's zone vector, -1 = none).
    int32_t zoneCount = 0;
    int32_t currentZoneIndex = -1;
    // The zone marked as the group's reference zone by the last load; -1 none.
    int32_t referenceZoneIndex = -1;
    int64_t runIndex = -1;
    uint64_t clearedWords[2] = {};
    int32_t clearedValue = 0;
    uint16_t clearedFlags = 0;

    std::string name;
    BPoolString text;
    BHeapArray<BAutomationObject> automation{true};
    int32_t changeCounter = 0;
    // Guards the run-time lists against the editing thread; the audio thread
    // only tries it.
    std::recursive_mutex lock;

    BGroupOutputRouting<1> outRouting1;
    BGroupOutputRouting<2> outRouting2;
    BGroupOutputRouting<3> outRouting3;
    BGroupOutputRouting<4> outRouting4;
    BGroupOutputRouting<5> outRouting5;
    BGroupOutputRouting<6> outRouting6;
    BGroupOutputRouting<7> outRouting7;
    BGroupOutputRouting<8> outRouting8;
    BGroupOutputRouting<9> outRouting9;
    BGroupOutputRouting<10> outRouting10;
    BGroupOutputRouting<11> outRouting11;
    BGroupOutputRouting<12> outRouting12;
    BGroupOutputRouting<13> outRouting13;
    BGroupOutputRouting<14> outRouting14;
    BGroupOutputRouting<15> outRouting15;
    BGroupOutputRouting<16> outRouting16;

    BParGroupDynamics dynamics;
    BParStartCriteria startCriteria[kStartCriteria];
    BParFXSendLevels sendLevels;
    BParameterArraySer<BParFX, kInsertEffectSlots> insertEffects;
    BParameterArraySer<BParInternalMod, kInternalModulators> internalModulators;
    BParameterArraySer<BParExternalMod, kExternalModulators> externalModulators;
    BParSrcMode sourceMode;

    // The group's settings (reset values in Reset).
    float volume = 0.0f;  // gain
    float pan = 0.0f;     // -1..1
    float tune = 0.0f;    // frequency ratio
    // -1: the instrument's channel, 0: every channel, 1..64: one channel of
    // the four ports.
    int16_t midiChannel = -1;
    // -1: the instrument's output, 0..1023 an output channel, 1024 + n bus n.
    int32_t output = -1;
    uint8_t soloed = 0;
    uint8_t muted = 0;
    uint8_t effectiveMute = 0;
    int32_t sampleChannelCount = 0;  // 0 = not yet known
    uint8_t keyTracking = 1;
    uint8_t reverse = 0;
    uint8_t releaseTrigger = 0;
    uint8_t releaseTriggerNoteMonophonic = 1;
    int32_t rlsTrigCounter = 0;
    int32_t voiceGroup = -1;  // 1..128, -1 = none
    int32_t interpQuality = 0;  // 0 standard, 1 high, 2 perfect
    // Insert slots below this index run before the amplifier, 0..8.
    int32_t fxIdxAmpSplitPoint = kDefaultAmpSplitPoint;
    // The two switches that match the Inverter's: phase inverted, left and
    // right swapped.
    uint8_t invertPhase = 0;
    uint8_t swapChannels = 0;
    // Ramp state of the voice render: every voice of the group ramps from
    // the block-start values to the same block-end values; the block render
    // moves end to start after each block (BRenderThreadArea::CommitGroupRamps).
    float volumeAtBlockStart = 0.0f;
    float volumeAtBlockEnd = 0.0f;
    float panAtBlockStart = 0.0f;
    float panAtBlockEnd = 0.0f;
    // 0 until a block has set the start values: the first block starts at the target.
    uint8_t rampsPrimed = 0;
    // Share of the block's time budget used by the group's voices; -1 nothing measured.
    double cpuTime = -1.0;
    uint16_t storedVersion = kVersion;

    int64_t indexes[kIndexCount];
    BModuleSlot modulatorInstances[kModulatorSlots];
    BModuleSlot machineInstance;
    BModuleSlot effectInstances[kInsertEffectSlots];
    // Frames the running insert effects delay a voice by (their latencies
    // summed), before the amplifier and after it; the rebuild writes them
    // while notes start.
    int32_t preAmpLatency = 0;
    int32_t postAmpLatency = 0;
    uint8_t chainFlag = 0;
    // An effect reorder waiting for the next rebuild, which then does only
    // that: position k takes the effect of slot pendingEffectOrder[k].
    uint8_t effectOrderPending = 0;
    int16_t pendingEffectOrder[kInsertEffectSlots] = {0, 1, 2, 3, 4, 5, 6, 7};
    // Set by the commit while a modulator of the group shares its output: the
    // render then gives all the group's voices one lane, so one thread renders
    // the shared output before the others reuse it.
    uint8_t sharesModulatorOutputs = 0;
    // While non-zero the rebuild keeps the modulators' shared outputs even
    // where nothing shares them any more.
    int32_t holdCount = 0;
    int32_t sharedLane = -1;
    int64_t sharedLaneBlock = -1;
    // The order the voices run the modulators in: slot numbers, -1 after
    // the last.
    int16_t modulatorOrder[kModulatorSlots];
    // Output number of an older patch: below 64 the n-th two-channel output
    // of the rack, from 64 on the (n - 64)-th one-channel output; and the
    // rack output it names (BProgram::ResolveGroupOutputs), -1 for none.
    int32_t outputReference = 0;
    int32_t resolvedOutputIndex = -1;
    // Size of one voice's copy block (UpdateCloneBytes); the audio thread
    // reads it when it syncs voices.
    std::atomic<int32_t> cloneBytes{0};
    // The group's voices from their start to their retirement: only the audio
    // thread (or a holder of the processing lock) changes it; the group list
    // reads it to light the groups that sound.
    std::atomic<int32_t> playingVoices{0};
    int32_t GetPlayingVoiceCount() const { return playingVoices.load(std::memory_order_relaxed); }

private:
    BProgram* owner_ = nullptr;
    // Takes slot `slot` out of service on the audio thread (or here, when
    // `direct`) and re-syncs the group's voices, so none keeps a copy of it.
    void TakeOutOfService(int32_t slot, bool direct);
    // The module copies of every voice of the group brought in line; a voice
    // refused its copy block is dropped.
    void SyncGroupVoices();
    // Set-up of the modules created in this rebuild; `slot` names it.
    void SetUpCreatedModulator(int32_t slot);
    // Moves the insert effects, and every playing voice's copies of them, to
    // the pending order; the modulators take their target identities again.
    // Not a permutation: nothing moves.
    void ApplyEffectOrder();
    // One step of RebuildModulation run in the audio thread, returning once it
    // ran (at once from the audio thread or with the queue in direct mode).
    template <class Step>
    void RunRebuildStepSync(BModelServices& engine, Step&& step);
    void ConfigureModulator(int32_t slot, uint8_t* changed, bool onAudioThread);
    // Frees the shared outputs of modulators that no longer share, once the
    // commit has taken them from the voices.
    void ReleaseUnusedSharedBuffers();

    // Modulation-shape scripts (BGroupModulationShapes.cpp). The text entry
    // `entry` of the modulator in `slot` runs: empty for the engine's own
    // unshaped form.
    // `fromTable`, when given, tells whether the text holds the assignment's table.
    std::string ShapeTextOf(int32_t slot, const BParModBase& block, int32_t entry, bool* fromTable = nullptr) const;
    // Editing thread: compiles the scripts whose text changed for the
    // module in `slot`; the commit puts them in place. Messages of scripts
    // that did not compile are added to `errors`.
    void PrepareShapeSteps(int32_t slot, const BParModBase& block, std::vector<std::string>& errors);
    // In the commit (audio thread, or direct): the prepared scripts take
    // their entries' places; the replaced ones wait for DropReplacedShapeSteps.
    void InstallShapeSteps();
    // Editing thread, once no voice can run them: deletes the replaced scripts.
    void DropReplacedShapeSteps();
    // Calls visit(slot, entry, block, script, table) for every running
    // script written from its assignment's table.
    template <class Visit>
    void ForEachEntryTableScript(Visit&& visit);

    struct ShapeStep {
        int32_t slot = 0;
        int32_t entry = 0;
        BContModTargetNode* node = nullptr;  // the new one, after the commit the old one
    };
    std::vector<ShapeStep> shapeSteps_;
};

#pragma once
// One instrument of the rack. It lives in the process-wide engine pool and is
// owned by its rack slot; its groups and zones hang from pointer vectors on
// the engine's own pool, its eighteen insert buses, script slots, meters and
// voice-limit records are members.

#include "engine/patch/BKeyboardModel.h"
#include "engine/patch/BPgsStorage.h"
#include "engine/patch/BPlayingChanges.h"
#include "engine/sync/BDoubleBufferedPtr.h"
#include "engine/sync/BSpinCounter.h"
#include "memory/BHeapArray.h"
#include "memory/BPoolString.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParScript.h"
#include "engine/parblocks/BParameterArraySer.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BDyxMorphGroup.h"
#include "engine/patch/BDyxMorphMap.h"
#include "engine/units/BFXDataCollector.h"
#include "engine/patch/BEngineObj.h"
#include "engine/patch/BInsertBus.h"
#include "dsp/BLevelMeter.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/BModulationRouting.h"
#include "engine/patch/BPoolVector.h"
#include "engine/patch/BSnapshot.h"
#include "engine/patch/BVoiceLimit.h"
#include "formats/files/BPath.h"
#include "scrivo-common/data/DataSupport.h"
#include "formats/serialization/BSerializableStructured.h"
#include "formats/serialization/QuickBrowseData.h"
#include "script/SystemScriptGenerator.h"
#include "tslibs/ovsound/ControllerAssignmentList.h"
#include "tslibs/ovsound/SoundInfo.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BEngine;
class BModelServices;
class BAudioTaskQueue;
class BGroup;
class BPoolMem;
class BResourceMonitor;
class BScriptParser;
class BZone;
class BTimeStretchPool;
struct BKeyZoneTable;
struct BMidiObject;
struct BUIHandOver;

class BProgram;
// The send section of an instrument brought in line with its blocks, with the
// flags of BInsertBus::RecreateEffects; `slot` below 0 handles all 8.
void RecreateSendEffects(BProgram& program, bool offline, bool immediate, bool useLock, int32_t slot);
// Sizes the bus-input rings of the sounding send effects so that what is sent
// arrives aligned with the engine's overall latency: each delays by that
// latency minus its own (its own counts 0 while bypassed). Through the audio
// thread when a queue is given. Editing thread only.
void UpdateSendLatencies(BProgram& program, int32_t overallLatency, BAudioTaskQueue* queue);

class BRenderThreadArea;
class BRenderPipeline;
struct BChainRun;
struct BChannelBuffer;
class BProgram : public BEngineObj, public SER::BSerializableStructured {
public:
    static constexpr uint16_t kChunkId = 40;
    static constexpr uint16_t kVersion = 174;
    static constexpr int32_t kMeterRows = 16;
    static constexpr int32_t kMetersPerRow = 16;
    // Script slots held in memory; only the first kStoredScriptSlots are
    // stored, addressed and shown.
    static constexpr int32_t kScriptSlots = BParScriptSlots::kCount;
    static constexpr int32_t kStoredScriptSlots = BParScriptSlots::kStoredCount;
    static constexpr int32_t kVoiceLimitCount = 129;
    static constexpr int32_t kInstrumentVoiceLimit = 32;
    static constexpr int32_t kGroupVoiceLimit = 1;
    static constexpr const char* kInstrumentVoiceLimitName = "<instrument>";
    static constexpr int32_t kBusCount = BInsertBus::kNumberedBusCount;
    static constexpr int32_t kSendEffectSlots = 8;
    static constexpr int32_t kTextCount = 64;
    static constexpr int32_t kMaxGroups = 4096;
    static constexpr int32_t kMaxZones = 98304;
    static constexpr const char* kProductName = "Tessaro";

    // The zone and group vectors use the engine's own pool (the heap without an
    // engine); the MIDI sequence buffer comes from the process-wide engine pool.
    BProgram(BModelServices* engine, BUIHandOver* handOver);
    // Empties the program (groups, zones, scripts), then releases its members.
    ~BProgram() override;

    // A program as the rack makes one: from `pool`, zero-filled, then
    // constructed. Null when the pool cannot serve it.
    static BProgram* CreateInPool(BPoolMem* pool, BModelServices* engine, BUIHandOver* handOver);
    // Destroys the program in place and returns its memory to the pool that
    // served it. Null is ignored.
    static void DestroyInPool(BProgram* program);

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }

    // Stored form not built yet: refused rather than silently skipped.
    void ReadMainSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void ReadExtraSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void ReadChildSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void WriteMainSection(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void WriteExtraSection(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context) override;

    // Also hands the engine to the main bus, the aux bus and buses 0 to 15.
    void SetEngine(BModelServices* engine) override;

    // The instrument's defaults and an empty program: zones and groups
    // destroyed (zones first, each leaving its sample), script slots emptied,
    // buses reset, master volume 0.5, pan 0, tune 1.
    void Reset();

    // Slot x 128 + entry while the program sits in the rack, else -1.
    int32_t GetProgramIndex() const { return programIndex_; }
    // The largest latency of the 16 buses; 0 when none is positive.
    int32_t GetBusLatency() const;
    void SetProgramIndex(int32_t index) { programIndex_ = index; }
    // A zone without an id gets the next one; a zone with one keeps it and
    // the next id stays above it.
    void AssignZoneId(BZone& zone);
    int32_t GetNextZoneId() const { return nextZoneId_; }
    void SetNextZoneId(int32_t id) { nextZoneId_ = id; }

    // --- Groups and zones. Indexes from outside are checked: null when out of range.
    int32_t GetGroupCount() const { return static_cast<int32_t>(groups_.size()); }
    int32_t GetZoneCount() const { return static_cast<int32_t>(zones_.size()); }
    BGroup* GetGroup(int32_t index) const;
    BZone* GetZone(int32_t index) const;
    BPoolVector<BZone*>& GetZones() { return zones_; }
    BPoolVector<BGroup*>& GetGroups() { return groups_; }

    // Appends a new group named "empty group" (constructed, given the engine,
    // each voice channel routed to its own output channel) in place; the
    // caller has stopped the instrument's processing. Its index,
    // or -1 at 4096 groups or when memory runs out.
    int32_t AddGroup();
    // Appends a new zone of group `groupIndex` in place; the first zone of a
    // group becomes its current zone, the first zone of the program the
    // selected one. Its index, or -1 for a group that does not exist, at 98304
    // zones or when memory runs out.
    int32_t AddZone(int32_t groupIndex);
    // Takes out a group that holds no zone, in place; the caller has stopped
    // the instrument's processing. Zones and assignments of later groups move
    // down one index, the current group follows its group. False (nothing
    // changed) for a missing group, one with zones, or the last group.
    bool RemoveEmptyGroup(int32_t groupIndex);
    // Zone `zoneIndex` joins group `groupIndex` and becomes its one current
    // zone; the group it left keeps its count true and, when the zone was its
    // current one, takes its next zone as current. False (nothing changed)
    // for an index outside the lists.
    bool MoveZoneToGroup(int32_t zoneIndex, int32_t groupIndex);

    // --- Group list (bodies in BProgramGroupList.cpp). Editing thread; the
    // caller has stopped the instrument's processing where the list changes.
    // Destroys group `groupIndex` (its zones left over go with it), closes
    // the gap and renumbers the later groups' zones, assignments and the
    // current group, then the solo state, bus-use mask and key table follow.
    // False, with nothing changed, for an index outside the list.
    bool DeleteGroup(int32_t groupIndex);
    // Makes `groupIndex` the current group and moves the edit selection with
    // it: a single selection moves; a partial one drops the previous group
    // and takes the new one; with every group selected the new group shows
    // the previous one's selected insert effect when it has one of that kind
    // in that slot. An index outside the list selects nothing.
    void SelectGroup(int32_t groupIndex);
    // Effective mute of every group: muted, or another group is soloed.
    void UpdateGroupSoloState();
    // Bit n set when some group sends to bus n (an output of 1024 + n, n < 16).
    void UpdateBusUseMask();
    // A group on channel c (1..64) sets bit c - 1, a group on channel 0 all
    // 64 bits; a group following the instrument (-1) none.
    void UpdateMidiChannelMask();
    // Gives each script engine a per-group array the size of the group list,
    // keeping the values of the groups both sizes cover. The exchange runs on
    // the audio thread between two blocks (`onAudioThread`) or under the
    // slot's processing lock. An array the pool cannot serve leaves the
    // script's old one in place.
    void ResizeScriptGroupArrays(bool onAudioThread);
    // Between two blocks: each script slot with a script and a fresh array
    // takes it, keeping the words both sizes cover; the array it gave up is
    // returned in `retired` (null where none), installed ones are nulled in
    // `fresh`. The caller frees both off the audio thread.
    void SwapScriptArrays(int32_t* fresh[kScriptSlots], int32_t count, int32_t* retired[kScriptSlots]);
    // Surround panners follow the channel count of the groups (`groupIndex`,
    // or every group for -1): the groups whose effects do not fit their count
    // rebuild, buses and both instrument chains take the first known count.
    void UpdateChannelCountEffects(int32_t groupIndex);
    // The engine's latency recomputed, then every sounding send effect delayed
    // by the instrument's bus and chain latency minus its own; `direct`: the
    // audio thread does not run the instrument, no task is needed.
    void UpdateLatencyCompensation(bool direct);

    // A zone as the look-up by address finds it: slot = program index / 128,
    // entry = program index % 128, then the zone index. Checked at every step
    // (the address may come from a script or a remote caller): null when any
    // index names nothing.
    static BZone* LookUpZone(const BModelServices* engine, int32_t programIndex, int32_t zoneIndex);

    // --- Buses: -1 the main bus, 0..15 the numbered buses, 20 the aux bus.
    BInsertBus* GetBus(int32_t busIndex);
    // Each numbered bus an edit of "the bus" reaches: all while the bus
    // editor edits all, else the selected one (none when it names none). An
    // empty function throws std::bad_function_call.
    void ForEachTargetBus(const std::function<void(BInsertBus&)>& visit);
    // Each group's (or only group `groupIndex`'s) output number becomes the
    // rack output it names; nothing while the program has a legacy output.
    void ResolveGroupOutputs(int32_t groupIndex);
    BInsertBus& GetMainBus() { return mainBus; }
    BInsertBus& GetAuxBus() { return auxBus; }
    // Every convolution block of the instrument's chains: the insert chain,
    // the sends, the aux bus and the numbered buses.
    template <class F>
    void ForEachConvolution(F&& visit)
    {
        auto chain = [&](auto& effects, int32_t slots) {
            for (int32_t s = 0; s < slots; ++s)
                if (BParFX* effect = effects.Get(s); effect != nullptr && effect->effectType == BParFX::kIRC)
                    visit(effect->irc);
        };
        chain(mainBus.effects, 8);
        chain(sendEffects, kSendEffectSlots);
        chain(auxBus.effects, 8);
        for (int32_t b = 0; b < kBusCount; ++b)
            chain(buses[b].effects, 8);
    }
    // The engine's rate changed: every module in service takes it without a
    // reset (a playing envelope runs on), then the groups rebuild for it
    // (times in ticks of the new rate) and the buses and sends recreate
    // their effects. Editing thread, with the instrument loaded.
    void SetSampleRate();

    // --- Scripts. Slots 0..7 exist in memory; 0..4 are stored.
    BScriptParser* GetScriptEngine(int32_t slot) const;
    BParScriptSlots& GetScriptSlots() { return scriptSlots_; }
    BParScript* GetScriptSlot(int32_t slot) { return scriptSlots_.Get(slot); }
    BParScript* GetStoredScriptSlot(int32_t slot) { return scriptSlots_.GetStored(slot); }
    // Takes the slot's engine (from the process-wide engine pool) and
    // returns the one it held; the caller destroys that one.
    BScriptParser* ExchangeScriptEngine(int32_t slot, BScriptParser* engine);
    // Moves the program to another program index; its scripts follow.
    void SetInstrumentSlot(int32_t programIndex);
    // The names the scripts' conditions set while they compile, shared by the eight slots.
    std::vector<std::string>& GetConditionList() { return conditionList_; }
    // The pedal, release-trigger and group-start scripts, compiled in slots 5 to 7.
    static constexpr int32_t kFirstSystemScriptSlot = 5;
    SystemScriptTexts& GetSystemScripts() { return systemScripts_; }
    // Bit i: script i makes a performance view; the instrument shows the
    // one of perfViewScriptIdx (-1 none).
    uint8_t GetPerfViewMask() const { return perfViewMask_; }
    void SetPerfViewMask(uint8_t mask) { perfViewMask_ = mask; }
    int16_t GetPerfViewScriptIndex() const { return perfViewScriptIdx; }
    void SetPerfViewScriptIndex(int16_t index) { perfViewScriptIdx = index; }
    // Written by a running script, read by the window: relaxed, the flag
    // stands alone.
    bool IsInstrumentIconShown() const { return showInstrumentIcon_.load(std::memory_order_relaxed); }
    // What set_ui_color gave the script panels (0xFFRRGGBB); 0 none. Set
    // by a running script, read by the panels.
    uint32_t GetPanelColour() const { return panelColour_.load(std::memory_order_relaxed); }
    void SetPanelColour(uint32_t colour) { panelColour_.store(colour, std::memory_order_relaxed); }
    void SetInstrumentIconShown(bool shown) { showInstrumentIcon_.store(shown, std::memory_order_relaxed); }
    // Set by show_library_tab in one of the instrument's scripts.
    bool IsLibraryTabShown() const { return showLibraryTab_; }
    void SetLibraryTabShown(bool shown) { showLibraryTab_ = shown; }
    // A script with a persistence_changed callback, announced after its init (bit per slot).
    uint8_t GetPersistenceChangedScripts() const { return persistenceChangedScripts_; }
    void SetPersistenceChangedScripts(uint8_t bits) { persistenceChangedScripts_ = bits; }

    // --- Other members.
    BMidiObject* GetMidiObject() const { return midiObject_.get(); }
    BUIHandOver* GetHandOver() const { return handOver_; }
    BHeapArray<BAutomationObject>& GetAutomation() { return automation_; }
    const BHeapArray<BAutomationObject>& GetAutomation() const { return automation_; }
    // The morph effect's layers and maps; a zone names its layer by the layer's id.
    BPoolVector<BDyxMorphGroup>& GetMorphGroups() { return morphGroups_; }
    BPoolVector<BDyxMorphMap>& GetMorphMaps() { return morphMaps_; }
    // --- Tables derived from the zones (bodies in BProgramMorphMaps.cpp).
    // For each group g the marker kZoneOrderMarker + g, then its zones by low key.
    static constexpr int32_t kZoneOrderMarker = 100000;
    void RebuildZoneOrder();
    const std::vector<int32_t>& GetZoneOrder() const { return zoneOrder_; }
    // Builds, aside, the cells of every map that has none or names a layer
    // that changed or is no longer current, and swaps them in between two audio blocks; the old cells are
    // freed after. Clears every layer's changed flag. Editing thread.
    void RebuildMorphMaps();
    // Morph filters in the groups' insert slots that name a map the
    // instrument no longer has name none (-1); a group with such a filter is
    // rebuilt. The number of references reset. Slot suspended by the caller.
    int32_t ResetStaleMorphMapReferences();
    // Whether the layer's member records still describe the zones that name
    // it (their indexes and ranges): its analysis and cells are then current.
    bool IsMorphLayerCurrent(const BDyxMorphGroup& layer) const;
    // Record 0 is the instrument's, 1..128 the voice groups'.
    BVoiceLimit& GetVoiceLimit(int32_t index) { return voiceLimits_[index < 0 || index >= kVoiceLimitCount ? 0 : index]; }
    BVoiceLimit* FindVoiceLimit(int32_t index);
    OV::SOUND::SoundInfo& GetSoundInfo() { return soundInfo_; }
    BSnapshot& GetSnapshot() { return snapshot_; }
    BKeyboardModel& GetKeyboardModel() { return keyboardModel; }
    // Watches the instrument's resource folder for the authoring tool. Made on
    // first use: each monitor holds a watch instance of the system, which has
    // far fewer of them than a rack has programs. Null when none can be had.
    BResourceMonitor* GetResourceMonitor();
    std::vector<BPath>* GetFileList() const { return fileList_.get(); }
    BTimeStretchPool* GetTimeStretchResources() const { return timeStretch_.get(); }
    // Text 0..63; null outside.
    BPoolString* GetText(int32_t index) { return index >= 0 && index < kTextCount ? &texts_[index] : nullptr; }
    // Send effect slot 0..7; null outside.
    BModuleSlot* GetSendEffectInstance(int32_t slot)
    {
        return slot >= 0 && slot < kSendEffectSlots ? &sendEffectInstances[slot] : nullptr;
    }
    // The instrument's insert bus and second bus brought in line with their
    // effect blocks, as BInsertBus::RecreateEffects (the second bus never
    // refreshes all slots).
    void RecreateEffectInChain(bool offline, bool immediate, bool useLock, int32_t slot, bool allSlots);
    void RecreateEffectInSecondChain(bool offline, bool immediate, bool useLock, int32_t slot);
    // Every slot of the insert chain, of the buses in use, of the sends and
    // of the second chain, with the latency compensation after them: what a
    // load and a tempo change need.
    void RecreateEffects();
    // Audio thread, before the send effects are processed: the deferred state
    // copies of the send slots, skipped while a recreation holds the lock.
    void ProcessPendingSendCopies();
    // The send effects that are switched on and still sound, each on its own
    // return buffer, whose filled frames are taken; what they return is added
    // into `into`, but for those routed to an engine output. True when one ran.
    bool ProcessSendEffects(const BChainRun& run, BRenderThreadArea& area, int32_t frames, BChannelBuffer& into);
    // Audio thread, once every slot has rendered: the send effects routed to
    // an engine output (routing index = its output block) are mixed there at
    // the instrument's volume target; one naming no output is mixed nowhere.
    // True when one was mixed.
    bool RouteSendEffectsToOutputs(BRenderPipeline& pipeline);
    // A bus's output into the instrument's output stage: added where that
    // holds frames of this block, else copied; the bus then holds none.
    // False when the bus wrote nothing.
    static bool MixBusIntoOutput(BChannelBuffer& output, BChannelBuffer& busOutput);
    // The instrument produced nothing in a block: all 16 buses are idle.
    void MarkBusesIdle();
    // The running master volume and pan of a program in a bank slot
    // (BProgramContainer::MixProgram); a cleared outputStarted starts at the targets.
    float currentVolume = 0.5f;
    float currentPan = 0.0f;
    uint8_t outputStarted = 0;
    // Bit s: send effect s left this block's output for its engine output.
    uint8_t routedSends = 0;
    std::atomic<int32_t>& GetAtomicCounter() { return atomicCounter_; }
    std::map<std::string, std::string>& GetProperties() { return properties_; }

    // --- Impulse responses. The convolution effect installs the loader; a
    // preset or snapshot read hands each convolution block to it. False when
    // no loader is installed or the loader failed.
    using ImpulseResponseLoader = bool (*)(BProgram& program, const BParFXIRC& block);
    static void SetImpulseResponseLoader(ImpulseResponseLoader loader);
    bool LoadImpulseResponse(const BParFXIRC& block);

    // --- Chunk hooks (bodies in BProgramChunks.cpp).
    void OnBeforeRead(PatchStreamContext* context) override;
    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;
    void OnBeforeWrite(PatchStreamContext* context) override;
    void OnAfterWrite(PatchStreamContext* context) override;
    // What reading finishes for a program assigned from outside: zones
    // without sample dropped, groups refreshed, program state recomputed.
    void FinishAssignedProgram();
    // Deletes a zone; later zones move down one index, and the indexes that
    // name zones (the groups' lead zones, slice triggers) follow them. The
    // zone selection is cleared. False when there is no such zone. Without
    // `rebuildKeyTable` the caller, holding the instrument's processing, builds
    // the key table once after a run of deletions.
    bool DeleteZone(int32_t zoneIndex, bool rebuildKeyTable = true);

    // --- Zone key table (bodies in BProgramKeyZones.cpp).
    // Builds the per-key zone lists and publishes them to the audio thread;
    // waits while the audio thread reads the old table, then frees it.
    void RebuildKeyZoneTable();
    // Read by the event stage through a read guard.
    BDoubleBufferedPtr<BKeyZoneTable>& GetKeyZoneTable() { return keyZoneTable_; }
    // Sets the zone's key (or velocity) fades from its overlaps with the
    // other zones, and with adjustOthers theirs too. Other indexes are ignored.
    void AutoCrossfadeZone(int32_t zoneIndex, bool velocityAxis, bool adjustOthers);
    // Puts group sourceGroup of source (a program of the same engine that a
    // group was read into apart) in the place of group groupIndex, with the
    // source's zones of that group added behind this program's zones; the
    // replaced group goes to the source, which is destroyed afterwards. False,
    // with nothing changed, when a group is missing or the zones do not fit.
    bool TakeGroup(int32_t groupIndex, BProgram& source, int32_t sourceGroup);
    // The path the instrument is saved to by default: its own file, else its
    // source file.
    BPath GetDefaultSavePath() const;
    // The highest host-automation id unwinding gives, and the offsets it sets.
    static constexpr int32_t kMaxUnwoundAutomationId = 511;
    // Shifts the host-automation ids of the instrument's records and its
    // groups' by the change of its automation-id offset, each kept in 0..511;
    // a script's own records keep theirs. Then the offset counts as applied.
    void ApplyAutomationIdOffset();
    // What GetLowestAutomationId answers for an instrument that is not moved.
    static constexpr uint32_t kAutomationIdsPinned = 0xFFFFFFFFu;
    static constexpr uint32_t kNoAutomationIds = 0x7FFFFFFFu;
    // The lowest host-automation id of the instrument's and its groups'
    // records; kNoAutomationIds for none, kAutomationIdsPinned when a script
    // declared one of them (a script counts on its ids).
    uint32_t GetLowestAutomationId() const;
    // Sizes the time-stretch pool for the duvu duzavud evu groups, per kit
    // kind the program's voice count plus two spare instances, or releases it
    // when no group needs one. The caller has suspended the program.
    void UpdateTimeMachineResources();

    // --- Marker tables of the source machines (bodies in
    // BProgramMarkerPrepare.cpp). For each zone of the group whose sample
    // lacks the table: period markers for a tone or time machine group, pitch
    // marks of the group's grain setting for a time machine 2 group, the
    // table set for a wavetable group; a group in another mode gets nothing.
    // A sample whose data is not there yet gets its table when the background
    // loader has loaded it. Editing thread.
    void PreparePeriodMarkers(int32_t groupIndex);
    void PreparePitchMarks(int32_t groupIndex);
    void PrepareWavetableGroup(int32_t groupIndex);
    // False when the group plays wavetables and a zone's loaded sample has no
    // wavetable data yet; true for any other group.
    bool GroupHasWavetableData(int32_t groupIndex) const;
    // The current group is a selected one: kept when it is, else the first
    // selected group; with none selected group 0 is selected and current.
    void EnsureGroupSelection();
    // How much of the sample data is there: 1 all (also with no zones), 2
    // part, 3 none; zones excluded from purging do not count. Purged zones and
    // zones whose data is not loaded are missing. The loaded samples' bytes
    // count each sample once.
    struct SampleLoadState {
        int32_t state = 1;
        float fraction = 1.0f;
        int32_t zones = 0;
        int32_t missing = 0;
        double loadedBytes = 0.0;
    };
    SampleLoadState UpdateSampleLoadState() const;

    // --- After every load (bodies in BProgramLoadConversions.cpp).
    // Without a default key switch: the lowest key of the groups' key start
    // criteria, when there is one below 128.
    void InitDefaultKeySwitch();
    // Modulators in use without a link id get one, and the same id goes to
    // the modulator of every other group that matches it: the same kind, and
    // target for target the same parameter (and slot, where the first names
    // one). Ids follow the largest in use.
    void AssignModulatorLinkIds();
    // --- Conversions of older files.
    // Send levels kept in the groups become a Send Levels effect in insert
    // slot 8: the instrument's when every group sends alike and none
    // modulates a send level, else every group's.
    void ConvertLegacySendLevels();
    // After an older file: the instrument's assignments on an effect's
    // parameters point at the first insert slot holding that kind. The number changed.
    int32_t RelinkAssignmentsToEffects();
    // Both passes over the instrument and every group's assignments and targets.
    void RelinkLegacyEffectReferences();
    // The instrument chain's Lo-Fi sample rates are marked as shares of
    // 16 kHz: the same rate in Hz plays at every engine rate and is saved so.
    void ConvertLegacyLoFiRate();

    // --- Post-load helpers (bodies in BProgramFinishLoad.cpp).
    // Relative impulse-response paths of the two instrument chains, the
    // master chain and the 16 buses resolved against the source file's
    // folder, and each one handed to the impulse-response loader.
    void ReresolveImpulseResponses();
    // The "Resources" folder in `instrumentFolder` (the source file's folder
    // when empty), else the one of the instrument's installed library; empty
    // when neither exists. The folder list adds the library's packed resources.
    void LocateInstrumentResources(const BPath& instrumentFolder);
    // The icon path of a library instrument (empty for one outside a library).
    BPath FindInstrumentIcon() const;
    // True when one of the instrument's own effect slots (insert, buses,
    // send, master) or one of its groups' switched-on modulators with a
    // target is tempo-synced.
    bool HasEffectFlag() const;
    // The index of the outside sources its groups' external modulators
    // listen to (see BModulationRouting), rebuilt whole and exchanged
    // between two blocks; the old one is freed on the calling thread.
    void PostModulationRouting(BAudioTaskQueue& queue);
    // One route patched in or out; false for a source kind of 6 or more, or
    // when it is already there (add) or not there (remove).
    bool AddModulationRoute(int32_t type, int32_t key, int32_t group, int32_t slot, BAudioTaskQueue* queue);
    bool RemoveModulationRoute(int32_t type, int32_t key, int32_t group, int32_t slot, BAudioTaskQueue* queue);
    // After a group's modulators were rebuilt, on an editing thread: its
    // routes follow them, exchanged between two blocks while the instrument
    // is placed in the rack, in place when `direct` (the caller keeps the
    // audio side away) or while it is not.
    void RefreshModulationRoutes(const BGroup& group, bool direct);
    const BModulationRouting& GetModulationRouting() const { return modulationRouting_; }
    // Drops the instrument's parameter assignments whose target parameter is
    // unknown or whose effect slot no longer holds an effect it belongs to;
    // the number dropped.
    int32_t PurgeStaleParameterAssignments();
    // Usage data takes note of each instrument read; until it is installed
    // nothing is reported.
    using LoadedReporter = void (*)(int32_t programIndex, uint32_t libraryId, const std::string& sourcePath,
                                    int64_t modificationTime);
    static void SetLoadedReporter(LoadedReporter reporter);
    void ReportLoaded() const;
    // Opens the usage timer of the instrument's content under its library
    // id, moving an open one when the id changed; destroying the instrument
    // closes it. The slot calls it when it takes the instrument.
    void StartContentTimer();
    // After a read: a placed instrument's timer follows the library read (a
    // slot may be filled before its read); one not placed opens none.
    void ContentTimerFollowsLibrary();
    // Where the instrument's loose resources were found; empty when nowhere.
    BPath resourcesPath;
    // Where its resources are looked for, in order: the loose folder, then
    // the "Resources" folder inside its library's resource container.
    std::vector<BPath> resourceFolders;

private:
    using PooledList = BPoolVector<int32_t>;
    // Each hands its object back to the pool that served it (value-initialised
    // by an empty pointer: no pool).
    struct MidiObjectDeleter {
        BPoolMem* pool;
        void operator()(BMidiObject* buffer) const;
    };
    struct PooledListDeleter {
        BPoolMem* pool;
        void operator()(PooledList* list) const;
    };

    void DestroyGroupsAndZones();
    // Returns a zone taken out of the list to the pool that served it.
    void DestroyZone(BZone* zone);
    // What a deleted zone leaves behind in the index records that name zones.
    static void ShiftSliceTriggers(BGroup& group, int32_t deletedZone);
    void FollowLeadZone(BGroup& group, int32_t groupIndex, bool deletedWasLead);
    void DestroyGroup(BGroup* group);
    void ReleaseScriptEngines();
    void FreeScriptGroupArrays();

    // Members in the order the instrument builds them; they go in reverse.
public:
    // The file the instrument was loaded from or saved to.
    BPath filePath;
    // The host controller pages and the 16-byte identifier the instrument's
    // container file carries; kept for the next save.
    OV::SOUND::ControllerAssignmentList controllerPages;
    std::optional<std::array<uint8_t, 16>> instrumentIdentifier;
    // What the on-screen keyboard shows for this instrument.
    BKeyboardModel keyboardModel;
    // The keys and values its scripts share (pgs_ built-ins).
    BPgsStorage pgsStorage;

private:
    BSnapshot snapshot_;

public:
    int32_t changeCounter = 0;

private:
    std::unique_ptr<BResourceMonitor> resourceMonitor_;
    std::unique_ptr<std::vector<BPath>> fileList_;
    // The time-stretch pool of the duvu duzavud evu voices.
    std::unique_ptr<BTimeStretchPool> timeStretch_;
    BPoolVector<BZone*> zones_;
    BPoolVector<BGroup*> groups_;
    std::unique_ptr<BMidiObject, MidiObjectDeleter> midiObject_;

public:
    // --- The instrument's settings (reset values in Reset).
    std::string name;
    int32_t cc64Mode = 0;
    uint8_t useStdCC_7_10 = 1;
    uint8_t useStdCC_120_123 = 1;
    int32_t cc7MaxVolume = 0;
    uint8_t autoLoadMode = 1;
    double numBytesSamplesTotal = 0.0;
    int8_t transpose = 0;
    // The master volume, pan and tune (ids 411 to 413): what the instrument's
    // output carries and every voice's pitch is multiplied by.
    float volume = 0.5f;  // gain
    float pan = 0.0f;
    float tune = 1.0f;  // frequency ratio
    // The tune in octaves; -10 for a ratio of 0 or less, which has none.
    float GetTuneOctaves() const { return tune > 0.0f ? std::log(tune) * 1.442695f : -10.0f; }
    // Channels of the instrument's output as the group routings read them:
    // the first surround panner's output count, else the output's channels.
    int32_t outputChannelCount = 2;
    uint8_t lowVelocity = 1;
    uint8_t highVelocity = 127;
    uint8_t lowKey = 0;
    uint8_t highKey = 127;
    int16_t defaultKeyKeySwitch = -1;
    int32_t dfdChannelPreloadSize = 61440;
    uint32_t libraryID = 0;
    uint32_t libraryProductId = 0;
    // The library file of the packed library the instrument was loaded from
    // (FileLibraries.h); empty for an instrument of no such library. Not stored.
    BPath libraryFilePath;
    uint32_t loadingFlags = 0;
    // Only the current group and the soloed ones start notes.
    uint8_t groupSolo = 0;
    // Only selected zones start notes (the mapping editor's "Solo Zone"); not stored.
    uint8_t playSelectedZonesOnly = 0;
    // The mapping editor's MIDI switches: the next two notes give the current
    // zone's key or velocity range, or each played note selects its zone.
    uint8_t mapEditKeyRangesViaMidi = 0;
    uint8_t mapEditVelocityRangesViaMidi = 0;
    uint8_t mapEditSelectZoneViaMidi = 0;
    // What the instrument's notes leave for the mapping editor. The editor
    // sets the mode and clears the count; the audio thread fills a key and
    // velocity, then counts it with an exchange, so a reset meanwhile wins.
    struct MappingMidiListen {
        static constexpr int8_t kOff = 0;
        static constexpr int8_t kSelectZone = 1;
        static constexpr int8_t kCaptureRange = 2;
        std::atomic<int8_t> mode{kOff};
        std::atomic<uint8_t> count{0};
        std::atomic<uint8_t> keys[2] = {};
        std::atomic<uint8_t> velocities[2] = {};
    };
    MappingMidiListen mappingMidiListen;
    // Latency terms in frames: the two delay terms (send latency, insert
    // chain latency) and the largest latency of the 16 buses. The engine
    // delays this instrument's events by its maximum latency minus these.
    int32_t delayTerms[2] = {};
    int32_t largestEffectLatency = 0;
    // The "output" attribute of an older text patch, -1 for none; while
    // there is none, the groups resolve their own output numbers.
    int32_t legacyOutput = -1;
    int32_t zurIconIdx = 28;
    std::string instrumentCredits;
    std::string instrumentAuthor;
    std::string instrumentURL;
    int16_t instrumentZur1 = 0;
    int16_t instrumentZur2 = 0;
    int16_t instrumentZur3 = 0;
    // "Edit All Buses": while set, an edit of one bus (its chain, volume, pan
    // or output) reaches all 16 buses.
    uint8_t busLinkFlag = 0;
    uint8_t busSectionFlag = 0;
    // The edit view's sections by kind, 1 buses to 5 modulation; null for
    // any other kind.
    static constexpr int32_t kSectionKinds = 5;
    uint8_t* SectionFlag(int32_t kind);
    uint32_t automationIdOffset = 0;
    // The offset before the last load shifted it; ids are moved by the difference.
    uint32_t previousAutomationIdOffset = 0;

    // --- Editor and display state kept with the instrument.
    int32_t activeGroupIdx = 0;
    int32_t scriptIdxEdited = 0;
    uint8_t ifxBeingEdited = 0;
    int32_t idxIFXBeingEdited = 0;
    uint8_t sfxBeingEdited = 0;
    uint8_t mapEditListMode = 0;
    uint8_t mapEditLocked = 0;
    int32_t idxSFXBeingEdited = 0;
    uint8_t routersOpenSource = 0;
    uint8_t routersOpenAmp = 0;
    uint8_t upDownMixOpenGroup = 0;
    uint8_t editorOpenMap = 0;
    uint8_t editorOpenSample = 0;
    uint8_t editorOpenGroup = 0;
    uint8_t editorOpenScript = 0;
    uint8_t editorOpenProp = 0;
    uint8_t mapEditSelGroupsOnly = 0;
    // The wave editor shows the current loop's splice (its end before its
    // start) in place of the waveform; the editor's, not stored.
    uint8_t loopEditView = 0;
    uint8_t mapEditOption = 0;
    // Where the mapping editor's map was scrolled to, in map view [0] and in
    // list view [1]: kept while the instrument is loaded, not saved.
    int32_t mapEditScrollX[2] = {0, 0};
    int32_t mapEditScrollY[2] = {0, 0};
    // Sections of the edit view open: a new instrument shows its three
    // effect chains, its buses and modulators closed.
    uint8_t ifxVisible = 1;
    uint8_t sfxVisible = 1;
    uint8_t modVisible = 0;
    int32_t masterZoneIdx = -1;
    int32_t jembaloNumRowsVisible = 0;
    int32_t jembaloNumColumnsVisible = 0;
    uint8_t jembaloIRCVisible = 0;
    uint8_t perfViewShown = 0;
    // Set when the performance view must rebuild the scripted controls;
    // its panel clears it. Any editing thread raises it.
    std::atomic<uint8_t> perfViewRebuild{0};
    int16_t perfViewScriptIdx = -1;
    // The width each script's performance view declares (0: the standard panel).
    int16_t perfViewWidths[kScriptSlots] = {};
    // What the scripts' init sets for the panel and the library page, by
    // ScriptHost::InstrumentText: icon picture, wallpaper, copyright,
    // description (lines joined by LF), pictures one and two.
    std::array<std::string, 6> scriptInstrumentTexts;
    // The host's names of the dynamic parameters, as init sets them; an
    // empty entry has the fixed name.
    std::array<std::string, 64> dynamicParameterNames;
    uint8_t busChainEdited = 0;
    int32_t busChainEditedSlot = 0;
    int32_t selectedBus = 0;
    // "Bus Solo": only the selected bus is heard of the sixteen. Not stored.
    uint8_t busSolo = 0;
    // What the render reads of it: the bus that alone plays, -1 all do.
    std::atomic<int32_t> soloedBus{-1};
    uint8_t separatorPanelFlag = 0;
    uint32_t timeStretchSettings[2] = {};
    int32_t programValue = 0;
    uint8_t headerView = 0;
    uint8_t factorySnapshots = 0;
    // The main effects section of the edit view open (stored with the main chain).
    uint8_t mainSectionFlag = 1;
    uint8_t masterChainEdited = 0;
    int32_t masterChainEditedSlot = 0;
    // The program file reference of the newest form.
    BPath programFile;
    // The file the instrument was loaded from: the base of its relative paths
    // and of its resources lookup.
    BPath sourceFile;
    BPath wallpaperFile;
    // The wallpaper the performance view shows: the set file, or a picture
    // of the instrument's resources by the name the script gave.
    BPath wallpaperShown;
    // The folder under "Snapshots" with the instrument's snapshots; empty = the name.
    std::string snapshotFolderName;
    std::string currentSnapshotName;
    // What the display shows for the instrument's file and icon.
    BPath displayPath;
    BPath iconPath;
    // Program status byte, cleared before each read.
    uint8_t loadStatus = 0;
    // Eight display caches; set when they must be rebuilt.
    uint8_t displayCachesStale = 0;

    QuickBrowseData quickBrowse;

    // --- Run-time state.
    uint8_t modified = 0;
    // Cleared when a feedback compressor, transparent limiter, bus compressor
    // or Torquon block with its switch on is read into the program; what it
    // stands for is up to the engine's effects.
    uint8_t effectMarker = 0;
    // Never shared with another instrument of the process, nor reused after
    // this one is gone: the authoring link names instruments by it.
    const int64_t serialNumber = static_cast<int64_t>(ov::scrivo::data::nextUniqueId());
    // The current zone (the one the sample editor shows), -1 none.
    int32_t selectedZoneIndex = -1;
    // The mapping editor's rows in display order: a zone index, or
    // kRowGroupHeader + group index for a group's header row.
    static constexpr int32_t kRowGroupHeader = 100000;
    std::vector<int32_t> rowList;
    // Notes sounding in the instrument, up to the first velocity below 1.
    // The audio thread writes the table only while heldNoteRequest is set and
    // clears the flag after (release); the UI reads the table only once it
    // sees the flag clear (acquire) and sets it again when done (release).
    struct HeldNote {
        int32_t key = 0;
        int32_t velocity = 0;
    };
    static constexpr int32_t kHeldNotes = 128;
    HeldNote heldNotes[kHeldNotes];
    std::atomic<uint8_t> heldNoteRequest{0};
    uint64_t channelMask = 0;
    // Bit b set while a group feeds bus b; the meters show only those buses.
    BPlayingField<uint16_t> busUseTable{0};
    // Raised atomically so that the script panel refreshes its sample-dependent controls.
    std::atomic<uint8_t> refreshFlags[2] = {};

    BLevelMeter levelMeters[kMeterRows][kMetersPerRow];
    float displayedLevels[kMeterRows][kMetersPerRow] = {};
    // Rows of displayedLevels the render has set to silence and left so.
    uint16_t displayedSilentRows = 0;
    BLevelMeter busMeters[kMetersPerRow];
    float displayedBusLevels[kMetersPerRow] = {};
    // The leading channels of every meter row above that the render has fed
    // since the meters were cleared; the others hold no peak, nor show one.
    int32_t meteredChannels = 0;

private:
    BUIHandOver* handOver_;
    // The pool that holds the program itself (set by CreateInPool).
    BPoolMem* homePool_ = nullptr;
    // Where this program's groups and zones live.
    BPoolMem* objectPool_;
    int32_t programIndex_ = -1;
    std::unique_ptr<PooledList, PooledListDeleter> pooledList_;
    // From objectPool_; null while none could be built (notes then scan every zone).
    BDoubleBufferedPtr<BKeyZoneTable> keyZoneTable_;
    BScriptParser* scriptEngines_[kScriptSlots] = {};
    // The per-group array each script slot's engine was handed, from objectPool_.
    int32_t* scriptGroupArrays_[kScriptSlots] = {};
    BParScriptSlots scriptSlots_;
    std::vector<std::string> conditionList_;
    SystemScriptTexts systemScripts_;
    uint8_t perfViewMask_ = 0;
    std::atomic<bool> showInstrumentIcon_{true};
    std::atomic<uint32_t> panelColour_{0};
    bool showLibraryTab_ = false;
    bool contentTimerOpen_ = false;
    uint32_t contentTimerId_ = 0;
    uint8_t persistenceChangedScripts_ = 0;
    BPoolString texts_[kTextCount];
    // On the engine's own pool, like the group and zone vectors.
    BPoolVector<BDyxMorphGroup> morphGroups_;
    BPoolVector<BDyxMorphMap> morphMaps_;
    std::vector<int32_t> zoneOrder_;
    BHeapArray<BAutomationObject> automation_{true};
    // The parameter-assignment lists.
    std::vector<BAutomationObject> assignments_;
    uint64_t assignmentValue_ = 0;
    std::vector<BAutomationObject> secondAssignments_;
    std::vector<int32_t> assignmentIndex_;

public:
    BInsertBus buses[kBusCount];
    // Bit j set: row j of the level meters is live.
    uint16_t rowMask = 0;
    BInsertBus mainBus;
    // The send section: created slots, blocks, main and second instances (as
    // on a bus), the lock shared with the audio thread, the deferred copies
    // and the flag raised with them.
    int32_t createdSendCount = 0;
    BParameterArraySer<BParFX, kSendEffectSlots> sendEffects;
    BModuleSlot sendEffectInstances[kSendEffectSlots];
    BModuleSlot pendingSendEffectInstances[kSendEffectSlots];
    BSpinCounter sendLock;
    int8_t pendingSendCopies[kSendEffectSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::atomic<uint8_t> sendCopiesWaiting{0};
    // The largest latency of the send effects in service, in samples.
    int32_t sendLatency = 0;
    uint32_t sendChannelCount = 2;
    BEffectLoadMeter sendLoadMeters[kSendEffectSlots];
    // Each send effect's switch into and out of bypass: its return fades,
    // and the senders keep feeding it until the fade has ended.
    BEffectBypassFade sendBypassFades[kSendEffectSlots];

private:
    // Exchanged atomically: the audio thread reads it.
    std::atomic<int32_t> atomicCounter_{0};
    int32_t runIndexes_[2] = {-1, -1};

public:
    BInsertBus auxBus;

    // --- Effect meter data collectors: every collector made for the
    // instrument (reused, never removed before the instrument goes) and the
    // location lists the renders walk (BFXDataCollector::ListOf).
    std::vector<std::unique_ptr<BFXDataCollector>> fxDataCollectors;
    BFXDataCollector* fxCollectorLists[BFXDataCollector::kListCount] = {};

private:
    BVoiceLimit voiceLimits_[kVoiceLimitCount];
    // The automation records a write stores, gathered before the write.
    std::vector<BAutomationObject> persistedAutomation_;
    // The stored flag of the wallpaper path while a read is under way.
    int32_t wallpaperFlag_ = 0;
    // The identifier the next new zone takes.
    int32_t nextZoneId_ = 0;
    OV::SOUND::SoundInfo soundInfo_;
    std::map<std::string, std::string> properties_;
    BModulationRouting modulationRouting_;
};

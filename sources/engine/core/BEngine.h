#pragma once
// The engine root: the rack of 64 instrument slots, the voices, the record
// pools of the event stage and the script runtime, the auxiliary processing
// threads and the engine's own memory pool. Every capacity is fixed when the
// engine is built (or by Prepare while processing is stopped), so that the
// audio thread and the processing threads never allocate.

#include "engine/sync/BAudioTaskQueue.h"
#include "engine/core/AutoObjOwner.h"
#include "engine/core/BAutomationAssignments.h"
#include "engine/core/BDYXResponse.h"
#include "engine/core/BDsp.h"
#include "engine/core/BUIHandOver.h"
#include "engine/core/BVoiceListGuard.h"
#include "engine/effects/BFXDataCollector.h"
#include "engine/events/BEngineEvent.h"
#include "engine/memory/BHeapMem.h"
#include "engine/memory/BPoolMem.h"
#include "engine/memory/BPoolString.h"
#include "engine/control/BEngineModelServices.h"
#include "engine/control/BEngineServices.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BSampleWriteList.h"
#include "engine/patch/BZoneLevelEnv.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/processing/HostParameterHook.h"
#include "engine/patch/BModuleCopyArea.h"
#include "engine/processing/BOutputPeaks.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/processing/BStreamPage.h"
#include "engine/processing/BVoiceWrite.h"
#include "engine/render/BRenderHooks.h"
#include "engine/render/BRenderPipeline.h"
#include "engine/voices/BVoicePool.h"
#include "platform/Event.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BAppSettings;
class BAudioTaskQueue;
class BOVSRepository;
class BPath;
class BSampleInfo;
class BBackgroundLoader;
class BBank;
class BChangeFlags;
class BHostBridge;
class VUXProgressDialogFrontend;
struct BHostBlockState;
struct BTransportRecord;
class BScriptBridge;
namespace sampler_voice {
struct RenderContext;
}
class BVoiceStealer;
class BScriptWaitList;
class ScriptStatusText;
struct ScriptWaitRecord;
class BUndoRecorder;
class BContMod;
class BGroupOutputRoutingBase;
class BEffectSends;
class BFXDataCollector;
class BEngineDialogs;
class BFormManager;
class BLibraryPacker;
class MIDIScanner;
class BProgram;
class BRenderThreadArea;
struct BResamplePosition;
struct BChannelBuffer;
class BLoopArray;
class BSnapshotMetaData;
class BSample;
class BVoiceLimit;
class BZone;
class VUXProgressDialogFrontend;
class BStreamingThread;
struct BVoice;
struct BEngineEvent;
class BEventStage;
class BUIMessageQueue;
struct BUIMessage;

namespace OV::AB {
class AudioBlockList;
class InterfaceBase;
class SyncedClock;
}
namespace OV::GP {
class MemoryStream;
class Stream;
}
namespace OV::SOUND {
class SoundInfo;
}
namespace ov::scrivo {
class ScrivoDebuggingClient;
}

class BEngine : public BDsp, public BRenderHooks, private BProcessingLocks::Voices, public AutoObjOwner {
public:
    static constexpr int32_t kEventRecordListCount = 128;
    static constexpr int32_t kEventRecordsPerList = 64;
    static constexpr int32_t kEventRecordBytes = 64;

    struct RecordListShape {
        int32_t records;
        int32_t recordBytes;
    };
    // The twelve further record lists, numbered 1 to 12.
    static constexpr int32_t kFurtherRecordListCount = 12;
    static constexpr RecordListShape kFurtherRecordListShapes[kFurtherRecordListCount] = {
        {4096, 128}, {8192, 1024}, {8192, 64}, {4096, 128}, {256, 128}, {256, 128},
        {4096, 128}, {256, 128},   {1024, 128}, {8192, 128}, {8192, 128}, {4096, 64},
    };

    static constexpr int32_t kVoiceRecordBytes = BVoicePool::kVoiceRecordBytes;
    static constexpr int32_t kInitialVoiceCapacity = 16;
    static constexpr int32_t kInitialOutputChannelCapacity = 64;
    static constexpr int32_t kOutputChannelRecordBytes = 2112;

    static constexpr uint32_t kSpectralAreaBytes = 871488;
    static constexpr uint64_t kEnginePoolChunkSize = 16 * 1024 * 1024;

    static constexpr int32_t kLibraryPackerLimit = 2000;
    static constexpr uint32_t kMessageStreamBytes = 16384;
    static constexpr float kMessageStreamGrowth = 1.7f;

    // The render's thread-control states and auxiliary threads (BRenderPipeline).
    static constexpr int32_t kStageVoices = BRenderPipeline::kStageVoices;
    static constexpr int32_t kStageGroupsAndBuses = BRenderPipeline::kStageGroupsAndBuses;
    static constexpr int32_t kStageExit = BRenderPipeline::kStageExit;
    using AuxProcessThread = BRenderPipeline::AuxProcessThread;

    ~BEngine() override;

    // --- Event built-ins of the scripts: the scripts call the bridge, these
    // forward to it. Audio thread: the event lists and voices are changed in
    // place, nothing allocates or locks.
    void IgnoreEvent(int32_t event, int32_t slot, int32_t script);
    void SetDontUseMachineMode(int32_t event, int32_t slot);
    void SetNeverTerminates(int32_t event, int32_t slot);
    void FadeIn(int32_t event, int32_t slot, float ms);
    void FadeOut(int32_t event, int32_t slot, int32_t frame, float ms, bool stop);
    void NoteOff(int32_t event, int32_t slot, int32_t source, int32_t time, bool inRelease, int32_t script,
                 bool noCallback);
    void ChangeEventMarks(int32_t event, int32_t slot, uint32_t marks, bool remove);
    int32_t EventMarksEqual(int32_t slot, int32_t id, int32_t value);
    void SetKillPriority(int32_t event, int32_t slot, int32_t priority);
    void SetEventPar(int32_t event, int32_t slot, int32_t parameter, int32_t value, int32_t index, int32_t frame);
    int32_t GetEventPar(int32_t id, int32_t slot, int32_t parameter, int32_t index);
    int32_t GetEventIds(int32_t slot, int32_t* ids, int32_t capacity);
    bool CreateControllerEvent(int32_t channel, int32_t slot, int32_t source, int32_t script, int32_t command,
                               int32_t number, int32_t value, int32_t time);
    bool CreateMidiEvent(int32_t script, int32_t channel, int32_t command, int32_t byte1, int32_t byte2,
                         int32_t time);
    void RedirectMidi(int32_t event, int32_t instrumentIndex);
    void RedirectOutput(int32_t event, int32_t slot, int32_t output);
    bool RequestControllerDelivery(int32_t slot, int32_t controller);
    void ResetReleaseTriggerTimer(int32_t slot, int32_t note, int32_t frame);
    bool ScaleTimeWithPitch(int32_t id, int32_t slot, int32_t time, int32_t& out);
    int32_t GetEventStatus(int32_t slot, int32_t id);
    // A note released: the notes scripts played to follow it end with it.
    void ReleaseFollowingNotes(const BEngineEvent& record, int32_t time);

    BVoiceListGuard* GetVoiceListGuard() override { return &voiceListGuard_; }
    // The per-thread voice work lists, then the voice records, for the voice
    // capacity. Only while processing is stopped; 0 ok, 1 out of memory.
    int32_t Prepare() override;
    void SetVoiceCapacity(int32_t capacity) { voiceCapacity_ = capacity; }

    virtual void SetDirtyBit(int32_t bit);
    bool GetDirtyBit(int32_t bit) const;
    virtual float GetMasterTune() const;
    virtual void SetHostMode(int32_t mode);
    virtual bool IsHostActive() const { return true; }
    virtual float GetHostLoad() const { return 0.0f; }
    bool IsDebuggerConnected() const;
    // The link to the authoring tool, or null when it could not be made.
    ov::scrivo::ScrivoDebuggingClient* GetDebuggingClient() const { return debuggingClient_.get(); }

    BBank* GetRack() const { return rack_.get(); }
    BModelServices& GetModelServices() { return modelServices_; }
    MIDIScanner* GetScriptLexer() const;
    BPoolMem* GetScriptPool();
    // Slot x 128 + entry (0 to 8191); null for another index or an empty entry.
    BProgram* GetProgram(int32_t programIndex) const;

    // The engine's own pool (programs' lists, groups and zones).
    BPoolMem* GetEnginePool() { return &enginePool_; }
    // The process-wide pool of the output channel records and other records.
    BPoolMem* GetSecondPool() const { return secondPool_; }

    BRecordList& GetVoices() { return voicePool_.GetRecords(); }
    BRecordList& GetEventRecordList(int32_t index) { return eventRecordLists_[index]; }
    // number 1 to 12
    BRecordList& GetFurtherRecordList(int32_t number) { return furtherRecordLists_[number - 1]; }

    AuxProcessThread& GetAuxThread(int32_t index) { return pipeline_.GetAuxThread(index); }
    platform::Event& GetWakeEvent(int32_t index) { return pipeline_.GetWakeEvent(index); }
    std::atomic<int32_t>& GetThreadControlState() { return pipeline_.GetThreadControlState(); }

    const BHeapMem& GetRenderAreas() const { return pipeline_.GetRenderAreas(); }
    uint8_t* GetRenderArea(int32_t thread) const { return pipeline_.GetRenderArea(thread); }
    const BHeapMem& GetSpectralArea() const { return spectralArea_; }
    const void* GetOutputChannelRecords() const { return outputChannelRecords_; }
    int32_t GetOutputChannelRecordCount() const { return outputChannelRecordCount_; }

    BUIMessageQueue* GetMessageQueue() const { return messageQueue_.get(); }
    BLibraryPacker* GetLibraryPacker() const { return libraryPacker_.get(); }
    OV::GP::MemoryStream& GetMessageStream() { return *messageStream_; }
    const BPoolString& GetOutputConfigurationFileName() const { return outputConfigurationName_; }
    BUIHandOver& GetHandOver() { return handOver_; }
    const BParInternalMod& GetDefaultInternalMod() const { return defaultInternalMod_; }
    const BParExternalMod& GetDefaultExternalMod() const { return defaultExternalMod_; }
    BZoneLevelEnv& GetZoneLevelEnv() { return zoneLevelEnv_; }
    platform::Event& GetProcessingStopEvent() { return locks_.GetProcessingStopEvent(); }
    platform::Event& GetProcessingResumeEvent() { return locks_.GetProcessingResumeEvent(); }
    float GetMetronomeGain() const { return metronomeGain_; }
    uint64_t GetConstructionTick() const { return constructionTick_; }

    void SetFormManager(BFormManager* manager) { formManager_ = manager; }
    BFormManager* GetFormManager() const { return formManager_; }
    void SetEngineDialogs(BEngineDialogs* dialogs) { engineDialogs_ = dialogs; }
    BEngineDialogs* GetEngineDialogs() const { return engineDialogs_; }
    // The application's question whether edited samples are stored, asked
    // before they would be discarded; null asks nothing.
    using EditedSamplesCallback = void (*)();
    void SetEditedSamplesCallback(EditedSamplesCallback callback) { editedSamplesCallback_ = callback; }
    EditedSamplesCallback GetEditedSamplesCallback() const { return editedSamplesCallback_; }
    // The host's current clock. Audio thread: the host swaps clocks only
    // between two of its buffers.
    const OV::AB::SyncedClock* GetCurrentHostClock() const;

    // --- Parameter access by id (engine/parameters).
    // Reads one parameter in the asked value kind into `result`; never fails
    // visibly (a parameter that does not apply reads as 0, "" or "applies").
    BParameterCell* GetEngineParameter(BParameterCell* result, int32_t programIndex, int32_t id, int32_t valueKind,
                                       int32_t slotIndex, int32_t groupIndex, int32_t genericIndex);
    // Writes one parameter; a BParameterWriteResult.
    int32_t SetEngineParameter(int32_t programIndex, int32_t id, int32_t valueKind, const BParameterCell* value,
                               int32_t slotIndex, int32_t groupIndex, int32_t genericIndex, bool singleObject,
                               bool callerExcluded, bool refreshEffects, bool streaming);
    // Editing thread: the heavy work a write on the audio thread left behind
    // (machines, zone scaling, scripts), handed over as a message.
    void RunParameterFollowUp(const BUIMessage& message);
    // Modified flag of one program (single) or of every program of a slot;
    // a negative index with value false clears it everywhere.
    void UpdateSlotState(int32_t index, bool single, bool value);
    void SetBusSectionFlag(int32_t programIndex, uint8_t value);
    void SetInstrumentIcon(int32_t programIndex, int32_t icon);
    // The current program of a slot that holds an instrument bank.
    void SetBankCurrentProgram(int32_t slot, int16_t position);
    // Posts which morph effect the display follows; 0 when posted, -1 when
    // the display record stayed busy (the audio thread never waits for it).
    int32_t RequestMorphDisplayData(int32_t programIndex, int32_t groupIndex, int32_t slotIndex);
    // The running filter's reading of a typed cutoff; 0 when no filter with a
    // cutoff runs in the addressed chain slot.
    float ParseFilterCutoffText(int32_t programIndex, int32_t groupIndex, int32_t bus, int32_t slotIndex,
                                int32_t genericIndex, const char* text);
    // Beats per minute of the host, else of the rack.
    float GetTempoBpm() const;
    const BLastTouchedParameter& GetLastTouchedParameter() const { return lastTouched_; }
    BDYXResponse& GetMorphDisplay() { return morphDisplay_.Get(); }
    // Processing, script and editing services the parameter access calls;
    // null puts the engine's own back.
    BEngineServices& GetServices() const { return services_ != nullptr ? *services_ : *ownServices_; }
    // Hands work to the audio thread between two render blocks.
    BAudioTaskQueue& GetAudioTaskQueue() { return audioTaskQueue_; }
    // The calling thread renders for this engine (or a test says it does).
    bool IsOnAudioThread() const { return audioTaskQueue_.IsAudioThread() || GetServices().IsAudioThread(); }
    void SetServices(BEngineServices* services) { services_ = services; }

    // Process-wide: live engines, and the two worker threads that the first
    // engine starts and the last one stops.
    static int32_t GetEngineCount();
    static std::vector<BEngine*> GetEngines();
    static BStreamingThread& GetStreamingThread();
    static BBackgroundLoader& GetBackgroundLoader();

    // --- Post-load finishing (bodies in control/BEngineFinishLoad.cpp).
    // Brings the engine in line after objects were placed into one program
    // index (slot x 128 + entry) or, with -1, into the whole rack: voice pool
    // sizes, zone selection, default key switch, automation-id offsets.
    // groupIndex names the one group that was loaded (-1 for none). 0.
    int32_t FinishLoad(int32_t slotIndex, bool isBank, int32_t groupIndex, bool refreshUi);
    // The first automation id above those that the programs of the slots
    // before `container` use, 0..511.
    int32_t ComputeAutomationIdOffset(int32_t container) const;
    // Clears the `selected` mark of every zone of the program.
    void DeselectZones(int32_t programIndex);
    // The voice count and the voice-channel count (block-cache buffer pairs)
    // in effect (UpdateVoiceBufferSizes).
    int32_t GetVoiceCount() const { return voiceCount_; }
    int32_t GetVoiceChannelCount() const { return voicePool_.GetBlockCacheBlocks(); }
    // True when some loaded instrument has a tempo-synced effect of the kinds
    // that carry a sync flag; kept current by each finishing.
    bool GetEffectFlagSummary() const;
    // Posts a sample of a loaded instrument for the background loader; false
    // when nothing was queued.
    bool QueueBackgroundSampleLoad(BProgram* program);
    int32_t GetQueuedBackgroundSamples() const { return queuedBackgroundSamples_; }

    // --- Snapshot files (bodies in formats/patch/SnapshotFiles.cpp; called
    // from the application and formats only). UI thread.
    // Writes the instrument's snapshot to `path` and reports a failure
    // itself; 0.
    int32_t SaveSnapshot(const BPath& path, int32_t programIndex);
    // Fills an empty container with the instrument's snapshot named `name`;
    // false for an instrument never saved to a file or a failed write.
    bool BuildSnapshotContainer(int32_t programIndex, BOVSRepository& repository, const std::string& name);
    // 0 when the snapshot was applied, -1 otherwise.
    int32_t LoadSnapshot(const BPath& path, int32_t programIndex);
    // Only the meta data of a snapshot file; true when the record was read,
    // else the record is left as it was.
    bool ReadSnapshotMetaData(const BPath& path, BSnapshotMetaData& record);

    // --- Background sample loading (bodies in processing/BSampleBackgroundLoad.cpp).
    // Voice start on a sample without its data: raises the sample's
    // pending-load count and, when it went 0 -> 1, queues the sample for the
    // background loader and wakes it; true when it queued. Lock-free.
    bool RequestBackgroundLoad(BSample& sample);
    // Offline voice start on a sample without its data: loads it (and the
    // marker tables its zones want) on the calling thread, under the sample
    // pool's shared lock, as the background loader would. Blocks on the disk.
    void LoadSampleNow(BSample& sample);
    // Queues the program's samples whose data must follow their zones' purge
    // flags and wakes the loader; the number queued.
    int32_t QueueBackgroundResidency(BProgram* program);
    // The purge menu and the group purge settings: sets the purged flag of every
    // zone of one program (bank set: index is a program index), one slot
    // (index) or the whole rack (-1) by mode (2 update by the zones' used
    // marks, 3 apply the groups' settings, 4 purge all, 5 reload all), stops
    // the voices of zones now purged and makes the data follow, in the
    // background when "loadSamplesInBackground" is on. `total` and `progress`
    // are for the progress window. Not on the audio thread.
    void UpdateSamplePool(int32_t index, bool bank, int32_t mode, int32_t total, VUXProgressDialogFrontend* progress);
    // Pool updates running now in the process; the event is set when the last ends.
    static int32_t GetSamplePoolUpdateCount();
    static platform::Event& GetSamplePoolUpdateDoneEvent();
    // Loads queued by voices, and requests lost because the queue was full.
    uint32_t GetBackgroundLoadRequests() const { return backgroundLoadRequests_.load(std::memory_order_relaxed); }
    uint32_t GetBackgroundLoadOverflows() const { return backgroundLoadOverflows_.load(std::memory_order_relaxed); }
    // Host notification after a load, a removal or a snapshot load.
    void PublishControllerPages(bool flagA, bool flagB);

    // --- Voice render (bodies in processing/BVoiceRender.cpp, BSamplerVoice.cpp
    // and BGroupOutputRouting.cpp).
    // Renders one voice for one sub-block of 1..1024 frames into its
    // destination buffers (destinationChannels pointers), as `write` says.
    void RenderVoice(BRenderThreadArea& area, uint32_t blockStamp, uint32_t voiceStamp, float* const* destination,
                     BVoice& voice, int32_t frames, BVoiceWrite write);
    // The voice's modulators, in order, render one value per 32 of `frames`
    // frames and write their targets into the thread's slot table under
    // `voiceStamp` (body in processing/BVoiceModulation.cpp). `blockStamp` is
    // the block's clock in frames; the voice's render starts `startOffset`
    // frames into the block.
    void RenderVoiceModulators(BRenderThreadArea& area, uint32_t blockStamp, uint32_t voiceStamp, BVoice& voice,
                               int32_t frames, int32_t startOffset = 0);
    // After the source has played `frames` frames into the thread's channels:
    // the voice's envelope followers analyse the first channel, and those
    // whose targets are read from here on render this block's values into
    // them. `phase` is the control phase the block started at.
    void RenderAudioFedModulators(BRenderThreadArea& area, uint32_t voiceStamp, BVoice& voice, int32_t frames,
                                  int32_t phase);
    // The unmodulated value the first modulator writing a target starts from;
    // 0 when the object the target names is not there.
    float GetTargetBaseValue(const BVoice& voice, int32_t targetId, int32_t slotIndex) const;
    // Points the inputs of the envelope at voice module `position` to the
    // rows of its own parameters written so far in this voice render (null
    // where none was); whether any input is wired.
    bool ConnectModulatorInputs(BRenderThreadArea& area, BVoice& voice, uint32_t voiceStamp, int32_t position);
    // Binds the zone envelope at voice module `position` to the zone's envelope
    // data, start and speed for a render of `frames` frames; false (the
    // module then sits this render out) without data (body in
    // processing/BZoneEnvelopeBinding.cpp).
    bool BindZoneEnvelope(BRenderThreadArea& area, BVoice& voice, bool plainPath, uint32_t voiceStamp,
                          int32_t position, int32_t frames);
    // Before the voice's first block: moves its start by the play-position
    // slot's first value times the zone's start-modulation range.
    void ApplySampleStartModulation(BRenderThreadArea& area, BVoice& voice, uint32_t voiceStamp);
    // The voice's copy of the group's modulator `moduleId` 0..47, or null.
    static const BContMod* FindVoiceModule(const BVoice& voice, int32_t moduleId);
    // --- Sampler playback (free functions in processing/BSamplerVoice.h).
    // One block of the voice's sample through its loops, with this engine's
    // rate and master tuning.
    bool RenderSamplerVoice(BRenderThreadArea& area, BVoice& voice, const float* loopStart, const float* loopLength,
                            int32_t frames, int32_t* framesAdvanced = nullptr);
    // What the sampler playback reads of the engine.
    sampler_voice::RenderContext GetSamplerRenderContext() const;
    // The same through the area's copy of the master tune.
    sampler_voice::RenderContext GetSamplerRenderContext(BRenderThreadArea& area) const;
    // --- Source machines (processing/BVoiceMachineStart.cpp). Binds the
    // voice's machine copy to its sample's marker table or its zone's slices,
    // sets its pitch ratio and starts its note at the voice's position (or
    // in step with another held voice of the same machine when the group
    // asks for it). Nothing while the sample is not resident: the voice
    // render tries again. Thread that owns the voice.
    void SetupVoiceMachine(BGroup& group, BVoice& voice);
    // One part of the voice's insert chain (before or after the amplifier);
    // the channel count after it.
    int32_t RenderVoiceInsertChain(BRenderThreadArea& area, BVoice& voice, int32_t frames, int32_t channels,
                                   bool beforeAmplifier);
    // A voice's Send Levels module in insert slot `moduleSlot`: the area's
    // first `sourceChannels` channels (`frames` of them, from the voice's start
    // offset on) into the side chains of its instrument's chains and into its
    // send effects. Render thread that owns the voice. The last side-chain
    // destination fed, -1 for none.
    static int32_t ProcessVoiceSendLevels(BRenderThreadArea& area, uint32_t voiceStamp, BVoice& voice, int32_t frames,
                                          int32_t sourceChannels, BEffectSends& module, int32_t moduleSlot,
                                          BFXDataCollector* meter);
    // A voice whose source render failed: counted, flagged for the display,
    // killed and marked to be retired after the block.
    void OnVoiceRenderFailed(BVoice& voice) override;
    uint32_t GetVoiceRenderFailures(bool reset);
    bool TakeVoiceKilled() { return voiceKilled_.exchange(false, std::memory_order_relaxed); }
    // Code 0..6 of a group's routing matrix for the instrument's output
    // channel count; 0 for anything that does not exist.
    virtual int32_t GetRoutingCode(int32_t instrumentIndex, int32_t groupIndex, int32_t voiceChannel,
                                   int32_t outputChannel) const;
    // The matrix GetRoutingCode reads; null where it reads 0 for every cell.
    const BGroupOutputRoutingBase* FindGroupRouting(int32_t instrumentIndex, int32_t groupIndex) const;
    virtual void SetRoutingCode(int32_t instrumentIndex, int32_t groupIndex, int32_t voiceChannel,
                                int32_t outputChannel, int32_t code);
    virtual bool IsVoiceMetered(const BVoice& voice) const;
    virtual bool IsProcessTimingOn(bool ignoreSelection) const;
    virtual bool IsCurrentGroup(int32_t instrumentIndex, int32_t groupIndex) const;
    virtual BVoice* FindVoiceOfGroup(int32_t instrumentIndex, int32_t groupIndex);
    virtual float GetMasterTuneRatio() const { return GetMasterTune(); }
    void SetProcessTiming(bool on) { processTiming_ = on; }
    // The instrument and group the editor shows (-1 none) and whether that
    // group's meters are shown.
    void SetCurrentGroup(int32_t instrumentIndex, int32_t groupIndex, bool metersShown)
    {
        currentInstrument_ = instrumentIndex;
        currentGroup_ = groupIndex;
        groupMetersShown_ = metersShown;
    }
    int32_t GetCurrentInstrument() const { return currentInstrument_; }
    float GetSampleRate() const { return sampleRate_; }
    // Engine rate (processing/BEnginePrepare.cpp): changes below 0.1 Hz are
    // ignored, rates below 10 Hz are taken as 44100.
    virtual void SetSampleRate(float rate);
    // Sample frames per output frame of a sample played untuned: its own rate
    // over the engine rate (1 when either is unknown).
    float GetSampleRateRatio(const BSample& sample) const;
    float GetPreviewVolume() const { return previewVolume_; }
    void SetPreviewVolume(float volume) { previewVolume_ = volume; }
    // Milliseconds of one block at the current rate (the CPU-time budget).
    double GetBlockTimeMs() const { return blockTimeMs_; }
    void SetBlockTimeMs(double ms) { blockTimeMs_ = ms; }

    // --- Block render: the render is BRenderPipeline's (render/); the
    // hooks and voice operations below have their bodies in
    // processing/BEngineRender.cpp.
    // Sizes the per-lane output channel buffers for the output configuration;
    // only while processing is stopped. 0 ok, 1 out of memory.
    int32_t PrepareRender() { return pipeline_.PrepareRender(); }
    // One sub-block (1..1024 frames) of the whole multi into the 128 host
    // outputs (null = absent), from the output offset on.
    void RenderBlock(float* const* outputs, int32_t frames, bool lockStack)
    {
        pipeline_.RenderBlock(outputs, frames, lockStack);
    }
    // How a host buffer is cut into sub-blocks of at most 1024 frames: the
    // number of parts; `partFrames` gets the length of every part but the
    // last, which is shorter or equal.
    static int32_t SplitHostBuffer(int32_t frames, int32_t& partFrames);
    void RunVoiceQueue(int32_t thread) { pipeline_.RunVoiceQueue(thread); }
    void ProcessVoice(BVoice* voice, int32_t thread) { pipeline_.ProcessVoice(voice, thread); }
    // The instrument-slot stage of one render thread (0 the audio thread):
    // every slot with work that it claims first by compare-and-swap.
    void RenderInstrumentSlots(int32_t thread) { pipeline_.RenderInstrumentSlots(thread); }
    // A bus or the instrument's chains: the lanes merged, pending state
    // copies taken, the chain run; true when it ran.
    bool RenderBusChain(BEngineRenderState::StageEntry& entry, BRenderThreadArea& area, int32_t frames)
    {
        return pipeline_.RenderBusChain(entry, area, frames);
    }
    // The work of an auxiliary processing thread woken for `stage`.
    void RunAuxStage(int32_t thread, int32_t stage) { pipeline_.RunAuxStage(thread, stage); }
    bool OutputHasContent(int32_t lane, int32_t block) const { return pipeline_.OutputHasContent(lane, block); }
    // Fade-out over 10 ms then stop; a voice without its sample stops at once.
    void ForceReleaseVoice(BVoice* voice);
    void ReleaseMutedSlotVoices() { pipeline_.ReleaseMutedSlotVoices(); }
    void RenderTestToneAndClick(bool overwrite, int32_t frames) { pipeline_.RenderTestToneAndClick(overwrite, frames); }
    // Per-block hooks of the editing layer, called by the block render: the
    // effect data collectors of one unlocked slot, the sample preview voice,
    // the on-screen keyboard's notes as incoming events, and the copy of the
    // instruments' meter values for display.
    void UpdateDataCollectors(int32_t slot) override;
    void RunPreviewVoice() override;
    // Apart, so that the hook's look at the request sets none of them up.
    [[gnu::noinline]] void StartPreviewVoice(int32_t state);
    [[gnu::noinline]] void StopPreviewVoice();
    void InjectKeyboardEvents() override;
    virtual void CollectInstrumentMeters();
    // The history rings move on, then the shown instruments' meter values
    // are copied for display.
    void AdvanceMeters() override;
    // Re-syncs one voice's module copies with its group's slots
    // (SyncVoiceModules); a voice refused its copy block is dropped.
    // The block render calls it for every voice of a group when the voice
    // re-sync request is set.
    void RebuildVoiceChain(BVoice* voice) override;
    // --- Module slots and voice copies.
    // Shared by the modulation rebuilds (held throughout) and the block
    // render (one attempt per block).
    BSpinCounter& GetModulationLock() { return render_.modulationLock; }
    // Asks the next block that gets the modulation lock to re-sync every
    // voice; every commit clears it.
    void RequestVoiceResync() { render_.voiceResyncRequest.store(true, std::memory_order_release); }
    bool IsVoiceResyncRequested() const { return render_.voiceResyncRequest.load(std::memory_order_acquire); }
    void ClearVoiceResyncRequest() { render_.voiceResyncRequest.store(false, std::memory_order_release); }
    // The serial of the next module created in a group slot (1 first); a
    // load's direct rebuild may draw beside an edit's locked one.
    // The counter wraps like the 32-bit count it is.
    int32_t NextModuleSerial()
    {
        return static_cast<int32_t>(static_cast<uint32_t>(moduleSerial_.fetch_add(1, std::memory_order_relaxed)) + 1u);
    }
    BModuleCopyArea& GetModuleCopyArea() { return voicePool_.GetModuleCopies(); }
    // Makes the voice copy blocks hold at least `cloneBytes`, one per voice
    // record; the voices move their copies between two blocks. 0 ok, 1 out
    // of memory (the old blocks stay).
    int32_t ResizeVoicePool(int32_t cloneBytes);
    // Reference tone note and level, master tuning and click level from the settings.
    void ApplyToneSettings(const BAppSettings& settings);
    BEngineRenderState& GetRenderState() { return pipeline_.State(); }
    const BEngineRenderState& GetRenderState() const { return pipeline_.State(); }

    // --- Processing lock (in BProcessingLocks) and voice retirement.
    int32_t LockProcessing(bool flushStreaming) { return locks_.LockProcessing(flushStreaming); }
    void UnlockProcessing() { locks_.UnlockProcessing(); }
    // Takes a voice record from the pool and makes it active; null when none is free.
    BVoice* AcquireVoice()
    {
        BVoice* voice = voicePool_.Acquire();
        if (voice != nullptr)
            BEngineRenderState::RaiseCount(render_.activeVoiceCount);
        return voice;
    }
    // Gives a finished voice back to the pool with its bookkeeping (body in
    // processing/BEnginePrepare.cpp).
    void RetireVoice(BVoice* voice);
    BVoice* GetFirstActiveVoice() { return voicePool_.GetFirstActiveVoice(); }
    void LockProgram(int32_t slot) { locks_.LockProgram(slot); }
    void UnlockProgram(int32_t slot) { locks_.UnlockProgram(slot); }
    void SuspendProgram(int32_t slot) { locks_.SuspendProgram(slot); }
    void ResumeProgram(int32_t slot) { locks_.ResumeProgram(slot); }
    // The locks' guards over this engine's rack.
    class SlotGuard : public BProcessingLocks::SlotGuard {
    public:
        SlotGuard(BEngine& engine, int32_t slot) : BProcessingLocks::SlotGuard(engine.locks_, slot) {}
    };
    static int32_t GuardedSlotOf(int32_t programIndex) { return BProcessingLocks::GuardedSlotOf(programIndex); }
    class EditLock : public BProcessingLocks::EditLock {
    public:
        EditLock(BEngine& engine, int32_t slot) : BProcessingLocks::EditLock(engine.locks_, slot) {}
    };
    class Suspension : public BProcessingLocks::Suspension {
    public:
        Suspension(BEngine& engine, int32_t slot) : BProcessingLocks::Suspension(engine.locks_, slot) {}
    };
    void StopSlotVoices(int32_t slot, bool clearEvents) { locks_.StopSlotVoices(slot, clearEvents); }
    // Audio thread: the event stage asks it for every event of a slot.
    bool IsSlotLocked(int32_t slot) const { return locks_.IsSlotLocked(slot); }
    bool IsAudioRunning() { return locks_.IsAudioRunning(); }
    bool HostStoppedProcessing() { return locks_.HostStoppedProcessing(); }
    // Keeps the calling thread's stack resident (once per thread, where the
    // system allows memory locking).
    static void LockAudioThreadStack();
    // Keeps the program's code resident; false when the system refuses.
    static bool LockProgramImage();

    // --- Host block entry (bodies in processing/BEngineProcessBlock.cpp).
    // One host block on the audio thread: the transport timing, the listener
    // events, the host's queued MIDI and parameter events, the flush, the
    // render of the output buses' channels in sub-blocks of at most 1024
    // frames, then the waiting tasks and the event requests.
    void ProcessBlock(OV::AB::AudioBlockList& outputs, int32_t frames);
    // The same over a table of 128 host channel pointers (null = absent).
    void ProcessBlock(float* const* outputs, int32_t frames);
    // The rack's output peaks per channel since the UI last took them.
    BOutputPeaks& GetOutputPeaks() { return outputPeaks_; }
    // The timer and transport events of the script listeners for a block.
    void GenerateListenerEvents(int32_t frames);
    // Script listener registrations; edited on the audio thread (through the
    // task queue), false when the list refuses the registration.
    bool AddListener(int32_t instrumentSlot, int32_t scriptSlot, int32_t kind, int32_t rate);
    void RemoveListeners(int32_t instrumentSlot, int32_t scriptSlot);
    void RequestEvent(int32_t request, const int32_t (&data)[4]);
    // A parameter change from the host (source 2: its event queue, 0 its
    // setter): its assignments take it, ids below 512 are kept for the host.
    virtual void HostParameterChanged(int32_t index, float value, int32_t source);

    // --- Automation assignments (core/BAutomationAssignments). Editing
    // threads, except the dispatch of host values (any thread).
    bool AddAutomation(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex,
                       int32_t parameterId, int32_t kind, int32_t number, bool pushValue)
    {
        return automation_.Add(programIndex, groupIndex, slot, genericIndex, parameterId, kind, number, pushValue);
    }
    bool RemoveAutomation(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex,
                          int32_t parameterId, int32_t kind, int32_t number)
    {
        return automation_.Remove(programIndex, groupIndex, slot, genericIndex, parameterId, kind, number);
    }
    void RemoveScriptSlotAutomation(int32_t programIndex, int32_t scriptSlot, bool keepValid)
    {
        automation_.RemoveScriptSlot(programIndex, scriptSlot, keepValid);
    }
    void RemoveScriptCreatedAutomation(int32_t programIndex, int32_t scriptSlot)
    {
        automation_.RemoveScriptCreated(programIndex, scriptSlot);
    }
    bool AddScriptAutomation(int32_t programIndex, int32_t slot, int32_t parameterId, int32_t automationId,
                             int32_t genericIndex)
    {
        return automation_.AddScript(programIndex, slot, parameterId, automationId, genericIndex);
    }
    void ApplyAutomationValue(float value, int32_t programIndex, int32_t groupIndex, int32_t slot,
                              int32_t genericIndex, int32_t parameterId, int32_t gesture, int32_t hostArgument)
    {
        automation_.ApplyValue(value, programIndex, groupIndex, slot, genericIndex, parameterId, gesture,
                               hostArgument);
    }
    void RebuildAutomationLists(int32_t slot) { automation_.RebuildLists(slot); }
    void DispatchHostAutomation(int32_t id, float value) { automation_.DispatchHost(id, value); }
    // What the host's parameter setter calls.
    void ApplyHostParameter(int32_t index, float value) { DispatchHostAutomation(index, value); }
    BAutomationAssignments& GetAutomationAssignments() { return automation_; }
    float GetHostParameterValue(int32_t index) const;
    // The largest performance figure the host showed since the last reset.
    float GetHostLoadPeak(bool reset);
    BHostBlockState& GetHostBlockState();
    const BTransportRecord& GetTransportRecord() const;

    // --- Event stage (bodies in processing/BEventStage.cpp). Per host buffer:
    // the host's MIDI in time order, then the flush; per sub-block the
    // incoming step and the event stage, before the block render.
    void QueueMidiEvent(int32_t status, int32_t data1, int32_t data2, int32_t port, int32_t time,
                        int32_t extra1 = 0, int32_t extra2 = 0);
    void FlushControllerChanges();
    void ProcessIncomingMidi(int32_t frames);
    void RunEventStage(int32_t frames);
    BEventStage& GetEventStage() { return *eventStage_; }
    const BEventStage& GetEventStage() const { return *eventStage_; }
    // The note-off release of one voice at its releaseCountdown frame: its
    // release-velocity sources and modulators release at that frame's control
    // tick and an until-release loop plays one more pass. An envelope on the
    // volume ends the voice, a one-shot plays to its end; otherwise a 10 ms
    // fade ends it. A voice whose sample is not ready stops at once (body in
    // processing/BVoiceRelease.cpp).
    virtual void ReleaseVoice(BVoice* voice);
    // An envelope (zone envelopes included) with the volume among its targets.
    static bool IsVolumeEnvelope(BContMod& module);
    // Sets the slot's bit in the sample-load request mask (a note found a
    // zone whose sample is not loaded); the loader takes the mask.
    virtual void RequestSlotSampleLoad(int32_t slot);
    uint64_t TakeSlotLoadRequests() { return slotLoadRequests_.exchange(0, std::memory_order_acq_rel); }
    // The largest latency of all instruments in frames; each instrument's
    // events are queued later by its difference to it, so that the outputs
    // of all instruments line up.
    int32_t GetMaxLatency() const { return maxLatency_.load(std::memory_order_relaxed); }
    void SetMaxLatency(int32_t frames) { maxLatency_.store(frames, std::memory_order_relaxed); }

    // --- Voice start, release and fades (bodies in processing/BVoiceStart.cpp
    // and BVoiceRelease.cpp); the stealing is the voice stealer's.
    // A voice of the zone for the note; the note and velocity arguments, when
    // not -1, feed only the note's modulation sources. False when no voice
    // started (no voice free, the zone cannot sound now, set-up failed).
    bool StartVoice(BProgram& program, BZone& zone, BEngineEvent& note, int32_t noteOrMinus1,
                    int32_t velocityOrMinus1);
    // What the zone, its group and its sample give a starting voice; false
    // when the zone cannot sound now.
    bool PrepareVoiceFromZone(BVoice* voice, BZone& zone, BProgram& program);
    // Channel buffers, module copies and the voice counters of a prepared
    // voice; false when the group's modules cannot be set up.
    bool ActivateVoice(BVoice* voice);
    // Stealing and voice limits live in BVoiceStealer (voices/).
    void CheckVoiceLimit(BVoice* voice);
    BVoice* StealVoice(BVoice* voice, const BVoiceLimit& limits, bool sameVoiceGroup, bool anyInstrument,
                       bool sameGroup);
    BVoice* FreeTimeStretchResource(BVoice* voice, const BVoiceLimit& limits, int32_t kind);
    // The engine's random generator: a float in [2, 4).
    float NextVoiceRandom();
    // A retiring voice leaves the counters its activation raised.
    void UncountVoice(BVoice& voice);

    // --- Preparation and lifecycle (bodies in processing/BEnginePrepare.cpp).
    static constexpr int32_t kBlockCacheBufferBytes = BVoicePool::kBlockCacheBufferBytes;
    // (Re)builds the per-thread group lists and the voice pool for the voice
    // pool size; shrinking only under the processing lock. 0 ok, 1 out of memory.
    virtual int32_t PrepareVoicePools();
    // The voice records and the voice channel block ring live in BVoicePool (voices/).
    int32_t ResizeBlockCacheArea() { return voicePool_.ResizeBlockCacheArea(); }
    void SetVoicePoolSize(int32_t voices) { voicePool_.SetPoolSize(voices); }
    int32_t GetVoicePoolSize() const { return voicePool_.GetPoolSize(); }
    void SetBlockCacheBlocks(int32_t blocks) { voicePool_.SetBlockCacheBlocks(blocks); }
    int32_t GetBlockCacheBlocks() const { return voicePool_.GetBlockCacheBlocks(); }
    float* GetBlockCacheBuffer(int32_t index) const { return voicePool_.GetBlockCacheBuffer(index); }
    int32_t GetBlockCacheBufferCount() const { return voicePool_.GetBlockCacheBufferCount(); }
    int32_t GetBlockCacheUsed() const { return voicePool_.GetBlockCacheUsed(); }
    bool AssignBlockCacheBuffers(BVoice* voice, int32_t channels)
    {
        return voicePool_.AssignBlockCacheBuffers(voice, channels);
    }
    // --- Voice buffer sizes, the voice channel block ring and instrument
    // latency (bodies in processing/BEnginePrepare.cpp).
    // Sizes from every loaded instrument: with `what` 2 the voice pool (32
    // below 16 voices, else voices + 16), with 1 or 2 the voice channel
    // count behind the block ring (max(sum of voices x widest group, 32) +
    // 16 x the widest). Only a value that changed is applied, unless
    // `force`; `lock` stops the processing around the change.
    void UpdateVoiceBufferSizes(int32_t what, bool lock, bool force);
    // 0, or -1 when refused: a group holding zones keeps its channel count.
    int32_t SetGroupChannelCount(int32_t programIndex, int32_t groupIndex, int32_t count);

    // --- Zone sample loading.
    // Results of LoadZoneSample.
    enum ZoneSampleResult : int32_t {
        kZoneSampleLoaded = 0,
        kZoneSampleNone = 1,
        kZoneSampleNoMemory = 2,
        kZoneSampleWrongChannels = 3,
        kZoneSampleFailed = 4,
        kZoneSampleUserAbort = 5,
    };
    // Gives the zone the pooled sample of `samplePath` (streamed when its
    // group plays from disk) and fits the zone and its group to it. `purged`
    // loads the record only; `keepLoops` leaves the zone's loops alone;
    // `knownInfo` is the record known already (null: read the file). With
    // `ask` a failed load asks "Continue loading?" (No gives
    // kZoneSampleUserAbort); without, failures are silent. A failed load
    // leaves the zone's previous sample. `engine` and `program` may be null
    // (a zone read apart): the group's channel count then stays.
    static int32_t LoadZoneSample(BEngine* engine, BProgram* program, BZone& zone, const BPath& samplePath,
                                  bool purged, bool keepLoops, const BSampleInfo* knownInfo,
                                  BAudioTaskQueue* taskQueue, bool ask);
    float* AcquireVoiceChannelBlock() { return voicePool_.AcquireVoiceChannelBlock(); }
    void ReleaseVoiceChannelBlock(float* block) { voicePool_.ReleaseVoiceChannelBlock(block); }
    int32_t GetVoiceChannelBlockCursor() const { return voicePool_.GetVoiceChannelBlockCursor(); }
    uint32_t GetVoiceChannelBlockRefusals() const { return voicePool_.GetVoiceChannelBlockRefusals(); }
    // The largest latency of all loaded instruments (0 without any): bus
    // latency + send latency + insert chain latency. Also refreshes each
    // instrument's own terms, from which its events are timed. Allocates
    // nothing; called when an instrument comes or goes or its latency changes.
    void UpdateLatency();
    // Sizes the bus-input rings of every instrument's send effects for the
    // current overall latency, through the audio task queue. Editing thread
    // only: it allocates.
    void UpdateAllSendLatencies();
    // Removes every zone of the group, under the slot's edit lock; the number
    // removed, -1 when the program or group does not exist. Editing thread.
    int32_t DeleteGroupZones(int32_t programIndex, int32_t groupIndex);
    // Group reset and the effect removal it uses (editing/BGroupReset.cpp),
    // each under the slot's edit lock. Editing thread.
    // Takes the insert effect out of slot 0..7 of the group and, unless
    // `thisGroupOnly`, out of every selected group whose slot holds the same
    // effect (type and filter kind); the number of groups it left.
    int32_t RemoveGroupEffect(int32_t programIndex, int32_t groupIndex, int32_t effectSlot, bool thisGroupOnly);
    // The group as a new one: its effects removed as above, its settings at
    // their defaults, its zones deleted, its modulation cleaned up. Nothing
    // for a missing program or group.
    void ClearGroup(int32_t programIndex, int32_t groupIndex);
    // Every group cleared and deleted from the last to the first; the
    // instrument is left with one new group, current, without zones.
    void ResetToEmptyGroup(int32_t programIndex);
    // Editing thread (processing/BEngineTempoChange.cpp): the tempo-synced
    // modulation and effects of every instrument rebuilt for the tempo now.
    void ApplyTempoChange();
    // Applies the tempo when it moved by more than 0.001 BPM since the last
    // one applied; whether it did. The audio thread follows the tempo in
    // the playing voices by itself.
    bool FollowTempoChange();
    // The rack's output-effect type setter (BBank::SetOutputEffectType).
    int32_t SetOutputEffectType(int32_t output, int32_t slot, int32_t type, int32_t filterType);
    // Set when the rate changed while audio ran; read and cleared by the UI.
    bool TakeRateChangedWhileRunning() { return rateChangedWhileRunning_.exchange(false); }
    // At application exit: stops the processing and ends the auxiliary
    // processing threads in index order.
    void ShutdownProcessing(bool detachInterface);
    bool IsProcessingShutDown() const { return processingShutDown_; }
    // What the voices' page references see of the engine: its rate, whether
    // stream requests are served at once, and the underflow flag.
    BStreamingControl& GetStreamingControl() { return streamingControl_; }

    // --- Lifecycle services (bodies in processing/BEngineLifecycle.cpp).
    using HostParameterEvent = ::HostParameterEvent;
    using HostParameterHook = ::HostParameterHook;
    virtual void NotifyHostParameter(int32_t parameter, float value, int32_t kind, int32_t token);
    // The audio host installs its sink before processing starts.
    void SetHostParameterHook(HostParameterHook hook);
    // Passes a change notification to the attached form manager, or leaves
    // it pending for the front end's timer.
    void NotifyUserInterface();
    using FormNotifyHook = void (*)(BFormManager* manager);
    // The front end installs how a form manager is told (process-wide).
    static void SetFormNotifyHook(FormNotifyHook hook);
    bool TakePendingUINotification() { return uiNotificationPending_.exchange(false); }
    // Records that parameter `id` of program index `index` (slot x 128 +
    // entry; 8192 and above, or negative: the rack) changed.
    void MarkParameterChanged(int32_t index, int32_t id);
    // A retiring voice's share of its note record: the record's voice count
    // goes down when the record is still the voice's note, and the voice
    // forgets it.
    void DetachVoiceFromNote(BVoice& voice);

    // --- The multi and single instruments as the audio host keeps them, and
    // the outputs it is shown (bodies in control/BEngineHostState.cpp). The
    // patch layer, above the engine, installs the readers and writers; until
    // it has, those operations fail.
    struct HostStateIO {
        bool (*writeSoundContainer)(BEngine& engine, OV::GP::Stream& stream);
        bool (*recallProjectRepository)(BEngine& engine, OV::GP::Stream& stream, bool quiet);
        bool (*loadMultiFromMemory)(BEngine& engine, const void* data, size_t length);
        bool (*loadMulti)(BEngine& engine, OV::GP::Stream& stream);
        bool (*buildInstrumentRepository)(BEngine& engine, int32_t programIndex, BOVSRepository& repository);
        int32_t (*loadFromRepository)(BEngine& engine, const BOVSRepository& repository);
        void (*loadDefaultMulti)(BEngine& engine);
        // A version-2 text output file into the rack's outputs.
        bool (*readTextOutputConfiguration)(BEngine& engine, const BPath& path);
        bool (*saveOutputConfiguration)(BEngine& engine, const BPath& path);
    };
    static void SetHostStateIO(const HostStateIO* io);
    static const HostStateIO* GetHostStateIO();
    // Every instrument of the multi goes, with the rack's outputs and values;
    // the default output configuration is read again. 0 (body in
    // core/BEngineSlotOps.cpp).
    int32_t EraseMulti();
    // The program index of the only single instrument of the rack whose file
    // exists, else -1.
    int32_t FindSoleInstrument() const;
    // A sound container describing the instrument at the program index.
    bool BuildInstrumentRepository(int32_t programIndex, BOVSRepository& repository);
    // The container's instrument into the rack, replacing the multi once it is
    // read: 0 loaded, 1 loaded but files it names are missing, else failure.
    int32_t LoadFromRepository(const BOVSRepository& repository);
    // The whole multi as a sound container at the stream's position; false,
    // never an exception, when it could not be written.
    bool WriteSoundContainer(OV::GP::Stream& stream);
    // A host's project state in the sound-container form replaces the whole
    // multi; a failure other than the user's cancel is told on the UI thread
    // and leaves an empty multi. False without dialogs or on failure.
    bool RecallProjectRepository(OV::GP::Stream& stream, bool quiet);
    // A project state of an older form (current binary or version-2 multi);
    // true when it replaced the multi.
    bool LoadMultiFromMemory(const void* data, size_t length);
    // A whole multi read from a host state stream; a failed read leaves the
    // multi as it was.
    bool LoadMultiFromStream(OV::GP::Stream& stream);
    // The user's default multi from the "default" folder, written there from
    // the current multi when it is missing or of the oldest form.
    void LoadDefaultMulti();
    // Once per engine, before its first use (UI thread): the default multi,
    // then the output configuration from the file of that name in the
    // "default" folder; the multi is named "New (default)".
    void InitDefaults(const char* outputConfigurationFileName);
    // Once per engine: remembers the file name and reads the output
    // configuration from that file in the local "default" folder. The engine
    // counts as initialised afterwards also when the file could not be read.
    void LoadDefaultOutputConfiguration(const char* fileName);
    // The engine's default output file; when it cannot be read, the built-in
    // outputs are set and written to it (bodies in control/BOutputConfigurationFile.cpp).
    void LoadDefaultOutputConfiguration(bool applyToInstruments);
    // An output file into the rack's outputs; false leaves them as they were.
    bool LoadOutputConfiguration(const BPath& path, bool applyToInstruments);
    // A file the user chose; when it is missing or cannot be read the user is
    // told, and after a failed read the default outputs are loaded.
    static constexpr const char* kOutputFileNotFoundMessage = "output configuration file not found";
    static constexpr const char* kOutputFileFailedMessage = "loading of output configuration failed. rewinding to default";
    bool LoadOutputConfigurationFile(const BPath& path);
    // The rack's outputs as an output file, written beside `path` and renamed over it.
    bool SaveOutputConfiguration(const BPath& path);
    // The output file name in the local "default" folder; empty without either.
    BPath DefaultOutputConfigurationPath() const;
    bool ReadTextOutputConfiguration(const BPath& path);
    bool AreOutputsInitialised() const { return outputsInitialised_; }
    struct OutputBusInfo {
        int32_t channels = 0; // 0: there is no such bus
        bool active = false;
        std::string name;
    };
    OutputBusInfo GetOutputBusInfo(int32_t bus) const;

    // --- Section: slices (forwarders in core/BEngineZoneEdits.cpp; the edits
    // live in BZoneEditor). Program index and zone index first; -1 refuses, 0
    // otherwise.
    enum SliceFlags : uint32_t { kSliceMuted = 1, kSliceSelected = 4, kSliceFromGrid = 8 };
    static constexpr int32_t kMinSliceGap = 32;
    int32_t SetZoneGridMode(int32_t programIndex, int32_t zoneIndex, int32_t mode);
    int32_t SetZoneFixedGridUnit(int32_t programIndex, int32_t zoneIndex, int32_t numerator, int32_t denominator);
    int32_t SetZoneTimeSignature(int32_t programIndex, int32_t zoneIndex, int32_t numerator, int32_t denominator);
    int32_t SetZoneTempo(int32_t programIndex, int32_t zoneIndex, float tempo);
    // Beats clamped to the bar, ticks to 0..999; fits the sample end to that
    // length, doubling the tempo scaling while it does not fit.
    int32_t SetZoneLength(int32_t programIndex, int32_t zoneIndex, int32_t bars, int32_t beats, int32_t ticks);
    int32_t GetZoneTimeSignature(int32_t programIndex, int32_t zoneIndex, int32_t& numerator, int32_t& denominator);
    int32_t GetZoneTempo(int32_t programIndex, int32_t zoneIndex, float& tempo);
    void MoveSlice(int32_t programIndex, int32_t zoneIndex, int32_t slice, int32_t position, bool keepOrder);
    void SelectSlices(int32_t programIndex, int32_t zoneIndex, int32_t slice, int32_t kind);
    void ToggleSliceMute(int32_t programIndex, int32_t zoneIndex, int32_t slice);
    void SetZoneSelectionStart(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool snap);
    void SetZoneSelectionLength(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool snap);
    void SetZoneCursor(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool snap);

    // --- Section: change flags (bodies in core/BEngineChangeFlags.cpp).
    // Marks the audio thread leaves for the interface's timer. A program
    // index of 8192 or more, or a negative one, names the multi.
    bool IsParameterChanged(int32_t programIndex, int32_t id) const;
    // Once per interface tick.
    void RollParameterFlags();
    bool IsParameterMarked(int32_t programIndex, int32_t id) const;
    void ClearParameterMark(int32_t programIndex, int32_t id);
    // Whether an assignment of the parameter (the group's with a group index
    // of 0 or more, else the instrument's of that chain, 422 to 428 the rack
    // slot's) took a value since it was last asked; clear takes the report.
    // A slot with bit 31 set matches any slot. Interface thread.
    bool TakeAssignmentChange(int32_t programIndex, int32_t groupIndex, int32_t slotIndex, int32_t chain,
                              int32_t parameterId, bool clear);
    bool WasControllerReceived(int32_t controller) const;
    void ClearControllerFlags();
    void ClearKeyboardDisplay(bool all);
    // The panel shows a metronome click for three ticks.
    bool ConsumeMetronomeBlink();
    using MultiNameListener = std::function<void(const std::string&)>;
    // The callback stays registered while the returned connection lives.
    std::shared_ptr<void> ConnectMultiNameListener(MultiNameListener callback);
    void SetMultiName(const std::string& name);
    std::string GetMultiName() const;
    // The flags themselves, for the audio path and the raisers no forwarder names.
    BChangeFlags& ChangeFlags() { return *changeFlags_; }
    const BChangeFlags& ChangeFlags() const { return *changeFlags_; }

    // --- Section: zones (forwarders in core/BEngineZoneEdits.cpp; the edits
    // live in BZoneEditor).
    enum eZonePar : int32_t {
        kZoneHighKey = 1,
        kZoneLowKey = 2,
        kZoneHighVelocity = 3,
        kZoneLowVelocity = 4,
        kZoneRootKey = 5,
        kZoneLowKeyFade = 6,
        kZoneHighKeyFade = 7,
        kZoneLowVelocityFade = 8,
        kZoneHighVelocityFade = 9,
        kZoneVolume = 10,
        kZonePan = 11,
        kZoneTune = 12,
        kZoneGroup = 13,
        kZoneSampleStart = 14,
        kZoneSampleEnd = 15,
        kZoneStartModRange = 16,
    };
    using ZoneRangeCallback = std::function<void(int16_t&, int16_t&, int16_t&, int16_t&, eZonePar)>;
    // Keeps a key or velocity range and its fades consistent after one of them was set.
    static void NormalizeZoneRange(int16_t& low, int16_t& high, int16_t& lowFade, int16_t& highFade, eZonePar which);
    // Sets one value of a zone; an empty callback changes nothing.
    void SetZoneRangeValue(int32_t programIndex, int32_t zoneIndex, eZonePar which, int32_t value, bool applyNow,
                           ZoneRangeCallback onChange);
    // 0, or -1 when the zone has no sample (or is missing).
    int32_t SetZoneSampleStart(int32_t programIndex, int32_t zoneIndex, int32_t start, bool noReload, bool snap);
    int32_t SetZoneSampleEnd(int32_t programIndex, int32_t zoneIndex, int32_t endOffset, bool noReload, bool snap);
    int32_t SetZoneSampleStartModRange(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool noReload,
                                       bool clampToLength);

    // --- Section: undo steps and edit notifications (bodies in
    // core/BEngineUndo.cpp). Program index 0..8191; 8192 and above, or
    // negative, the multi (for ResetUndoHistory and InvalidatePerformanceView
    // a negative index means every instrument). The undo protocol lives in
    // BUndoRecorder.
    enum UndoAction : int32_t {
        kUndoValueChanged = 0,
        kUndoLoopStart = 1,
        kUndoLoopEnd = 2,
        kUndoLoopCount = 3,
        kUndoLoopXfade = 4,
        kUndoLoopTune = 5,
        kUndoSlices = 6,
        kUndoSlicerSensitivity = 7,
        kUndoSampleStart = 8,
        kUndoSampleEnd = 9,
        kUndoNoText = 10,
        kUndoLoopType = 11,
        kUndoLoop = 12,
        kUndoZonesModified = 13,
        kUndoZonesDeleted = 14,
        kUndoZonesPasted = 15,
        kUndoGroupsDeleted = 16,
        kUndoGroupsPasted = 17,
        kUndoZonesMovedToNewGroup = 18,
        kUndoGroupsAdded = 19,
        kUndoBeatMachineActivated = 20,
        kUndoScriptApplied = 21,
        kUndoModulatorsAdded = 22,
        kUndoModulatorTargetsAdded = 23,
        kUndoGroupEffectsAdded = 24,
        kUndoInsertEffectsAdded = 25,
        kUndoSendEffectsAdded = 26,
        kUndoGroupEffectsRemoved = 27,
        kUndoInsertEffectsRemoved = 28,
        kUndoSendEffectsRemoved = 29,
        kUndoMasterEffectsAdded = 30,
        kUndoMasterEffectsRemoved = 31,
        kUndoModulatorsRemoved = 32,
        kUndoModulatorTargetsRemoved = 33,
        kUndoZonesAutoMapped = 34,
        kUndoZonesAutoSpread = 35,
        kUndoUnspecified = 36,
    };
    // Codes 0 to 9 are continuous: a step merges into an equal newest step
    // (BUndoBufferStore::kCoalescingActionLimit).
    // Marks the instrument modified, queues the update event and records an
    // undo step of the instrument's state after the edit. Any thread but the
    // audio thread records; there the instrument is only marked.
    void RecordUndoStep(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2);
    // Queues the update event only; 0.
    int32_t QueueUiUpdateEvent(int32_t programIndex);
    // Negative steps undo, positive redo; true when the instrument was restored.
    // A failed restore leaves the instrument and its history where they were.
    bool UndoRedo(int32_t programIndex, int32_t steps);
    void ResetUndoHistory(int32_t programIndex);
    // An undo step for the instrument, unless one is open already; the
    // interface tick's roll of the change flags records the open steps.
    void OpenUndoStep(int32_t programIndex);
    void InvalidatePerformanceView(int32_t programIndex);
    // A note (code 0..127: value > 0 starts it, else ends it with velocity
    // -value), pitch bend (128, -8192..8191), modulation wheel (129) or
    // program change (130) from the on-screen controls, for the next block.
    // Channel -1: the channel of the instrument's slot. A release is never
    // dropped; other events are when 256 wait already.
    void QueueUiMidiEvent(int32_t programIndex, int32_t code, int32_t value, bool thisInstrumentOnly,
                          int32_t channel);
    // The instrument's whole state to a file and back (the patch layer
    // installs the writer and reader); 0, or -1. A failed restore keeps the
    // instrument that was there.
    int32_t SaveUndoState(int32_t programIndex, const BPath& path);
    int32_t RestoreUndoState(int32_t programIndex, const BPath& path);
    struct UndoStateIO {
        int32_t (*save)(BEngine& engine, int32_t programIndex, const BPath& path);
        int32_t (*restore)(BEngine& engine, int32_t programIndex, const BPath& path);
    };
    static void SetUndoStateIO(const UndoStateIO* io);
    // The recorder itself, for drags and dropped histories.
    BUndoRecorder& UndoRecorder() { return *undo_; }

    // --- Section: slot operations (forwarders in core/BEngineSlotOps.cpp;
    // the operations, the status text and the slot marks live in
    // BSlotOperations). A program index is slot x 128 + entry; operations
    // that take a slot ignore one above 63. Every change of a program's
    // objects runs inside an EditLock of its slot, and the GUI's busy
    // counter brackets each operation.
    // What the slot operations ask of the patch layer above the engine (it
    // installs this through BSlotOperations::SetSlotFileIO with the
    // host-state readers). Until it has, loads and saves fail with -1.
    struct SlotSaveRequest {
        int32_t containerIndex = -1; // -1: the whole multi
        int32_t groupIndex = -1;     // >= 0: a group file of that group
        int32_t programEntry = -1;   // entry in the container; -1: the whole container
        const BPath* file = nullptr;
        const BPath* sampleFolder = nullptr;
        int32_t sampleMode = 0; // 0 patch only, 1 with samples, 2 monolith
        bool absoluteSamplePaths = false;
        bool compressSamples = false;
        bool keepFolderStructure = false;
    };
    struct SlotFileIO {
        int32_t (*loadPatch)(BEngine& engine, int32_t programIndex, const BPath& path, bool quiet,
                             bool adoptFileNames, bool merge);
        int32_t (*savePatch)(BEngine& engine, const SlotSaveRequest& request);
    };
    bool IsProgramSlotUsed(int32_t programIndex) const;
    // At most 255 characters; the front end takes it when changed.
    void SetStatusText(const std::string& text);
    // The load's result code (0 loaded). `quietOption` keeps the load's
    // questions away; `loadFlags` non-zero merges a multi behind the used slots.
    int32_t LoadInstrument(int32_t programIndex, int32_t loadFlags, BPath path, int32_t quietOption);
    // The user's default instrument ("tessaro_def.qzi" in the local default
    // folder) or, without one, an empty instrument of one group; untitled
    // either way.
    void NewDefaultInstrument(int32_t programIndex);
    // A negative slot clears every slot; above 63 nothing. 0.
    int32_t ClearSlot(int32_t slot);
    // 0, also for an empty entry.
    int32_t RemoveProgram(int32_t programIndex);
    // The whole multi (slot < 0) or one slot. o1 sample mode, o2 absolute
    // sample paths, o3 the entry to save (-1 the whole slot), o4 compress
    // samples, o5 keep the folder structure. The saver's code (0 saved).
    int32_t SaveProgram(int32_t slot, BPath file, BPath sampleFolder, int32_t o1, int32_t o2, int32_t o3, int32_t o4,
                        int32_t o5);
    // One program of a slot (a bank's entry, else the slot's instrument);
    // `kind` >= 0 saves that group only.
    int32_t SaveBankProgram(int32_t programIndex, int32_t kind, BPath file, BPath sampleFolder, int32_t o1, int32_t o2,
                            int32_t o3);
    // --- What the front end's load and save commands ask of the rack (bodies
    // in core/BEngineSlotOps.cpp). UI thread.
    // Unsaved changes of the instrument at the address, of any of the slot's
    // programs for an address of a slot (address % 128 == 0 and the slot a
    // bank) or, for -1, of any program of the multi.
    bool IsProgramModified(int32_t programIndex) const;
    // Whether a zone plays a sample that lives only in memory (an import or a
    // destructive edit): of the slot of the address, or of the multi for -1.
    bool HasVolatileSamples(int32_t programIndex) const;
    // The instrument's file (empty when never saved or loaded).
    BPath GetProgramFilePath(int32_t programIndex) const;
    // The file before or after `path` in its folder with the same extension,
    // in name order; empty at either end or for a path outside the file system.
    BPath FindAdjacentFile(const BPath& path, bool next) const;
    // A new instrument at the address with one zone per sample file (one file
    // spans the keyboard; several take one key each from C1 up). What was
    // there gives way only when every sample was read: 0, else 4 (nothing
    // changed).
    int32_t CreateInstrumentFromSamples(int32_t programIndex, const std::vector<BPath>& files);
    // --- Saving (bodies in formats/patch: called from the patch layer, the
    // application and tests, never from the engine itself).
    // A sample path's text (UTF-8) to the file a batch save puts it in.
    using SampleTargetMap = std::map<std::string, BPath>;
    // Saves the multi (container -1), a container or one program of it with
    // saver `kind` (0 patch only, 1 with samples, 2 monolith). The saver's
    // result; -1 for an unknown kind; -2 when a `useSampleMap` save was cancelled.
    int32_t SavePatch(int32_t containerIndex, int32_t programIndex, const BPath& patchPath, const BPath& sampleFolder,
                      int32_t kind, uint8_t pathOption, uint8_t direct, int32_t bankProgram, uint8_t compress,
                      uint8_t useSampleMap, const SampleTargetMap* sampleMap);
    // Copies or re-encodes the listed samples (then the impulse responses and
    // the wallpapers) into `folder` and points their zones at the copies.
    // 0 done; 1 a sample was missing or could not be written; 2 cancelled.
    int32_t WriteSamples(const BPath& folder, bool monolith, BSampleWriteList& samples,
                         std::vector<BSampleWriteList::IrReference*>& irRefs, std::vector<BProgram*>& wallpapers,
                         VUXProgressDialogFrontend* progress, bool compress, bool useSampleMap);
    // False when no zone of the rack plays a volatile sample; otherwise
    // whether moving them into their folder failed (false when the setting
    // leaves them where they are).
    bool SaveVolatileSamples();

    // Reloads the samples of one group (-1: all, or the selected ones), under
    // a progress window unless `direct`. 0.
    int32_t UpdateSlotWithProgress(int32_t programIndex, int32_t groupIndex, bool selectedGroups, bool direct);
    // The samples of one instrument's zones read again from their files: every
    // zone (group -1), one group's, or with `selectedGroups` those of the
    // groups selected for editing. Zones whose sample cannot be had again are
    // deleted. On the progress worker, with the slot suspended. 0.
    int32_t ReloadSamples(int32_t programIndex, int32_t groupIndex, bool selectedGroups,
                          VUXProgressDialogFrontend* progress);
    // Presets (bodies in formats/patch/PresetFile.cpp; the patch layer's
    // callers only). The save: 0 when done or refused with a message, -1
    // when it failed (an earlier file at `path` stays as it was). The apply:
    // 0 applied, -1 not (a text-format preset: the parser's result).
    int32_t SavePreset(const BPath& path, int32_t programIndex, int32_t groupIndex, int32_t slotIndex,
                       int32_t subIndex, int32_t kind, int32_t saveMode, bool absolutePaths, bool compressSamples,
                       const OV::SOUND::SoundInfo* soundInfo);
    int32_t ApplyPreset(const BPath& path, int32_t programIndex, int32_t groupIndex, int32_t slotIndex,
                        int32_t subIndex, int32_t kind);
    // 0 omni, 1..64 four ports of 16 channels.
    void SetSlotMidiChannel(int32_t slot, int32_t channel);
    int32_t GetSlotMidiChannel(int32_t slot) const;
    void SetSlotMute(int32_t slot, bool mute);
    void SetSlotSolo(int32_t slot, bool solo);
    // Clears the slot's mute and solo and the other slots' solo. 0.
    int32_t ResetSlotSoloMute(int32_t slot);
    // Groups without zones go; one group always stays.
    void RemoveEmptyGroups(int32_t programIndex);
    // The instrument open for editing and its slot (-1 none).
    void SetEditedProgram(int32_t programIndex);
    int32_t GetEditedProgram() const;
    // Set while a load, a sample reload or a slot update runs.
    void SetEngineBusy(bool busy);
    // Whether a host drives this engine (its transport, its controller pages).
    bool HasHostInterface() const { return GetHostInterface() != nullptr; }
    // The operations themselves, with the status text, the busy,
    // multi-modified and keep-settings marks and the lock-depth checks.
    // (Declared here, not in the list above, to keep the section whole.)
    class BSlotOperations& SlotOperations() { return *slotOps_; }
    const class BSlotOperations& SlotOperations() const { return *slotOps_; }

    // --- Section: sample editor (forwarders in core/BEngineZoneEdits.cpp; the
    // edits live in BZoneEditor). Program index and zone index first. Every
    // edit writes the changed audio as a new WAV file beside the sample and
    // points the zone at it; the zone's history keeps the versions.
    // Sample files are read and written by the file layer, which installs
    // these (BZoneEditor::SetSampleEditIO); until it has, edits do not open.
    struct SampleEditIO {
        // The file whole into `copy` as plain frames in memory; `fileLoops`
        // (may be null) gets the loops the file holds, `keptChunks` (may be
        // null) the file's chunks that the writer does not make itself.
        bool (*readSampleFile)(const BPath& path, BSample& copy, BLoopArray* fileLoops,
                               std::vector<uint8_t>* keptChunks);
        // A WAV image (the clipboard's) likewise.
        bool (*readSampleImage)(const uint8_t* bytes, size_t size, BSample& copy);
        // The frames of `copy` with its root key, the loops and the kept
        // chunks (either may be null) as a WAV file at `path`, which appears
        // only once it is whole; false (nothing written) when `path` exists.
        bool (*writeSampleFile)(const BPath& path, const BSample& copy, const BLoopArray* loops,
                                const std::vector<uint8_t>* keptChunks);
        // Frames first .. first + count - 1 of `copy` as a WAV image.
        bool (*writeSampleImage)(const BSample& copy, int64_t first, int64_t count, std::vector<uint8_t>& out);
    };
    // The clipboard format of a sample: a WAV image.
    static constexpr const char* kSampleClipboardFormat = "tessaro.sample";
    static constexpr const char* kSampleEditFailedText = "Could not perform editing. Write protected?";
    // The name of a new multi, the default one read or not.
    static constexpr const char* kNewMultiName = "New (default)";
    enum SampleEditOperation : int32_t {
        kSampleFadeIn = 0,
        kSampleFadeOut = 1,
        kSampleSilence = 2,
        kSampleNormalize = 3,
        kSampleRemoveDC = 4,
        kSampleReverse = 5,
    };
    // One operation on the zone's selection; -1 when the zone has no sample
    // or nothing is selected, else 0 (also when the edit could not be made:
    // the user is told).
    int32_t ApplySampleEdit(int32_t programIndex, int32_t zoneIndex, int32_t operation);
    // The clipboard's sample over the selection, or at the cursor; false when
    // the clipboard holds none or the user declines a mismatch.
    bool PasteIntoSample(int32_t programIndex, int32_t zoneIndex, bool duplicate);
    // The selection as a WAV image on the clipboard; -1 without sample or
    // selection, else 0 (also when the image could not be made).
    int32_t CopySampleSelection(int32_t programIndex, int32_t zoneIndex);
    // The selection copied and pasted right after itself; -1 when nothing was
    // copied or pasted.
    int32_t DuplicateSampleSelection(int32_t programIndex, int32_t zoneIndex);
    // Only the selection stays (kind "crop"), or the selection goes (kind
    // "cut" with `cut`, else "delete"); -1 without sample or when the
    // selection is empty or the whole sample.
    int32_t CropSample(int32_t programIndex, int32_t zoneIndex);
    int32_t DeleteSampleSelection(int32_t programIndex, int32_t zoneIndex, bool cut);
    // Whole samples: of the zone, or of every selected zone (negative index);
    // each file is processed once and every zone that played it follows.
    void RemoveDCFromSamples(int32_t programIndex, int32_t zoneIndex);
    // The names of the versions after the unedited one; the current position
    // (0 without history).
    int32_t GetSampleEditHistory(int32_t programIndex, int32_t zoneIndex, std::vector<std::string>& names);
    // Moves through the versions (negative: back), clamped to those there are.
    void StepSampleEditHistory(int32_t programIndex, int32_t zoneIndex, int32_t step);
    bool IsZoneOnEditTab(int32_t programIndex, int32_t zoneIndex) const;
    int32_t ResetZoneSampleView(int32_t programIndex, int32_t zoneIndex);
    // Keeps the first and last slice and, with flaggedOnly, the unflagged
    // ones; -1 without sample or slices.
    int32_t RemoveZoneSlices(int32_t programIndex, int32_t zoneIndex, bool flaggedOnly);
    // The zone's (negative: every selected zone's) loops read again from the file.
    void ReadZoneLoopsFromFile(int32_t programIndex, int32_t zoneIndex);
    // Samples streamed from disk (of `samplePath`, or all with an empty path)
    // of one program or every program (-1) are loaded again; 0.
    int32_t ReapplyDFDSettings(const BPath& samplePath, int32_t programIndex);
    // Points the zone at another sample file, keeping its loops; false, the
    // zone as it was, when that file cannot be loaded.
    bool ExchangeZoneSample(int32_t programIndex, int32_t zoneIndex, const BPath& samplePath);
    // The editor itself, with the zone the sample view shows and the
    // file layer's sample functions.
    // (Declared here, not in the list above, to keep the section whole.)
    class BZoneEditor& ZoneEditor() { return *zoneEditor_; }
    const class BZoneEditor& ZoneEditor() const { return *zoneEditor_; }

    // --- Section: what the rack's slot headers read and set (bodies in
    // core/BEngineSlotHeaders.cpp). UI thread; a slot outside 0..63 or an
    // empty one reads as nothing.
    // Solo, and the effective mute (muted, or silenced by another's solo).
    bool GetSlotSoloMute(int32_t slot, bool& solo, bool& mute) const;
    // The rack output the slot plays into, -1 for none; its channel count, 0 for none.
    int32_t GetSlotOutput(int32_t slot) const;
    int32_t GetSlotOutputChannelCount(int32_t slot) const;
    // Routes the slot to an ordinary output of 1 to 16 channels; false,
    // nothing changed, for an aux output or any other.
    bool SetSlotOutput(int32_t slot, int32_t output);
    // Over one program, or with wholeSlot every program of the program's
    // slot: 1 every sample loaded (also without samples), 2 some, 3 none.
    int32_t GetSampleLoadState(int32_t programIndex, bool wholeSlot) const;
    // Bytes of sample data held, each sample counted once.
    int64_t GetSampleMemoryUsage(int32_t programIndex, bool wholeSlot) const;
    // Playing voices and the voice limit of a program, or with wholeSlot of the slot's bank.
    // The voices count from their start to their retirement (releases too),
    // as the audio thread keeps them; any thread may read them.
    int32_t GetPlayingVoiceCount(int32_t programIndex, bool wholeSlot) const;
    int32_t GetMaxVoices(int32_t programIndex, bool wholeSlot) const;
    // Clamped to 1..50000.
    void SetMaxVoices(int32_t programIndex, bool wholeSlot, int32_t voices);
    // Forgets which zones sounded, so that the next pool update purges those that do not.
    void ResetSampleMarkers(int32_t index, bool bank);
    // Whether a sample pool update touched the slot since the last take.
    bool TakePurgeActivity(int32_t slot);
    // The levels of the first `count` output channels of the slot's playing
    // instrument as its meters last held them (1.0 full scale); the number
    // written, 0 for an empty slot.
    int32_t UpdateSlotLevels(int32_t slot, float* levels, int32_t count) const;
    // The entry (0..127) of a bank slot that plays; -1 for another slot.
    // Setting an entry outside 0..127 does nothing.
    int32_t GetBankEntry(int32_t slot) const;
    void SetBankEntry(int32_t slot, int32_t entry);
    // Audio thread: MIDI reached the slot; the UI takes it (slot 0..63).
    void MarkMidiActivity(int32_t slot)
    {
        midiActivity_.fetch_or(uint64_t(1) << (slot & 63), std::memory_order_relaxed);
    }
    bool TakeMidiActivity(int32_t slot);

    // --- Section: leftovers (forwarders in core/BEngineSlotOps.cpp).
    // Recomputes whether any loaded instrument holds an effect whose
    // type-specific flag is on (GetEffectFlagSummary).
    void UpdateUsageFlag();

    // --- Section: script slots, dispatch and waits (bodies in
    // processing/BEngineScriptSlots.cpp; the waits live in the script bridge).
    // Recompiles the scripts of one instrument (program index), of every
    // instrument of rack slot `index` (wholeSlot), or of every instrument
    // (negative index). Compiles run with the affected processing stopped.
    void RecompileScripts(int32_t index, bool wholeSlot);
    // After an edit or a load (body in processing/BEngineScriptRefresh.cpp):
    // one instrument (program index), every instrument of rack slot `index`
    // (bank), or every instrument (negative index) gets its key zone table
    // and keyboard colours rebuilt; the scripts recompile when forced or,
    // for an index of 0 or more, when a covered instrument's system scripts
    // changed or one of its slots is marked for applying.
    void UpdateScripts(int32_t index, bool bank = false, bool force = false);
    // Every script of the rack, the multi's included, rebuilt from its
    // source and initialised again, with the engine stopped meanwhile.
    void ReinitialiseScripts();
    // The multi's eight scripts: the slots marked for applying (and those
    // named in `changedSlots`, bit per slot) recompile and run their init.
    void RefreshMultiScripts(uint32_t changedSlots = 0);
    // Drops the engine's entries of a script (listeners, waits); a script
    // slot of -1 means every script of the instrument (-1: the multi).
    void RemoveScriptEntries(int32_t instrumentSlot, int32_t scriptSlot);
    // After a program was loaded or moved: each script takes its slot's
    // saved values.
    void RestoreScriptValues(int32_t programIndex);
    void RemovePendingWaits(int32_t instrumentSlot, int32_t scriptSlot);
    BScriptWaitList& GetScriptWaits();
    // The current text of a linked script file of the instrument's
    // resources; false when there is none to read.
    virtual bool LoadLinkedScriptFile(const BProgram& program, int32_t scriptSlot, std::string& text);
    // The event stage's steps of the script waits.
    void ScheduleScriptWaits(int32_t frames);
    bool ResumeNextScriptWait(int64_t limit);
    void AgeScriptWaits(int32_t frames);
    ScriptWaitRecord* AllocateWaitRecord();
    void StopWaits(int32_t instanceId, int32_t flag);

    // --- Section: script host answers: the engine's scripts hold the bridge
    // as their host (engine/scripting/BScriptBridge.h).
    BScriptBridge& GetScriptBridge() { return *scriptBridge_; }
    int32_t ComputeGroupsAffected(int32_t instrumentSlot, int32_t channel, int32_t note, int32_t velocity,
                                  int32_t source, int32_t* groups, int32_t capacity);
    int32_t ComputeSlotsAffected(int32_t channel, int32_t* slots, int32_t capacity);
    void OnGroupCountChanged(BProgram& program);
    ScriptStatusText& GetScriptStatusText();

public:
    // --- Effect meter data collectors of the engine outputs' effects: the
    // list the output chains publish and feed, and one collector of each
    // effect kind, built with the engine, for the editors to key and link.
    BFXDataCollector* fxEngineCollectors = nullptr;
    BFXDataCollLegacyComp fxLegacyComp;
    BFXDataCollLimiter fxLimiter;
    BFXDataCollFBComp fxFBComp;
    BFXDataCollBusComp fxBusComp;
    BFXDataCollHilbertLimiter fxHilbertLimiter;
    BFXDataCollTorquon fxTorquon;

protected:
    // Only the instrument is ever built; it attaches the host afterwards.
    BEngine();

    // The host driving this engine; none for an engine without one.
    virtual OV::AB::InterfaceBase* GetHostInterface() const { return nullptr; }
    // Once a host block, before anything of it is rendered.
    virtual void OnProcessBlockStart(int32_t frames) {}

    // The host's block state, parameters, tempo and mode.
    std::unique_ptr<BHostBridge> hostBridge_;
    BOutputPeaks outputPeaks_;

private:
    // Both ProcessBlock forms: the channel table is taken from `buses` when
    // given, else `table` is used as it is.
    void RunProcessBlock(OV::AB::AudioBlockList* buses, float* const* table, int32_t frames);
    // The listeners' tempo: the host clock's, else the engine's own.
    double ListenerTempo(const OV::AB::SyncedClock* clock) const;
    void BuildRecordLists();
    void PrepareSpectralArea();
    void StopAuxThreads() { pipeline_.StopAuxThreads(); }
    void RegisterEngine();
    void UnregisterEngine();
    // The destructor's share of the process-wide services: with the last
    // engine the background loader and the streaming thread end.
    void ReleaseProcessServices();

    BPoolMem* secondPool_;

    std::unique_ptr<BLibraryPacker> libraryPacker_;
    float scalar95_ = 9.5f;
    int64_t samplePosition_ = -1;
    int32_t samplePositionIndex_ = -1;
    uint32_t dirtyBits_[32] = {};

    uint64_t constructionTime_ = 0;
    // The block render, its threads and render areas; render_ is its state
    // as the engine's other sections read it.
    BRenderPipeline pipeline_{*this, *this};
    BEngineRenderState& render_ = pipeline_.State();
    // The whole-engine and slot locks; they read the render state (built
    // before them), the task queue and the rack (built after them and gone
    // before them).
    BProcessingLocks locks_{render_, audioTaskQueue_, rack_, *this};
    BVoice* FirstActiveVoice() override { return GetFirstActiveVoice(); }
    void FadeOutVoice(BVoice* voice) override { ForceReleaseVoice(voice); }
    void EndVoice(BVoice* voice) override { RetireVoice(voice); }
    uint8_t stateBlock_[128] = {};
    BPoolString outputConfigurationName_;
    uint64_t constructionTick_ = 0;

    BFormManager* formManager_ = nullptr;
    BEngineDialogs* engineDialogs_ = nullptr;
    EditedSamplesCallback editedSamplesCallback_ = nullptr;
    std::unique_ptr<OV::GP::MemoryStream> pendingStateStream_;
    std::unique_ptr<OV::GP::MemoryStream> messageStream_;
    uint8_t statePending_ = 0;

    BRecordList eventRecordLists_[kEventRecordListCount];
    BRecordList furtherRecordLists_[kFurtherRecordListCount];

    BHeapMem spectralArea_{true};
    std::future<void> spectralTask_;
    BPoolMemInstance<PMThreadSync::UnlikelyConcurrent> enginePool_;
    platform::Event thirdEvent_;

    // The scripts' host, with their pool, lexer and waits; outlives the rack.
    std::unique_ptr<BScriptBridge> scriptBridge_;
    BEngineModelServices modelServices_{*this};
    std::unique_ptr<BBank> rack_;

    void* outputChannelRecords_ = nullptr;
    int32_t outputChannelRecordCount_ = 0;
    float metronomeGain_ = 1.0f;

    BParInternalMod defaultInternalMod_;
    BParExternalMod defaultExternalMod_;
    BHeapMem stateBuffer_{true};
    std::recursive_mutex mutex_;
    BHeapMem guardedBuffer_{true};
    int32_t guardedIndex_ = -1;
    BVoiceListGuard voiceListGuard_{this};
    BZoneLevelEnv zoneLevelEnv_;
    BUIHandOver handOver_;

    BLastTouchedParameter lastTouched_;
    AutoObj<BDYXResponse>& morphDisplay_ = MakeAutoObj<BDYXResponse>();
    std::unique_ptr<BEngineServices> ownServices_ = std::make_unique<BEngineServices>();
    BEngineServices* services_ = nullptr;

    std::unique_ptr<ov::scrivo::ScrivoDebuggingClient> debuggingClient_;
    BAudioTaskQueue audioTaskQueue_;
    std::unique_ptr<BUIMessageQueue> messageQueue_;
    bool pagesLocked_ = false;
    int32_t voiceCount_ = 32;
    int32_t queuedBackgroundSamples_ = 0;
    // Bit s: a sample pool update touched slot s; the slot headers take it.
    std::atomic<uint64_t> purgeActivity_{0};
    // Bit s: MIDI reached slot s since the slot's header last looked.
    std::atomic<uint64_t> midiActivity_{0};
    // Background sample loading.
    std::atomic<uint32_t> backgroundLoadRequests_{0};
    std::atomic<uint32_t> backgroundLoadOverflows_{0};

    // Voice render state.
    std::atomic<uint32_t> voiceRenderFailures_{0};
    std::atomic<bool> voiceKilled_{false};
    bool processTiming_ = false;
    int32_t currentInstrument_ = -1;
    int32_t currentGroup_ = -1;
    bool groupMetersShown_ = false;
    float sampleRate_ = 44100.0f;
    // The tempo the editing thread last rebuilt the instruments for; 0 none yet.
    float appliedTempoBpm_ = 0.0f;
    float previewVolume_ = 1.0f;
    double blockTimeMs_ = 512.0 / 44.1;

    // Event stage and voice preparation.
    struct EventStageDeleter {
        void operator()(BEventStage* stage) const;
    };
    static BEventStage* CreateEventStage(BEngine* engine);
    std::unique_ptr<BEventStage, EventStageDeleter> eventStage_{CreateEventStage(this)};
    std::atomic<uint64_t> slotLoadRequests_{0};
    std::atomic<int32_t> maxLatency_{0};
    BAutomationAssignments automation_{*this};
    // Voice start: the state of the note sources' random generator.
    uint32_t voiceRandom_ = 0x2545F491u;
    // The voice records, their copy blocks and the channel block ring; the stealing over them.
    BVoicePool voicePool_{audioTaskQueue_, enginePool_, kInitialVoiceCapacity};
    std::unique_ptr<BVoiceStealer> voiceStealer_;
    std::atomic<bool> rateChangedWhileRunning_{false};
    bool processingShutDown_ = false;
    BStreamingControl streamingControl_;
    std::atomic<int32_t> moduleSerial_{0};
    std::atomic<bool> uiNotificationPending_{false};
    std::unique_ptr<BChangeFlags> changeFlags_;
    bool outputsInitialised_ = false;
    bool defaultsInitialised_ = false;
    // --- Private section: undo steps and edit notifications.
    std::unique_ptr<BUndoRecorder> undo_;
    // --- Private section: slot operations.
    std::unique_ptr<BSlotOperations> slotOps_;
    // --- Private section: sample editor.
    std::unique_ptr<BZoneEditor> zoneEditor_;
};

#pragma once
// The engine root: the rack of 64 slots, the voices, record pools and threads.
// Capacities are fixed when built (or by Prepare, processing stopped) so the
// audio and processing threads never allocate; sections forward to collaborators.

#include "engine/control/BEngineModelServices.h"
#include "engine/control/BEngineServices.h"
#include "engine/core/AutoObjOwner.h"
#include "engine/core/BAutomationAssignments.h"
#include "engine/core/BBackgroundLoadCounters.h"
#include "engine/core/BBackgroundSampleLoads.h"
#include "engine/editing/BGroupReset.h"
#include "engine/effects/morph/BDYXResponse.h"
#include "engine/core/BDsp.h"
#include "engine/face/BEngineOperations.h"
#include "engine/core/BEngineTypes.h"
#include "engine/core/BEngineStatisticsReader.h"
#include "engine/core/BEngineZoneOperations.h"
#include "engine/core/BOutputChannelRecords.h"
#include "engine/core/BScriptControlHelp.h"
#include "engine/core/BFrequencyArea.h"
#include "engine/core/BMasterSection.h"
#include "engine/core/BMultiScriptGuard.h"
#include "engine/core/BHostParameterNumbers.h"
#include "engine/core/BUIHandOver.h"
#include "engine/core/BVoiceListGuard.h"
#include "engine/core/BVoiceRandom.h"
#include "engine/events/BEngineEvent.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/processing/BScriptControlCallbacks.h"
#include "engine/patch/BStreamPage.h"
#include "engine/processing/BVoiceStarter.h"
#include "engine/processing/HostParameterHook.h"
#include "engine/render/BPreviewVoice.h"
#include "engine/render/BRenderHooks.h"
#include "engine/render/BRenderPipeline.h"
#include "engine/render/BVoiceRenderer.h"
#include "engine/scripting/BRecompileHold.h"
#include "engine/scripting/BScriptBridgeHost.h"
#include "engine/scripting/BScriptSlotEdits.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/voices/BVoicePool.h"
#include "memory/BPoolMem.h"
#include "memory/BPoolString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <mutex>
#include <vector>

class BAppSettings;
class BBank;
class BBusSectionEdits;
class BChangeFlags;
class BScriptControlAccess;
class BScriptVariableReader;
class BEngineDialogs;
class BEngineEditFollowUps;
class BEngineNotificationQueue;
class BEnginePanelQueries;
class BEventStage;
class BFormManager;
class BHostBridge;
class BLibraryPacker;
class BMorphLayerOperations;
class BOVSRepository;
class BPath;
class BProgram;
class BSample;
class BSampleAnalysisWorker;
class BScriptBridge;
class BSlotOperations;
class BUndoRecorder;
class BVoiceLimit;
class BVoiceStealer;
class BWaveformOverviews;
class BZone;
class VUXProgressDialogFrontend;
struct BEngineNotification;
struct BVoice;
namespace OV::AB {
class AudioBlockList;
class InterfaceBase;
class SyncedClock;
}
namespace OV::GP {
class MemoryStream;
class Stream;
}
namespace ov::scrivo {
class ScrivoDebuggingClient;
}
class BScrivoSchemas;
class BAuthoringLink;

class BEngine : public BEngineTypes, public BDsp, public BRenderHooks, public BEngineOperations,
                public BEngineZoneOperations, private BAutomationAssignments::Host, private BVoiceStarter,
                private BScriptBridgeHost, public AutoObjOwner {
public:
    using HostParameterEvent = ::HostParameterEvent;
    using HostParameterHook = ::HostParameterHook;

    ~BEngine() override;

    // --- The engine's own state, pools and services.
    BVoiceListGuard* GetVoiceListGuard() override { return &voiceListGuard_; }
    // Voice work lists and records for the voice capacity; processing stopped. 0 ok, 1 out of memory.
    int32_t Prepare() override;
    void SetVoiceCapacity(int32_t capacity) { voiceCapacity_ = capacity; }
    virtual void SetDirtyBit(int32_t bit);
    BEngine* GetOwnerEngine() override { return this; }
    virtual void SetHostMode(int32_t mode);
    virtual bool IsHostActive() const { return true; }
    virtual float GetHostLoad() const { return 0.0f; }
    bool IsDebuggerConnected() const override;
    // The link to the authoring tool, or null when it could not be made.
    ov::scrivo::ScrivoDebuggingClient* GetDebuggingClient() const override;
    BAuthoringLink& AuthoringLink() { return *authoringLink_; }
    // The schemas the authoring tool's exchange and the performance views are read against; never null.
    const BScrivoSchemas& Schemas() const { return *scrivoSchemas_; }
    BBank* GetRack() const final { return rack_.get(); }
    BModelServices& GetModelServices() final { return modelServices_; }
    BProgram* GetProgram(int32_t programIndex) const final;
    // The engine's own pool (programs' lists, groups and zones).
    BPoolMem* GetEnginePool() { return &enginePool_; }
    BEngineNotificationQueue* GetNotificationQueue() const final { return notifications_.get(); }
    BUIHandOver& GetHandOver() final { return handOver_; }
    void SetFormManager(BFormManager* manager) final { formManager_ = manager; }
    BFormManager* GetFormManager() const final { return formManager_; }
    void SetEngineDialogs(BEngineDialogs* dialogs) { engineDialogs_ = dialogs; }
    BEngineDialogs* GetEngineDialogs() const final { return engineDialogs_; }

    // --- Host parameter numbers (BHostParameterNumbers).
    BHostParameterNumbers& HostParameters() { return hostParameters_; }

    // --- Parameter access by id.
    BParameterCell* GetEngineParameter(BParameterCell* result, int32_t programIndex, int32_t id, int32_t valueKind,
                                       int32_t slotIndex, int32_t groupIndex, int32_t genericIndex) final;
    int32_t SetEngineParameter(int32_t programIndex, int32_t id, int32_t valueKind, const BParameterCell* value,
                               int32_t slotIndex, int32_t groupIndex, int32_t genericIndex, bool singleObject,
                               bool callerExcluded, bool refreshEffects, bool streaming) final;
    // Editing thread: the heavy work a write on the audio thread left behind.
    void RunParameterFollowUp(const BEngineNotification& record);
    // The one request dispatcher.
    void ExecuteRequest(const BEngineNotification& record) final;
    void UpdateSlotState(int32_t index, bool single, bool value) final;
    void SetBankCurrentProgram(int32_t slot, int16_t position);
    float GetTempoBpm() const override { return master_.GetTempoBpm(); }
    BHostTransport& HostTransport() final { return master_; }
    BEngineStatistics& Statistics() { return statistics_; }
    BEngineServices& GetServices() const final { return services_ != nullptr ? *services_ : *ownServices_; }
    BAudioTaskQueue& GetAudioTaskQueue() final { return audioTaskQueue_; }
    bool IsOnAudioThread() const final { return audioTaskQueue_.IsAudioThread() || GetServices().IsAudioThread(); }

    // --- Post-load finishing.
    int32_t FinishLoad(int32_t slotIndex, bool isBank, int32_t groupIndex, bool refreshUi) final;
    void DeselectZones(int32_t programIndex);
    int32_t GetVoiceCount() const { return voiceCount_; }

    // --- Background sample loading (BBackgroundSampleLoads).
    BBackgroundSampleLoads& BackgroundLoads() { return backgroundLoads_; }
    void UpdateSamplePool(int32_t index, bool bank, int32_t mode, int32_t total,
                          VUXProgressDialogFrontend* progress) final;
    static int32_t GetSamplePoolUpdateCount();
    // This engine's part of BEngineRegistry::PurgeForLowMemory; the bytes it counted.
    int64_t PurgeUnplayedZones(int64_t budget);
    void PublishControllerPages(bool flagA, bool flagB) final;

    // --- Voice render (BVoiceRenderer).
    BVoiceRenderer& GetVoiceRenderer() { return voiceRender_; }
    void OnVoiceRenderFailed(BVoice& voice) override { voiceRender_.OnVoiceRenderFailed(voice); }
    uint32_t GetVoiceRenderFailures(bool reset) { return voiceRender_.GetVoiceRenderFailures(reset); }
    bool IsProcessTimingOn(bool ignoreSelection) const final { return voiceRender_.IsProcessTimingOn(ignoreSelection); }
    float GetSampleRate() const final { return voiceRender_.GetSampleRate(); }
    void SetSampleRate(float rate) final;

    // --- Block render (BRenderPipeline) and its hooks.
    BRenderPipeline& GetRenderPipeline() { return pipeline_; }
    int32_t PrepareRender() { return pipeline_.PrepareRender(); }
    void UpdateDataCollectors(int32_t slot) override;
    void RunPreviewVoice() override;
    void InjectKeyboardEvents() override;
    virtual void CollectInstrumentMeters();
    void AdvanceMeters() override;
    // (SyncVoiceModules); a voice refused its copy block is dropped.
    void RebuildVoiceChain(BVoice* voice) override;
    // The serial of the next module created in a group slot (1 first); it wraps.
    int32_t NextModuleSerial();
    // 0 ok, 1 out of memory (the old blocks stay).
    int32_t ResizeVoicePool(int32_t cloneBytes);
    BEngineRenderState& GetRenderState() { return pipeline_.State(); }
    const BEngineRenderState& GetRenderState() const { return pipeline_.State(); }

    // --- Processing lock (BProcessingLocks).
    int32_t LockProcessing(bool flushStreaming) { return locks_.LockProcessing(flushStreaming); }
    void UnlockProcessing() { locks_.UnlockProcessing(); }
    void SuspendProgram(int32_t slot) final { locks_.SuspendProgram(slot); }
    void ResumeProgram(int32_t slot) final { locks_.ResumeProgram(slot); }
    class EditLock : public BProcessingLocks::EditLock {
    public:
        EditLock(BEngine& engine, int32_t slot) : BProcessingLocks::EditLock(engine.locks_, slot) {}
    };
    BProcessingLocks& GetProcessingLocks() final { return locks_; }
    // False when the system refuses.
    static bool LockProgramImage();

    // --- Host block entry.
    void ProcessBlock(OV::AB::AudioBlockList& outputs, int32_t frames);
    // Over a table of 128 host channel pointers (null = absent).
    void ProcessBlock(float* const* outputs, int32_t frames);
    void GenerateListenerEvents(int32_t frames);
    // Edited on the audio thread (through the task queue).
    bool AddListener(int32_t instrumentSlot, int32_t scriptSlot, int32_t kind, int32_t rate);
    void SetScriptListener(int32_t programIndex, int32_t scriptSlot, int32_t signal, int32_t rate) final;
    void SetListenerRate(int32_t programIndex, int32_t scriptSlot, int32_t signal, int32_t rate) final;
    // The script controls' help texts live in BScriptControlHelp.
    bool SetScriptControlHelp(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                              const char* text) final;
    bool FindScriptControlHelp(int32_t programIndex, int32_t scriptSlot, int32_t index, int32_t kind,
                               std::string& text) const final;
    void ShowScriptControlHelp(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index) final;
    bool GetScriptControlHelpText(std::string& text, uint64_t& serial) const final;
    void RequestEvent(int32_t request, const int32_t (&data)[4]);
    // Source 2: the host's event queue, 0 its setter; ids below 512 are kept for the host.
    virtual void HostParameterChanged(int32_t index, float value, int32_t source);

    // --- Automation assignments (BAutomationAssignments).
    bool AddAutomation(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex,
                       int32_t parameterId, int32_t kind, int32_t number, bool pushValue) final;
    bool RemoveAutomation(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex,
                          int32_t parameterId, int32_t kind, int32_t number) final;
    BAutomationEdits& AutomationEdits() final { return automation_; }
    bool TakeAutomationActivity(int32_t kind, int32_t number) final;
    void RemoveScriptSlotAutomation(int32_t programIndex, int32_t scriptSlot, bool keepValid) final;
    void RemoveScriptCreatedAutomation(int32_t programIndex, int32_t scriptSlot);
    bool AddScriptAutomation(int32_t programIndex, int32_t slot, int32_t parameterId, int32_t automationId,
                             int32_t genericIndex) final;
    void ApplyAutomationValue(float value, int32_t programIndex, int32_t groupIndex, int32_t slot,
                              int32_t genericIndex, int32_t parameterId, int32_t gesture, int32_t hostArgument);
    void RebuildAutomationLists(int32_t slot) final { automation_.RebuildLists(slot); }
    void DispatchHostAutomation(int32_t id, float value) { automation_.DispatchHost(id, value); }

    // --- Script controls, for the front end (BEngineScriptControls.cpp).
    // Every call takes the slot's guard and its script-control lock, so it
    // never meets a running callback or a recompile.
    int32_t GetScriptControlCount(int32_t programIndex, int32_t scriptSlot, int32_t kind) final;
    BScriptControlProperty GetScriptControlProperty(int32_t programIndex, int32_t scriptSlot, int32_t kind,
                                                    int32_t index, int32_t code, int32_t element = -1) final;
    void SetScriptControlValue(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                               int32_t value, int32_t element = -1) final;
    void SetScriptControlText(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                              const char* text, int32_t field = 0) final;
    int32_t TakeFileSelectorRequest(int32_t programIndex, int32_t scriptSlot, int32_t selector) final;
    bool TakeFileSelectorChanged(int32_t programIndex, int32_t scriptSlot, int32_t selector) final;
    bool TakeFileSelectorsReselect(int32_t programIndex, int32_t scriptSlot) final;
    std::filesystem::path ResolveScriptSelectorFolder(int32_t programIndex, const std::string& folder) final;
    void SetScriptControlRealValue(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                   int32_t cursor, double value, bool notify) final;
    void SetScriptControlState(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                               uint32_t state) final;
    void SetScriptControlCursor(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                int32_t cursor, bool both) final;
    void SetScriptControlPosition(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                  int32_t first, int32_t second) final;
    void SetMouseAreaDropItem(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index, int32_t list,
                              int32_t item, const char* path) final;
    void InvalidateScriptPanel(int32_t programIndex, int32_t scriptSlot) final;
    int32_t GetScriptUIHeight(int32_t programIndex, int32_t scriptSlot, bool rows) final;
    int32_t GetScriptSkinOffset(int32_t programIndex, int32_t scriptSlot) final;
    uint32_t GetInstrumentPanelColour(int32_t programIndex) final;
    std::string GetScriptMidiExportAreaName(int32_t programIndex, int32_t area) final;
    bool WriteScriptMidiExport(int32_t programIndex, const BPath& path, int32_t area) final;
    std::filesystem::path GetInstrumentResourcesFolder(int32_t programIndex) final;
    int32_t GetScriptFontCount(int32_t programIndex, int32_t scriptSlot) final;
    std::string GetScriptFontPictureName(int32_t programIndex, int32_t scriptSlot, int32_t index) final;
    void ReportScriptPanelMessage(int32_t programIndex, const std::string& text) final;
    bool QueueScriptControlCallback(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                    int32_t mouseEventType = 0, int32_t mouseOver = 0, bool merge = false) final;
    bool TakeScriptPropertiesChanged(int32_t programIndex, int32_t scriptSlot) final;
    void ClearScriptUIChanged(int32_t programIndex, int32_t scriptSlot) final;
    bool IsScriptUIRebuildNeeded(int32_t programIndex, int32_t scriptSlot) final;
    void ClearScriptUIRebuildPending(int32_t programIndex, int32_t scriptSlot) final;

    // --- Event stage (BEventStage); the MIDI entries forward for the tests of the layers above.
    void QueueMidiEvent(int32_t status, int32_t data1, int32_t data2, int32_t port, int32_t time,
                        int32_t extra1 = 0, int32_t extra2 = 0);
    void FlushControllerChanges();
    void ProcessIncomingMidi(int32_t frames);
    BEventStage& GetEventStage() { return *eventStage_; }
    const BEventStage& GetEventStage() const { return *eventStage_; }
    // The streaming mode followed first, as a sub-block's voices start and read in it.
    void RunEventStage(int32_t frames);

    // --- Voice start, release and fades.
    bool StartVoice(BProgram& program, BZone& zone, BEngineEvent& note, int32_t noteOrMinus1,
                    int32_t velocityOrMinus1) override;
    bool PrepareVoiceFromZone(BVoice* voice, BZone& zone, BProgram& program);
    bool ActivateVoice(BVoice* voice);
    // Stealing and voice limits.
    BVoiceStealer& GetVoiceStealer() { return *voiceStealer_; }

    // --- Preparation and lifecycle.
    virtual int32_t PrepareVoicePools();
    // The voice records, their channel blocks and copy blocks.
    BVoicePool& GetVoicePool() { return voicePool_; }
    const BVoicePool& GetVoicePool() const { return voicePool_; }
    void UpdateVoiceBufferSizes(int32_t what, bool lock, bool force);
    // -1 when refused: a group holding zones keeps its channel count.
    int32_t SetGroupChannelCount(int32_t programIndex, int32_t groupIndex, int32_t count);
    // Allocates nothing.
    void UpdateLatency();
    // Editing thread only: it allocates.
    void UpdateAllSendLatencies();
    // The number removed, -1 when the program or group does not exist. Editing thread.
    int32_t DeleteGroupZones(int32_t p, int32_t g) { return groupReset_.DeleteGroupZones(p, g); }
    // Group reset (BGroupReset); the effect removal forwards for the editors above.
    BGroupReset& GroupReset() final { return groupReset_; }
    int32_t RemoveGroupEffect(int32_t programIndex, int32_t groupIndex, int32_t effectSlot, bool thisGroupOnly);
    // Editing thread.
    void ApplyTempoChange();
    bool FollowTempoChange() final;
    int32_t SetOutputEffectType(int32_t output, int32_t slot, int32_t type, int32_t filterType);
    void ShutdownProcessing(bool detachInterface);

    // --- Lifecycle services.
    void NotifyHostParameter(int32_t parameter, float value, int32_t kind, int32_t token) override;
    void SetHostParameterHook(HostParameterHook hook);
    void NotifyUserInterface();
    bool TakePendingUINotification() final { return uiNotificationPending_.exchange(false); }
    // Any thread: a script added, removed or re-ranged zones behind the editors' back.
    void MarkMappingChanged() { mappingChanged_.store(true, std::memory_order_release); }
    bool TakeMappingChanged() final { return mappingChanged_.exchange(false, std::memory_order_acq_rel); }
    // 8192 and above, or negative: the rack.
    void MarkParameterChanged(int32_t index, int32_t id);

    // --- Host state and output files.
    // 0.
    int32_t EraseMulti() final;
    bool BuildInstrumentRepository(int32_t programIndex, BOVSRepository& repository);
    // 0 loaded, 1 loaded but files it names are missing, else failure.
    int32_t LoadFromRepository(const BOVSRepository& repository);
    bool WriteSoundContainer(OV::GP::Stream& stream);
    bool RecallProjectRepository(OV::GP::Stream& stream, bool quiet);
    bool LoadMultiFromMemory(const void* data, size_t length);
    bool LoadMultiFromStream(OV::GP::Stream& stream);
    void LoadDefaultMulti() final;
    void InitDefaults(const char* outputConfigurationFileName);
    void LoadDefaultOutputConfiguration(const char* fileName);
    void LoadDefaultOutputConfiguration(bool applyToInstruments) final;
    bool LoadOutputConfiguration(const BPath& path, bool applyToInstruments) final;
    bool LoadOutputConfigurationFile(const BPath& path) final;
    bool SaveOutputConfiguration(const BPath& path) final;
    OutputBusInfo GetOutputBusInfo(int32_t bus) const;

    // --- Change flags (BChangeFlags).
    bool IsParameterChanged(int32_t programIndex, int32_t id) const final;
    void RollParameterFlags() final;
    bool IsParameterMarked(int32_t programIndex, int32_t id) const;
    void ClearParameterMark(int32_t programIndex, int32_t id) final;
    bool TakeAssignmentChange(int32_t programIndex, int32_t groupIndex, int32_t slotIndex, int32_t chain,
                              int32_t parameterId, bool clear) final;
    bool WasControllerReceived(int32_t controller) const final;
    void ClearControllerFlags() final;
    void ClearKeyboardDisplay(bool all);

    // --- The master panel's and the header's engine side (BEngineSlotHeaders.cpp). UI thread.
    // What voice start hands to the morph effects.
    BDYXResponse& GetMorphDisplay() { return morphDisplay_.Get(); }
    BPanelQueries& PanelQueries() final;
    BMorphLayers& MorphLayers() final;
    BBusSection& BusSection() final;
    // Queues the completion of a script's asynchronous operation: the
    // script's async_complete callback runs with the id and status at the
    // next drain. Any thread, no allocation; false for id -1 or a full queue.
    bool QueueAsyncNotice(int32_t value, int32_t programIndex, int32_t scriptSlot, int32_t asyncId);
    void SetMultiName(const std::string& name) final;
    std::string GetMultiName() const final;

    // --- Undo steps and edit notifications (BUndoRecorder).
    void RecordUndoStep(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2) final;
    void RecordGestureEndUndoStep(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2) final;
    int32_t QueueUiUpdateEvent(int32_t programIndex);
    // Negative steps undo, positive redo; a failed restore leaves everything where it was.
    bool UndoRedo(int32_t programIndex, int32_t steps);
    void ResetUndoHistory(int32_t programIndex);
    void OpenUndoStep(int32_t programIndex) final;
    void InvalidatePerformanceView(int32_t programIndex) final;
    void SetProgramLibraryText(int32_t programIndex, const char* text, int32_t constant, bool append) final;
    void SetWallpaper(int32_t programIndex, const char* path) final;
    void ReplaceImpulsePath(int32_t programIndex, const BPath& from, const BPath& to) final;
    void QueueUiMidiEvent(int32_t programIndex, int32_t code, int32_t value, bool thisInstrumentOnly,
                          int32_t channel) final;
    bool InjectMidiEvent(int32_t status, int32_t channel, int32_t data1, int32_t data2) final;
    int32_t SaveUndoState(int32_t programIndex, const BPath& path) final;
    int32_t RestoreUndoState(int32_t programIndex, const BPath& path) final;
    BUndoRecorder& UndoRecorder() { return *undo_; }
    BUndoSteps& UndoSteps() final;
    BEngineZoneOperations& ZoneOperations() final { return *this; }

    // --- Slot operations (BSlotOperations). A program index is slot x 128 + entry.
    std::unique_ptr<SlotEditLock> LockSlotForEdit(int32_t slot) final;
    bool IsProgramSlotUsed(int32_t programIndex) const final;
    void SetStatusText(const std::string& text) final;
    int32_t LoadInstrument(int32_t programIndex, int32_t loadFlags, BPath path, int32_t quietOption) final;
    void NewDefaultInstrument(int32_t programIndex);
    int32_t ClearSlot(int32_t slot) final;
    int32_t RemoveProgram(int32_t programIndex) final;
    int32_t SaveProgram(int32_t slot, BPath file, BPath sampleFolder, int32_t o1, int32_t o2, int32_t o3, int32_t o4,
                        int32_t o5) final;
    int32_t SaveGroup(int32_t programIndex, int32_t groupIndex, BPath file, BPath sampleFolder, int32_t sampleMode,
                      int32_t absolutePaths, int32_t compress) final;
    bool IsProgramModified(int32_t programIndex) const final;
    bool HasVolatileSamples(int32_t programIndex) const final;
    bool HasPurgedZonesInEditedGroups(int32_t programIndex, int32_t groupIndex) const final;
    BPath GetProgramFilePath(int32_t programIndex) const final;
    BPath FindAdjacentFile(const BPath& path, bool next) const final;
    // The instrument's folder and its name made a file name ("qzi" added with the flag).
    BPath GetInstrumentSavePath(int32_t programIndex, bool withExtension) const final;
    BPath GetBankSavePath(int32_t slot, bool withExtension) const final;
    // A linked script's text from the instrument's script resources, ending
    // in a line break; false when the slot links nothing or nothing is read.
    bool ReadLinkedScriptSource(int32_t programIndex, int32_t scriptSlot, std::string& text) const final;
    // 0, else 4 (nothing changed).
    int32_t CreateInstrumentFromSamples(int32_t programIndex, const std::vector<BPath>& files) final;
    int32_t UpdateSlotWithProgress(int32_t programIndex, int32_t groupIndex, bool selectedGroups, bool direct) final;
    // 0 omni, 1..64 four ports of 16 channels.
    void SetSlotMidiChannel(int32_t slot, int32_t channel) final;
    int32_t GetSlotMidiChannel(int32_t slot) const final;
    void SetSlotMute(int32_t slot, bool mute) final;
    void SetSlotSolo(int32_t slot, bool solo) final;
    int32_t ResetSlotSoloMute(int32_t slot) final;
    void RemoveEmptyGroups(int32_t programIndex);
    void SetEditedProgram(int32_t programIndex) final;
    void FollowEditedGroup() final;
    void FollowLoadedInstrument(int32_t programIndex) final;
    int32_t GetEditedProgram() const final;
    void SetEngineBusy(bool busy) final;
    bool HasHostInterface() const override { return GetHostInterface() != nullptr; }
    OV::AB::InterfaceBase* GetHostInterface() const override { return nullptr; }
    BSlotOperations& SlotOperations() final { return *slotOps_; }
    const BSlotOperations& SlotOperations() const { return *slotOps_; }
    std::unique_lock<std::recursive_mutex> LockMultiScripts() final { return multiScriptGuard_.Use(); }
    BSlotStatus& SlotStatus() final;

    // --- Slot headers. UI thread; a slot outside 0..63 or an empty one reads as nothing.
    bool GetSlotSoloMute(int32_t slot, bool& solo, bool& mute) const final;
    int32_t GetSlotOutput(int32_t slot) const final;
    int32_t GetSlotOutputChannelCount(int32_t slot) const final;
    bool SetProgramOutputChannel(int32_t slot, int32_t output) final;
    int32_t GetDeviceOutputCount() const final;
    int32_t GetSampleLoadState(int32_t programIndex, bool wholeSlot) const final;
    int64_t GetSampleMemoryUsage(int32_t programIndex, bool wholeSlot) const final;
    int32_t GetPlayingVoiceCount(int32_t programIndex, bool wholeSlot) const final;
    int32_t GetMaxVoices(int32_t programIndex, bool wholeSlot) const final;
    void SetMaxVoices(int32_t programIndex, bool wholeSlot, int32_t voices) final;
    void ResetSampleMarkers(int32_t index, bool bank) final;
    bool TakePurgeActivity(int32_t slot) final;
    bool TakeSlotChangedFlag(int32_t slot) final;
    bool TakeStatusMessage(std::string& text) final;
    int32_t UpdateSlotLevels(int32_t slot, float* levels, int32_t count) const final;
    int32_t GetBankEntry(int32_t slot) const final;
    void SetBankEntry(int32_t slot, int32_t entry) final;
    bool TakeMidiActivity(int32_t slot) final;
    void UpdateUsageFlag();

    // --- Script slots and dispatch (the event built-ins and waits live in the script bridge).
    void RecompileScripts(int32_t index, bool wholeSlot) final;
    void UpdateScripts(int32_t index, bool bank = false, bool force = false) final;
    void ReinitialiseScripts(float previousRate);
    void RefreshMultiScripts(uint32_t changedSlots = 0) final;
    BScriptSlotEdits& ScriptSlotEdits() final { return scriptSlotEdits_; }
    BRecompileHold& RecompileHold() { return recompileHold_; }
    BScriptReads& ScriptReads() final;
    void RemoveScriptEntries(int32_t instrumentSlot, int32_t scriptSlot) final;
    virtual bool LoadLinkedScriptFile(const BProgram& program, int32_t scriptSlot, std::string& text);
    BScriptBridge& GetScriptBridge() { return *scriptBridge_; }
    void OnGroupCountChanged(BProgram& program) final;

protected:
    friend struct BEngineTestAccess;
    // Only the instrument is ever built; it attaches the host afterwards.
    BEngine();
    // Once a host block, before anything of it is rendered.
    virtual void OnProcessBlockStart(int32_t frames) {}

    // The host's block records: transport, parameters, listeners, load peak.
    std::unique_ptr<BHostBridge> hostBridge_;

private:
    // The channel table is taken from `buses` when given, else `table` is used as it is.
    void RunProcessBlock(OV::AB::AudioBlockList* buses, float* const* table, int32_t frames);
    // With the last engine the background loader and the streaming thread end.
    void ReleaseProcessServices();
    // Runs `setFlags` between two blocks and ends the voices (of `slot`, all for -1) that play
    // zones now purged; zones still sounding after the wait stay loaded, so no voice reads freed data.
    void PurgeZonesBetweenBlocks(int32_t slot, const std::function<void()>& setFlags);
    // The streaming mode the sub-block's voices start and read in.
    void FollowStreamingRequest();
    float ReadAutomatedValue(int32_t programIndex, int32_t parameterId, int32_t slot, int32_t groupIndex,
                             int32_t genericIndex) override;
    int32_t CountScriptControls(int32_t programIndex, int32_t scriptSlot, int32_t kind) const override;
    bool IsRenderThread() const override { return IsOnAudioThread(); }

    BPoolMem* secondPool_;
    std::unique_ptr<BLibraryPacker> libraryPacker_;
    std::unique_ptr<BScrivoSchemas> scrivoSchemas_;
    uint32_t dirtyBits_[32] = {};
    // The block render; render_ is its state as the engine's other sections read it.
    BRenderPipeline pipeline_{
        {*this, voicePool_, voiceRender_, rack_, audioTaskQueue_, streamingControl_, changeFlags_}};
    BEngineRenderState& render_ = pipeline_.State();
    // Reads the render state (built before), the queue, the rack and the voice ends (built after);
    // mutable, as queries that only read take the slot guard too.
    mutable BProcessingLocks locks_{render_, audioTaskQueue_, rack_, voiceRender_};
    // The master and transport section; reads the members it names once the engine is built.
    BMasterSection master_{rack_, render_, locks_, audioTaskQueue_, changeFlags_, hostBridge_, *this,
                           [this] { return GetHostLoad(); }};
    BPoolString outputConfigurationName_;
    BFormManager* formManager_ = nullptr;
    BEngineDialogs* engineDialogs_ = nullptr;
    std::unique_ptr<OV::GP::MemoryStream> messageStream_;
    BFrequencyArea frequencyArea_;
    BPoolMemInstance<PMThreadSync::UnlikelyConcurrent> enginePool_;
    // The scripts' host, with their pool, lexer and waits; outlives the rack.
    std::unique_ptr<BScriptBridge> scriptBridge_;
    // The process's settings, asked for once: each block reads two of them.
    const BAppSettings* settings_ = nullptr;
    // The number of the last status line the status bar took.
    uint64_t statusMessageSeen_ = 0;
    BEngineModelServices modelServices_{*this};
    std::unique_ptr<BBank> rack_;
    BOutputChannelRecords outputChannels_;
    BVoiceListGuard voiceListGuard_{this};
    BUIHandOver handOver_;
    AutoObj<BDYXResponse>& morphDisplay_ = MakeAutoObj<BDYXResponse>();
    BScriptControlHelp controlHelp_;
    BScriptSlotEdits scriptSlotEdits_{*this};
    BRecompileHold recompileHold_;
    BGroupReset groupReset_{*this};
    std::unique_ptr<BEngineServices> ownServices_ = std::make_unique<BEngineServices>();
    BEngineServices* services_ = nullptr;
    std::unique_ptr<BAuthoringLink> authoringLink_;
    BAudioTaskQueue audioTaskQueue_;
    std::unique_ptr<BEngineNotificationQueue> notifications_;
    std::unique_ptr<BSampleAnalysisWorker> analysisWorker_;
    std::unique_ptr<BWaveformOverviews> waveformOverviews_;
    std::unique_ptr<BEnginePanelQueries> panelQueries_;
    std::unique_ptr<BMorphLayerOperations> morphLayers_;
    std::unique_ptr<BBusSectionEdits> busSection_;
    bool pagesLocked_ = false;
    int32_t voiceCount_ = 32;
    BBackgroundLoadCounters loadCounters_;
    BBackgroundSampleLoads backgroundLoads_{loadCounters_};
    // The tempo the editing thread last rebuilt the instruments for; 0 none yet.
    float appliedTempoBpm_ = 0.0f;
    static BEventStage* CreateEventStage(BEngine* engine);
    std::unique_ptr<BEventStage> eventStage_{CreateEventStage(this)};
    BAutomationAssignments automation_{*this, rack_, locks_, audioTaskQueue_, render_, this};
    BVoiceRandom voiceRandom_;
    // The voice records, their copy blocks and the channel block ring; the stealing over them.
    BVoicePool voicePool_{audioTaskQueue_, enginePool_, kInitialVoiceCapacity};
    std::unique_ptr<BVoiceStealer> voiceStealer_;
    std::atomic<bool> rateChangedWhileRunning_{false};
    bool processingShutDown_ = false;
    BStreamingControl streamingControl_;
    // The voice render and the voice ends; the block render and the event stage hold it.
    BVoiceRenderer voiceRender_{render_, voicePool_, streamingControl_, rack_};
    BPreviewVoice previewVoice_{render_, voicePool_, voiceRender_, streamingControl_};
    BHostParameterNumbers hostParameters_{*this};
    std::atomic<int32_t> moduleSerial_{0};
    std::atomic<bool> uiNotificationPending_{false};
    std::atomic<bool> mappingChanged_{false};
    std::unique_ptr<BChangeFlags> changeFlags_;
    bool outputsInitialised_ = false;
    bool defaultsInitialised_ = false;
    std::unique_ptr<BEngineEditFollowUps> editFollowUps_;
    std::unique_ptr<BUndoRecorder> undo_;
    std::unique_ptr<BSlotOperations> slotOps_;
    BScriptControlCallbacks scriptControlCallbacks_;
    // What a multi script's readers hold instead of a slot's guard.
    BMultiScriptGuard multiScriptGuard_;
    // The script controls' guards, locks and readers' copies (BScriptControlAccess.h).
    std::unique_ptr<BScriptControlAccess> scriptControls_;
    std::unique_ptr<BScriptVariableReader> scriptReads_;
    BEngineStatisticsReader statistics_{*this};
    // A control the user worked on the panel makes the instrument modified.
    void MarkEditedByPanel(int32_t programIndex);
    // The services the engine answers itself: the script controls the host
    // parameters and their automation reach.
    static std::unique_ptr<BEngineServices> MakeOwnServices(BEngine& engine);
    friend class BEngineOwnServices;
};

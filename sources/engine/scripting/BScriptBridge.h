#pragma once
// The engine's answers to its scripts: event built-ins, the state a script
// reads (controllers, keys, transport, rack), its waits, and what a script
// leaves for other threads (status line, slot refreshes, controller-delivery
// requests). The scripts hold it as their host. Audio thread unless said:
// state is read and changed in place, nothing allocates or locks.

#include "engine/events/BEngineEvent.h"
#include "engine/processing/BEventScriptHooks.h"
#include "engine/scripting/BScriptBridgeHost.h"
#include "engine/sync/BAsyncCommandQueue.h"
#include "engine/scripting/BScriptRequests.h"
#include "engine/scripting/BScriptWaitList.h"
#include "memory/BPoolMem.h"
#include "script/ScriptHost.h"
#include "script/ScriptStatusText.h"
#include "script/ScriptWorkBudget.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class BAudioTaskQueue;
class BBank;
class BEngine;
class BEventStage;
class BProcessingLocks;
class BProgram;
class BScriptParser;
class BVoicePool;
class BVoiceRenderer;
class MIDIScanner;
struct BEngineRenderState;

class BScriptBridge final : public ScriptHost, public BEventScriptHooks {
public:
    // The engine's parts the answers read and change; the rack through its
    // owner's pointer. The bridge outlives the rack.
    struct Parts {
        BScriptBridgeHost& host;
        const std::unique_ptr<BBank>& rack;
        BVoicePool& voices;
        BVoiceRenderer& voiceRender;
        BEngineRenderState& render;
        BProcessingLocks& locks;
        BAudioTaskQueue& tasks;
    };
    explicit BScriptBridge(const Parts& parts);
    // The event stage, built after the bridge (it runs the bridge's waits);
    // set once, before the first block.
    void AttachEventStage(BEventStage& stage) { events_ = &stage; }
    ~BScriptBridge() override;
    BScriptBridge(const BScriptBridge&) = delete;
    BScriptBridge& operator=(const BScriptBridge&) = delete;

    // --- Engine state.
    // Script durations are counted at the engine's rate.
    float GetScriptSampleRate() const override;
    // After an engine rate change, on the thread that made it: the pending
    // waits and the queued events still to come (a script's timed notes),
    // counted in frames of the rate `from`, keep their time at `to`. The
    // running scripts and their notes go on as they are.
    void FollowSampleRate(float from, float to);
    double GetScriptTempo() const override;
    bool IsScriptTransportRunning() const override;

    // --- Event built-ins (bodies in BScriptBridgeEvents.cpp).
    int32_t CreateScriptNote(int32_t slot, int32_t script, const BEngineEvent* current,
                             const NoteRequest& request) override;
    bool NoteEventExists(int32_t slot, int32_t id) override;
    void IgnoreEvent(int32_t event, int32_t slot, int32_t script) override;
    void SetDontUseMachineMode(int32_t event, int32_t slot) override;
    void SetNeverTerminates(int32_t event, int32_t slot) override;
    void FadeIn(int32_t event, int32_t slot, float ms) override;
    void FadeOut(int32_t event, int32_t slot, int32_t frame, float ms, bool stop) override;
    void NoteOff(int32_t event, int32_t slot, int32_t source, int32_t time, bool inRelease, int32_t script,
                 bool noCallback) override;
    void ChangeEventMarks(int32_t event, int32_t slot, uint32_t marks, bool remove) override;
    int32_t EventMarksEqual(int32_t slot, int32_t id, int32_t value) override;
    void SetKillPriority(int32_t event, int32_t slot, int32_t priority) override;
    void SetEventPar(int32_t event, int32_t slot, int32_t parameter, int32_t value, int32_t index,
                     int32_t frame) override;
    int32_t GetEventPar(int32_t id, int32_t slot, int32_t parameter, int32_t index) override;
    int32_t GetScriptGroupCount(int32_t slot) const override;
    int32_t GetEventIds(int32_t slot, int32_t* ids, int32_t capacity) override;
    bool CreateControllerEvent(int32_t channel, int32_t slot, int32_t source, int32_t script, int32_t command,
                               int32_t number, int32_t value, int32_t time) override;
    bool CreateMidiEvent(int32_t script, int32_t channel, int32_t command, int32_t byte1, int32_t byte2,
                         int32_t time) override;
    bool InstrumentExists(int32_t instrumentIndex) override;
    void RedirectMidi(int32_t event, int32_t instrumentIndex) override;
    int32_t GetOutputChannelKind(int32_t channel, int32_t& auxIndex) override;
    void RedirectOutput(int32_t event, int32_t slot, int32_t output) override;
    bool RequestControllerDelivery(int32_t slot, int32_t controller) override;
    void ResetReleaseTriggerTimer(int32_t slot, int32_t note, int32_t frame) override;
    bool ScaleTimeWithPitch(int32_t id, int32_t slot, int32_t time, int32_t& out) override;
    int32_t GetEventStatus(int32_t slot, int32_t id) override;
    // A note released: the notes scripts played to follow it end with it.
    void ReleaseFollowingNotes(const BEngineEvent& record, int32_t time) override;
    // Controllers (0..128, 128 pitch bend) whose delivery a script asked for,
    // per slot; served and cleared by their reader.
    bool IsControllerDeliveryRequested(int32_t slot, int32_t controller) const
    {
        return requests_.IsControllerDeliveryRequested(slot, controller);
    }
    void ClearControllerDeliveryRequest(int32_t slot, int32_t controller)
    {
        requests_.ClearControllerDeliveryRequest(slot, controller);
    }

    // --- Waits (bodies in BScriptBridgeWaits.cpp).
    ScriptWaitRecord* AllocateWaitRecord() override;
    void StopWaits(int32_t instanceId, int32_t flag) override;
    bool IsAsyncIdPending(int32_t asyncId) const override;
    // The pending waits of one script (script slot -1: of every script of the
    // instrument, instrument slot -1: of the multi) are dropped unresumed.
    // Audio thread, or while it stands.
    void RemovePendingWaits(int32_t instrumentSlot, int32_t scriptSlot);
    // Event-stage steps of the waits: due records of the sub-block resume in
    // time order; at its end the rest age by the sub-block.
    void ScheduleScriptWaits(int32_t frames) override;
    // Resumes the earliest record due before `limit`; false when none was due.
    bool ResumeNextScriptWait(int64_t limit) override;
    void AgeScriptWaits(int32_t frames) override;
    // The script of an instrument slot (-1 the multi) and script slot, or null.
    BScriptParser* FindScript(int32_t instrumentSlot, int32_t scriptSlot) const;
    BScriptWaitList& GetScriptWaits() { return *waits_; }
    bool HasPendingWaits() const override { return waits_->GetPendingCount() > 0; }
    bool HasNothingScheduled() const override { return tickedWriteCount_ == 0 && !HasPendingWaits(); }

    // --- Sample analysis (bodies in BScriptBridgeAnalysis.cpp): in init run
    // through the engine's dispatcher at once, elsewhere queued for the UI
    // thread. The completion runs while the audio thread stands: the waits of
    // the id become due and the script's async_complete runs with the id.
    int32_t FindScriptZoneIndex(int32_t instrumentSlot, int32_t zoneId) const override;
    void RunSampleAnalysisNow(const SampleAnalysisCall& request) override;
    int32_t QueueSampleAnalysis(const SampleAnalysisCall& request) override;
    void CompleteScriptAsync(BScriptParser* script, int32_t asyncId, bool success);

    // --- Keyboard, key storage and instrument built-ins (bodies in
    // BScriptBridgeBuiltins.cpp). `program` is a program index.
    void SetScriptKeyType(int32_t program, int32_t key, int32_t type) override;
    void SetScriptKeyColour(int32_t program, int32_t key, int32_t colour) override;
    void SetScriptKeyPressed(int32_t program, int32_t key, int32_t state) override;
    void SetScriptKeyName(int32_t program, int32_t key, const char* name) override;
    int32_t GetScriptKeyInfo(int32_t program, int32_t key, int32_t kind) const override;
    void GetScriptKeyName(int32_t program, int32_t key, char* out, size_t size) const override;
    void GetScriptKeyRangeName(int32_t program, int32_t key, char* out, size_t size) const override;
    bool SetScriptKeyRange(int32_t program, int32_t low, int32_t high, const char* name) override;
    void RemoveScriptKeyRange(int32_t program, int32_t key) override;
    int32_t GetScriptKeyRangeBound(int32_t program, int32_t key, bool highest) const override;
    void SetScriptKeyPressedSupport(int32_t program, int32_t mode) override;
    void SetScriptTouchstrip(int32_t program, int32_t strip, int32_t type, int32_t value) override;
    bool CreatePgsKey(int32_t program, const char* name, int32_t size) override;
    bool CreatePgsStringKey(int32_t program, const char* name) override;
    bool HasPgsKey(int32_t program, const char* name) const override;
    bool HasPgsStringKey(int32_t program, const char* name) const override;
    bool GetPgsKeyValue(int32_t program, const char* name, int32_t index, int32_t& value) const override;
    bool SetPgsKeyValue(int32_t program, const char* name, int32_t index, int32_t value) override;
    bool GetPgsStringKeyValue(int32_t program, const char* name, char* out, size_t size) const override;
    bool SetPgsStringKeyValue(int32_t program, const char* name, const char* text) override;
    bool PostPgsChanged(int32_t program, int32_t scriptSlot) override;
    void SetScriptUiWidth(int32_t program, int32_t scriptSlot, int32_t width) override;
    // The instrument's panel and library settings and the zone reads (bodies
    // in BScriptBridgeInstrumentPanel.cpp).
    int32_t GetScriptUiWidth(int32_t program, int32_t scriptSlot) const override;
    void SetScriptInstrumentIconShown(int32_t program, bool shown) override;
    void SetScriptPanelColour(int32_t program, uint32_t colour) override;
    void SetScriptSlotTitle(int32_t program, int32_t scriptSlot, const char* title) override;
    void SetScriptDynamicParameterName(int32_t program, int32_t index, const char* name) override;
    void SetScriptInstrumentText(int32_t program, int32_t which, const char* text, bool addLine) override;
    void GetScriptInstrumentText(int32_t program, int32_t which, char* out, size_t size) const override;
    bool GetScriptZoneValue(int32_t program, int32_t zoneId, int32_t parameter, int32_t& integer,
                            double& real) const override;
    bool GetScriptZoneLoop(int32_t program, int32_t zoneId, int32_t loop, LoopValues& values) const override;
    bool GetScriptZoneSamplePath(int32_t program, int32_t zoneId, std::string& path) const override;
    void SetScriptSnapshotType(int32_t program, int32_t type) override;
    int32_t GetScriptVoiceLimit(int32_t program, int32_t type) const override;
    bool SetScriptVoiceLimit(int32_t program, int32_t type, int32_t count) override;
    int32_t GetScriptGroupParameter(int32_t program, int32_t group, int32_t kind) const override;
    bool IsScriptGroupPurged(int32_t program, int32_t group) const override;
    bool MarkScriptGroupPurge(int32_t program, int32_t group, bool load) override;
    bool IsScriptZoneEmpty(int32_t program, int32_t zoneId) const override;
    // The slice and group reads (BScriptBridgeSlices.cpp).
    int32_t GetScriptSliceValue(int32_t program, int32_t owner, bool ownerIsGroup, SliceQuery query,
                                int32_t index) const override;
    int32_t FindScriptGroup(int32_t program, const char* name) const override;
    int32_t FindScriptModulation(int32_t program, int32_t group, int32_t modulator, const char* name) const override;
    int32_t FindScriptZoneBySampleName(int32_t program, const char* name) const override;
    void GetScriptGroupName(int32_t program, int32_t group, char* out, size_t size) const override;
    void GetScriptOutputChannelName(int32_t output, char* out, size_t size) const override;
    // User zones (bodies in BScriptBridgeUserZones.cpp).
    bool IsScriptUserZone(int32_t program, int32_t zoneId) const override;
    bool SetScriptZoneParameter(int32_t program, int32_t zoneId, int32_t parameter, int32_t value) override;
    bool SetScriptZoneLoopParameter(int32_t program, int32_t zoneId, int32_t loop, int32_t parameter,
                                    double value) override;
    bool ReplaceScriptZoneSample(int32_t program, int32_t zoneId, const char* path) override;
    // The MIDI file object (bodies in BScriptBridgeMidiFile.cpp).
    int32_t MoveScriptMidiCursor(int32_t program, int32_t kind, int32_t track, int32_t position) override;
    int32_t GetScriptMidiField(int32_t program, int32_t id, int32_t field, int32_t mark) const override;
    void SetScriptMidiField(int32_t program, int32_t selector, int32_t field, int32_t value, int32_t mode) override;
    int32_t InsertScriptMidiEvent(int32_t program, int32_t track, int32_t position, int32_t command, int32_t byte1,
                                  int32_t byte2) override;
    void RemoveScriptMidiEvents(int32_t program, int32_t selector) override;
    int32_t SetScriptMidiExportArea(int32_t program, const char* name, int32_t start, int32_t end,
                                    int32_t firstTrack, int32_t lastTrack) override;
    void SetScriptMidiExportAreaCount(int32_t program, int32_t count) override;
    void CopyScriptMidiExportArea(int32_t program, int32_t index) override;
    int32_t GetScriptMidiTrackCount(int32_t program) const override;
    int32_t GetScriptMidiEventCount(int32_t program) const override;
    bool LoadScriptMidiFile(int32_t program, const char* path) override;
    bool InsertScriptMidiFile(int32_t program, const char* path, int32_t track, int32_t position,
                              int32_t mode) override;
    bool ResizeScriptMidiObject(int32_t program, int32_t size) override;
    // The MIDI file object's file written (code 659), read (658) or resized
    // (512) for a record the scripts queued; editing thread. The same folder
    // checks as a load in init.
    bool SaveScriptMidiFile(int32_t program, const char* path);
    bool RunMidiFileCommand(const BAsyncCommand& command);
    bool PostScriptAsyncCommand(const AsyncCommand& command) override;
    std::filesystem::path ResolveScriptArrayFile(int32_t program, const char* name, int32_t mode, const char* path,
                                                 bool save) override;
    bool ReadScriptArrayResource(int32_t program, const char* name, std::string& text) override;
    const ov::scrivo::tessaro_designer::DesignerTypes* GetScriptDesignerTypes() const override;
    bool ReadScriptPerformanceView(int32_t program, const char* name, std::string& text) override;
    // --- Engine parameters (bodies in BScriptBridgeEngineParameters.cpp).
    double GetScriptEngineParameter(int32_t program, const EngineParAddress& at, bool integer) const override;
    double GetScriptMasterVolume() const override;
    void SetScriptMasterVolume(double position) override;
    bool GetScriptMasterVolumeText(char* out, size_t size) const override;
    double GetScriptMasterTune() const override;
    void SetScriptMasterTune(double ratio) override;
    int32_t GetScriptSlotMidiChannel(int32_t slot) const override;
    void SetScriptSlotMidiChannel(int32_t slot, int32_t channel) override;
    bool GetScriptEngineParameterText(int32_t program, const EngineParAddress& at, char* out,
                                      size_t size) const override;
    bool SetScriptEngineParameter(int32_t program, const EngineParAddress& at, bool integer, double value,
                                  int32_t eventTime = -1) override;
    bool SetScriptModuleType(int32_t program, const EngineParAddress& at, int32_t value) override;
    bool LoadScriptImpulseResponse(int32_t program, const char* path, int32_t slot, int32_t chain) override;
    // What the scripts left for later; its consumer takes the records.
    BAsyncCommandQueue& GetAsyncCommands() { return asyncCommands_; }
    // The consumer (bodies in BScriptBridgeAsync.cpp): the UI thread's drain
    // runs every pending record under its slot's guard, then the caller's
    // async_complete while the audio thread stands.
    void RunAsyncCommands();

    // --- Answers (bodies in BScriptBridge.cpp). `slot` is the script's owner
    // as the scripts know it: a program index (slot x 128 + entry), -1 the multi.
    int32_t GetScriptControllerValue(int32_t slot, int32_t channel, int32_t index) const override;
    bool IsScriptControllerTouched(int32_t slot, int32_t channel, int32_t index) const override;
    int32_t GetScriptPolyAftertouch(int32_t slot, int32_t channel, int32_t key) const override;
    bool IsScriptKeyDown(int32_t slot, int32_t scriptSlot, int32_t key) const override;
    int64_t GetScriptFramesSinceNoteOn(int32_t slot, int32_t scriptSlot, int32_t key) const override;
    int64_t GetScriptFrameCounter() const override;
    ScriptWorkBudget* GetScriptWorkBudget() override { return &workBudget_; }
    bool IsScriptTransportActive() const override;
    void GetScriptTransport(ScriptTransportState& state) const override;
    int32_t GetScriptSlotType(int32_t slot) const override;
    int32_t GetScriptSlotGuiIndex(int32_t slot) const override;
    int32_t GetScriptSlotFromGuiIndex(int32_t guiIndex) const override;
    bool HasScriptInstrument(int32_t slot) const override;
    bool IsScriptOutputActive(int32_t channel) const override;
    int32_t GetScriptZoneCount(int32_t slot) const override;
    int32_t GetScriptReferenceGroup(int32_t slot) const override;
    bool IsScriptGroupSelected(int32_t slot, int32_t group) const override;
    int32_t GetScriptUserZoneIdCount(int32_t slot) const override;
    int32_t GetScriptUserZoneId(int32_t slot, int32_t index) const override;
    int32_t GetScriptOutputChannelCount() const override;
    int32_t GetScriptMultiReferenceSlot() const override;
    int32_t GetScriptSelectedInstrument() const override;
    int32_t GetScriptVoicesTotal() const override;
    int32_t GetScriptVoicesInInstrument(int32_t slot) const override;
    int32_t ComputeGroupsAffected(int32_t instrumentSlot, int32_t channel, int32_t note, int32_t velocity,
                                  int32_t source, int32_t* groups, int32_t capacity) override;
    int32_t ComputeSlotsAffected(int32_t channel, int32_t* slots, int32_t capacity) override;
    void SetScriptUserZoneCount(int32_t instrumentSlot, int32_t scriptSlot, int32_t count) override;
    int32_t AllocateScriptAsyncId(int32_t channel, int32_t instrumentSlot, int32_t scriptSlot) override;
    void RememberScriptTransportState() override;
    void RefreshScriptSlot(int32_t instrumentSlot, int32_t scriptSlot) override;
    void SetScriptStatusText(const char* text) override;
    bool IsScriptDebuggerAttached() const override;
    void SendScriptLogRecord(const ScriptLogRecord& record) override;
    const char* GetScriptInstrumentName(int32_t instrumentSlot) const override;
    bool AddScriptAutomation(int32_t instrumentSlot, int32_t scriptSlot, int32_t automationSlot, int32_t automationId,
                             int32_t entry) override;
    void SetScriptListener(int32_t instrumentSlot, int32_t scriptSlot, int32_t signal, int32_t rate) override;
    void ChangeScriptListener(int32_t instrumentSlot, int32_t scriptSlot, int32_t signal, int32_t rate) override;
    void SetScriptControlHelp(int32_t instrumentSlot, int32_t scriptSlot, int32_t kind, int32_t index,
                              const char* text) override;
    bool FindScriptControlHelp(int32_t instrumentSlot, int32_t scriptSlot, int32_t kind, int32_t index,
                               std::string& text) const override;
    std::filesystem::path ResolveScriptPanelPath(int32_t program, const char* path) const override;
    std::string GetScriptFolderText(int32_t program, int32_t kind) const override;

    // --- The work budget. At the start of every host buffer: its share for
    // every script of the engine, the buffer's resumed waits included.
    void StartBufferWork(int32_t frames);
    // The same at the engine's rate `rate`; inline, as the host block calls it
    // every buffer and the call cost more than the body.
    void StartBufferWork(int32_t frames, float rate)
    {
        if (frames != shareFrames_ || rate != shareRate_) {
            shareFrames_ = frames;
            shareRate_ = rate;
            shareLimit_ = ScriptWorkBudget::ForBuffer(frames, rate);
        }
        workBudget_.Start(shareLimit_);
    }
    const ScriptWorkBudget& GetWorkBudget() const { return workBudget_; }

    // --- What other threads take from the scripts.
    // The status line scripts write; the front end takes it when changed.
    ScriptStatusText& GetScriptStatusText() { return statusText_; }
    // The transport's running flag as the last init callback saw it.
    bool GetScriptTransportRemembered() const { return transportRemembered_.load(std::memory_order_relaxed); }
    // Script slots whose state the front end should refresh, bit per script
    // slot of the rack slot; taken and cleared by the reader. Any thread.
    uint8_t TakeScriptSlotRefresh(int32_t rackSlot) { return requests_.TakeSlotRefresh(rackSlot); }

    // --- Compiling (editing thread).
    // The lexer every script of this engine compiles with.
    MIDIScanner* GetScriptLexer() const { return lexer_.get(); }
    // Names, texts and array elements of every script variable of this engine.
    BPoolMem* GetScriptPool() { return &pool_; }
    // The blank event the init callbacks run with.
    BEngineEvent& GetScriptInitEvent() { return initEvent_; }
    // Recompiles in progress on this thread: their nested calls find the slot
    // locked already. Per thread, as recompiles of other slots run beside.
    static void EnterRecompile() { ++recompileDepth_; }
    static void LeaveRecompile() { --recompileDepth_; }
    static bool IsRecompiling() { return recompileDepth_ > 0; }

private:
    // Slot x 128 + entry; null for another index or an empty entry.
    BProgram* Program(int32_t programIndex) const;
    // The engine the program lives in; null without the program.
    BEngine* EngineOf(int32_t program) const;
    // A queued set_engine_par (its code the parameter id) on the editing thread.
    bool RunEngineParameterCommand(const BAsyncCommand& command);
    bool WriteEngineParameter(int32_t program, const EngineParAddress& at, bool integer, double value);
    // Audio thread, at each sub-block's start: the writes whose tick came.
    void ApplyDueParameterWrites();

    // A callback's write waits for the control tick of its event, as a
    // learned controller's value does: it is heard from the same frame at
    // every host buffer length. The script reads it back at once.
    struct TickedWrite {
        int64_t tick = 0;
        int32_t program = 0;
        EngineParAddress at;
        bool integer = false;
        double value = 0.0;
    };
    static constexpr int32_t kTickedWriteCapacity = 64;
    TickedWrite tickedWrites_[kTickedWriteCapacity];
    int32_t tickedWriteCount_ = 0;
    // One wake-up record in the notification queue per batch of commands.
    void WakeAsyncCommandConsumer();
    bool RunAsyncCommand(const BAsyncCommand& command);
    // reset_engine: the engine's processing (slot < 0) or one slot's is
    // locked and released once.
    bool SynchroniseWithProcessing(int32_t slot);
    // An instrument file into a slot, or with `step` the next (> 0) or the
    // previous file beside the slot's own.
    bool LoadScriptPatch(int32_t slot, const char* path, int32_t step);
    // The script that posted the record, null when it was compiled again since.
    BScriptParser* FindCallingScript(const BAsyncCommand& command) const;
    // The instrument's data folder (where it is saved, else read from) first,
    // so that relative names lie there; then the user's, the instrument's
    // resource folder and its library's folder (empty when it has none).
    std::vector<std::filesystem::path> ScriptFileFolders(int32_t program) const;
    // A save (509) or load (510) of a script's array file (bodies in
    // BScriptBridgeArrayFile.cpp); the script's array is read and written
    // while the audio thread stands.
    bool RunArrayFileCommand(const BAsyncCommand& command);
    // The file the user picks for a dialog request; empty when cancelled.
    std::filesystem::path ChooseScriptArrayFile(int32_t program, bool save) const;
    // A script file's message (arrays, MIDI files) in the status line and the script log.
    void ReportScriptFileMessage(int32_t program, const std::string& text);
    bool RunArrayFile(const BAsyncCommand& command);
    // Set while the drain runs an array file command (its last message kept).
    bool collectArrayMessages_ = false;
    std::string collectedArrayMessage_;

    BScriptBridgeHost& host_;
    const std::unique_ptr<BBank>& rack_;
    BVoicePool& voices_;
    BVoiceRenderer& voiceRender_;
    BEngineRenderState& render_;
    BProcessingLocks& locks_;
    BAudioTaskQueue& tasks_;
    BEventStage* events_ = nullptr;
    // Set once a script plays a note that ends with another: until then no
    // note-off has followers to look for among the held notes.
    bool followersPlayed_ = false;

    BScriptRequests requests_;
    ScriptStatusText statusText_;
    // Until the first buffer, as much as a callback has without an engine.
    ScriptWorkBudget workBudget_;
    // The last buffer's length, rate and share: most buffers repeat them,
    // and the share is a division.
    int32_t shareFrames_ = -1;
    float shareRate_ = 0.0f;
    int64_t shareLimit_ = 0;
    BAsyncCommandQueue asyncCommands_;
    std::atomic<bool> asyncWakePosted_{false};
    std::atomic<bool> transportRemembered_{false};

    // Script variables keep their storage here until their scripts are reset.
    BPoolMemInstance<PMThreadSync::UnlikelyConcurrent> pool_;
    std::unique_ptr<MIDIScanner> lexer_;
    // The wait pool and pending list of every script of the engine.
    std::unique_ptr<BScriptWaitList> waits_ = std::make_unique<BScriptWaitList>();
    BEngineEvent initEvent_;
    BEngineEvent asyncCompleteEvent_;
    static inline thread_local int32_t recompileDepth_ = 0;
};

// The update that follows the groups a script purged, for the instrument
// (negative: every slot). Above about 100 KB of sample data it runs with the
// "Progress" window when the engine has dialogs; one such update at a time,
// a request meanwhile does nothing. Editing thread, holding no slot's guard.
// False when the instrument is not there.
bool UpdatePurgedGroupSamples(BEngine& engine, int32_t programIndex);

#pragma once
// The engine root: the rack of 64 instrument slots, the voices, the record
// pools of the event stage and the script runtime, the auxiliary processing
// threads and the engine's own memory pool. Every capacity is fixed when the
// engine is built (or by Prepare while processing is stopped), so that the
// audio thread and the processing threads never allocate.

#include "engine/core/BAudioTaskQueue.h"
#include "engine/core/BDYXResponse.h"
#include "engine/core/BDsp.h"
#include "engine/core/BUIHandOver.h"
#include "engine/core/BVoiceListGuard.h"
#include "engine/memory/BHeapMem.h"
#include "engine/memory/BPoolMem.h"
#include "engine/memory/BPoolString.h"
#include "engine/parameters/BEngineServices.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BZoneLevelEnv.h"
#include "platform/Event.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BBackgroundLoader;
class BBank;
class BEngineDialogs;
class BFormManager;
class BLibraryPacker;
class BProgram;
class BStreamingEngine;
class BUIMessageQueue;

namespace OV::AB {
class Transport;
}
namespace OV::GP {
class MemoryStream;
}
namespace ov::scrivo {
class ScrivoDebuggingClient;
}

class BEngine : public BDsp {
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

    static constexpr int32_t kVoiceRecordBytes = 2048;
    static constexpr int32_t kInitialVoiceCapacity = 16;
    static constexpr int32_t kInitialOutputChannelCapacity = 64;
    static constexpr int32_t kOutputChannelRecordBytes = 2112;

    static constexpr uint32_t kRenderHeaderBytes = 64 * 1024;
    static constexpr uint32_t kRenderAreaBytes = 1183760;
    static constexpr uint32_t kRenderAreasBytes = kRenderHeaderBytes + kMaxProcessingThreads * kRenderAreaBytes;
    static constexpr uint32_t kSpectralAreaBytes = 871488;
    static constexpr uint64_t kEnginePoolChunkSize = 16 * 1024 * 1024;

    static constexpr int32_t kLibraryPackerLimit = 2000;
    static constexpr uint32_t kMessageStreamBytes = 16384;
    static constexpr float kMessageStreamGrowth = 1.7f;

    // Thread-control states: 1 the voice stage, 2 the group and bus stage,
    // 3 tells the auxiliary threads to end.
    static constexpr int32_t kStageVoices = 1;
    static constexpr int32_t kStageGroupsAndBuses = 2;
    static constexpr int32_t kStageExit = 3;

    // One auxiliary processing thread (index 1 to 15); it sleeps on its wake
    // event until the render stage or the teardown wakes it.
    class AuxProcessThread {
    public:
        BEngine* engine = nullptr;
        int32_t index = 0;
        std::atomic<int32_t> startCounter{0};
        std::thread thread;
        std::string name;
        // Wake-ups handled; the render stage waits on it.
        std::atomic<int64_t> passes{0};

        // Returns once the thread runs and has named itself.
        void Start(BEngine* owner, int32_t threadIndex);

    private:
        void Run(std::promise<void> started);
    };

    ~BEngine() override;

    BVoiceListGuard* GetVoiceListGuard() override { return &voiceListGuard_; }
    // The per-thread voice work lists, then the voice records, for the voice
    // capacity. Only while processing is stopped; 0 ok, 1 out of memory.
    int32_t Prepare() override;
    void SetVoiceCapacity(int32_t capacity) { voiceCapacity_ = capacity; }

    virtual void SetDirtyBit(int32_t bit);
    bool GetDirtyBit(int32_t bit) const;
    virtual float GetMasterTune() const;
    virtual void SetHostMode(int32_t mode) { hostMode_ = mode; }
    virtual bool IsHostActive() const { return true; }
    virtual float GetHostLoad() const { return 0.0f; }
    bool IsDebuggerConnected() const;
    // The link to the authoring tool, or null when it could not be made.
    ov::scrivo::ScrivoDebuggingClient* GetDebuggingClient() const { return debuggingClient_.get(); }

    BBank* GetRack() const { return rack_.get(); }
    // Slot x 128 + entry (0 to 8191); null for another index or an empty entry.
    BProgram* GetProgram(int32_t programIndex) const;

    // The engine's own pool (programs' lists, groups and zones).
    BPoolMem* GetEnginePool() { return &enginePool_; }
    // The process-wide pool of the output channel records and other records.
    BPoolMem* GetSecondPool() const { return secondPool_; }

    BRecordList& GetVoices() { return voices_; }
    BRecordList& GetEventRecordList(int32_t index) { return eventRecordLists_[index]; }
    // number 1 to 12
    BRecordList& GetFurtherRecordList(int32_t number) { return furtherRecordLists_[number - 1]; }

    AuxProcessThread& GetAuxThread(int32_t index) { return auxThreads_[index]; }
    platform::Event& GetWakeEvent(int32_t index) { return wakeEvents_[index]; }
    std::atomic<int32_t>& GetThreadControlState() { return threadControl_; }

    const BHeapMem& GetRenderAreas() const { return renderAreas_; }
    uint8_t* GetRenderArea(int32_t thread) const;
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
    platform::Event& GetProcessingStopEvent() { return processingStopEvent_; }
    platform::Event& GetProcessingResumeEvent() { return processingResumeEvent_; }
    float GetMetronomeGain() const { return metronomeGain_; }
    uint64_t GetConstructionTick() const { return constructionTick_; }

    void SetFormManager(BFormManager* manager) { formManager_ = manager; }
    BFormManager* GetFormManager() const { return formManager_; }
    void SetEngineDialogs(BEngineDialogs* dialogs) { engineDialogs_ = dialogs; }
    BEngineDialogs* GetEngineDialogs() const { return engineDialogs_; }
    OV::AB::Transport* GetHostClock() const { return hostClock_; }
    const double* GetHostTempo() const { return hostTempo_; }

    // --- Parameter access by id (engine/parameters).
    // Reads one parameter in the asked value kind into `result`; never fails
    // visibly (a parameter that does not apply reads as 0, "" or "applies").
    BParameterCell* GetEngineParameter(BParameterCell* result, int32_t programIndex, int32_t id, int32_t valueKind,
                                       int32_t slotIndex, int32_t groupIndex, int32_t genericIndex);
    // Writes one parameter; a BParameterWriteResult.
    int32_t SetEngineParameter(int32_t programIndex, int32_t id, int32_t valueKind, const BParameterCell* value,
                               int32_t slotIndex, int32_t groupIndex, int32_t genericIndex, bool singleObject,
                               bool callerExcluded, bool refreshEffects, bool streaming);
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
    BDYXResponse& GetMorphDisplay() { return morphDisplay_; }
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
    static BStreamingEngine& GetStreamingEngine();
    static BBackgroundLoader& GetBackgroundLoader();

protected:
    // Only the instrument is ever built; it attaches the host afterwards.
    BEngine();

    OV::AB::Transport* hostClock_ = nullptr;
    const double* hostTempo_ = nullptr;
    int32_t hostMode_ = 0;

private:
    void BuildRecordLists();
    void PrepareSpectralArea();
    void StartAuxThreads();
    void StopAuxThreads();
    void RegisterEngine();
    void UnregisterEngine();

    BPoolMem* secondPool_;

    std::unique_ptr<BLibraryPacker> libraryPacker_;
    BRecordList voices_;
    float scalar95_ = 9.5f;
    int64_t samplePosition_ = -1;
    int32_t samplePositionIndex_ = -1;
    uint32_t dirtyBits_[32] = {};

    platform::Event processingStopEvent_;
    uint64_t constructionTime_ = 0;
    platform::Event processingResumeEvent_;
    uint8_t stateBlock_[128] = {};
    BPoolString outputConfigurationName_;
    uint64_t constructionTick_ = 0;

    platform::Event wakeEvents_[kMaxProcessingThreads];
    AuxProcessThread auxThreads_[kMaxProcessingThreads];
    std::atomic<int32_t> threadControl_{0};

    BFormManager* formManager_ = nullptr;
    BEngineDialogs* engineDialogs_ = nullptr;
    std::unique_ptr<OV::GP::MemoryStream> pendingStateStream_;
    std::unique_ptr<OV::GP::MemoryStream> messageStream_;
    uint8_t statePending_ = 0;

    BRecordList eventRecordLists_[kEventRecordListCount];
    BRecordList furtherRecordLists_[kFurtherRecordListCount];

    BHeapMem renderAreas_{true};
    uint8_t* renderAreaStart_ = nullptr;
    uint8_t* firstRenderArea_ = nullptr;
    BHeapMem spectralArea_{true};
    std::future<void> spectralTask_;
    BPoolMemInstance<PMThreadSync::UnlikelyConcurrent> enginePool_;
    platform::Event thirdEvent_;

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
    BDYXResponse morphDisplay_;
    std::unique_ptr<BEngineServices> ownServices_ = std::make_unique<BEngineServices>();
    BEngineServices* services_ = nullptr;

    std::unique_ptr<ov::scrivo::ScrivoDebuggingClient> debuggingClient_;
    BAudioTaskQueue audioTaskQueue_;
    std::unique_ptr<BUIMessageQueue> messageQueue_;
    bool pagesLocked_ = false;
};

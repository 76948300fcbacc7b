#include "engine/core/BEngine.h"

#include "engine/control/BEnginePanelQueries.h"
#include "engine/editing/BBusSectionEdits.h"
#include "engine/editing/BMorphLayerOperations.h"

#include "dsp/BufferKernels.h"
#include "engine/processing/BChangeFlags.h"
#include "engine/core/BLibraryPacker.h"
#include "engine/core/BScriptControlAccess.h"
#include "engine/core/BScriptVariableReader.h"
#include "engine/core/BEngineNotificationQueue.h"
#include "uia/EventTimer.h"
#include "uia/MonotonicClock.h"
#include "engine/core/BEngineEditFollowUps.h"
#include "engine/core/BEngineRegistry.h"
#include "engine/core/BSampleAnalysisWorker.h"
#include "engine/core/BUndoRecorder.h"
#include "engine/processing/BWorkerThread.h"
#include "engine/editing/BSlotOperations.h"
#include "engine/editing/BWaveformOverviews.h"
#include "engine/editing/BZoneEditor.h"
#include "engine/modulation/UnitCreationTable.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/BHostBridge.h"
#include "engine/renderdata/BVoice.h"
#include "engine/scripting/BScriptBridge.h"
#include "engine/voices/BVoiceStealer.h"
#include "formats/files/BAppSettings.h"
#include "gp/MemoryStream.h"
#include "memory/SampleMemory.h"
#include "script/BScriptParser.h"
#include "engine/control/BAuthoringLink.h"
#include "scrivointegration/ScrivoDebuggingClient.h"

#include "engine/core/BScriptControlReaders.h"
#include "engine/core/BScrivoSchemas.h"

#include <algorithm>
#include <mutex>

static_assert(BRenderPipeline::kMaxThreads == BDsp::kMaxProcessingThreads, "one render area and aux thread slot per processing thread");

BEngine::BEngine()
    : hostBridge_(std::make_unique<BHostBridge>()),
      secondPool_(GetGlobalBufferPool()),
      scriptBridge_(std::make_unique<BScriptBridge>(
          BScriptBridge::Parts{*this, rack_, voicePool_, voiceRender_, render_, locks_, audioTaskQueue_})),
      voiceStealer_(std::make_unique<BVoiceStealer>(voicePool_, render_)),
      changeFlags_(std::make_unique<BChangeFlags>()),
      editFollowUps_(std::make_unique<BEngineEditFollowUps>(*this)),
      undo_(std::make_unique<BUndoRecorder>(*this, locks_)),
      slotOps_(std::make_unique<BSlotOperations>(
          BEditContext{*this, locks_, audioTaskQueue_, *undo_, modelServices_, *editFollowUps_}))
{
    settings_ = &BAppSettings::Get();
    waveformOverviews_ = std::make_unique<BWaveformOverviews>();
    panelQueries_ = std::make_unique<BEnginePanelQueries>(BEnginePanelQueries::Parts{
        *this, locks_, *waveformOverviews_, morphDisplay_.Get(), voiceRender_, *eventStage_});
    morphLayers_ = std::make_unique<BMorphLayerOperations>(modelServices_, *this);
    busSection_ = std::make_unique<BBusSectionEdits>(modelServices_, locks_);
    ownServices_ = MakeOwnServices(*this);
    scriptControls_ = std::make_unique<BScriptControlAccess>(rack_, locks_, eventStage_, multiScriptGuard_);
    scriptReads_ = std::make_unique<BScriptVariableReader>(*scriptControls_);
    zoneEditor_ = std::make_unique<BZoneEditor>(
        BEditContext{*this, locks_, audioTaskQueue_, *undo_, modelServices_, *editFollowUps_});
    scriptBridge_->AttachEventStage(*eventStage_);
    if (secondPool_ == nullptr)
        throw BEngineConstructionError("the engine memory pools are not set up");

    // Groups make their modulators, machines and effects through this table.
    InstallUnitCreation();
    // The kernels' vector forms follow the processor, decided once per process.
    static std::once_flag vectorFlagsSet;
    std::call_once(vectorFlagsSet, InitVectorFlags);

    messageStream_ = std::make_unique<OV::GP::MemoryStream>();

    frequencyArea_.Start(globalPool_, kSpectralAreaBytes);
    try {
        libraryPacker_ = std::make_unique<BLibraryPacker>(kLibraryPackerLimit, this);
        // Ages are read on the clock the drain's timer runs on, so that the
        // waits of the coalesced records pass as its ticks do.
        const OV::UIA::EventTimerManager* timers = OV::UIA::EventTimerManager::instance();
        notifications_ = std::make_unique<BEngineNotificationQueue>(
            [this](const BEngineNotification& record) { ExecuteRequest(record); },
            timers != nullptr ? timers->clock() : OV::UIA::MonotonicClock::system());

        enginePool_.SetDefaultChunkSize(kEnginePoolChunkSize);
        enginePool_.AddChunk(kEnginePoolChunkSize);
        if (enginePool_.GetTotalBytes() < kEnginePoolChunkSize)
            throw BEngineConstructionError("no memory for the engine pool");

        rack_ = std::make_unique<BBank>(&modelServices_);
        for (int32_t i = 0; i < BBank::kScriptEngineCount; ++i) {
            rack_->GetScriptEngine(i)->SetOwner(-1, i);
            rack_->GetScriptEngine(i)->SetScriptPool(scriptBridge_->GetScriptPool());
        }

        // Locked before the render threads start: touching the pages reads
        // bytes those threads write.
        const MemoryLockState& lockState = GetMemoryLockState();
        if (lockState.lockingAvailable.load())
            pagesLocked_ = LockMemoryPages(static_cast<void*>(this), sizeof(BEngine));

        pipeline_.StartAuxThreads(threadCount_);

        BEngineRegistry::Add(*this);

        outputConfigurationName_ = "outputs_def.cfg";

        locks_.GetProcessingStopEvent().set();

        voiceCapacity_ = kInitialVoiceCapacity;
        outputChannelCapacity_ = kInitialOutputChannelCapacity;
        if (Prepare() != kMemOK)
            throw BEngineConstructionError("no memory for the voices");
        if (voicePool_.ResizeBlockCacheArea() != kMemOK)
            throw BEngineConstructionError("no memory for the voices' block caches");

        outputChannels_.Allocate(secondPool_, outputChannelCapacity_);

        if (pipeline_.AllocateRenderAreas(globalPool_) != kMemOK)
            throw BEngineConstructionError("no memory for the render areas");

        const BAppSettings& settings = BAppSettings::Get();
        // The preview voice plays at the stored gain from the first pre-listen.
        voiceRender_.SetPreviewVolume(settings.GetPreviewGain());
        // The master volume of the last run, from the first block on.
        GetRenderState().masterTargetVolume.store(settings.GetMasterVolumeGain(), std::memory_order_relaxed);
        GetRenderState().masterCurrentVolume = settings.GetMasterVolumeGain();

        if (!messageStream_->open(3, kMessageStreamBytes, kMessageStreamGrowth))
            throw BEngineConstructionError("no memory for the message stream");
        authoringLink_ = std::make_unique<BAuthoringLink>(*this);
        scrivoSchemas_ = std::make_unique<BScrivoSchemas>();

        frequencyArea_.Finish();
    } catch (...) {
        // Undo what the body built; the members unwind on their own.
        frequencyArea_.Abandon();
        pipeline_.StopAuxThreads();
        ReleaseProcessServices();
        outputChannels_.Release();
        if (pagesLocked_)
            UnlockMemoryPages(static_cast<void*>(this), sizeof(BEngine));
        rack_.reset();
        throw;
    }
}

BScriptReads& BEngine::ScriptReads() { return *scriptReads_; }

BEngine::~BEngine()
{
    // Its running request still reaches into the rack and the scripts.
    analysisWorker_.reset();
    authoringLink_.reset();
    pipeline_.StopAuxThreads();

    outputChannels_.Release();
    voicePool_.FreeAll();
    ReleaseProcessServices();
    messageStream_->close();
    rack_.reset();
    notifications_.reset();
    if (pagesLocked_)
        UnlockMemoryPages(static_cast<void*>(this), sizeof(BEngine));
}

BPanelQueries& BEngine::PanelQueries() { return *panelQueries_; }



BMorphLayers& BEngine::MorphLayers() { return *morphLayers_; }

BBusSection& BEngine::BusSection() { return *busSection_; }

int32_t BEngine::Prepare()
{
    std::lock_guard<std::recursive_mutex> lock(voiceListGuard_.mutex);
    // The voice capacity asked for directly and the pool size of the voice
    // limits are one number: the larger wins.
    voicePool_.SetPoolSize(std::max(voicePool_.GetPoolSize(), voiceCapacity_));
    return PrepareVoicePools();
}

void BEngine::ReleaseProcessServices() { BEngineRegistry::Remove(*this); }

void BEngine::SetDirtyBit(int32_t bit)
{
    if (bit < 0 || bit >= static_cast<int32_t>(sizeof dirtyBits_ * 8))
        return;
    dirtyBits_[bit / 32] |= 1u << (bit % 32);
}

ov::scrivo::ScrivoDebuggingClient* BEngine::GetDebuggingClient() const
{
    return authoringLink_ ? authoringLink_->DebuggingClient() : nullptr;
}

void BEngine::ReportScriptPanelMessage(int32_t programIndex, const std::string& text)
{
    if (ov::scrivo::ScrivoDebuggingClient* client = GetDebuggingClient())
        client->logText(ov::scrivo::tessaro_debugging::Message::kWarning, text, programIndex);
}

bool BEngine::IsDebuggerConnected() const
{
    const ov::scrivo::ScrivoDebuggingClient* client = GetDebuggingClient();
    return client != nullptr && client->isConnected();
}

BProgram* BEngine::GetProgram(int32_t programIndex) const
{
    if (rack_ == nullptr)
        return nullptr;
    return rack_->GetProgram(programIndex);
}



/*
 * Lets tests look at engine members directly. The functions are static and keep nothing
 * themselves: a test passes its engine and gets a value, or a reference or pointer into that
 * engine which is good only while the engine lives. They take no lock, so a test has to know what
 * the engine's threads are doing when it reads. SetServices and TakeRateChangedWhileRunning also
 * change the engine.
 */
#pragma once
// The engine's own state that only the tests read.

#include "engine/core/BEngine.h"
#include "engine/core/BSampleAnalysisWorker.h"
#include "engine/processing/BHostBridge.h"

struct BEngineTestAccess {
    static BHostBridge& HostBridge(BEngine& engine) { return *engine.hostBridge_; }
    static BRenderPipeline& RenderPipeline(BEngine& engine) { return engine.pipeline_; }
    static BVoiceRenderer& VoiceRenderer(BEngine& engine) { return engine.voiceRender_; }
    static const BHeapMem& SpectralArea(const BEngine& engine) { return engine.frequencyArea_.Get(); }
    static const void* OutputChannelRecords(const BEngine& engine) { return engine.outputChannels_.Records(); }
    static int32_t OutputChannelRecordCount(const BEngine& engine) { return engine.outputChannels_.Count(); }
    // The engine keeps ownership; the result is null if it holds no packer.
    static BLibraryPacker* LibraryPacker(const BEngine& engine) { return engine.libraryPacker_.get(); }
    static OV::GP::MemoryStream& MessageStream(BEngine& engine) { return *engine.messageStream_; }
    static const BPoolString& OutputConfigurationFileName(const BEngine& engine)
    {
        return engine.outputConfigurationName_;
    }
    static bool AreOutputsInitialised(const BEngine& engine) { return engine.outputsInitialised_; }
    static uint32_t BackgroundLoadRequests(const BEngine& engine) { return engine.loadCounters_.Requests(); }
    static uint32_t BackgroundLoadOverflows(const BEngine& engine) { return engine.loadCounters_.Overflows(); }
    static BDYXResponse& MorphDisplay(BEngine& engine) { return engine.morphDisplay_.Get(); }
    // Null puts the engine's own services back.
    static void SetServices(BEngine& engine, BEngineServices* services) { engine.services_ = services; }
    // What the audio thread reads the host's clock from.
    static OV::AB::InterfaceBase* HostInterface(const BEngine& engine) { return engine.GetHostInterface(); }
    static BStreamingControl& StreamingControl(BEngine& engine) { return engine.streamingControl_; }
    // Every queued sample request handed on so far has run.
    static bool SampleAnalysesDone(BEngine& engine)
    {
        // An engine without a worker has no request waiting, so it counts as done.
        return engine.analysisWorker_ == nullptr || engine.analysisWorker_->IsIdle();
    }
    static BZoneEditor& ZoneEditor(BEngine& engine) { return *engine.zoneEditor_; }
    static BAutomationAssignments& AutomationAssignments(BEngine& engine) { return engine.automation_; }
    // Reads and clears in one atomic step: a second call gives false unless the rate changed again
    // in between.
    static bool TakeRateChangedWhileRunning(BEngine& engine) { return engine.rateChangedWhileRunning_.exchange(false); }
    static bool IsProcessingShutDown(const BEngine& engine) { return engine.processingShutDown_; }
    // bit 0 to 1023
    static bool DirtyBit(const BEngine& engine, int32_t bit)
    {
        // Bits are packed 32 to a word: bit 33 is word 1, shift 1, and bit 1023 is word 31, shift
        // 31.
        return (engine.dirtyBits_[bit / 32] >> (bit % 32)) & 1u;
    }
};

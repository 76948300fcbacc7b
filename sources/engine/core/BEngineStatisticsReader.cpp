/*
 * Fills one snapshot of figures by polling the engine's pools, render state, event stage and
 * streaming thread, and answers a few status questions besides. Most values are passed through as
 * read; the CPU peak and the counts of killed voices and stream requests also depend on what
 * earlier readings left in this object. A reading with reset moves those baselines before the
 * figures are worked out, so it already reports the fresh start.
 */
#include "engine/core/BEngineStatisticsReader.h"

#include "engine/core/BEngine.h"
#include "engine/core/BEngineRegistry.h"
#include "engine/patch/BSamplePool.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/BStreamingThread.h"
#include "memory/SampleMemory.h"
#include "scrivointegration/ScrivoDebuggingClient.h"

#include <algorithm>

BEngineFigures BEngineStatisticsReader::ReadFigures(bool reset)
{
    BEngineFigures figures;
    const BPoolMem& objects = *engine_.GetEnginePool();
    figures.objectMemoryTotal = int64_t(objects.GetTotalBytes());
    figures.objectMemoryUsed = int64_t(objects.GetUsedBytes());
    // Without a global buffer pool the total keeps its default, while the used amount is still
    // filled in.
    if (const BPoolMem* buffers = GetGlobalBufferPool()) figures.sampleMemoryTotal = int64_t(buffers->GetTotalBytes());
    figures.sampleMemoryUsed = int64_t(BSamplePool::Get().GetMemoryTotal());

    const BEngineRenderState& render = engine_.GetRenderState();
    // Relaxed is enough for a lone figure: it may lag the audio thread, and no other data is read
    // on the strength of it.
    figures.voices = render.voicesInLastBlock.load(std::memory_order_relaxed);
    // The records are the voices' memory; their count changes only while processing stops.
    const BVoicePool& voices = engine_.GetVoicePool();
    figures.voiceMemoryTotal = int64_t(voices.GetPoolSize()) * BVoicePool::kVoiceRecordBytes;
    // Derived from the last block's voice count, not measured: each voice counts as one whole
    // record.
    figures.voiceMemoryUsed = int64_t(figures.voices) * BVoicePool::kVoiceRecordBytes;

    figures.noteEventCapacity = BEventStage::kNoteRecordCapacity;
    figures.controllerEventCapacity = BEventStage::kControllerCapacity;
    const float rate = engine_.GetSampleRate();
    // Frames to milliseconds: 480 frames at 48000 Hz give 10 ms. The test keeps a rate not yet set
    // from dividing by zero.
    if (rate > 0.0f) figures.additionalLatencyMs = 1000.0 * engine_.GetEventStage().GetMaxLatency() / double(rate);
    figures.processBufferFrames = render.maxBlockFrames;
    // With no processing threads reported, one core still counts.
    figures.coresUsed = std::max(1, engine_.GetProcessingThreadCount());

    figures.cpuLoadPercent = engine_.HostTransport().GetProcessingLoadPercent();
    figures.diskLoad = diskLoad_.Take();
    figures.streamingMemory = GetStreamedBytes();
    figures.streamingPeakMemory = GetPeakStreamedBytes(reset);
    const int64_t kills = render.overloadKills.load(std::memory_order_relaxed);
    const int64_t requests = BEngineRegistry::GetStreamingThread().ServedCount();
    // The counters themselves are never cleared, only the baselines move. With 12 kills at the
    // reset and 15 now, 3 are reported. Clearing the peak must come before the maximum below,
    // which then restarts it at the current load.
    if (reset) {
        cpuPeak_ = 0.0f;
        killsAtReset_ = kills;
        requestsAtReset_ = requests;
    }
    cpuPeak_ = std::max(cpuPeak_, figures.cpuLoadPercent);
    figures.cpuPeakPercent = cpuPeak_;
    figures.voicesKilledByCpu = kills - killsAtReset_;
    figures.streamRequests = requests - requestsAtReset_;
    return figures;
}

std::vector<BEngineFigures> BEngineStatisticsReader::ReadEveryInstance(bool reset)
{
    std::vector<BEngineFigures> every;
    // Each engine is read through its own reader, so a reset moves the baselines of every engine
    // visited.
    BEngineRegistry::TryForEachEngine(
        [&](BEngine& engine) { every.push_back(engine.Statistics().ReadFigures(reset)); });
    return every;
}

bool BEngineStatisticsReader::IsOffline() const
{
    return engine_.GetRenderState().synchronousStreamingRequest.load(std::memory_order_relaxed);
}

bool BEngineStatisticsReader::IsCpuProfilingOn() const { return engine_.IsProcessTimingOn(true); }

void BEngineStatisticsReader::SetCpuProfiling(bool on) { engine_.GetVoiceRenderer().SetProcessTiming(on); }

AuthoringToolLinkState BEngineStatisticsReader::ReadAuthoringToolLink() const
{
    const ov::scrivo::ScrivoDebuggingClient* client = engine_.GetDebuggingClient();
    // The order decides the answer: no linked client ends it at once, and a connection wins over
    // either outdated report.
    if (client == nullptr || !client->isLinked())
        return AuthoringToolLinkState::kNone;
    if (client->isConnected())
        return AuthoringToolLinkState::kConnected;
    // Both reported: the tool's is the one shown.
    if (client->isToolOutdated())
        return AuthoringToolLinkState::kToolOutdated;
    return client->isSamplerOutdated() ? AuthoringToolLinkState::kSamplerOutdated : AuthoringToolLinkState::kNone;
}

BEngineStatistics& StatisticsOf(BEngineOperations& engine) { return engine.GetOwnerEngine()->Statistics(); }

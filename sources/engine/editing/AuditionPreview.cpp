#include "engine/editing/AuditionPreview.h"

#include "engine/core/BEngine.h"
#include "engine/machines/BPreviewStretch.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/LoopFileInfo.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "formats/files/BPath.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace audition_preview {

using Request = BEngineRenderState::PreviewRequest;

struct Armed {
    int32_t start = 0;
    int32_t endOffset = 0;
    // 0..7 of the preview zone's loops, 8 none.
    int32_t loop = 8;
};

// The engine's one-loop record: loop 0 of the preview zone.
void SetOneLoop(BZone& preview, int32_t start, int32_t length)
{
    BLoop& loop = *preview.loops.GetLoop(0);
    loop.start = loop.liveStart = start;
    loop.length = loop.liveLength = length;
    loop.mode = BLoop::kModeUntilEnd;
    loop.tune = 1.0f;
    loop.xfadeLength = 0;
}

// What the kind plays of the zone; false when it plays nothing.
bool Arm(const BZone& zone, BZone& preview, int32_t kind, int32_t number, int64_t length, Armed& armed)
{
    const BLoop* loop = number >= 0 ? zone.loops.GetLoop(number) : nullptr;
    const int32_t sliceCount = zone.slices.GetCount();
    const bool hasSlice = number >= 0 && number < sliceCount - 1;
    const int32_t selectionStart = zone.editSelectionStart;
    const int32_t selectionLength = zone.editSelectionLength;
    using namespace preview_kind;
    switch (kind) {
    case kZone:
        armed.start = zone.sampleStart;
        armed.endOffset = zone.sampleEnd;
        if (loop != nullptr) {
            for (int32_t i = 0; i < BLoopArray::kLoopCount; ++i)
                *preview.loops.GetLoop(i) = *zone.loops.GetLoop(i);
            armed.start = loop->start;
            armed.loop = number;
        }
        return true;
    case kLoopOnce:
        if (loop == nullptr)
            return false;
        armed.start = loop->start;
        armed.endOffset = int32_t(int64_t(loop->start) + loop->length - length);
        return true;
    case kSlice:
    case kSliceLooped: {
        if (!hasSlice)
            return false;
        const int32_t first = zone.slices.GetEntryFirst(number);
        const int32_t next = zone.slices.GetEntryFirst(number + 1);
        armed.start = first;
        if (kind == kSlice) {
            armed.endOffset = int32_t(next - length);
        } else {
            SetOneLoop(preview, first, next - first);
            armed.loop = 0;
        }
        return true;
    }
    case kSelection:
    case kSelectionToo:
        if (selectionLength < 1) {
            armed.start = zone.editCursor;
            return true;
        }
        armed.start = selectionStart;
        armed.endOffset = int32_t(int64_t(selectionStart) + selectionLength - length);
        return true;
    case kSelectionLooped:
        if (selectionLength < 1)
            return false;
        SetOneLoop(preview, selectionStart, selectionLength);
        armed.start = selectionStart;
        armed.loop = 0;
        return true;
    default: return false;
    }
}

// The sample the preview voice reads: the zone's own, unless that streams
// from disk with its preload at the zone's start; then the file once more,
// its preload beginning at the audition's start so that the voice finds its
// first frames resident there. Null when the file does not load again.
BSamplePoolItem* AttachPreviewSample(const BZone& zone, BZone& preview, int32_t start)
{
    BSamplePoolItem* own = zone.GetSample();
    if (!zone.IsSampleStreamed() || (zone.purged != 0 && !zone.IsSampleResident()) || own->pool == nullptr) {
        preview.SetSample(own);
        return own;
    }
    BSampleRequest request;
    request.SetDefaults();
    request.streaming = own->streaming != 0 ? own->streaming : 1;
    // The preview plays forwards: a reversed group's preload, at the
    // sample's end, would not hold the frames after the start.
    const int64_t preload = own->preloadSize != 0 ? own->preloadSize : own->info.readAheadSize;
    request.preloadSize = preload < 0 ? -preload : preload;
    request.preloadStart = std::max(start, 0);
    int32_t status = 0;
    if (!BSamplePool::Get().AcquireSample(&preview, own->path, &request, false, nullptr, &status) ||
        preview.GetSample() == nullptr || !preview.GetSample()->IsDataResident()) {
        preview.SetSample(nullptr);
        return nullptr;
    }
    return preview.GetSample();
}

// The common start of both previews: false while the engine is held or a
// preview plays or is armed; else the last preview's sample is let go.
bool PrepareStart(BEngine& engine)
{
    Request& request = engine.GetRenderState().preview;
    if (engine.GetProcessingLocks().GetProcessingLockDepth() > 0)
        return false;
    if (request.state.load(std::memory_order_acquire) >= Request::kPlaying)
        return false;
    // No voice plays now: the zone of the last audition can let its sample go.
    if (!request.zone)
        request.zone = std::make_shared<BZone>();
    request.zone->SetSample(nullptr);
    request.sample = nullptr;
    request.state.store(Request::kIdle, std::memory_order_release);
    for (int32_t i = 0; i < BLoopArray::kLoopCount; ++i)
        *request.zone->loops.GetLoop(i) = BLoop();
    request.loops = nullptr;
    request.loopIndex = BLoopArray::kLoopCount;
    request.startFrame = 0;
    request.endOffset = 0;
    request.stretch = 1.0;
    request.stretchBeats = 0;
    return true;
}

// The kit for the sample's shape (the one held when it fits), set to the
// speed and to the pitch factor that keeps the sample's pitch. No voice
// plays: the audio thread does not look at the kit now.
bool PrepareStretcher(Request& request, const BSamplePoolItem& sample, double speed, double pitch)
{
    const int32_t channels = sample.info.channelCount;
    const auto rate = float(sample.info.sampleRate > 0 ? sample.info.sampleRate : 44100);
    if (request.stretcher == nullptr || !request.stretcher->Fits(channels, rate))
        request.stretcher = BPreviewStretch::Create(channels, rate);
    return request.stretcher != nullptr && request.stretcher->Prepare(speed, pitch);
}

// Whether a block starts within kStopPatience. The fade of a stopped
// audition takes 10 ms and a block or two; a device that renders no block for
// longer is stopped, and the editor must not stand still waiting for it (the
// engine's own heartbeat gives a host seconds).
constexpr std::chrono::milliseconds kStopPatience{50};
constexpr std::chrono::milliseconds kStopLook{1};

bool BlockFollows(BEngineRenderState& render)
{
    if (!render.audioRunning.load(std::memory_order_acquire))
        return false;
    render.blockStarted.store(0, std::memory_order_release);
    const auto giveUp = std::chrono::steady_clock::now() + kStopPatience;
    while (render.blockStarted.load(std::memory_order_acquire) < 1) {
        if (!render.audioRunning.load(std::memory_order_acquire) || std::chrono::steady_clock::now() >= giveUp)
            return false;
        std::this_thread::sleep_for(kStopLook);
    }
    return true;
}

} // namespace audition_preview

FilePreviewFit FitFilePreview(double engineTempo, double lengthMs, int32_t fileBeats, double fileTempo)
{
    const double tempo = engineTempo;
    const double h = tempo > 1e-9 ? fileTempo / tempo : 1.0;
    double beatCount = fileBeats;
    if (h > 1.5)
        beatCount = std::trunc(beatCount / 2);
    else if (h < 2.0 / 3.0)
        beatCount *= 2;
    const double usedTempo = tempo >= 0.1 ? tempo : 120.0;
    const auto ratio = [usedTempo](double ms, double beats) {
        return std::clamp((ms / 1000.0) / (std::max(beats, 1.0) * 60.0 / usedTempo), 0.0, 8.0);
    };
    const double r = lengthMs >= 1e-9 ? ratio(lengthMs, beatCount) : beatCount;
    double beats = 0;
    if (tempo >= 1e-9) {
        const double ms = lengthMs < 0.1 ? 120.0 : lengthMs;
        // No length and no beats: nothing to divide by, the file is one beat.
        beats = r > 0 ? std::max(1.0, std::trunc(ms / 60000.0 * tempo / r + 0.5)) : 1.0;
    }
    FilePreviewFit fit;
    fit.fileBeats = int32_t(beatCount);
    fit.beats = int32_t(std::min(beats, 2147483647.0));
    fit.stretch = lengthMs >= 1e-9 ? ratio(lengthMs, beats) : beats;
    return fit;
}

bool StartFilePreview(BEngine& engine, const BPath& path)
{
    using namespace audition_preview;
    if (!PrepareStart(engine))
        return false;
    Request& request = engine.GetRenderState().preview;
    LoopFileInfo info;
    const bool synced = path.GetType() == BPath::kTypePlain && ReadLoopFileInfo(path, info) != kLoopFileNone &&
                        info.slicesRead && info.tempoRead;
    // The whole file in memory: the preview voice reads no stream.
    BSampleRequest sampleRequest;
    sampleRequest.SetDefaults();
    BZone& preview = *request.zone;
    int32_t status = 0;
    if (!BSamplePool::Get().AcquireSample(&preview, path, &sampleRequest, false, nullptr, &status) ||
        preview.GetSample() == nullptr || !preview.GetSample()->IsDataResident()) {
        preview.SetSample(nullptr);
        return false;
    }
    BSamplePoolItem* sample = preview.GetSample();
    request.sample = sample;
    request.destination = 0;
    if (!synced) {
        request.state.store(Request::kStart, std::memory_order_release);
        return true;
    }
    const double rate = sample->info.sampleRate > 0 ? double(sample->info.sampleRate) : 44100.0;
    const double lengthMs = double(sample->info.frameCount) / rate * 1000.0;
    const FilePreviewFit fit = FitFilePreview(engine.GetTempoBpm(), lengthMs, info.beats, info.tempo);
    request.stretch = fit.stretch;
    request.stretchBeats = fit.beats;
    const double engineRate = engine.GetRenderState().sampleRate > 0 ? double(engine.GetRenderState().sampleRate) : rate;
    request.syncFadeFrames = int32_t(std::lround(0.00225 * engineRate));
    // A kit that cannot be made, or a file without length, plays at its own speed.
    const bool stretched = PrepareStretcher(request, *sample, fit.stretch, rate / engineRate);
    request.state.store(stretched ? Request::kStartWithMachine : Request::kStart, std::memory_order_release);
    return true;
}

void StartZonePreview(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t kind, int32_t number)
{
    using namespace audition_preview;
    Request& request = engine.GetRenderState().preview;
    const BProgram* program = engine.GetProgram(programIndex);
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr || zone->GetSample() == nullptr || !PrepareStart(engine))
        return;
    BZone& preview = *request.zone;
    Armed armed;
    if (!Arm(*zone, preview, kind, number, zone->GetSample()->info.frameCount, armed))
        return;
    // The preview zone is one of the sample's users: the sample stays while the voice reads it.
    BSamplePoolItem* sample = AttachPreviewSample(*zone, preview, armed.start);
    if (sample == nullptr)
        return;
    request.sample = sample;
    request.startFrame = armed.start;
    request.endOffset = armed.endOffset;
    request.loops = armed.loop < BLoopArray::kLoopCount ? preview.loops.GetLoop(0) : nullptr;
    request.loopIndex = armed.loop;
    request.destination = 0;
    request.state.store(Request::kStart, std::memory_order_release);
}

bool IsPreviewIdle(BEngine& engine)
{
    using audition_preview::Request;
    const int32_t state = engine.GetRenderState().preview.state.load(std::memory_order_acquire);
    return engine.GetProcessingLocks().GetProcessingLockDepth() == 0 &&
           (state == Request::kIdle || state == Request::kEnded);
}

bool IsPreviewPlaying(BEngine& engine)
{
    using audition_preview::Request;
    return engine.GetRenderState().preview.state.load(std::memory_order_acquire) == Request::kPlaying;
}

int32_t GetPreviewPosition(BEngine& engine)
{
    using audition_preview::Request;
    const Request& request = engine.GetRenderState().preview;
    // The audio thread publishes at a block's start: an audition that ended
    // since has no position even before the next block.
    const int32_t state = request.state.load(std::memory_order_acquire);
    return state == Request::kPlaying || state == Request::kStop ? request.position.load(std::memory_order_relaxed)
                                                                 : -1;
}

int32_t StopPreview(BEngine& engine, bool wait)
{
    using audition_preview::Request;
    BWakeAtomic<int32_t>& state = engine.GetRenderState().preview.state;
    BProcessingLocks& locks = engine.GetProcessingLocks();
    if (const int32_t depth = locks.GetProcessingLockDepth(); depth > 0)
        return depth;
    if (!wait) {
        int32_t expected = Request::kPlaying;
        return state.compare_exchange_strong(expected, Request::kStop, std::memory_order_acq_rel) ? Request::kStop
                                                                                                  : 0;
    }
    while (!IsPreviewIdle(engine)) {
        BAudioTaskQueue::Task ask([&state] {
            int32_t expected = Request::kPlaying;
            state.compare_exchange_strong(expected, Request::kStop, std::memory_order_acq_rel);
        });
        engine.GetAudioTaskQueue().RunSync(ask);
        // Without blocks no voice ends: waiting would never finish.
        if (!IsPreviewIdle(engine) &&
            (locks.GetProcessingLockDepth() > 0 || !audition_preview::BlockFollows(engine.GetRenderState())))
            break;
    }
    return locks.GetProcessingLockDepth();
}

// The host block entry: one block of the audio host, from its transport and
// queued events to the render of its output buses in sub-blocks.

#include "engine/core/BEngine.h"
#include "engine/core/BUndoRecorder.h"
#include "engine/processing/BHostBridge.h"
#include "engine/processing/BHostBufferCuts.h"
#include "platform/ThreadPriority.h"
#include "usagedata/UsageTimeTracker.h"

#include "ab/AudioBlock.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "ab/Transport.h"
#include "engine/processing/BEventStage.h"
#include "engine/scripting/BScriptBridge.h"
#include "formats/files/BAppSettings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <atomic>
#include <limits>

namespace {

using RS = BEngineRenderState;
using OV::AB::MusicalPosition;

constexpr double kTicksPerQuarter = MusicalPosition::kTicksPerQuarter;

// Each engine's key, and the engine whose priority record this thread filled.
std::atomic<uint64_t> gPriorityKeys{0};
thread_local uint64_t tPriorityTakenFor = 0;
constexpr int32_t kLastWholeQuarter = std::numeric_limits<int32_t>::max();
int64_t ticksOf(const MusicalPosition& p) { return int64_t(p.beat) * int64_t(kTicksPerQuarter) + p.tick; }

// The host's tempo when it gives a clock, else the rack's.
double listenerTempo(const BEngine& engine, const OV::AB::SyncedClock* clock)
{
    return clock != nullptr ? double(clock->tempo) : double(engine.GetTempoBpm());
}

// `from` moved on by `quarters` (not negative), rounded to the nearest
// 1/240000; the position stops at the last whole quarter an int32 holds.
// Counted in whole ticks, so that high positions round as exactly as low ones.
MusicalPosition advancedBy(const MusicalPosition& from, double quarters)
{
    const int64_t ticksPerQuarter = int64_t(kTicksPerQuarter);
    const int64_t last = int64_t(kLastWholeQuarter) * ticksPerQuarter;
    const int64_t start = ticksOf(from);
    const double ticks = quarters * kTicksPerQuarter;
    MusicalPosition p;
    if (!(ticks < double(last - start))) {
        p.set(kLastWholeQuarter, 0);
        return p;
    }
    const int64_t total = std::min<int64_t>(start + std::llround(std::max(ticks, 0.0)), last);
    int64_t beat = total / ticksPerQuarter;
    int64_t tick = total % ticksPerQuarter;
    if (tick < 0) {
        tick += ticksPerQuarter;
        --beat;
    }
    p.set(int32_t(beat), uint32_t(tick));
    return p;
}

// Frames a quarter over a span; 0 when the span does not move forward.
double framesPerQuarterOver(int32_t frames, const MusicalPosition& start, const MusicalPosition& end)
{
    const int64_t span = ticksOf(end) - ticksOf(start);
    return frames > 0 && span > 0 ? frames / (double(span) / kTicksPerQuarter) : 0.0;
}

// The host clock's view of this block; all zero while the transport stands.
BTransportRecord readBlockTiming(const OV::AB::SyncedClock* clock)
{
    BTransportRecord timing;
    if (clock == nullptr || clock->playing == 0)
        return timing;
    timing.playing = true;
    timing.start = clock->position;
    timing.end = clock->endPosition;
    timing.frames = int32_t(std::min<uint32_t>(clock->frames, uint32_t(std::numeric_limits<int32_t>::max())));
    timing.framesPerQuarter = framesPerQuarterOver(timing.frames, timing.start, timing.end);
    return timing;
}

// Audio thread: the host swaps clocks only between two of its buffers.
const OV::AB::SyncedClock* hostClockOf(const OV::AB::InterfaceBase* host)
{
    return host != nullptr ? host->getMasterClock() : nullptr;
}

// The host's output buses laid end to end over the 128 channel positions;
// a disabled bus or channel keeps its positions empty. Returns how many
// leading positions it wrote; the rest of the table is left as it was.
// `whole` tells whether every channel of every bus has a position.
// Inline: it runs in every block, and its call cost an idle block more than its walk.
[[gnu::always_inline]] inline int32_t collectHostOutputs(OV::AB::AudioBlockList& buses, float** table, bool& whole)
{
    int32_t first = 0;
    whole = true;
    for (size_t b = 0; b < buses.size(); ++b) {
        OV::AB::AudioBlock* bus = buses.at(b);
        if (bus == nullptr)
            continue;
        if (first >= RS::kMaxChannels || bus->getChannelCount() > OV::AB::kMaxBlockChannels ||
            first + int32_t(bus->getChannelCount()) > RS::kMaxChannels)
            whole = false;
        if (first >= RS::kMaxChannels)
            break;
        const int32_t channels = int32_t(std::min<uint32_t>(bus->getChannelCount(), OV::AB::kMaxBlockChannels));
        const bool usable = bus->isUsable();
        for (int32_t c = 0; c < channels && first + c < RS::kMaxChannels; ++c) {
            if (!usable || !bus->isChannelEnabled(uint32_t(c))) {
                table[first + c] = nullptr;
                continue;
            }
            table[first + c] = bus->getChannel(uint32_t(c));
            // The host never resets the count: it wraps instead of overflowing.
            int32_t& writers = bus->hint(uint32_t(c)).writers;
            writers = int32_t(uint32_t(writers) + 1u);
        }
        first = std::min(first + channels, RS::kMaxChannels);
    }
    return first;
}

} // namespace

void BEngine::ProcessBlock(OV::AB::AudioBlockList& outputs, int32_t frames) { RunProcessBlock(&outputs, nullptr, frames); }

void BEngine::ProcessBlock(float* const* outputs, int32_t frames) { RunProcessBlock(nullptr, outputs, frames); }

void BEngine::RunProcessBlock(OV::AB::AudioBlockList* buses, float* const* table, int32_t frames)
{
    BHostBlockState& block = hostBridge_->GetBlockState();
    hostBridge_->TrackLoadPeak(GetHostLoad());
    // A call from inside this block returns at once. Only the audio thread
    // calls (the host serialises its buffers), so a plain load and store do
    // what a locked exchange did at a cost of its own every block.
    if (!(voiceRender_.GetSampleRate() >= 1.0f) || block.inProcess.load(std::memory_order_acquire))
        return;
    block.inProcess.store(true, std::memory_order_relaxed);
    frames = std::max(frames, 0);

    // Only the positions the buses fill are read: zeroing all 128 would cost
    // an idle block more than the rest of its host side.
    float* collected[RS::kMaxChannels];
    int32_t rows = RS::kMaxChannels;
    float* const* outputs = table;
    // A task running directly in another thread owns the engine until it
    // ends: no stage of this block may start, the MIDI and event stages
    // included. Registered first, every task from now on queues up instead.
    if (!audioTaskQueue_.RegisterAudioThread()) {
        if (buses != nullptr) {
            bool whole = false;
            rows = collectHostOutputs(*buses, collected, whole);
            outputs = collected;
        }
        for (int32_t h = 0; h < rows && outputs != nullptr && frames > 0; ++h)
            if (outputs[h] != nullptr)
                std::memset(outputs[h], 0, sizeof(float) * static_cast<size_t>(frames));
        block.inProcess.store(false, std::memory_order_release);
        return;
    }

    // A system call: once for each thread the host renders on, not per block.
    // Thread ids come back after a thread ends, so the thread keeps the mark.
    if (block.priorityKey == 0)
        block.priorityKey = gPriorityKeys.fetch_add(1) + 1;
    if (tPriorityTakenFor != block.priorityKey) {
        tPriorityTakenFor = block.priorityKey;
        platform::CaptureAudioThreadPriority(render_.audioThreadPriority);
    }

    OV::AB::InterfaceBase* host = GetHostInterface();
    const BAppSettings& settings = *settings_;
    if (host != nullptr) {
        const bool follow = settings.syncToExtTempo;
        if (host->getExternalTempoSync() != follow)
            host->setExternalTempoSync(follow);
    }
    eventStage_->GetMidiQueue().SetOutputMode(settings.midiOutMode);
    // The host asked once: each ask is a virtual call.
    const OV::AB::SyncedClock* clock = hostClockOf(host);
    if (clock != nullptr)
        hostBridge_->SetTempo(clock->tempo);
    const BTransportRecord timing = readBlockTiming(clock);
    block.transport = timing;
    block.posted.Clear();
    OnProcessBlockStart(frames);
    // Every script of this buffer, from its MIDI on, draws on its share.
    scriptBridge_->StartBufferWork(frames, voiceRender_.GetSampleRate());
    hostBridge_->GenerateListenerEvents(frames, voiceRender_.GetSampleRate(),
                                        [this, clock] { return listenerTempo(*this, clock); }, locks_);
    // The listener callbacks run where their frames fall in the sub-blocks.
    for (const BEngineEvent* e = block.posted.Head(); e != nullptr; e = e->next) {
        int32_t signal = 0;
        if (e->kind == BHostBlockState::kTransportEvent)
            signal = e->data1;
        else if (e->kind == BHostBlockState::kFrameTimerEvent || e->kind == BHostBlockState::kBeatTimerEvent)
            signal = e->kind;
        if (signal != 0)
            eventStage_->QueueListenerCallback(e->instrumentIndex, e->scriptSlot, signal, e->time,
                                               eventStage_->GetMidiQueue().NextEventId());
    }

    BHostBufferCuts& cuts = block.cuts;
    cuts.BeginBuffer(eventStage_->GetBlockClock(), frames);
    const bool hostEvents = host != nullptr && host->hasEvents();
    if (hostEvents) {
        const void* cursor = nullptr;
        OV::AB::MidiEvent event;
        int32_t frame = 0;
        int32_t nextFrame = -1;
        int64_t lastFrame = -1;
        int32_t stamp = 0;
        for (;;) {
            if (!host->nextEvent(cursor, uint32_t(frame), &event, &nextFrame)) {
                // An event behind the current frame would be offered forever.
                if (nextFrame < 0 || nextFrame <= frame)
                    break;
                frame = nextFrame;
                continue;
            }
            const int64_t at = event.frameOffset;
            stamp = at == lastFrame ? stamp + 1 : BHostBridge::StampOf(at);
            lastFrame = at;
            const int32_t at32 = static_cast<int32_t>(std::clamp<int64_t>(at, 0, frames));
            if (event.kind == OV::AB::MidiEvent::kShortMessage) {
                UsageTimeTracker::instance().setMidiInputReceived(true);
                const int32_t status = event.status();
                if ((status & 0xF0) != 0xF0)
                    eventStage_->QueueMidiEvent(status, event.data1(), event.data2(), event.port, stamp, -1, -1);
                // Notes start on their frame inside a sub-block; what a
                // controller moves changes from the first tick at or after
                // its frame, where a sub-block starts.
                if (status >= 0xA0 && status < 0xF0 && (status & 0xF0) != 0xC0)
                    cuts.AddCutAt(at32);
            } else if (event.kind == OV::AB::MidiEvent::kParameterChange) {
                const auto index = int32_t(event.message);
                const float value = std::bit_cast<float>(event.extra);
                if (!cuts.DeferParameter(at32, index, value))
                    HostParameterChanged(index, value, 2);
            }
        }
    }
    eventStage_->FlushControllerChanges();
    // Every sub-block of this buffer publishes whether its transport plays;
    // the rest check reads it first, so that a metronome is heard from the
    // buffer the transport starts in.
    if (render_.transportPlaying.load(std::memory_order_relaxed) != timing.playing)
        render_.transportPlaying.store(timing.playing, std::memory_order_relaxed);
    // One check for the whole buffer: with nothing arriving, waiting or
    // sounding, every sub-block takes the rest path without its own checks.
    // While nothing either check reads has changed since a buffer found
    // both at rest, only the outputs are confirmed.
    const uint32_t eventChanges = eventStage_->GetRestChanges();
    const bool resting = render_.restBlocksAllowed && !hostEvents && block.posted.Head() == nullptr &&
                         cuts.IsEmpty() &&
                         (pipeline_.RestHolds(eventChanges)
                              ? pipeline_.OutputsAtRest()
                              : eventStage_->IsAtRest() && pipeline_.CanRestBuffer(eventChanges));

    // A buffer at rest within the render's block length is one sub-block with
    // no cut and no change waiting: none of the split's walks can find more.
    const bool restInOne = resting && frames > 0 && frames <= RS::kMaxBlockFrames;
    // Rows the last buffer left zero at rest and the host has kept since
    // need no zeroing again, nor collecting: the host gave them no other
    // memory, length or mask, and each channel counts its writer already.
    const bool rowsZero = restInOne && buses != nullptr && buses == block.zeroBuses &&
                          frames <= block.rowsLeftZero && host != nullptr && host->outputRowsKept(*buses);
    bool wholeBuses = false;
    if (rowsZero) {
        rows = block.zeroRows;
        wholeBuses = block.zeroBusesWhole;
    } else if (buses != nullptr) {
        rows = collectHostOutputs(*buses, collected, wholeBuses);
        outputs = collected;
    }
    render_.hostRows = rows;
    render_.hostRowsSounding = false;

    // The transport of the sub-block about to render, as its voices read it.
    const auto publishTransport = [this](const BTransportRecord& record) {
        // Written when it changes: each write ends a render's rest.
        if (render_.transportPlaying.load(std::memory_order_relaxed) != record.playing)
            render_.transportPlaying.store(record.playing, std::memory_order_relaxed);
        render_.songPositionStart.store(BHostBridge::QuartersOf(record.start), std::memory_order_relaxed);
        render_.songPositionEnd.store(BHostBridge::QuartersOf(record.end), std::memory_order_relaxed);
    };
    int32_t partFrames = 0;
    // A buffer within the limit and without a cut is one part: no walk finds that.
    const int32_t evenParts = restInOne ? 1 : BHostBufferCuts::SplitHostBuffer(frames, partFrames);
    const int32_t parts = restInOne || (evenParts == 1 && !cuts.HasCuts()) ? 1 : cuts.CountParts(partFrames);
    render_.subBlocksPerHostBuffer = std::max(parts, 1);
    if (restInOne) {
        publishTransport(block.transport);
        render_.outputOffset = 0;
        // The rest block takes the streaming mode itself: no voice starts before it.
        eventStage_->RunRestSubBlock(frames);
        pipeline_.RenderRestSubBlock(rowsZero ? nullptr : outputs, frames);
        if (!rowsZero) {
            block.rowsLeftZero = buses != nullptr ? frames : 0;
            block.zeroBuses = buses;
            block.zeroRows = rows;
            block.zeroBusesWhole = wholeBuses;
        }
    } else {
        block.rowsLeftZero = 0;
    }
    MusicalPosition start = timing.start;
    // A buffer rendered whole above has no part left for the walk.
    for (int32_t offset = restInOne ? frames : 0; offset < frames;) {
        const int32_t length = (parts == 1 ? frames : cuts.PartEnd(offset, partFrames)) - offset;
        cuts.TakeParametersDue(offset, [this](int32_t index, float value) { HostParameterChanged(index, value, 2); });
        // A buffer in one part keeps its timing as read.
        if (parts > 1) {
            BTransportRecord part = timing;
            part.start = start;
            part.end = timing.framesPerQuarter > 0.0 ? advancedBy(start, length / timing.framesPerQuarter) : start;
            part.frames = length;
            part.framesPerQuarter = framesPerQuarterOver(length, part.start, part.end);
            start = part.end;
            block.transport = part;
        }
        publishTransport(block.transport);
        render_.outputOffset = offset;
        if (resting) {
            eventStage_->RunRestSubBlock(length);
            pipeline_.RenderRestSubBlock(outputs, length);
        } else {
            if (render_.restBlocksAllowed && eventStage_->IsAtRest()) {
                FollowStreamingRequest();
                eventStage_->RunRestSubBlock(length);
            } else {
                eventStage_->ProcessIncomingMidi(length);
                RunEventStage(length);
            }
            pipeline_.RenderBlock(outputs, length, true);
        }
        offset += length;
    }
    // Rows left silent in every sub-block are zero.
    if (!render_.hostRowsSounding && host != nullptr && wholeBuses && frames > 0)
        host->markOutputsSilent(*buses, uint32_t(frames));
    render_.outputOffset = 0;
    render_.hostRows = RS::kMaxChannels;
    audioTaskQueue_.ProcessPending();
    hostBridge_->ServeEventRequests(eventStage_->GetMidiQueue());
    undo_->ServeUiUpdateEvent(*eventStage_, block.posted);
    scriptControlCallbacks_.Take([this](const BScriptControlCallbacks::Request& request) {
        return eventStage_->QueueControlCallback(request.instrumentIndex, request.scriptSlot, request.controlId,
                                                 request.controlKind, eventStage_->GetMidiQueue().NextEventId(),
                                                 request.mouseEventType, request.mouseOver);
    });
    block.inProcess.store(false, std::memory_order_release);
}

void BEngine::GenerateListenerEvents(int32_t frames)
{
    const OV::AB::SyncedClock* clock = hostClockOf(GetHostInterface());
    hostBridge_->GenerateListenerEvents(frames, voiceRender_.GetSampleRate(),
                                        [this, clock] { return listenerTempo(*this, clock); }, locks_);
}

bool BEngine::AddListener(int32_t instrumentSlot, int32_t scriptSlot, int32_t kind, int32_t rate)
{
    return hostBridge_->AddListener(audioTaskQueue_, instrumentSlot, scriptSlot, kind, rate);
}

void BEngine::SetScriptListener(int32_t programIndex, int32_t scriptSlot, int32_t signal, int32_t rate)
{
    hostBridge_->SetListener(audioTaskQueue_, programIndex, scriptSlot, signal, rate);
}

void BEngine::SetListenerRate(int32_t programIndex, int32_t scriptSlot, int32_t signal, int32_t rate)
{
    hostBridge_->SetListenerRate(audioTaskQueue_, programIndex, scriptSlot, signal, rate);
}

void BEngine::HostParameterChanged(int32_t index, float value, int32_t /*source*/)
{
    DispatchHostAutomation(index, value);
    hostBridge_->SetParameterValue(index, value);
}

void BEngine::SetHostMode(int32_t mode) { hostBridge_->SetMode(mode); }

void BEngine::RequestEvent(int32_t request, const int32_t (&data)[4]) { hostBridge_->RequestEvent(request, data); }

void BEngine::NotifyHostParameter(int32_t parameter, float value, int32_t kind, int32_t token)
{
    hostBridge_->NotifyParameter(parameter, value, kind, token);
}

void BEngine::SetHostParameterHook(HostParameterHook hook) { hostBridge_->SetParameterHook(std::move(hook)); }

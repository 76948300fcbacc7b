// The host block entry: one block of the audio host, from its transport and
// queued events to the render of its output buses in sub-blocks.

#include "engine/core/BEngine.h"
#include "engine/core/BUndoRecorder.h"

#include "ab/AudioBlock.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "ab/Transport.h"
#include "engine/processing/BEventStage.h"
#include "formats/files/BAppSettings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using RS = BEngineRenderState;
using OV::AB::MusicalPosition;

constexpr double kTicksPerQuarter = MusicalPosition::kTicksPerQuarter;
constexpr int32_t kLastWholeQuarter = std::numeric_limits<int32_t>::max();
// Frame offsets from here on do not fit a time stamp.
constexpr int64_t kStampFrameLimit = int64_t(1) << 21;

// Meant for rates and comparisons only. Exact sums go through ticksOf, which stays in whole
// numbers.
double quartersOf(const MusicalPosition& p) { return double(p.beat) + double(p.tick) / kTicksPerQuarter; }

// Widened to 64 bits before the multiplication, since the largest int32 quarter count times the
// ticks of a quarter does not fit 32 bits.
int64_t ticksOf(const MusicalPosition& p) { return int64_t(p.beat) * int64_t(kTicksPerQuarter) + p.tick; }

// A frame that is negative or past the limit gets stamp 0, the start of the block, so the product
// with kTimeScale is formed only for small frames.
int32_t stampOf(int64_t frame)
{
    return frame >= 0 && frame < kStampFrameLimit ? int32_t(frame * BEngineEvent::kTimeScale) : 0;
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
    // Written as a negated "less than" so that NaN also ends here, along with infinity and every
    // step past the end. llround below then sees only finite values that fit.
    if (!(ticks < double(last - start))) {
        p.set(kLastWholeQuarter, 0);
        return p;
    }
    const int64_t total = std::min<int64_t>(start + std::llround(std::max(ticks, 0.0)), last);
    int64_t beat = total / ticksPerQuarter;
    int64_t tick = total % ticksPerQuarter;
    // Division in C++ truncates towards zero, so a total of -1 tick gives beat 0 and tick -1. The
    // correction turns that into beat -1 and the last tick of that quarter, which keeps the tick
    // non-negative as the unsigned argument of set needs.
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
    // 12000 frames over half a quarter give 24000. Callers test for a result above 0 before they
    // divide by it.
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
    // Limited before the cast, as a count above the int32 maximum would otherwise turn negative.
    timing.frames = int32_t(std::min<uint32_t>(clock->frames, uint32_t(std::numeric_limits<int32_t>::max())));
    timing.framesPerQuarter = framesPerQuarterOver(timing.frames, timing.start, timing.end);
    return timing;
}

// The host's output buses laid end to end over the 128 channel positions;
// a disabled bus or channel keeps its positions empty.
void collectHostOutputs(OV::AB::AudioBlockList& buses, float** table)
{
    int32_t first = 0;
    for (size_t b = 0; b < buses.size() && first < RS::kMaxChannels; ++b) {
        OV::AB::AudioBlock* bus = buses.at(b);
        // A null entry takes up no positions at all, unlike a disabled bus, whose channels are
        // still added to `first` below.
        if (bus == nullptr)
            continue;
        const int32_t channels = int32_t(std::min<uint32_t>(bus->getChannelCount(), OV::AB::kMaxBlockChannels));
        if (bus->isUsable()) {
            for (int32_t c = 0; c < channels && first + c < RS::kMaxChannels; ++c) {
                if (!bus->isChannelEnabled(uint32_t(c)))
                    continue;
                table[first + c] = bus->getChannel(uint32_t(c));
                // The host never resets the count: it wraps instead of overflowing.
                int32_t& writers = bus->hint(uint32_t(c)).writers;
                writers = int32_t(uint32_t(writers) + 1u);
            }
        }
        first += channels;
    }
}

// Takes one pending request unless a requester is writing its data.
bool takeRequest(BHostBlockState::EventRequest& request)
{
    // A busy request stays pending and is tried again in a later block, so the audio thread does
    // not wait for the requester.
    if (request.busy.load(std::memory_order_acquire))
        return false;
    int32_t pending = request.pending.load(std::memory_order_acquire);
    // A failed exchange reloads `pending`, so the loop goes on with the fresh count and ends once
    // nothing is left. One call lowers the count by one at most.
    while (pending > 0)
        if (request.pending.compare_exchange_weak(pending, pending - 1, std::memory_order_acq_rel))
            return true;
    return false;
}

} // namespace

void BEngine::ProcessBlock(OV::AB::AudioBlockList& outputs, int32_t frames) { RunProcessBlock(&outputs, nullptr, frames); }

void BEngine::ProcessBlock(float* const* outputs, int32_t frames) { RunProcessBlock(nullptr, outputs, frames); }

// Exactly one of `buses` and `table` is given by the two callers; a table is used as it stands,
// while buses are first laid out into one. Whole-block work comes first (timing, listener events,
// host events), then the sub-blocks, then queued tasks and requests.
void BEngine::RunProcessBlock(OV::AB::AudioBlockList* buses, float* const* table, int32_t frames)
{
    BHostBlockState& block = hostBlock_;
    const float load = GetHostLoad();
    float peak = block.hostLoadPeak.load(std::memory_order_relaxed);
    // A failed exchange puts the stored value into `peak`, so the loop ends as soon as either this
    // load is stored or a higher one is found.
    while (load > peak && !block.hostLoadPeak.compare_exchange_weak(peak, load, std::memory_order_relaxed)) {
    }
    // The negated test also rejects a NaN rate, and it comes first so that a rejected call leaves
    // inProcess alone. After the exchange has succeeded, every way out has to clear the flag, or
    // no later block would run.
    if (!(sampleRate_ >= 1.0f) || block.inProcess.exchange(true, std::memory_order_acquire))
        return;
    // An empty block yields no parts below, yet its host events, pending tasks and requests are
    // still handled.
    frames = std::max(frames, 0);

    float* collected[RS::kMaxChannels] = {};
    float* const* outputs = table;
    // A task running directly in another thread owns the engine until it
    // ends: no stage of this block may start, the MIDI and event stages
    // included. Registered first, every task from now on queues up instead.
    if (!audioTaskQueue_.RegisterAudioThread()) {
        // The regular path collects the buses further down, after the events. Each path does it
        // once, so the writer counts of a channel rise by one per block.
        if (buses != nullptr) {
            collectHostOutputs(*buses, collected);
            outputs = collected;
        }
        for (int32_t h = 0; h < RS::kMaxChannels && outputs != nullptr && frames > 0; ++h)
            if (outputs[h] != nullptr)
                std::memset(outputs[h], 0, sizeof(float) * static_cast<size_t>(frames));
        block.inProcess.store(false, std::memory_order_release);
        return;
    }

    OV::AB::InterfaceBase* host = GetHostInterface();
    if (host != nullptr) {
        const bool follow = BAppSettings::Get().syncToExtTempo;
        if (host->getExternalTempoSync() != follow)
            host->setExternalTempoSync(follow);
    }
    const OV::AB::SyncedClock* clock = GetCurrentHostClock();
    if (clock != nullptr)
        hostTempo_.store(clock->tempo, std::memory_order_relaxed);
    block.transport = readBlockTiming(clock);
    // Keeps the timing of the whole block, because block.transport is overwritten with the record
    // of each part in the loop below.
    const BTransportRecord timing = block.transport;
    // Emptied before the listeners post into it. Events added from here on stay in the list until
    // the next block gets to this line.
    block.posted.Clear();
    OnProcessBlockStart(frames);
    // Has to run before the sub-block loop: it reads block.transport and expects the whole buffer
    // there, with offsets counted from the buffer's first frame.
    GenerateListenerEvents(frames);

    if (host != nullptr) {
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
            // Events on the same frame get consecutive stamps, which keeps their order. Three
            // events at frame 10 are stamped 10 * kTimeScale, then one more, then two more.
            stamp = at == lastFrame ? stamp + 1 : stampOf(at);
            lastFrame = at;
            if (event.kind == OV::AB::MidiEvent::kShortMessage) {
                const int32_t status = event.status();
                // Status bytes from 0xF0 up are MIDI system messages, which carry no channel; they
                // are left out here.
                if ((status & 0xF0) != 0xF0)
                    QueueMidiEvent(status, event.data1(), event.data2(), event.port, stamp, -1, -1);
            } else if (event.kind == OV::AB::MidiEvent::kParameterChange) {
                HostParameterChanged(int32_t(event.message), std::bit_cast<float>(event.extra), 2);
            }
        }
    }
    FlushControllerChanges();

    if (buses != nullptr) {
        collectHostOutputs(*buses, collected);
        outputs = collected;
    }

    int32_t partFrames = 0;
    const int32_t parts = SplitHostBuffer(frames, partFrames);
    render_.subBlocksPerHostBuffer = std::max(parts, 1);
    MusicalPosition start = timing.start;
    for (int32_t part = 0; part < parts; ++part) {
        const int32_t offset = part * partFrames;
        // The last part takes what remains and may be shorter than the others.
        const int32_t length = std::min(partFrames, frames - offset);
        BTransportRecord record = timing;
        // An undivided block keeps the host's own end position. Otherwise each part starts exactly
        // where the one before ended, so no position is skipped or played twice. At 24000 frames a
        // quarter, a part of 120 frames moves on by 0.005 quarters. With a rate of 0 the position
        // stands still.
        if (parts > 1) {
            record.start = start;
            record.end = timing.framesPerQuarter > 0.0 ? advancedBy(start, length / timing.framesPerQuarter) : start;
            record.frames = length;
            record.framesPerQuarter = framesPerQuarterOver(length, record.start, record.end);
            start = record.end;
        }
        block.transport = record;
        render_.transportPlaying.store(record.playing, std::memory_order_relaxed);
        render_.songPositionStart.store(quartersOf(record.start), std::memory_order_relaxed);
        render_.songPositionEnd.store(quartersOf(record.end), std::memory_order_relaxed);
        render_.outputOffset = offset;
        ProcessIncomingMidi(length);
        RunEventStage(length);
        RenderBlock(outputs, length, true);
    }
    // RenderBlock adds this offset to the host pointers, so it must not keep the value of the last
    // part.
    render_.outputOffset = 0;
    audioTaskQueue_.ProcessPending();
    // Requests go into the posted list first, because the next call receives that list.
    ServeEventRequests();
    undo_->ServeUiUpdateEvent(*eventStage_, hostBlock_.posted);
    // The release pairs with the acquiring exchange at the top: the next block sees all that this
    // one has written.
    block.inProcess.store(false, std::memory_order_release);
}

// Serves at most one request per slot and one global request in a block; further ones stay counted
// for later blocks. The global request is told apart by data1 being -1.
void BEngine::ServeEventRequests()
{
    BHostBlockState& block = hostBlock_;
    auto post = [&](int32_t index, BHostBlockState::EventRequest& request) {
        BEngineEvent* event = block.posted.Add();
        if (event == nullptr)
            return;
        event->kind = BHostBlockState::kRequestEvent;
        event->id = eventStage_->GetMidiQueue().NextEventId();
        event->data1 = index;
        for (int32_t i = 0; i < 4; ++i)
            event->extra[i] = request.data[i].load(std::memory_order_relaxed);
    };
    for (int32_t i = 0; i < BHostBlockState::kSlotRequests; ++i)
        if (takeRequest(block.slotRequests[i]))
            post(i, block.slotRequests[i]);
    if (takeRequest(block.globalRequest))
        post(-1, block.globalRequest);
}

// Index -1 addresses the global request, others below -1 or past the slots are ignored. There is
// one set of data per request, so two calls made before the audio thread serves the first lead to
// two events that both carry the later values.
void BEngine::RequestEvent(int32_t request, const int32_t (&data)[4])
{
    if (request < -1 || request >= BHostBlockState::kSlotRequests)
        return;
    BHostBlockState::EventRequest& to = request < 0 ? hostBlock_.globalRequest : hostBlock_.slotRequests[request];
    to.busy.store(true, std::memory_order_relaxed);
    // Keeps the busy mark ahead of the data stores that follow it.
    std::atomic_thread_fence(std::memory_order_release);
    for (int32_t i = 0; i < 4; ++i)
        to.data[i].store(data[i], std::memory_order_relaxed);
    to.busy.store(false, std::memory_order_release);
    // Raised last, so a reader that sees the new count also sees the data stored before it.
    to.pending.fetch_add(1, std::memory_order_release);
}

void BEngine::GenerateListenerEvents(int32_t frames)
{
    BHostBlockState& block = hostBlock_;
    const BTransportRecord& timing = block.transport;
    const bool changed = timing.playing != block.lastPlaying;
    // Updated before the early return below. A start or stop during a suspension is therefore not
    // reported when the listeners resume.
    block.lastPlaying = timing.playing;
    BScriptListeners& listeners = block.listeners;
    // The frame test also protects the clamp in `post`, whose upper bound a - 1 must not fall
    // below 0. While suspended, timer positions do not advance.
    if (listeners.suspendCount.load(std::memory_order_acquire) > 0 || frames < 1)
        return;

    const double rate = sampleRate_;
    const OV::AB::SyncedClock* clock = GetCurrentHostClock();
    const double tempo = clock != nullptr ? double(clock->tempo) : double(GetTempoBpm());
    const int64_t a = frames;
    for (int32_t i = 0; i < listeners.GetCount(); ++i) {
        BScriptListeners::Registration& r = listeners.At(i);
        if (r.instrumentSlot >= 0 && IsSlotLocked(r.instrumentSlot))
            continue;
        auto post = [&](int32_t kind, int64_t offset, int32_t code) {
            BEngineEvent* event = block.posted.Add();
            if (event == nullptr)
                return;
            event->kind = kind;
            event->time = stampOf(std::clamp<int64_t>(offset, 0, a - 1));
            event->instrumentIndex = r.instrumentSlot;
            event->scriptSlot = r.scriptSlot;
            event->data1 = code;
        };
        switch (r.kind) {
        case BScriptListeners::kFrameTimer:
            if (r.rate > 0) {
                const int64_t p = r.position;
                // Positions count frames across blocks. With rate 100, position 256, last fire 200
                // and 256 frames, it fires at 300, 400 and 500, which are offsets 44, 144 and 244.
                // A fire exactly on the block's end is left to the next block.
                while (r.lastFire + r.rate < p + a) {
                    r.lastFire += r.rate;
                    post(BHostBlockState::kFrameTimerEvent, r.lastFire - p, 0);
                }
            }
            r.position += a;
            break;
        case BScriptListeners::kBeatTimer:
            // Without a tempo there are no beats to divide.
            if (r.rate > 0 && tempo > 0.0 && std::isfinite(tempo)) {
                const double divisions = r.rate;
                const double framesPerQuarter = 60.0 / tempo * rate;
                if (timing.playing) {
                    const double from = quartersOf(timing.start);
                    double to = quartersOf(timing.end);
                    // After a jump back within the block the host's end lies before its start. The
                    // end is then estimated from the tempo, so the beats up to there still fire.
                    if (to < from)
                        to = from + double(a) / framesPerQuarter;
                    // Finer divisions than frames make at most one event a frame.
                    int64_t made = 0;
                    // With a start of 1.125 and 4 divisions, k begins at ceil(4.5) = 5, which is
                    // position 1.25. At 120 BPM and 48000 Hz that lies 0.125 * 24000 = 3000 frames
                    // in. The start is included and the end is not, so a beat on the border of two
                    // blocks fires once.
                    for (double k = std::ceil(from * divisions); k / divisions < to && made < a; k += 1.0, ++made) {
                        const int64_t offset = int64_t(std::floor((k / divisions - from) * framesPerQuarter));
                        post(BHostBlockState::kBeatTimerEvent, offset, 0);
                        // Remembered in frames, so that the timer of a standing transport carries
                        // on from the last beat played.
                        r.lastFire = r.position + std::clamp<int64_t>(offset, 0, a - 1);
                    }
                } else {
                    // A period below one frame would never leave the block.
                    const int64_t period =
                        std::max<int64_t>(1, int64_t(std::floor(rate * 60.0 / (divisions * tempo) + 0.5)));
                    for (int64_t next = r.lastFire + period; next < r.position + a; next += period) {
                        // A fire that is overdue is moved up to the block's first frame, and the
                        // next period counts from there. Several missed periods thus make one
                        // event, not a burst.
                        next = std::max(next, r.position);
                        post(BHostBlockState::kBeatTimerEvent, next - r.position, 0);
                        r.lastFire = next;
                    }
                }
            }
            r.position += a;
            break;
        case BScriptListeners::kTransportStart:
            if (changed && timing.playing)
                post(BHostBlockState::kTransportEvent, 0, 1);
            break;
        case BScriptListeners::kTransportStop:
            if (changed && !timing.playing)
                post(BHostBlockState::kTransportEvent, 0, 2);
            break;
        default:
            break;
        }
    }
}

// The list is changed through the audio task queue because the audio thread walks it in
// GenerateListenerEvents. The task writes to a local by reference, so it relies on RunSync not
// returning before the task has ended.
bool BEngine::AddListener(int32_t instrumentSlot, int32_t scriptSlot, int32_t kind, int32_t rate)
{
    bool added = false;
    BAudioTaskQueue::Task task([&] { added = hostBlock_.listeners.Add(instrumentSlot, scriptSlot, kind, rate); });
    audioTaskQueue_.RunSync(task);
    return added;
}

void BEngine::RemoveListeners(int32_t instrumentSlot, int32_t scriptSlot)
{
    BAudioTaskQueue::Task task([&] { hostBlock_.listeners.Remove(instrumentSlot, scriptSlot); });
    audioTaskQueue_.RunSync(task);
}

// An index out of range is ignored. Each value stands alone, so relaxed atomics are enough between
// the audio thread and its readers.
void BEngine::HostParameterChanged(int32_t index, float value, int32_t /*source*/)
{
    if (index >= 0 && index < BHostBlockState::kHostParameters)
        hostBlock_.hostParameters[index].store(value, std::memory_order_relaxed);
}

float BEngine::GetHostParameterValue(int32_t index) const
{
    return index >= 0 && index < BHostBlockState::kHostParameters
               ? hostBlock_.hostParameters[index].load(std::memory_order_relaxed)
               : 0.0f;
}

// Reading and clearing happen in one exchange, so a peak stored by the audio thread in between
// cannot get lost.
float BEngine::GetHostLoadPeak(bool reset)
{
    return reset ? hostBlock_.hostLoadPeak.exchange(0.0f, std::memory_order_relaxed)
                 : hostBlock_.hostLoadPeak.load(std::memory_order_relaxed);
}

// Returns null without a host, and callers must also expect a null clock.
const OV::AB::SyncedClock* BEngine::GetCurrentHostClock() const
{
    const OV::AB::InterfaceBase* host = GetHostInterface();
    return host != nullptr ? host->getMasterClock() : nullptr;
}

// The engine's side of its audio host: parameter values and notifications,
// the event requests other threads leave for a block, and the script
// listeners' timer and transport events.

#include "engine/processing/BHostBridge.h"

#include "engine/sync/BAudioTaskQueue.h"
#include "engine/events/BEngineEvent.h"
#include "engine/processing/BMidiEventQueue.h"
#include "engine/processing/BProcessingLocks.h"

#include <algorithm>
#include <cmath>

namespace {

// Frame offsets from here on do not fit a time stamp.
constexpr int64_t kStampFrameLimit = int64_t(1) << 21;
// A script's millisecond timer ticks at most once a millisecond: shorter
// periods would fill the block's event lists for every other listener.
constexpr int64_t kMinimumTimerMicroseconds = 1000;

// Takes one pending request unless a requester is writing its data. The
// count comes first: most blocks find none pending.
bool takeRequest(BHostBlockState::EventRequest& request)
{
    int32_t pending = request.pending.load(std::memory_order_acquire);
    if (pending <= 0 || request.busy.load(std::memory_order_acquire))
        return false;
    // The weak exchange can fail because another thread moved the count or for no reason at all; a
    // failure reloads pending, and the loop gives up once it sees zero. One call takes one
    // request, however many are pending.
    while (pending > 0)
        if (request.pending.compare_exchange_weak(pending, pending - 1, std::memory_order_acq_rel))
            return true;
    return false;
}

} // namespace

// Values are read relaxed, since each parameter stands alone and orders no other memory. An index
// outside the table reads as 0.
float BHostBridge::GetParameterValue(int32_t index) const
{
    return index >= 0 && index < BHostBlockState::kHostParameters
               ? block_.hostParameters[index].load(std::memory_order_relaxed)
               : 0.0f;
}

// Calls the hook on the caller's own thread, up to three times with the same value and token: kind
// 4 gives BeginEdit, Value, EndEdit. hostParameters is left alone, so GetParameterValue still
// returns what the host last sent.
void BHostBridge::NotifyParameter(int32_t parameter, float value, int32_t kind, int32_t token)
{
    if (parameter < 0 || parameter >= BHostBlockState::kHostParameters || !hook_)
        return;
    if (kind == 1 || kind == 4)
        hook_(HostParameterEvent::BeginEdit, parameter, value, token);
    hook_(HostParameterEvent::Value, parameter, value, token);
    if (kind == 3 || kind == 4)
        hook_(HostParameterEvent::EndEdit, parameter, value, token);
}

float BHostBridge::GetLoadPeak(bool reset)
{
    // The exchange reads and clears in one step, so a peak that TrackLoadPeak stores at the same
    // moment is not lost.
    return reset ? block_.hostLoadPeak.exchange(0.0f, std::memory_order_relaxed)
                 : block_.hostLoadPeak.load(std::memory_order_relaxed);
}

int32_t BHostBridge::StampOf(int64_t frame)
{
    // Frame 2097151 is the last that fits; 2097152 or a negative frame gets the same stamp as
    // frame 0.
    return frame >= 0 && frame < kStampFrameLimit ? int32_t(frame * BEngineEvent::kTimeScale) : 0;
}

void BHostBridge::ServePostedRequests(BMidiEventQueue& ids)
{
    BHostBlockState& block = block_;
    // Read before the walk and kept after it: a request counted while the walk runs leaves
    // requestsPosted ahead of requestsSeen, so the next block walks again.
    const uint32_t posted = block.requestsPosted.load(std::memory_order_acquire);
    if (posted == block.requestsSeen)
        return;
    auto post = [&](int32_t index, BHostBlockState::EventRequest& request) {
        BEngineEvent* event = block.posted.Add();
        if (event == nullptr)
            return;
        event->kind = BHostBlockState::kRequestEvent;
        event->id = ids.NextEventId();
        event->data1 = index;
        for (int32_t i = 0; i < 4; ++i)
            event->extra[i] = request.data[i].load(std::memory_order_relaxed);
    };
    // A request still pending (busy, or asked more than once) is walked again next block.
    bool left = false;
    // Takes at most one from each request per block: with 3 pending, one event is posted and 2
    // stay for later blocks. Any count left over holds requestsSeen back.
    auto serve = [&](int32_t index, BHostBlockState::EventRequest& request) {
        if (takeRequest(request))
            post(index, request);
        left = left || request.pending.load(std::memory_order_relaxed) > 0;
    };
    for (int32_t i = 0; i < BHostBlockState::kSlotRequests; ++i)
        serve(i, block.slotRequests[i]);
    serve(-1, block.globalRequest);
    if (!left)
        block.requestsSeen = posted;
}

void BHostBridge::RequestEvent(int32_t request, const int32_t (&data)[4])
{
    if (request < -1 || request >= BHostBlockState::kSlotRequests)
        return;
    // A request has room for one set of data. A second call before the first was posted replaces
    // the four values, and the count of 2 then posts the newer ones twice.
    BHostBlockState::EventRequest& to = request < 0 ? block_.globalRequest : block_.slotRequests[request];
    to.busy.store(true, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int32_t i = 0; i < 4; ++i)
        to.data[i].store(data[i], std::memory_order_relaxed);
    to.busy.store(false, std::memory_order_release);
    to.pending.fetch_add(1, std::memory_order_release);
    // Counted last, after pending. The other way round, a walk could read the new count, find
    // nothing pending and mark it as seen, and the request would lie there until somebody posted
    // another.
    block_.requestsPosted.fetch_add(1, std::memory_order_release);
}

void BHostBridge::ServeListeners(int32_t frames, double rate, double tempo, const BProcessingLocks& locks,
                                 bool changed)
{
    BHostBlockState& block = block_;
    const BTransportRecord& timing = block.transport;
    BScriptListeners& listeners = block.listeners;
    // Leaving when there are no frames also keeps a - 1 from dropping below 0, which the clamps
    // further down need as their upper bound.
    if (listeners.suspendCount.load(std::memory_order_acquire) > 0 || frames < 1)
        return;

    const int64_t a = frames;
    for (int32_t i = 0; i < listeners.GetCount(); ++i) {
        BScriptListeners::Registration& r = listeners.At(i);
        // A skipped listener's position does not advance either, so its timers stand still while
        // the slot is locked. The lock is looked up by instrumentSlot / 128, so slot 300 asks for
        // lock 2; a negative slot is not checked.
        if (r.instrumentSlot >= 0 && locks.IsSlotLocked(r.instrumentSlot / 128))
            continue;
        auto post = [&](int32_t kind, int64_t offset, int32_t code) {
            BEngineEvent* event = block.posted.Add();
            if (event == nullptr)
                return;
            event->kind = kind;
            // Rounding in the beat arithmetic may put an offset just outside the block; the clamp
            // keeps it on one of its frames.
            event->time = StampOf(std::clamp<int64_t>(offset, 0, a - 1));
            event->instrumentIndex = r.instrumentSlot;
            event->scriptSlot = r.scriptSlot;
            event->data1 = code;
        };
        switch (r.kind) {
        case BScriptListeners::kFrameTimer:
            if (r.rate > 0) {
                const int64_t p = r.position;
                // The period is in frames. A microsecond rate of 1000 at 48000 Hz gives 48; a rate
                // of 200 is first raised to 1000 and gives 48 too. The result is at least 1, or
                // the loop below would not advance.
                const int64_t period =
                    r.microseconds ? std::max<int64_t>(
                                         1, int64_t(std::floor(double(std::max<int64_t>(r.rate, kMinimumTimerMicroseconds)) *
                                                               rate / 1e6)))
                                   : r.rate;
                // A shorter period than the last one's age fires at the block's start, once.
                r.lastFire = std::max(r.lastFire, p - period);
                // position and lastFire count the listener's own frames across blocks, so the
                // spacing ignores block borders. With period 100, lastFire 0 and blocks of 256,
                // the first block fires at offsets 100 and 200, the second at 44, 144 and 244.
                while (r.lastFire + period < p + a) {
                    r.lastFire += period;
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
                    const double from = QuartersOf(timing.start);
                    double to = QuartersOf(timing.end);
                    // The end lies before the start when the position jumps back within the block,
                    // and the loop would then find no beat. The end is worked out from the tempo
                    // instead: from 15.99, 480 frames at 24000 per quarter reach 16.01.
                    if (to < from)
                        to = from + double(a) / framesPerQuarter;
                    // Finer divisions than frames make at most one event a frame.
                    int64_t made = 0;
                    // k numbers the divisions from quarter 0. With 4 divisions, 120 bpm, 48000 Hz
                    // and a block from 0.99 to 1.01, k starts at ceil(3.96) = 4, which is quarter
                    // 1.0 at offset 240; k = 5 is past the end. The end is exclusive, so a beat on
                    // the border belongs to the next block.
                    for (double k = std::ceil(from * divisions); k / divisions < to && made < a; k += 1.0, ++made) {
                        const int64_t offset = int64_t(std::floor((k / divisions - from) * framesPerQuarter));
                        post(BHostBlockState::kBeatTimerEvent, offset, 0);
                        // Noted in the listener's own frames, so that the branch for a standing
                        // transport goes on one period after the last beat played.
                        r.lastFire = r.position + std::clamp<int64_t>(offset, 0, a - 1);
                    }
                } else {
                    // A period below one frame would never leave the block.
                    const int64_t period =
                        std::max<int64_t>(1, int64_t(std::floor(rate * 60.0 / (divisions * tempo) + 0.5)));
                    // While the transport stands, the timer runs freely. An overdue event moves to
                    // the block's start, and the following ones are spaced from there: with period
                    // 6000, lastFire 1000 and position 10000 it fires once at offset 0, then at
                    // 16000, without catching up on those missed.
                    for (int64_t next = r.lastFire + period; next < r.position + a; next += period) {
                        next = std::max(next, r.position);
                        post(BHostBlockState::kBeatTimerEvent, next - r.position, 0);
                        r.lastFire = next;
                    }
                }
            }
            // Advances even without a usable tempo, so the frame count stays continuous until one
            // arrives.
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

bool BHostBridge::AddListener(BAudioTaskQueue& tasks, int32_t instrumentSlot, int32_t scriptSlot, int32_t kind, int32_t rate)
{
    bool added = false;
    // The task writes to a local through a reference, so this relies on RunSync returning only
    // once the task is done.
    BAudioTaskQueue::Task task([&] { added = block_.listeners.Add(instrumentSlot, scriptSlot, kind, rate); });
    tasks.RunSync(task);
    return added;
}

void BHostBridge::RemoveListeners(BAudioTaskQueue& tasks, int32_t instrumentSlot, int32_t scriptSlot)
{
    BAudioTaskQueue::Task task([&] { block_.listeners.Remove(instrumentSlot, scriptSlot); });
    tasks.RunSync(task);
}

bool BHostBridge::SetListener(BAudioTaskQueue& tasks, int32_t instrumentSlot, int32_t scriptSlot, int32_t kind,
                              int32_t rate)
{
    bool done = false;
    // The script gives its frame timer in microseconds.
    const bool microseconds = kind == BScriptListeners::kFrameTimer;
    BAudioTaskQueue::Task task(
        [&] { done = block_.listeners.Set(instrumentSlot, scriptSlot, kind, rate, microseconds); });
    tasks.RunSync(task);
    return done;
}

bool BHostBridge::SetListenerRate(BAudioTaskQueue& tasks, int32_t instrumentSlot, int32_t scriptSlot, int32_t kind,
                                  int32_t rate)
{
    bool done = false;
    // Passed along with the rate because ServeListeners takes a frame timer's rate as plain frames
    // unless the registration is marked as microseconds.
    const bool microseconds = kind == BScriptListeners::kFrameTimer;
    BAudioTaskQueue::Task task(
        [&] { done = block_.listeners.SetRate(instrumentSlot, scriptSlot, kind, rate, microseconds); });
    tasks.RunSync(task);
    return done;
}

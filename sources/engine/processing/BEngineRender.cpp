// The block render: one sub-block of the whole multi, from the voice stage
// over the container and output stages to the host's output buffers.

#include "engine/core/BEngine.h"

#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BSample.h"
#include "engine/processing/BRenderThreadArea.h"
#include "engine/processing/BVoice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

using RS = BEngineRenderState;

// A steady clock, so that differences between two calls are not disturbed when the system time is
// changed.
double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void cpuPause()
{
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// Ends only if somebody sets `done`: ProcessVoice does it for rendered voices, and the stack stage
// of RenderBlock for those it leaves out. The acquire pairs with the release in ProcessVoice, so
// the samples of the voice are visible afterwards.
void spinUntilDone(const BVoice* voice)
{
    while (!voice->done.load(std::memory_order_acquire)) {
        // Pauses between two looks at the flag, so the waiting thread does not keep pulling the
        // cache line away from the one that renders.
        for (int i = 0; i < 256; ++i)
            cpuPause();
    }
}

bool sampleReady(const BVoice* voice)
{
    // A voice without a sample has nothing to wait for.
    return voice->sample == nullptr || (voice->sample->flags & BSampleEnums::kFlagDataResident) != 0;
}

// Sets a wake event; a failure is counted, never thrown on the audio thread.
void wake(BEngine& engine, int32_t thread)
{
    try {
        engine.GetWakeEvent(thread).set();
    } catch (...) {
        engine.GetRenderState().eventSignalFailures.fetch_add(1, std::memory_order_relaxed);
    }
}

// Each frame closes the fraction kRampStep of the distance left, so the gain nears the target
// without a jump. `gain` comes back as the value reached; a caller with several channels must hand
// each one its own copy of the start value, or the second would begin where the first ended.
void multiplyRamp(float* data, int32_t frames, float& gain, float target)
{
    float g = gain;
    for (int32_t i = 0; i < frames; ++i) {
        data[i] *= g;
        g += (target - g) * RS::kRampStep;
    }
    gain = g;
}

} // namespace

// Makes parts of nearly equal size instead of full ones with a small rest. If the limit were 512,
// 1025 frames would give 3 parts of 342, of which the caller cuts the last to 341. No part exceeds
// the limit.
int32_t BEngine::SplitHostBuffer(int32_t frames, int32_t& partFrames)
{
    if (frames <= 0) {
        partFrames = 0;
        return 0;
    }
    const int32_t parts = (frames + RS::kMaxBlockFrames - 1) / RS::kMaxBlockFrames;
    partFrames = (frames + parts - 1) / parts;
    return parts;
}

// The same sub-block loop as in RunProcessBlock, but without host clock, host events, listeners or
// requests.
void BEngine::ProcessHostBuffer(float* const* outputs, int32_t frames)
{
    audioTaskQueue_.RegisterAudioThread();
    FlushControllerChanges();
    int32_t partFrames = 0;
    const int32_t parts = SplitHostBuffer(frames, partFrames);
    for (int32_t part = 0; part < parts; ++part) {
        const int32_t offset = part * partFrames;
        const int32_t length = std::min(partFrames, frames - offset);
        render_.outputOffset = offset;
        ProcessIncomingMidi(length);
        RunEventStage(length);
        RenderBlock(outputs, length, true);
    }
    render_.outputOffset = 0;
    audioTaskQueue_.ProcessPending();
}

// Returns 0 on success and 1 when the memory cannot be had. It frees the buffers the voices render
// into, so it must not run while a block is being rendered.
int32_t BEngine::PrepareRender()
{
    BOutputConfiguration& outputs = GetRack()->GetOutputConfiguration();
    int32_t channels = 0;
    for (int32_t b = 0; b < BOutputConfiguration::kOutputCount; ++b) {
        const int32_t count = outputs.partitions[b].numChannels;
        // The first partition without channels ends the list, even if later ones have some. The
        // other walks over the partitions keep to the same rule, and channel numbers depend on it.
        if (count < 1)
            break;
        channels += count;
    }
    channels = std::min(channels, RS::kMaxChannels);
    // Counted in 64 bits, with at least one channel, so that an empty configuration does not ask
    // for zero bytes.
    const uint64_t floats = uint64_t(RS::kLanes) * uint64_t(std::max(channels, 1)) * RS::kMaxBlockFrames;
    render_.channelMemory.Free();
    if (render_.channelMemory.Allocate(static_cast<uint32_t>(floats * sizeof(float)), true) != 0) {
        // With 0 prepared channels RenderBlock puts out silence. The buffers are reset as well,
        // since their pointers refer to the freed memory.
        render_.preparedChannels = 0;
        for (auto& lane : render_.laneBuffers)
            for (BChannelBuffer& buffer : lane)
                buffer = BChannelBuffer{};
        return 1;
    }
    float* base = static_cast<float*>(render_.channelMemory.GetData());
    for (int32_t lane = 0; lane < RS::kLanes; ++lane) {
        for (int32_t c = 0; c < RS::kMaxChannels; ++c) {
            BChannelBuffer& buffer = render_.laneBuffers[lane][c];
            buffer = BChannelBuffer{};
            if (c < channels) {
                // Lanes follow each other, each with all its channels. With 4 channels, lane 2 and
                // channel 1 start at block 2 * 4 + 1 = 9.
                buffer.data = base + (int64_t(lane) * channels + c) * RS::kMaxBlockFrames;
                buffer.stride = RS::kMaxBlockFrames;
                buffer.channels = 1;
            }
        }
    }
    render_.preparedChannels = channels;
    render_.budgetMsPerFrame = render_.sampleRate > 0.0f ? 1000.0 / render_.sampleRate : 0.0;
    return 0;
}

// Looks only at the first channel of the partition, as ProcessVoice marks all channels it writes
// alike. The answer holds between the voice stage and the merge of the lanes; by the end of
// RenderBlock the marks are back at 0.
bool BEngine::OutputHasContent(int32_t lane, int32_t block) const
{
    if (lane < 0 || lane >= RS::kLanes || block < 0 || block >= BOutputConfiguration::kOutputCount)
        return false;
    const BOutputConfiguration& outputs = rack_->GetOutputConfiguration();
    int32_t first = 0;
    for (int32_t b = 0; b < block; ++b) {
        if (outputs.partitions[b].numChannels < 1)
            return false;
        first += outputs.partitions[b].numChannels;
    }
    if (first >= render_.preparedChannels || outputs.partitions[block].numChannels < 1)
        return false;
    return render_.laneBuffers[lane][first].usedFrames > 0;
}

// A voice whose sample data is not resident cannot render a fade, so it is stopped and marked for
// retirement at once. Any other voice fades out first and stays in the active list meanwhile. One
// that is already stopped is left as it is.
void BEngine::ForceReleaseVoice(BVoice* voice)
{
    if (!sampleReady(voice)) {
        voice->retire = true;
        voice->state = BVoice::kStopped;
        return;
    }
    if (voice->state == BVoice::kStopped)
        return;
    voice->fadeDelay = 0;
    voice->state = BVoice::kFadingOut;
    voice->fadeTimeMs = 10.0f;
    voice->fadeFramesLeft = -1;
    voice->stopAfterFade = true;
}

void BEngine::ReleaseMutedSlotVoices()
{
    // The exchange takes the request and clears it in one step, so a request that arrives during
    // the walk below is kept for the next block.
    if (!render_.muteRequest.exchange(false, std::memory_order_acq_rel))
        return;
    uint64_t mask = 0;
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
        if (rack_->slotFlags[slot][BBank::kSlotEffectiveMute] != 0 && rack_->GetSlot(slot) != nullptr)
            mask |= uint64_t(1) << slot;
    }
    if (mask == 0)
        return;
    for (BVoice* voice = GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive()) {
        const int32_t slot = voice->GetSlot();
        // The range test comes before the shift, because shifting a 64-bit value by 64 or more, or
        // by a negative count, is undefined.
        if (slot >= 0 && slot < 64 && (mask >> slot) & 1)
            ForceReleaseVoice(voice);
    }
}

// Entry point of the helper threads; number 0 is the audio thread and is refused. Entries 0 and 1
// of the times hold the voice stage, 2 and 3 the container stage, and the load calculation at the
// end of RenderBlock subtracts them in these pairs.
void BEngine::RunAuxStage(int32_t thread, int32_t stage)
{
    if (thread < 1 || thread >= RS::kMaxThreads)
        return;
    double* times = render_.threadTimes[thread];
    if (stage == kStageVoices) {
        times[0] = nowMs();
        RunVoiceQueue(thread);
        times[1] = nowMs();
    } else if (stage == kStageGroupsAndBuses) {
        times[2] = nowMs();
        ProcessContainers(thread);
        times[3] = nowMs();
    }
}

void BEngine::RunVoiceQueue(int32_t thread)
{
    // The stack holds the first voice of every lane; the lane's other voices
    // follow in list order, so a lane is always rendered by one thread.
    for (;;) {
        // Whoever pops a lane has it alone. As every lane has its own channel buffers, voices can
        // be mixed into them without locks.
        BVoice* head = render_.voiceStack.Pop();
        if (head == nullptr)
            return;
        for (BVoice* voice = head; voice != nullptr; voice = voice->laneNext) {
            // Number -1 means that the audio thread works without helpers; it uses the render area
            // and stamps of thread 0.
            if (!voice->done.load(std::memory_order_relaxed))
                ProcessVoice(voice, std::max(thread, 0));
        }
    }
}

// Renders one voice into the buffers of its lane. It may run on any render thread, so what it
// changes belongs to the voice, the lane or the thread, apart from the slot mark and the atomic
// counter.
void BEngine::ProcessVoice(BVoice* voice, int32_t thread)
{
    const int32_t frames = render_.blockFrames;
    const int32_t lane = voice->lane;
    BOutputConfiguration& outputs = rack_->GetOutputConfiguration();

    // Destination: an engine output block. The instrument output stages and
    // buses are not built yet; their voices feed output block 0.
    int32_t block = voice->destination;
    const int32_t slot = voice->GetSlot();
    if (block >= BVoice::kDestinationOutputStage) {
        if (slot >= 0 && slot < RS::kSlots)
            render_.slotHadVoices[slot] = true;
        block = 0;
    }
    int32_t first = 0;
    int32_t channels = 0;
    // Adds up the channels of the partitions before the wanted one. If the list ends earlier,
    // `channels` stays 0: nothing is rendered, but the voice is still aged and marked done below,
    // as the audio thread waits for it.
    for (int32_t b = 0; b < BOutputConfiguration::kOutputCount; ++b) {
        const int32_t count = outputs.partitions[b].numChannels;
        if (count < 1)
            break;
        if (b == block) {
            channels = count;
            break;
        }
        first += count;
    }
    // The configuration may hold more channels than were prepared. Channels beyond that have no
    // buffer and are cut off here.
    channels = std::min(channels, std::max(render_.preparedChannels - first, 0));
    channels = std::min(channels, 16);

    float* destination[16] = {};
    bool firstWriter = true;
    if (channels > 0) {
        // The first voice of the lane in this block overwrites and the later ones add, which saves
        // clearing the buffers. Has to be read before the loop below marks them as used.
        firstWriter = render_.laneBuffers[lane][first].usedFrames < 1;
        for (int32_t c = 0; c < channels; ++c) {
            BChannelBuffer& buffer = render_.laneBuffers[lane][first + c];
            destination[c] = buffer.data;
            buffer.usedFrames = frames;
        }
        voice->destinationChannels = channels;

        const double before = render_.profiling.load(std::memory_order_relaxed) ? nowMs() : 0.0;
        uint8_t* memory = GetRenderArea(thread);
        // Without a render area the voice stays silent. The buffers already count as used, so the
        // first writer has to zero them, or old samples would be mixed into the output.
        if (memory == nullptr) {
            if (firstWriter)
                for (int32_t c = 0; c < channels; ++c)
                    std::fill(destination[c], destination[c] + frames, 0.0f);
        } else if (render_.voiceRenderer != nullptr)
            render_.voiceRenderer(*this, *BRenderThreadArea::FromMemory(memory), render_.blockStamp[thread], render_.voiceStamp[thread], destination,
                                  *voice, frames, firstWriter);
        else
            RenderVoice(*BRenderThreadArea::FromMemory(memory), render_.blockStamp[thread], render_.voiceStamp[thread], destination, *voice, frames,
                        firstWriter);
        (void)before;
    }

    uint32_t& stamp = render_.voiceStamp[thread];
    stamp += 1;
    // The stamp skips 0 when it wraps: 4294967295 is followed by 1.
    if (stamp == 0)
        stamp = 1;
    render_.voicesRendered.fetch_add(1, std::memory_order_relaxed);

    // Only marked here. The voice leaves the active list in the retirement step of a later block,
    // as other threads may still be rendering and the audio thread walks that list.
    if (voice->state == BVoice::kStopped)
        voice->retire = true;
    // Counted in rendered blocks, not in frames; the overload protection uses it to find the
    // oldest voice.
    voice->age += 1;
    // Must stay the last step. Once the flag is seen, the audio thread goes on to merge the lane
    // and may change the voice.
    voice->done.store(true, std::memory_order_release);
}

// The state of a slot goes from 0 (waiting) over 1 (taken) to 2 (done). With -1 there are no other
// threads, so state 1 is skipped.
void BEngine::ProcessContainers(int32_t thread)
{
    // Groups, buses and slot effects are not built yet: a slot taken here is
    // only marked done.
    for (int32_t slot = 0; slot < RS::kSlots; ++slot) {
        std::atomic<int32_t>& state = render_.slotStageState[slot];
        if (thread < 0) {
            if (state.load(std::memory_order_relaxed) == 0)
                state.store(2, std::memory_order_release);
            continue;
        }
        int32_t expected = 0;
        // Only one thread can move a slot from 0 to 1; the others fail here and try the next slot.
        if (state.compare_exchange_strong(expected, 1, std::memory_order_acquire))
            state.store(2, std::memory_order_release);
    }
}

// A sine from two coupled values, s1 and s2, which are kept between blocks so that the wave goes
// on without a break. With `overwrite` the samples replace what is in the buffers of output block
// 0, otherwise they are added.
void BEngine::RenderTestToneAndClick(bool overwrite, int32_t frames)
{
    BOutputConfiguration& outputs = rack_->GetOutputConfiguration();
    const int32_t channels = std::min<int32_t>(outputs.partitions[0].numChannels, render_.preparedChannels);
    if (channels < 1 || !render_.referenceToneOn.load(std::memory_order_relaxed))
        return;
    const float rate = render_.sampleRate;
    // The sine and power are worked out again only when note, tuning or rate has changed. Note 69
    // with ratio 1 at 48000 Hz gives a k of about 0.0576; 12 notes more double the frequency.
    if (render_.toneNoteForK != render_.refToneNote || render_.toneRatioForK != render_.masterTuneRatio ||
        render_.toneRateForK != rate) {
        render_.toneNoteForK = render_.refToneNote;
        render_.toneRatioForK = render_.masterTuneRatio;
        render_.toneRateForK = rate;
        render_.toneK = static_cast<float>(
            2.0 * std::sin(1382.3008 * std::pow(2.0, (render_.refToneNote - 69) / 12.0) * render_.masterTuneRatio / rate));
    }
    float a = render_.toneGain;
    float s1 = render_.toneS1;
    float s2 = render_.toneS2;
    const float k = render_.toneK;
    const float target = render_.refToneLevel;
    for (int32_t i = 0; i < frames; ++i) {
        const float x = a * 0.24975f * s1;
        for (int32_t c = 0; c < channels; ++c) {
            float* data = render_.laneBuffers[0][c].data;
            data[i] = overwrite ? x : data[i] + x;
        }
        a += (target - a) * RS::kRampStep;
        // The order matters: s2 is updated with the new s1. With the old value in both lines the
        // amplitude would grow from step to step.
        s1 -= k * s2;
        s2 += k * s1;
    }
    render_.toneGain = a;
    render_.toneS1 = s1;
    render_.toneS2 = s2;
}

// Renders one sub-block on the audio thread. The steps depend on each other: voices are released
// and retired before the lanes are built, all voices are done before the lanes are merged, and the
// merge is done before routing and master volume. Helpers work only between a wake call and the
// wait that follows it, save for one that wakes late.
void BEngine::RenderBlock(float* const* outputs, int32_t frames, bool lockStack)
{
    (void)lockStack; // memory locking of the stack is the platform layer's; not needed here
    if (frames < 1)
        return;
    // The channel buffers hold no more than this, so longer buffers have to be split by the
    // caller.
    frames = std::min(frames, RS::kMaxBlockFrames);
    const int32_t offset = render_.outputOffset;

    // Clears only the span of this sub-block, as the parts before it are already in the host's
    // buffers.
    auto silence = [&] {
        for (int32_t h = 0; h < RS::kMaxChannels; ++h) {
            if (outputs != nullptr && outputs[h] != nullptr)
                std::memset(outputs[h] + offset, 0, sizeof(float) * static_cast<size_t>(frames));
        }
    };

    // 1. A task runs directly on another thread: touch nothing.
    if (audioTaskQueue_.HasDirectTasks()) {
        silence();
        return;
    }

    // 2. Housekeeping.
    render_.maxBlockFrames = std::min(std::max(render_.maxBlockFrames, frames), RS::kMaxBlockFrames);
    if (render_.startupBlocks < 16)
        ++render_.startupBlocks;
    render_.audioThreadId = std::this_thread::get_id();
    // Leaves the counter at 1 however many blocks run: the first one raises it from 0, and each
    // later one takes its own addition back.
    if (render_.blockStarted.fetch_add(1, std::memory_order_relaxed) >= 1)
        render_.blockStarted.fetch_sub(1, std::memory_order_relaxed);
    render_.audioRunning.store(true, std::memory_order_relaxed);

    // 3. Flush denormals to zero.
#if defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif

    // 6. Stopped engine.
    if (render_.renderState.load(std::memory_order_acquire) == RS::kStopped || render_.preparedChannels < 1) {
        silence();
        return;
    }

    // 7. Clock.
    const int32_t threads = std::clamp(GetProcessingThreadCount(), 1, RS::kMaxThreads);
    // A helper that is not woken in this block keeps zeros, and so comes out with a load of 0.
    for (int32_t t = 0; t < threads; ++t)
        for (double& time : render_.threadTimes[t])
            time = 0.0;
    render_.threadTimes[0][0] = nowMs();
    // Read once, so the whole block works with the same setting even if the request changes
    // meanwhile.
    render_.synchronousStreaming = render_.synchronousStreamingRequest.load(std::memory_order_relaxed);

    // 8. Requests.
    ReleaseMutedSlotVoices();
    render_.blockFrames = frames;
    // The fallback keeps the divisions below from dividing by zero.
    const float rate = render_.sampleRate > 0.0f ? render_.sampleRate : 44100.0f;
    if (rate != render_.lastSampleRate) {
        render_.lastSampleRate = rate;
        render_.invSampleRate = 1.0 / rate;
        render_.budgetMsPerFrame = 1000.0 / rate;
    }
    const double blockMs = frames * 1000.0 / rate;

    // 9. Delayed releases.
    for (BVoice* voice = GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive()) {
        if (!voice->delayedRelease)
            continue;
        // A countdown of 700 with blocks of 256 frames goes to 444, then 188, and the voice is
        // released at the start of the third block. The release falls on a block border, not on
        // the exact frame.
        if (voice->releaseCountdown < frames) {
            voice->delayedRelease = false;
            ReleaseVoice(voice);
        } else {
            voice->releaseCountdown -= frames;
        }
    }

    // 10. Overload protection.
    const int32_t killMode = render_.overloadVoiceKillMode.load(std::memory_order_relaxed);
    const bool protection = killMode >= 1 && killMode <= 3 &&
                            render_.overloadWarmupFrames >= RS::kOverloadWarmupFrames &&
                            !render_.synchronousStreaming && render_.budgetMsPerFrame > 0.0;
    double t1 = 0.0;
    {
        int32_t playing = 0;
        for (BVoice* voice = GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive())
            ++playing;
        // Only blocks with voices count towards the warm-up, so protection does not act before
        // some playing time has been measured.
        if (playing > 0 && render_.overloadWarmupFrames < RS::kOverloadWarmupFrames)
            render_.overloadWarmupFrames = std::min(render_.overloadWarmupFrames + frames, RS::kOverloadWarmupFrames);
        if (protection) {
            // T is 93 percent of the block's duration, R what the other stages leave of it. With
            // no other cost p is 1, and the voices may use 90, 75 or 60 percent of T in modes 1, 2
            // and 3. For a block of 10 ms in mode 2 that is 6.975 ms.
            const double T = frames * render_.budgetMsPerFrame * 0.93;
            const double R = T - frames * render_.otherMsPerFrame;
            // The lower bound keeps the root real when the other stages alone cost more than T.
            const double p = std::sqrt(std::max(R, 0.1 * T) / T);
            const double V = frames * render_.voiceMsPerFrame;
            const double base = killMode == 1 ? 0.1 : (killMode == 2 ? 0.25 : 0.4);
            const double allowed = (1.0 - std::pow(base, p)) * R;
            if (V > allowed && playing > 0) {
                render_.overloadFlag.store(true, std::memory_order_relaxed);
                // The excess divided by the mean cost of a voice, rounded. With 8 ms used, 6.975
                // allowed and 16 voices of 0.5 ms each, 2.05 becomes 2 voices. An excess of less
                // than half a voice sets the flag but ends none.
                const int32_t kills = static_cast<int32_t>((V - allowed) / (V / playing) + 0.5);
                for (int32_t k = 0; k < kills; ++k) {
                    BVoice* oldest = nullptr;
                    for (BVoice* voice = GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive()) {
                        // Skips voices that are already fading or stopped. ForceReleaseVoice puts
                        // its voice into one of these states, so each round finds another one.
                        if (voice->state != BVoice::kPlaying && voice->state != BVoice::kFadingIn)
                            continue;
                        // Voices whose key is up go before held ones; among equals the greater age
                        // decides.
                        if (oldest == nullptr || (oldest->keyHeld && !voice->keyHeld) ||
                            (oldest->keyHeld == voice->keyHeld && voice->age > oldest->age))
                            oldest = voice;
                    }
                    if (oldest == nullptr)
                        break;
                    ForceReleaseVoice(oldest);
                }
                render_.overloadKills.fetch_add(kills, std::memory_order_relaxed);
            }
            // The voice cost is measured from here, so the time spent on choosing voices is not
            // charged to them.
            t1 = nowMs();
        }
    }

    // 11. Retirement.
    render_.cursorFrames.store(-1, std::memory_order_relaxed);
    for (BVoice* voice = GetFirstActiveVoice(); voice != nullptr;) {
        // Fetched first, because the voice may no longer be linked after RetireVoice. This is done
        // before the lanes are built, so no lane refers to a retired voice.
        BVoice* following = voice->NextActive();
        if (voice->retire)
            RetireVoice(voice);
        voice = following;
    }

    // 12. Chain rebuild: no voice signal chains exist yet; the request is consumed.
    if (render_.rebuildGuard.fetch_add(1, std::memory_order_acq_rel) == 0)
        render_.rebuildRequest.store(false, std::memory_order_relaxed);
    render_.rebuildGuard.fetch_sub(1, std::memory_order_acq_rel);

    // 13. Voice stack: voice k of the block goes to lane k mod 16.
    for (int32_t lane = 0; lane < RS::kLanes; ++lane)
        render_.laneHeads[lane] = render_.laneTails[lane] = nullptr;
    int32_t count = 0;
    for (BVoice* voice = GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive()) {
        if (!sampleReady(voice)) {
            // Marked done although it is not rendered, since the waits after the voice stage go
            // over all active voices and would never end.
            voice->done.store(true, std::memory_order_relaxed);
            voice->startDelay = 0;
            continue;
        }
        voice->done.store(false, std::memory_order_relaxed);
        voice->laneNext = nullptr;
        // 20 voices give two each to lanes 0 to 3 and one to the rest. The spread does not depend
        // on the number of threads, so the lanes are summed in the same order with one thread or
        // many.
        voice->lane = count % RS::kLanes;
        BVoice*& tail = render_.laneTails[voice->lane];
        if (tail == nullptr)
            render_.laneHeads[voice->lane] = voice;
        else
            tail->laneNext = voice;
        tail = voice;
        ++count;
    }
    for (int32_t lane = RS::kLanes - 1; lane >= 0; --lane) {
        if (render_.laneHeads[lane] != nullptr)
            render_.voiceStack.Push(render_.laneHeads[lane]);
    }
    render_.voicesInLastBlock.store(count, std::memory_order_relaxed);

    // Covers the threads that will not be woken too, as a helper that wakes late may still take a
    // lane.
    for (int32_t t = 0; t < threads; ++t)
        if (uint8_t* memory = GetRenderArea(t))
            BRenderThreadArea::FromMemory(memory)->BeginBlock();

    // 14. Voice stage.
    const int32_t voiceWorkers = std::min(threads, count / 4);
    if (voiceWorkers < 2) {
        render_.meterBlockMs = blockMs;
        RunVoiceQueue(-1);
        // A helper woken late in an earlier block may still hold a lane.
        for (BVoice* voice = GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive())
            spinUntilDone(voice);
    } else {
        render_.meterBlockMs = 2.0 * blockMs;
        // Stored before the wake calls, so that a woken helper finds the stage it has to run.
        threadControl_.store(kStageVoices, std::memory_order_release);
        for (int32_t t = 1; t < voiceWorkers; ++t)
            wake(*this, t);
        // The audio thread takes lanes as well. When the stack is empty, others may still be busy
        // with theirs, hence the wait.
        RunVoiceQueue(0);
        for (BVoice* voice = GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive())
            spinUntilDone(voice);
    }

    // 15. Voice cost.
    double t2 = 0.0;
    if (killMode != 0 && render_.overloadWarmupFrames >= RS::kOverloadWarmupFrames) {
        const double now = nowMs();
        // The result steers the protection of the next block. Without protection there is no t1,
        // and the time counts from the start of the block.
        render_.voiceMsPerFrame = (now - (t1 > 0.0 ? t1 : render_.threadTimes[0][0])) / frames;
        t2 = now;
    }

    // 16. Group ramps touched in this block move on.
    for (int32_t t = 0; t < threads; ++t)
        if (uint8_t* memory = GetRenderArea(t))
            BRenderThreadArea::FromMemory(memory)->CommitGroupRamps();

    // 18. Key clocks.
    for (int32_t key = 0; key < 128; ++key) {
        render_.keySinceNoteOnFrames[key] += frames;
        render_.keySinceNoteOnMs[key] += static_cast<float>(blockMs);
    }

    // 19. Container stage.
    int32_t busySlots = 0;
    for (int32_t slot = 0; slot < RS::kSlots; ++slot) {
        // A slot without voices starts out as done, so no thread takes it and the wait below
        // passes over it.
        if (!render_.slotHadVoices[slot]) {
            render_.slotStageState[slot].store(2, std::memory_order_relaxed);
            render_.slotIdle[slot] = true;
        } else {
            render_.slotIdle[slot] = false;
            render_.slotStageState[slot].store(0, std::memory_order_release);
            ++busySlots;
        }
        // Cleared for the next block; ProcessVoice sets it again.
        render_.slotHadVoices[slot] = false;
    }
    const int32_t slotWorkers = std::min(threads, busySlots);
    if (slotWorkers < 2) {
        ProcessContainers(-1);
    } else {
        threadControl_.store(kStageGroupsAndBuses, std::memory_order_release);
        for (int32_t t = 1; t < slotWorkers; ++t)
            wake(*this, t);
        ProcessContainers(0);
        for (int32_t slot = 0; slot < RS::kSlots; ++slot) {
            while (render_.slotStageState[slot].load(std::memory_order_acquire) != 2) {
                for (int i = 0; i < 256; ++i)
                    cpuPause();
            }
        }
    }

    // 20. Output stage: merge the lanes in lane order, then volume.
    BOutputConfiguration& configuration = rack_->GetOutputConfiguration();
    bool block0Skipped = true;
    int32_t blocks = 0;
    for (int32_t c = 0; c < RS::kMaxChannels; ++c)
        render_.channelHasContent[c] = false;
    for (int32_t b = 0, c0 = 0; b < BOutputConfiguration::kOutputCount; ++b) {
        BOutputConfiguration::OutputPartition& partition = configuration.partitions[b];
        const int32_t channelCount = partition.numChannels;
        if (channelCount < 1)
            break;
        ++blocks;
        const int32_t usable = std::min(channelCount, std::max(render_.preparedChannels - c0, 0));
        bool content = false;
        // The first channel stands for the whole partition, as voices mark all channels they write
        // alike.
        for (int32_t lane = 0; lane < RS::kLanes && usable > 0; ++lane)
            content = content || render_.laneBuffers[lane][c0].usedFrames > 0;
        if (!content || usable < 1) {
            // While nothing sounds, the volume jumps to its target, so the next sound starts at
            // the right level without a ramp.
            partition.currentVolume = partition.volume;
            c0 += channelCount;
            continue;
        }
        if (b == 0)
            block0Skipped = false;
        for (int32_t c = c0; c < c0 + usable; ++c) {
            BChannelBuffer& into = render_.laneBuffers[0][c];
            render_.channelHasContent[c] = true;
            for (int32_t lane = 1; lane < RS::kLanes; ++lane) {
                BChannelBuffer& from = render_.laneBuffers[lane][c];
                if (from.usedFrames > 0) {
                    BChannelBuffer::Accumulate(into, from);
                    // Makes the first voice of the lane in the next block overwrite again. Lane 0
                    // is still needed and gets its reset after the routing.
                    from.usedFrames = 0;
                }
            }
            if (into.usedFrames < frames)
                std::fill(into.data + std::max(into.usedFrames, 0), into.data + frames, 0.0f);
            into.usedFrames = frames;
        }

        // Effect handover between blocks.
        if (partition.spinCounter.fetch_add(1, std::memory_order_acq_rel) == 0)
            partition.pendingCopySlot = -1;
        partition.spinCounter.fetch_sub(1, std::memory_order_acq_rel);

        const float current = partition.currentVolume;
        const float target = partition.volume;
        // The tiny addend avoids 0 / 0: two volumes of 0 give a ratio of 1 and no ramp. Going from
        // 1 to 0.5 gives 2 and ramps, while differences of up to about 0.1 percent count as
        // reached.
        const float ratio = std::fabs(current + 1e-12f) / std::fabs(target + 1e-12f);
        if (ratio > 1.001f || ratio < 0.999f) {
            float last = current;
            for (int32_t c = c0; c < c0 + usable; ++c) {
                // Every channel starts from the same gain, so they stay in balance. The value
                // reached is stored only after the last one.
                float g = current;
                multiplyRamp(render_.laneBuffers[0][c].data, frames, g, target);
                last = g;
            }
            partition.currentVolume = last;
        } else if (std::fabs(target - 1.0f) > 1e-5f) {
            for (int32_t c = c0; c < c0 + usable; ++c) {
                float* data = render_.laneBuffers[0][c].data;
                for (int32_t i = 0; i < frames; ++i)
                    data[i] *= target;
            }
        }
        c0 += channelCount;
    }

    // 21. Test tone.
    if (render_.referenceToneOn.load(std::memory_order_relaxed) && blocks > 0) {
        // If block 0 was skipped above, its buffers hold samples of an earlier block, so the tone
        // has to replace them.
        RenderTestToneAndClick(block0Skipped, frames);
        const int32_t channels = std::min<int32_t>(configuration.partitions[0].numChannels, render_.preparedChannels);
        // Without this mark the routing would leave out a tone that sounds on its own.
        for (int32_t c = 0; c < channels; ++c)
            render_.channelHasContent[c] = true;
    }

    // 22. Host routing: the first channel into a host output copies, the others add.
    bool written[RS::kMaxChannels] = {};
    for (int32_t j = 0; j < render_.preparedChannels; ++j) {
        const int32_t h = render_.hostChannel[j];
        if (!render_.channelHasContent[j] || h < 0 || h >= RS::kNoHost || outputs == nullptr || outputs[h] == nullptr)
            continue;
        float* to = outputs[h] + offset;
        const float* from = render_.laneBuffers[0][j].data;
        if (!written[h])
            std::memcpy(to, from, sizeof(float) * static_cast<size_t>(frames));
        else
            for (int32_t i = 0; i < frames; ++i)
                to[i] += from[i];
        written[h] = true;
    }
    bool anyWritten = false;
    for (int32_t h = 0; h < RS::kMaxChannels; ++h) {
        if (outputs == nullptr || outputs[h] == nullptr)
            continue;
        // Host channels that got nothing are zeroed, since they may still hold old samples.
        if (!written[h])
            std::memset(outputs[h] + offset, 0, sizeof(float) * static_cast<size_t>(frames));
        anyWritten = anyWritten || written[h];
    }
    // Only now, after the samples were copied out, may lane 0 be marked as empty for the next
    // block.
    for (int32_t c = 0; c < render_.preparedChannels; ++c)
        render_.laneBuffers[0][c].usedFrames = 0;

    // 23. Master volume, ramped from the block's start value.
    const float masterTarget = render_.masterTargetVolume.load(std::memory_order_relaxed);
    if (std::fabs(masterTarget - 1.0f) >= 0.001f) {
        if (!anyWritten) {
            render_.masterCurrentVolume = masterTarget;
        } else if (std::fabs(masterTarget - render_.masterCurrentVolume) < 0.001f) {
            for (int32_t h = 0; h < RS::kMaxChannels; ++h)
                if (written[h])
                    for (int32_t i = 0; i < frames; ++i)
                        outputs[h][offset + i] *= masterTarget;
        } else {
            float last = render_.masterCurrentVolume;
            for (int32_t h = 0; h < RS::kMaxChannels; ++h) {
                if (!written[h])
                    continue;
                // As with the partitions, each channel ramps from the same start value.
                float g = render_.masterCurrentVolume;
                multiplyRamp(outputs[h] + offset, frames, g, masterTarget);
                last = g;
            }
            render_.masterCurrentVolume = last;
        }
    }

    // 24. Fade-out for a processing lock: one block from 1 down to 0.
    if (render_.renderState.load(std::memory_order_acquire) == RS::kFadeOutRequested) {
        // With 256 frames the factor runs from 1 at the first frame to 1/256 at the last. The next
        // block finds kStopped and is silent, so the end does not click.
        for (int32_t h = 0; h < RS::kMaxChannels; ++h) {
            if (!written[h])
                continue;
            for (int32_t i = 0; i < frames; ++i)
                outputs[h][offset + i] *= 1.0f - static_cast<float>(i) / static_cast<float>(frames);
        }
        // Stored before the event is set, so that a thread woken by it already reads kStopped.
        render_.renderState.store(RS::kStopped, std::memory_order_release);
        try {
            render_.stopAckEvent.set();
        } catch (...) {
            render_.eventSignalFailures.fetch_add(1, std::memory_order_relaxed);
        }
    }

    // 25. Other cost.
    if (t2 > 0.0) {
        const double v = (nowMs() - t2) / frames;
        // The first measurement is taken as it is; later ones move the mean by 15 percent of the
        // difference, so a change from 1.0 to 2.0 gives 1.15.
        render_.otherMsPerFrame =
            render_.otherMsPerFrame == 0.0 ? v : render_.otherMsPerFrame + (v - render_.otherMsPerFrame) * 0.15;
    }

    // 27. Counters.
    render_.totalFrames += frames;
    render_.runningSeconds += frames / static_cast<double>(rate);
    // Advances the stamps of all possible threads, not just those in use, so they stay equal when
    // the thread count changes.
    for (int32_t t = 0; t < RS::kMaxThreads; ++t)
        render_.blockStamp[t] += static_cast<uint32_t>(frames);
    // For thread 0 the first pair spans the whole block and the second stays 0, so its load covers
    // every stage. Helpers are charged only for the stages they ran.
    render_.threadTimes[0][1] = nowMs();
    render_.blocksRendered.fetch_add(1, std::memory_order_relaxed);

    // 28. Load.
    for (int32_t k = 0; k < threads; ++k) {
        const double* times = render_.threadTimes[k];
        // 2 ms of voices and 1 ms of containers in a block of 10 ms give 0.3.
        const double d = ((times[1] - times[0]) + (times[3] - times[2])) / blockMs;
        const float peak = render_.threadLoadPeak[k].load(std::memory_order_relaxed);
        // The peak keeps values above 1, which show an overrun. The running load below is capped
        // at 1 and moves a tenth of the way: from 0.2 towards 0.3 it becomes 0.21.
        render_.threadLoadPeak[k].store(std::max(peak, static_cast<float>(d)), std::memory_order_relaxed);
        const float load = render_.threadLoad[k].load(std::memory_order_relaxed);
        render_.threadLoad[k].store(load + (static_cast<float>(std::min(d, 1.0)) - load) * 0.1f,
                                    std::memory_order_relaxed);
    }
}

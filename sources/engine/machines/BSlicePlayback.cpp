// The beat machine's render: slot by slot, each slice read from its marker,
// released before its slot or its material ends, the next slice's pre-roll
// faded in under the end of the slot.
#include "engine/machines/BSlice.h"

#include "engine/machines/MachineSampleReads.h"
#include "engine/patch/SliceTable.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>

namespace {

// The test is written as a negated comparison so that NaN gives 0 along with zero and negative
// values. Fractions are cut off, so 12.9 gives 12.
int32_t BeatFrames(double value)
{
    if (!(value > 0.0))
        return 0;
    // Casting a double that does not fit int32_t is undefined, so larger values, infinity
    // included, stop at 2147483647.
    return value >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(value);
}

// Marker arithmetic is done in 64 bits and narrowed here, so a pre-roll reaching far before a
// marker saturates instead of wrapping.
int32_t BeatClampFrame(int64_t frame)
{
    return static_cast<int32_t>(std::clamp<int64_t>(frame, INT32_MIN, INT32_MAX));
}

// Clears the half-open range from..to in each channel; an empty or reversed range writes nothing,
// so callers need not test for it.
void BeatSilence(float* const* outputs, int32_t channels, int32_t from, int32_t to)
{
    if (to <= from)
        return;
    for (int32_t c = 0; c < channels; ++c)
        std::fill(outputs[c] + from, outputs[c] + to, 0.0f);
}

} // namespace

void BSlice::RenderDirect(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t& frames)
{
    Render(area, voice, outputs, ReadKind::Direct, nullptr, 1.0f, frames);
}

void BSlice::RenderResampled(BRenderThreadArea& area, BVoice& voice, float* const* outputs, float ratio,
                             int32_t& frames)
{
    Render(area, voice, outputs, ReadKind::Resampled, nullptr, ratio, frames);
}

void BSlice::RenderModulated(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch,
                             float ratio, int32_t& frames)
{
    Render(area, voice, outputs, ReadKind::Resampled, pitch, ratio, frames);
}

void BSlice::Render(BRenderThreadArea& area, BVoice& voice, float* const* outputs, ReadKind kind, const float* pitch,
                    float ratio, int32_t& frames)
{
    // The request is taken out of `frames` before it is zeroed. The caller gets 0 back on every
    // path, because what is not rendered is filled with silence.
    const int32_t wanted = std::max(frames, 0);
    frames = 0;
    const int32_t channels = machine_reads::Channels(voice);
    speedExponent = 0.0f;
    // A slice ends at the first frame of the entry after it, so at least two entries are needed.
    // Setting `finished` keeps later calls silent too.
    if (sliceTable == nullptr || sliceTable->GetCount() < 2 || finished != 0) {
        finished = 1;
        BeatSilence(outputs, channels, 0, wanted);
        return;
    }
    const SliceTable& table = *sliceTable;
    float* outs[BRenderThreadArea::kChannels];
    float* lead[BRenderThreadArea::kChannels];
    int32_t offset = 0;
    // Empty slots in a row: more than the table has slices means a loop
    // went round without any material, and it is given up.
    int32_t emptyInRow = 0;
    for (;;) {
        if (speedModulation != nullptr) {
            // One modulation value serves the whole pass and is taken where the pass begins:
            // offset 70 reads index 2. NaN is caught separately because std::clamp would let it
            // through.
            const float m = speedModulation[offset / 32];
            speedExponent = std::isnan(m) ? 0.0f : std::clamp(m, -1.5f, 1.5f);
        }
        if (play.preparePending != 0) {
            play.preparePending = 0;
            PrepareSlice();
        }
        // A pass covers what is left of the slot or of the block, whichever is shorter, so a slot
        // may spread over several calls and a call over several slots.
        const int32_t span = std::min(play.framesLeft, wanted - offset);
        if (span > 0) {
            emptyInRow = 0;
            float r = 1.0f;
            if (kind == ReadKind::Resampled) {
                r = ratio * (pitch != nullptr ? pitch[offset] : 1.0f);
                // The comparison turns a NaN or negative ratio into 0. With per-frame pitch, this
                // first value of the span plans the ramps, while the reads below get the whole
                // curve.
                r = r > 0.0f ? std::min(r, kMaxReadRatio) : 0.0f;
            }
            const int32_t sliceEnd = table.GetEntryFirst(play.slice + 1);
            // Source left in the slice and the step, both fixed point: the
            // frame the material runs out at is then the same however the
            // calls cut the slot.
            const int64_t srcFixed = std::max<int64_t>(0, int64_t{sliceEnd} * 4294967296LL - play.read.Fixed());
            const int64_t step = ResampleStep(r);

            // The next slice's pre-roll: l output frames before the slot's
            // end (source and output spans differ by the ratio).
            const int32_t l = std::max(0, std::min(attackFrames, GetPrecedingLength()));
            // With l = 100 and r = 2 the pre-roll takes 50 output frames and 100 source frames;
            // with r = 0.5 it takes 100 output frames and 50 source frames. Neither count exceeds
            // l.
            const int32_t leadOut = r <= 1.0f ? l : BeatFrames(double(l) / double(r));
            const int32_t leadSource = r <= 1.0f ? BeatFrames(double(l) * double(r)) : l;
            const int32_t leadStart = std::max(0, play.framesLeft - leadOut);
            float leadStep = 0.0f;
            // leadStart counts from the start of this span. A leadOut of 0 puts it at framesLeft,
            // which is never below span, so the division by leadOut below cannot meet 0.
            if (leadStart < span) {
                int32_t next = 0;
                // Set up only while no pre-roll ramp is running; one begun in an earlier call goes
                // on from its stored gain and read position.
                if (play.prerollGain <= kNoRamp && PeekNextSlice(next)) {
                    const int32_t marker = table.GetEntryFirst(next);
                    play.preroll = BResamplePosition::At(BeatClampFrame(int64_t{marker} - leadSource), 0.0);
                    play.prerollEnd = marker;
                    play.prerollGain = 0.0f;
                    play.prerollTakenOver = 1;
                }
                leadStep = 1.0f / float(leadOut);
            }

            // The release ends with the material when that runs out before
            // the slot, else with the slot.
            const float sp = EffectiveSpeed();
            const double inverse = 1.0 / double(sp);
            const int32_t length = GetSliceLength();
            int32_t v = 0;
            int32_t releaseStart = 0;
            // True when the material runs out before the slot does. A slice of 1000 frames at r =
            // 1 and speed 0.5 fills only the first 1000 of about 2000 output frames; with 200
            // release frames the fade starts at 800.
            if (double(r) * inverse > 1.0) {
                v = std::min(releaseFrames, length);
                if (r > 1.0f)
                    v = BeatFrames(double(v) / double(r));
                // Once the fade has begun the difference drops below zero and BeatFrames makes it
                // 0, so the next span continues the ramp from its first frame.
                releaseStart = step > 0 ? BeatFrames(double(srcFixed / step) - double(v)) : 0;
            } else {
                v = std::min(releaseFrames, BeatFrames(double(length) * inverse));
                releaseStart = std::max(0, play.framesLeft - v);
            }
            float releaseStep = 0.0f;
            if (releaseStart < span && v > 0) {
                // Full gain is set only when the release begins; in later spans the stored gain
                // must survive or the level would jump back up.
                if (play.releaseGain <= kNoRamp)
                    play.releaseGain = 1.0f;
                releaseStep = 1.0f / float(v);
            }

            for (int32_t c = 0; c < channels; ++c)
                outs[c] = outputs[c] + offset;
            const int32_t read =
                kind == ReadKind::Direct
                    ? machine_reads::ReadDirect(area, voice, outs, span, play.read, sliceEnd)
                    : machine_reads::ReadResampled(area, voice, outs, ratio, pitch != nullptr ? pitch + offset : nullptr,
                                                   span, play.read, sliceEnd);
            // Past the material (or a block not streamed in yet) the slot is silent.
            BeatSilence(outs, channels, read, span);

            // Every channel restarts from the stored gain so that all get the same ramp, and the
            // result is stored only after the last one. This runs before the pre-roll is mixed in,
            // which therefore is not faded out with the old slice.
            if (play.releaseGain > kNoRamp) {
                float gain = play.releaseGain;
                for (int32_t c = 0; c < channels; ++c) {
                    gain = play.releaseGain;
                    for (int32_t f = releaseStart; f < span; ++f) {
                        outs[c][f] = gain > 0.0f ? outs[c][f] * gain : 0.0f;
                        gain -= releaseStep;
                    }
                }
                play.releaseGain = gain;
            }
            // Lowered only now, since leadStart and releaseStart were both worked out from the
            // count at the start of the span.
            play.framesLeft -= span;

            if (play.prerollGain > kNoRamp && leadStart < span) {
                for (int32_t c = 0; c < channels; ++c)
                    lead[c] = area.scratch[c];
                float gain = play.prerollGain;
                for (int32_t at = leadStart; at < span;) {
                    // The pre-roll goes through the scratch buffers in pieces of at most kFrames,
                    // and the gain carries over from piece to piece.
                    const int32_t due = std::min(span - at, BRenderThreadArea::kFrames);
                    const int32_t got =
                        kind == ReadKind::Direct
                            ? machine_reads::ReadDirect(area, voice, lead, due, play.preroll, play.prerollEnd)
                            : machine_reads::ReadResampled(area, voice, lead, ratio,
                                                           pitch != nullptr ? pitch + offset + at : nullptr, due,
                                                           play.preroll, play.prerollEnd);
                    for (int32_t c = 0; c < channels; ++c) {
                        gain = play.prerollGain;
                        float* out = outs[c] + at;
                        for (int32_t j = 0; j < got; ++j) {
                            // Below full gain the pre-roll is added on top of the old slice, which
                            // has its own release; from 1 on it replaces the output.
                            out[j] = gain >= 1.0f ? lead[c][j] : gain * lead[c][j] + out[j];
                            gain += leadStep;
                        }
                    }
                    play.prerollGain = gain;
                    // A short read ends the pre-roll for this span, with the gain left where the
                    // reading stopped.
                    if (got < due)
                        break;
                    at += got;
                }
            }
            offset += span;
        }
        if (play.framesLeft != 0)
            break;
        // With 5 entries, the seventh empty slot in a row leaves the loop. Without this limit a
        // loop of empty slots would never advance `offset` and the call would not return.
        if (span <= 0 && ++emptyInRow > table.GetCount() + 1) {
            LeaveLoop();
            emptyInRow = 0;
        }
        // Moves on even when the block is already full, so the next call begins inside the new
        // slot.
        if (!NextSlice()) {
            finished = 1;
            BeatSilence(outputs, channels, offset, wanted);
            break;
        }
        if (offset >= wanted)
            break;
    }
}

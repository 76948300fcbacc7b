/*
 * Renders an overdrive whose clipper runs at four times the sample rate, with drive and clean
 * level gliding along ramp lanes. Knob transfers, rate changes and row values all go through
 * UpdateGrindle, which derives the stage values from the current omega; WriteRampTargets then
 * hands the two gliding ones to the ramp. RenderChannel reads the remaining coefficients directly
 * and keeps its filter and oversampling memory per channel.
 */
#include "engine/effects/curves/BEffectGrindle.h"

#include <algorithm>
#include <cmath>

BEffectGrindle::BEffectGrindle() { effect_transfer::PrepareOverdriveExp(); }

bool BEffectGrindle::PrepareTables()
{
    // Entry 128 is the clipper's zero: bias 0.5, no feedback to solve.
    const bool ready = table.prepare(false, 0.5f, 0.99609375f, 0.0f, true);
    shaper.bind(table);
    return ready;
}

void BEffectGrindle::ApplyRate(float sampleRate)
{
    // 10 ms of control periods, half the family's usual glide.
    const float ticks = sampleRate * 0.0003125f + 0.5f;
    // At 48 kHz ticks is 15.5, so 15 periods of 32 frames remain: 480 frames, and a stepFactor of
    // 1/480 per sample. The cap comes before the cast so the value fits an int32_t, and the floor
    // of 1 keeps the next line from dividing by 0.
    ramp.rampTicks = std::max(1, static_cast<int32_t>(std::min(ticks, 1.0e6f)));
    ramp.stepFactor = 1.0f / static_cast<float>(32 * ramp.rampTicks);
    omega = 6.283f / sampleRate;
    coupling = {OnePole(omega, 4.6f), OnePole(omega, 20.6f), OnePole(omega, 8.0f), 0.0f};
    // The knobs' corners follow the rate.
    effect_transfer::GrindleValues all = knobs;
    // Covers the five knob bits, which sum to 31, so no coefficient made for the old omega stays
    // behind.
    all.mask = 255;
    effect_transfer::UpdateGrindle(state, all, omega);
    WriteRampTargets();
}

void BEffectGrindle::ApplyTransfer(const effect_transfer::GrindleValues& values)
{
    const int32_t mask = values.mask;
    // Entry n of both arrays belongs to mask bit n, so their order must match. A mask of 10 (2 +
    // 8) takes drive and bright.
    float* stored[] = {&knobs.tone, &knobs.drive, &knobs.bass, &knobs.bright, &knobs.clean};
    const float given[] = {values.tone, values.drive, values.bass, values.bright, values.clean};
    for (int32_t bit = 0; bit < 5; ++bit)
        if (mask & (1 << bit))
            *stored[bit] = effect_transfer::Unit(given[bit]);
    effect_transfer::GrindleValues next = knobs;
    next.mask = mask;
    parametersChanged = 1;
    UpdateStages(next);
}

void BEffectGrindle::UpdateStages(effect_transfer::GrindleValues values)
{
    effect_transfer::UpdateGrindle(state, values, omega);
    if (state.stagesChanged) {
        // Lowered once served, so a later update that leaves the stages alone does not request
        // another glide.
        state.stagesChanged = false;
        WriteRampTargets();
    }
}

void BEffectGrindle::AttachToneDriveBuffers(const float* tone, const float* drive)
{
    toneRow = tone;
    driveRow = drive;
}

void BEffectGrindle::OnControlPeriod(int32_t offset)
{
    const bool rows = toneRow != nullptr || driveRow != nullptr;
    // followsRows is still true in the first period after both rows are detached, which lets one
    // last pass go back to the knobs.
    if (!rows && !followsRows)
        return;
    // Back on the knobs once the rows are gone.
    effect_transfer::GrindleValues next = knobs;
    // With 32-frame periods offset 70 reads entry 2. A NaN there leaves the knob's value in place
    // for that period.
    const int32_t tick = std::clamp(offset, 0, kProcessFrames - 1) / kControlBlock;
    if (toneRow != nullptr && !std::isnan(toneRow[tick]))
        next.tone = effect_transfer::Unit(toneRow[tick]);
    if (driveRow != nullptr && !std::isnan(driveRow[tick]))
        next.drive = effect_transfer::Unit(driveRow[tick]);
    followsRows = rows;
    // Only what moved is derived anew.
    next.mask = (next.tone != state.tone ? 1 : 0) | (next.drive != state.drive ? 2 : 0);
    if (next.mask != 0)
        UpdateStages(next);
}

// The rows stay this instance's own, so an attached one takes effect again at the next control
// period, where its value is compared with the copied state.
void BEffectGrindle::CopyState(const BSoundObj& other)
{
    const auto& source = static_cast<const BEffectGrindle&>(other);
    CopyAmpModelState(source);
    knobs = source.knobs;
    state = source.state;
}

void BEffectGrindle::WriteRampTargets()
{
    ramp.target[kDrive] = state.driveGain;
    ramp.target[kClean] = state.cleanLevel;
    ramp.request();
}

void BEffectGrindle::ClearChannels()
{
    std::fill(std::begin(channels), std::end(channels), Channel{});
}

void BEffectGrindle::FlushChannels()
{
    for (Channel& c : channels) {
        for (Quad* s : {&c.history, &c.y0, &c.y1, &c.y2, &c.y3})
            FlushTiny(*s);
        // Packs the six single states into two Quads for FlushTiny, pads the rest with zeros and
        // unpacks them in the same order.
        Quad a{c.couplingA, c.couplingB, c.bass, c.bandwidth};
        Quad b{c.tone, c.output, 0.0f, 0.0f};
        FlushTiny(a);
        FlushTiny(b);
        c.couplingA = a[0], c.couplingB = a[1], c.bass = a[2], c.bandwidth = a[3];
        c.tone = b[0], c.output = b[1];
    }
}

void BEffectGrindle::RenderChannel(int32_t channel, const float* in, float* out, int32_t count, LaneValues& lanes)
{
    Channel& c = channels[channel];
    const auto& up = oversampling.up;
    const auto& down = oversampling.down;
    const float kA = coupling[0], kB = coupling[1], kOut = coupling[2];
    const float kBass = state.bassCoefficient, kBright = state.midCoefficient, kTone = state.toneCoefficient;
    for (int32_t n = 0; n < count; ++n) {
        AdvanceLanes(lanes);
        const float x = CleanInput(in[n]);
        // Each coupling tracks the slow part of the signal and subtracts it, which turns a
        // one-pole low-pass into a high-pass.
        c.couplingA += kA * (x - c.couplingA);
        const float a = x - c.couplingA;
        c.couplingB += kB * (a - c.couplingB);
        const float coupled = a - c.couplingB;
        c.bass += kBass * (coupled - c.bass);
        c.bandwidth += kBright * ((coupled - c.bass) - c.bandwidth);
        // The gain stage in table steps; the clipper holds it to its ends.
        c.history[0] = c.bandwidth * lanes[kDrive];
        // Each of the four phases weighs the last four gain-stage values, newest first, into one
        // point at the higher rate, which is then clipped.
        for (int v = 0; v < 4; ++v) {
            float u = 0.0f;
            for (int i = 0; i < 4; ++i)
                u += up[v][i] * c.history[i];
            c.y0[v] = shaper.shape(table, u + shaper.bias);
        }
        float clipped = 0.0f;
        for (int i = 0; i < 4; ++i)
            clipped += down[0][i] * c.y0[i] + down[1][i] * c.y1[i] + down[2][i] * c.y2[i] + down[3][i] * c.y3[i];
        // Oldest first: copying y0 into y1 before y1 into y2 would lose a sample's points. The
        // history below shifts in the same order.
        c.y3 = c.y2;
        c.y2 = c.y1;
        c.y1 = c.y0;
        c.history[3] = c.history[2];
        c.history[2] = c.history[1];
        c.history[1] = c.history[0];
        c.tone += kTone * (clipped - c.tone);
        // The clean part is tapped before the bass cut, so it brings back lows that the clipper
        // path has lost.
        const float mixed = c.tone + lanes[kClean] * coupled;
        c.output += kOut * (mixed - c.output);
        out[n] = mixed - c.output;
    }
}

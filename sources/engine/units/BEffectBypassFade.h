#pragma once
// A chain slot's switch between its effect and bypass. A hard switch would
// step from the processed signal to the plain one in one frame: the slot
// instead keeps running its effect for a short crossfade either way. An
// effect switched back on after its fade into bypass ended drops what it
// held of the signal from before the switch, which would replay out of
// place, and its input rises with the fade, for its emptied lines would step
// where the input reached their ends.

#include <cstdint>

class BEffectBase;
class BRenderThreadArea;

struct BEffectBypassFade {
    static constexpr float kFadeSeconds = 0.01f;

    // Whether the slot runs `effect` in this block: switched on, or still
    // fading. Notes a switch since the last block and starts its fade,
    // clearing an effect that comes back from bypass; a new instance in
    // the slot starts at its own setting without a fade. The thread that
    // runs the chain, before the effect's block.
    bool Runs(BEffectBase& effect);
    // Whether the effect must run before any block has looked at it: a
    // switch to bypass not yet seen still has its fade to run.
    bool Pending(const BEffectBase& effect) const;
    bool Fading() const { return remaining > 0; }
    // Frames of a block of `frames` the effect runs: a fade into bypass ends
    // the effect's work on the fade's last frame, so that where it stops, and
    // so where it starts again, does not hang on the host's buffer length.
    int32_t FramesToRun(int32_t frames) const { return Fading() && bypassed != 0 && remaining < frames ? remaining : frames; }
    // Around the effect's block while fading: the input is kept (and faded
    // in for a cleared effect), then the output is mixed from it and the
    // effect's, frame by frame.
    void KeepDry(BRenderThreadArea& area, float* const* rows, int32_t channels, int32_t frames) const;
    void Mix(const BRenderThreadArea& area, float* const* rows, int32_t channels, int32_t frames);
    // A send effect's return fades against silence: its bypass adds nothing.
    // Its input, in `rows` before the block, is faded in when it starts cleared.
    void FadeInput(float* const* rows, int32_t channels, int32_t frames) const;
    void MixWithSilence(float* const* rows, int32_t channels, int32_t frames);
    // Nothing left to fade: the effect fell silent midway.
    void Finish()
    {
        remaining = 0;
        cleared = 0;
    }

    // Frames fit 16 bits (10 ms at any rate the engine plays): every voice
    // keeps one of these for each insert slot.
    const BEffectBase* effect = nullptr; // compared only, never followed
    uint8_t bypassed = 0;
    // The effect came back from bypass cleared: its input follows the fade.
    uint8_t cleared = 0;
    int16_t remaining = 0;
    int16_t length = 1;
};

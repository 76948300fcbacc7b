#pragma once
// Per-target memory of the control-rate interpolation: a voice keeps one for
// its volume, pan and pitch, a voice's Send Levels copy one per level.

struct BVoiceModSmoother {
    float current = 0.0f;
    float previous = 0.0f;
    bool initialised = false;
};

#pragma once
// The triangle LFO that moves the clocked echo lines' head speed. The core
// steps it once per sample; the lines read its value. Rendering thread only.

namespace OV::DSP {

struct TriangleLfo {
    float value = 0.0f;
    float increment = 0.0f;
    float direction = 1.0f;

    // A full cycle takes rate / frequency samples.
    void setRate(float frequency, float sampleRate) { increment = 4.0f * frequency / sampleRate; }
    void reset(float start, float startDirection)
    {
        value = start;
        direction = startDirection;
    }
    void step()
    {
        value += direction * increment;
        if (value >= 1.0f) {
            value = 1.0f;
            direction = -1.0f;
        } else if (!(value > -1.0f)) {
            value = -1.0f;
            direction = 1.0f;
        }
    }
};

} // namespace OV::DSP

#pragma once
// Wow and flutter of one "Tape" chain: two sines at 3.5 and 22 times a speed
// factor that follows the delay time, smoothed noise, and an envelope that
// rises for 800 samples at the end of each segment (the tape's splice).
// Rendering thread only; the seed comes from the process-wide echo seed count.

#include <cstdint>

namespace OV::DSP {

class WowFlutterSource {
public:
    WowFlutterSource();

    // a = 50 / max(ms, 10): wow a x 3.5 Hz, flutter a x 22 Hz, segment 4 rate / a.
    void setSpeed(double factor, double sampleRate);
    void step();
    // Output, smoothed noise and envelope to 0; oscillators, counter and generator run on.
    void rest();

    float value() const { return value_; }
    float envelope() const { return envelope_; }
    double wowFrequency() const { return wow_.frequency; }
    double flutterFrequency() const { return flutter_.frequency; }
    int32_t segmentLength() const { return length_; }

private:
    struct Rotor {
        double x = 0.0;
        double y = 0.0;
        double c = 1.0;
        double s = 0.0;
        double frequency = 0.0;
        void setFrequency(double hz, double sampleRate);
        void step();
    };

    uint32_t draw();
    double drawUnitDouble();

    float value_ = 0.0f;
    float envelope_ = 0.0f;
    int32_t length_ = 44100;
    int32_t counter_ = 0;
    float smoothed_ = 0.0f;
    uint32_t state_ = 0;
    Rotor wow_;
    Rotor flutter_;
};

} // namespace OV::DSP

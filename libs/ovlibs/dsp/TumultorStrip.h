#pragma once
// One channel strip of the Tumultor compressor: console colour filters, a
// feedback compressor with a measured gain curve, three saturation
// characters with click-free crossfades between them, a four-section
// equaliser and the dry path, all in double precision. In mid/side
// operation one strip takes the mid and the other the side signal.
//
// Audio thread: process; the core sets targets between blocks. setUp
// allocates (the rate converters), nothing else does.

#include "ab/SampleRateConverter.h"
#include "dsp/BiquadSection.h"
#include "dsp/HarmonicShaper.h"
#include "dsp/SplineCurve.h"
#include "dsp/WarmTube.h"

#include <array>
#include <cstdint>

namespace OV::DSP::CSL {

class TumultorStrip {
public:
    enum Mode : int32_t { kTube = 0, kClipper = 1, kShaper = 2 };
    static constexpr double kMaxGain = 0.9804082514;

    // A value that follows its target by a one-pole step per sample.
    struct Smoothed {
        double target = 0.0;
        double current = 0.0;
        double rising = 0.005;
        double falling = 0.005;

        void set(double value, bool fresh)
        {
            target = value;
            if (fresh)
                current = value;
        }
        void advance()
        {
            const double c = target > current ? rising : falling;
            current = current * (1.0 - c) + target * c;
            if (current < 1e-15 && current > -1e-15)
                current = 0.0;
        }
    };

    // A 16-slot ring; the read index leads the write index by 16 - delay.
    struct DelayLine {
        std::array<double, 16> samples{};
        uint32_t read = 0;
        uint32_t write = 0;

        void start(uint32_t readIndex)
        {
            samples.fill(0.0);
            read = readIndex;
            write = 0;
        }
        double pass(double x)
        {
            const double y = samples[read];
            samples[write] = x;
            read = (read + 1) & 15u;
            write = (write + 1) & 15u;
            return y;
        }
    };

    // The oversampled clipper's curve: 2.0 and beyond map to 1.0.
    static float clip(float v);

    TumultorStrip();

    // The start state: key filter step 2, the shaper, set up for 44.1 kHz.
    void start();
    // Sections, converters, delay lines and the tube for the rate. Allocates.
    void setUp(double sampleRate, int32_t blockSize);
    void release();
    void clearState();
    // Every filter, line and converter history as after set-up, after a non-finite sample.
    void clearAudio();
    void setFresh(bool isFresh);
    // A new saturation step starts a crossfade to it.
    void setMode(int32_t step);
    void setKeyFilter(double frequency);
    // One sample of input a with key b.
    double process(double a, double b);

    // The four equaliser sections: low shelf, high shelf, peak, high-pass.
    BiquadSection eq[4];
    // Colour: 8 Hz high-pass, 13 kHz shelf, 62 Hz peak; the key high-pass; the tube's post shelf.
    BiquadSection colourHighPass;
    BiquadSection colourShelf;
    BiquadSection colourPeak;
    BiquadSection keyHighPass;
    BiquadSection tubeShelf;
    SplineCurve<18> gainCurve;
    double envelope = 0.0;
    double gainFactor = 1.0;
    double envelopeFloor = 0.0;

    Smoothed inputGain;
    Smoothed outputCompensation;
    Smoothed characterLiftGain;
    Smoothed keyFilterGain;
    Smoothed detectorDrive{0.0, 0.0, 1e-4, 1e-4};
    Smoothed keyGain;
    Smoothed saturationDrive{0.0, 0.0, 1e-4, 1e-4};
    Smoothed preGain{0.0, 0.0, 1e-4, 1e-4};
    Smoothed masterGain;
    Smoothed processBlend;
    Smoothed saturationIn{0.0, 0.0, 5e-4, 5e-4};
    Smoothed saturationOut{0.0, 0.0, 5e-4, 0.005};
    Smoothed dryLevel;
    Smoothed wetLevel;
    Smoothed bandIn;
    Smoothed bandSat;
    Smoothed eqOut;
    Smoothed detectorScale{0.0, 0.0, 3e-4, 0.005};
    Smoothed riseCoef{0.0, 0.0, 0.005, 3e-4};
    Smoothed fallCoef{0.0, 0.0, 3e-4, 0.005};
    Smoothed weights[3];
    bool fresh = true;

    int32_t mode = kShaper;
    bool crossfading = false;
    WarmTube tube;
    OV::AB::SampleRateConverter upConverter;
    OV::AB::SampleRateConverter downConverter;
    HarmonicShaper shaper;
    DelayLine dryLine;
    DelayLine shaperLine;
    DelayLine tubeLine;

    int32_t keyFilterIndex = 2;
    int32_t eqPresetIndex = 2;
    double keyFilterFrequency = 20.0;
    double riseMs = 0.0;
    double fallMs = 0.0;
    bool boostDetector = false;
    bool compressorIntoSaturation = true;
    bool bypass = false;
    bool useKey = false;
    bool trimCompensation = true;
    bool characterLift = true;
    bool keyFilterCompensation = true;
    double rate = 44100.0;
    float oversampledRate = 176400.0f;
    int32_t tubeBlockSize = 20;

private:
    double saturate(double s);
    double runTube(double s);
    double runClipper(double s);
    double runShaper(double s);
    void endCrossfade();
    void clearTube();
    void clearShaper();
    void prepareTube();
};

} // namespace OV::DSP::CSL

#pragma once
// The Cantilo chorus: seven modulated delay voices in four voicings
// ("Synth", "Ensemble", "Dimension", "Universal"), with a voice count, a
// stereo width, feedback through a cross-voice matrix and a dry/wet mix. It
// runs at the frame's internal rate near 44.1 kHz.
//
// Threads: parameters and rendering on the audio thread; init,
// setSampleRate and release on the owner's thread while nothing renders.
// While suspended (after construction and suspend) setParameter takes effect
// at once; after resume values ramp over 20 ms and a mode change glides
// every voice setting over 100 ms.

#include "dsp/AlignedObject.h"
#include "dsp/CantiloModes.h"
#include "dsp/GlidingPhase.h"
#include "dsp/MirroredStereoLine.h"
#include "dsp/ModulatableDSPCore.h"
#include "dsp/RampBank.h"
#include "dsp/StereoSvf.h"

#include <array>
#include <cstdint>
#include <string>

namespace ov::fxweave::dsp::cantilo {

class Cantilo : public ModulatableDSPCore<2, 2, 10>, public ov::memory::aligned_object<64> {
public:
    enum Parameter : int32_t {
        Depth,
        Rate,
        Delay,
        Voices,
        Width,
        Feedback,
        FeedbackMatrix,
        FeedbackPolarity,
        Mix,
        Mode,
    };
    enum ModeKind : int32_t { Synth = 0, Ensemble = 1, Dimension = 2, Universal = 3 };

    static constexpr uint32_t kLineFrames = 32768;
    static constexpr uint32_t kClearedFrames = 22050;
    static constexpr uint32_t kFirstWriteIndex = 22050;

    // Throws std::bad_alloc.
    Cantilo();

    bool init() override;
    void suspend() override;
    // Clears the lines, the voices' modulation and LFO phases and the shelf; the parameters stay.
    void reset() override;
    void updateParameters() override;
    std::string parameterText(int32_t index, float value) const override;

    void setDefaults() override;
    void processInternal(const float* const* inputs, float* const* outputs, int32_t frames) override;
    bool prepareInternal(float internalRate, float resamplingFactor, int32_t internalBlock) override;
    // The converters' delay: the voices add none of their own to the dry path.
    int32_t getLatencyFrames() const override { return converterLatency(); }

    // What the parameters made of the voices, for tests and displays.
    int32_t mode() const { return mode_; }
    double baseRateHz() const { return baseRate_; }
    double voiceGain(int32_t voice) const;
    double voiceDelaySamples(int32_t voice) const;

private:
    struct Voice {
        Voice() : line(kFirstWriteIndex) {}
        MirroredStereoLine<kLineFrames> line;
        GlidingPhase first;
        GlidingPhase second;
        StereoSvf filter;
        double rate = 0.0;
        double delaySamples = 0.0;
        double amplitude = 0.0;
        double secondFactor = 1.0;
        double secondAmount = 0.0;
        bool secondActive = false;
        double smoothing = 0.0;
        double bend = 0.0;
        double blend = 0.0;
        double modulation = 0.0;
        double feedbackGain = 0.0;
        double gain = 0.0;
        // The gain as heard, following gain with a 3 ms pole: the square-root
        // law of Voices starts a voice too steeply for a 20 ms ramp to hide.
        double heardGain = 0.0;
        double rotationCos = 1.0;
        double rotationSin = 0.0;
        StereoFrame output;
    };

    float property(int32_t property, int32_t voice) const
    {
        return voiceBank_.current(static_cast<std::size_t>(kVoices * property + voice));
    }
    double smoothed(int32_t index) const { return static_cast<double>(smoothedValues[index]); }
    void writeModeTargets(bool immediate);
    void recomputeVoices();
    void updateDepth();
    void updateRate();
    void updateDelay();
    void updateVoices();
    void updateWidth();
    void updateFeedback();
    void updateMatrix();
    void updateMode();
    void updateShelf();
    void clearVoices();

    OV::FXPLUGIN::RampBank voiceBank_;
    std::array<Voice, kVoices> voices_;
    StereoLowShelf shelf_;
    std::array<double, kVoices> matrix_{1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    double rate_ = 44100.0;
    double depth_ = 0.01;
    double baseRate_ = 0.0;
    double delayScale_ = 1.0;
    double gainSmoothing_ = 0.0;
    double inputNorm_ = 1.0;
    double feedbackBase_ = 0.0;
    double polarity_ = 1.0;
    int32_t mode_ = Synth;
};

} // namespace ov::fxweave::dsp::cantilo

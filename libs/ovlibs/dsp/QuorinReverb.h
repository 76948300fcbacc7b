#pragma once
// The algorithmic reverb: a feedback delay network of 31 tank lines under an
// orthogonal circulant matrix, fed by two pre-delay lines and read out per
// channel through short diffusion stages, a low shelf and a one-pole
// low-pass. Above 48 kHz it runs at the host rate divided by a whole factor,
// through two rate converters.
//
// The voicing ("Room" 0, "Hall" 1) is fixed at construction. While the core
// is suspended (after construction and suspend) every setParameter takes
// effect at once; after resume changes ramp.
//
// Decay times hold at every internal rate: the loop gains are designed for
// the rate the network runs at. A non-finite input sample is heard as 0.

#include "ab/SampleRateConverter.h"
#include "dsp/AlignedObject.h"
#include "dsp/IDSPCore.h"
#include "dsp/RampBank.h"
#include "dsp/StateVariableFilter.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace OV::DSP {

class QuorinReverb : public OV::FXPLUGIN::IDSPCore4Tessaro, public ov::memory::aligned_object<64> {
public:
    static constexpr int32_t kParameterCount = 10;
    static constexpr int32_t kMaxChannels = 16;
    static constexpr int32_t kTankLines = 31;
    // The deepest modulation the depth parameter gives, in samples.
    static constexpr float kMaxModDepth = 10.0f;
    // Every recursive state below this (-300 dB) is taken as silence, so a
    // tail ends in exact zeros: with denormals flushed the shelf's
    // integrators otherwise stop near 1e-38 and hold the output there, and
    // without flushing denormal rounding keeps the loops cycling.
    static constexpr float kSilenceFloor = 1e-15f;
    // Input at or beyond this magnitude, NaN and infinity are taken as 0: one
    // such sample would otherwise overflow the tank and ring for ever.
    static constexpr float kInputLimit = 1e18f;

    // No branch in an optimised build: a compare and a mask each.
    static float belowFloorToZero(float x) { return std::fabs(x) < kSilenceFloor ? 0.0f : x; }
    static float admittedInput(float x) { return std::fabs(x) < kInputLimit ? x : 0.0f; }

    // A power-of-two ring: every index is masked, never tested.
    class DelayLine {
    public:
        // Capacity: the smallest power of two not below length. Zeroed.
        // Throws std::bad_alloc.
        void allocate(int32_t length);
        void clear();
        uint32_t capacity() const { return mask + 1; }

        // Interpolated read at delay samples behind the sample just written;
        // delay 0 returns that sample.
        float read(float delay) const
        {
            const auto whole = static_cast<int32_t>(delay);
            const float fraction = delay - static_cast<float>(whole);
            const uint32_t at = writeIndex - static_cast<uint32_t>(whole);
            return (1.0f - fraction) * buffer[at & mask] + fraction * buffer[(at - 1u) & mask];
        }
        // First-order all-pass read at a delay of at least 1.5 samples, in
        // two parts that a loop over many lines computes side by side: the
        // whole samples and the coefficient of the fraction. previous is the
        // read's last result. Lossless at every frequency: the tank loops
        // through it hundreds of times per decay, and a linear read under the
        // moving modulation shortened long decays by a tenth and more, most
        // at the top of the band.
        static int32_t allPassWhole(float delay)
        {
            // The fraction in 0.5..1.5 keeps the coefficient within -0.2..1/3.
            return static_cast<int32_t>(delay - 0.5f);
        }
        static float allPassCoefficient(float delay, int32_t whole)
        {
            const float fraction = delay - static_cast<float>(whole);
            return (1.0f - fraction) / (1.0f + fraction);
        }
        float readAllPass(int32_t whole, float coefficient, float& previous) const
        {
            const uint32_t at = writeIndex - static_cast<uint32_t>(whole);
            previous = coefficient * (buffer[at & mask] - previous) + buffer[(at - 1u) & mask];
            return previous;
        }
        void advance() { writeIndex = (writeIndex + 1u) & mask; }

        struct AlignedFree {
            void operator()(float* p) const;
        };
        std::unique_ptr<float[], AlignedFree> buffer;
        uint32_t writeIndex = 0;
        uint32_t mask = 0;
    };

    // A three-line state-space all-pass section of an output chain.
    struct DiffusionStage {
        void configure(float p, float q);
        // Lines of the given lengths, state cleared. Throws std::bad_alloc.
        void setLengths(const int32_t (&newLengths)[3]);
        void clear();

        float process(float x)
        {
            for (int r = 0; r < 3; ++r)
                s[r] = belowFloorToZero((A[r][0] * z[0] + A[r][1] * z[1] + A[r][2] * z[2]) + B[r] * x);
            const float y = C[0] * z[0] + D * x;
            for (int r = 0; r < 3; ++r) {
                DelayLine& line = lines[r];
                line.buffer[line.writeIndex] = s[r];
                z[r] = line.buffer[(line.writeIndex - static_cast<uint32_t>(lengths[r]) + 1u) & line.mask];
                line.advance();
            }
            return y;
        }

        float p = 0.0f;
        float q = 0.0f;
        float A[3][3] = {};
        float B[3] = {};
        float C[3] = {};
        float D = 0.0f;
        float s[3] = {};
        float z[3] = {};
        DelayLine lines[3];
        int32_t lengths[3] = {1, 1, 1};
    };

    struct OutputChain {
        DiffusionStage stages[4];
        StateVariableFilter shelf;
        float lowPassState = 0.0f;
        float lowPassCoefficient = 0.0f;
    };

    struct Phasor {
        double re = 0.0;
        double im = 0.0;
        double cosStep = 0.0;
        double sinStep = 0.0;
        double angle = 0.0;
        double amplitude = 0.0;
    };

    // voicing 0 "Room", anything else "Hall". Throws std::bad_alloc.
    explicit QuorinReverb(int32_t voicing);
    QuorinReverb(const QuorinReverb&) = delete;
    QuorinReverb& operator=(const QuorinReverb&) = delete;

    bool init() override;
    void release() override;
    // Refused (false, nothing changed) for rates the converters do not take
    // and for block sizes below 1.
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    // A core that is not running (suspended, or its tail counted down)
    // starts again from silence: whatever the idle tank still held is
    // cleared, also a state no input can reach any more.
    void resume() override;
    void suspend() override;
    // Clears every state: tank, pre-delay, each output chain's diffusion,
    // shelf and low-pass, the converters' histories and the modulation phase.
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override;
    // Values are clamped to 0..1; NaN, infinities and indices from 10 on
    // store nothing.
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    bool isRunning() const override { return active != 0; }
    void copyStateFrom(const IDSPCore4Tessaro& other) override;
    int32_t requestStop() override;
    // 0..16 channels (0 processes nothing); others are refused with the
    // state intact. The same count again keeps the state: only a new count
    // rebuilds the chains.
    bool setNumInputs(int32_t count) override;

    // For the internal rate.
    void updateDecay(float decaySeconds, float dampingAmount);
    void updateLineGains();
    void updateDiffusion(float amount);

    float inputGainsLeft[32] = {};
    float inputGainsRight[32] = {};
    float outputMatrix[32][16] = {};
    float outputMatrixA[32][16] = {};
    float outputMatrixB[32][16] = {};
    float feedbackMatrix[32][32] = {};
    float lineIn[32] = {};
    float lineOut[32] = {};
    float lineState[32] = {};
    // The last all-pass read of each tank line.
    float lineRead[32] = {};
    float lineGain[32] = {};
    float lineDamping[32] = {};
    float preDelayOut[2] = {};
    float chainOut[16] = {};
    DelayLine preDelayLines[2];
    DelayLine tankLines[kTankLines];
    std::vector<OutputChain> outputChains;
    int32_t lineLength[kTankLines] = {};
    float lineDelay[kTankLines] = {};
    int32_t lineOrder[kTankLines] = {};
    Phasor phasor;
    float decayTime = 1.0f;
    float size = 1.0f;
    float damping = 0.01f;
    float modDepth = 0.5f;
    float diffusion = 0.3f;
    float preDelay = 0.0f;
    float highCut = 20000.0f;
    float lowShelfGain = 0.0f;
    float mix = 0.5f;
    float width = 1.0f;
    float decayTimeHigh = 0.0f;
    float decayBase = 0.0f;
    float decayRatioHigh = 0.0f;
    float rawParameters[9] = {0.2f, 0.0f, 0.01f, 0.5f, 0.3f, 0.0f, 1.0f, 0.5f, 0.5f};
    float wetNorm = 0.0f;
    float internalRate = 44100.0f;
    uint8_t hallMode = 0;
    uint8_t active = 0;
    uint8_t holdTail = 0;
    // Lanes: 0 wet gain, 1 decay time, 2 damping, 3 modulation depth,
    // 4 diffusion, 5 pre-delay, 6 extra left pre-delay, 7 high cut,
    // 8 shelf gain, 9 mix, 10 width.
    OV::FXPLUGIN::RampBank controlBank;
    // Tank line lengths in samples, lanes 0..30.
    OV::FXPLUGIN::RampBank lengthBank;
    uint8_t useInternalRate = 0;
    float hostRate = 44100.0f;
    // Host frames per internal frame.
    int32_t rateFactor = 1;
    int32_t hostBlockSize = 32;
    int32_t tailFrames = 0;
    OV::AB::SampleRateConverter srcIn;
    OV::AB::SampleRateConverter srcOut;
    // One row per channel, each internalCapacity frames.
    std::vector<float> internalBuffers;
    int32_t internalCapacity = 0;
    // The host block with bad samples taken as 0, before the converter
    // keeps it in its history: one row per channel, hostBlockSize frames.
    std::vector<float> admittedInputs;

private:
    // The shelf and low-pass are designed at this rate whatever the internal
    // rate.
    static constexpr float kDesignRate = 44100.0f;
    // The high-frequency decay time holds at this frequency.
    static constexpr double kHighDecayFrequency = 14550.0;
    static constexpr float kShelfFrequency = 200.0f;

    static float lowPassCoefficient(float cutoff)
    {
        return static_cast<float>(std::exp(static_cast<double>(cutoff * -2.0f) * 7.123792865282977e-5));
    }

    // The per-sample network of one call at the internal rate, specialised
    // for ramping, exactly two channels and the "Hall" voicing.
    template <bool Ramping, bool Stereo, bool Hall>
    void processBlock(const float* const* inputs, float* const* outputs, int32_t frames);
    void computeLineLengths(float newSize);
    // Ramps to their targets at once, then every derived coefficient.
    void recompute();
    // Chain filters, diffusion and "Hall" taps from the current lanes.
    void applyChainSettings();
    void blendHallTaps(float amount);
    void fillTapMatrices(int32_t channels);
    // Converters and internal buffers for the channel count; throws std::bad_alloc.
    void configureInternalRate(int32_t channels);
    void runBlock(const float* const* inputs, float* const* outputs, int32_t frames);
};

} // namespace OV::DSP

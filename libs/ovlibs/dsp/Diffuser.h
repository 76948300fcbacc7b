#pragma once
// The stereo diffuser of the Echora delay's modulation bundles: eight
// lossless all-pass units in series, each of prime-length lines whose
// lengths two quadrature oscillators slowly modulate (read by Catmull-Rom),
// in a sparse form (one line per channel) or a dense, nested form (two per
// channel); a faint fixed rotation couples the channels in every unit. The
// lengths count frames and do not follow the rate.
//
// All memory comes with the constructor; nothing allocates afterwards. One
// thread at a time; only the instance counter that seeds the direction
// draws is shared, and it is atomic.

#include "dsp/DiffuserDelayLine.h"
#include "dsp/IDSPCore.h"

#include <cstdint>
#include <vector>

namespace OV::DSP {

class Diffuser final : public FXPLUGIN::IDSPCore {
public:
    static constexpr int32_t kParameterCount = 4;
    static constexpr int32_t kUnits = 8;
    enum Parameter : uint32_t { kAngle = 0, kSize = 1, kModulation = 2, kDense = 3 };

    explicit Diffuser(bool alternatePrimes);

    bool init() override { return true; }
    void release() override {}
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void resume() override { suspended = false; }
    void suspend() override { suspended = true; }
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override {}
    int32_t getNumInputs() const override { return 2; }
    int32_t getNumOutputs() const override { return 2; }
    bool queryReserved() const override { return false; }
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    bool wantsTempo() const override { return false; }
    void setTempo(double) override {}
    bool wantsSongPosition() const override { return false; }
    void setSongPosition(double, bool) override {}

    // The instance number the next Diffuser takes; its seed is that times 2654289788.
    static void SetNextInstanceNumber(uint32_t number);
    uint32_t RandomState() const { return randomState; }
    int32_t FlipCountdown() const { return flipCountdown; }
    // Whether oscillator A or B currently turns backwards.
    bool Reversed(int32_t oscillator) const;

private:
    struct Phasor {
        double x = 0.0, y = 0.0, c = 0.0, s = 0.0, w = 0.0, gain = 0.0;
    };
    // One all-pass unit of n lines (2 sparse, 4 dense); matrices row by row.
    struct Unit {
        int32_t n = 2;
        float a[4][4] = {};
        float b[4][2] = {};
        float c[2][4] = {};
        float d = 0.0f;
        float y[4] = {};
        float x[4] = {};
        float out[2] = {};
        float rotation[4][4] = {};
        std::vector<DiffuserDelayLine> lines;
        int32_t delays[4] = {};
        float fractions[4] = {};

        void Design(float g, float h);
        void Clear();
        void SetDelays(float first, float second);
        void Step(float& left, float& right);
    };

    void DesignUnits(bool dense);
    void UpdateRates();
    double Draw();

    float sampleRate = 1.0f;
    bool suspended = false;
    int32_t flipPeriod = 0;
    int32_t flipCountdown = 0;
    uint32_t randomState = 0;
    float angle = 0.0f;
    float coefficientAngle = 0.0f;
    float size = 0.0f;
    float modulation = 0.0f;
    bool dense = false;
    float depth = 0.0f;
    float base = 0.0f;
    Unit denseUnits[kUnits];
    Unit sparseUnits[kUnits];
    Phasor oscillators[2];
};

} // namespace OV::DSP

#pragma once
// The Tumultor channel-strip compressor: two strips (left and right, or mid
// and side), dual-mono, linked or mid/side operation, an external key, three
// macro controls that morph groups of its 89 parameters through preset
// tables, and level and gain-reduction meters. It always works on two
// channels and reports four inputs (two signal, two key) and two outputs.
//
// Parameter values are normalised; a value outside 0..1 is taken at its
// nearest end, an index outside the table or a non-finite value is refused.
// setSampleRate allocates (the strips' rate converters); process,
// updateParameters and setParameter allocate and lock nothing.

#include "dsp/AlignedObject.h"
#include "dsp/CurveParameter.h"
#include "dsp/GRMeter.h"
#include "dsp/IDSPCore.h"
#include "dsp/TumultorPresets.h"
#include "dsp/TumultorStrip.h"

#include <array>
#include <cstdint>

namespace OV::DSP::CSL {

class Tumultor_CompXT : public OV::FXPLUGIN::IDSPCore, public ov::memory::aligned_object<64> {
public:
    static constexpr int32_t kParameterCount = 89;
    static constexpr int32_t kMaxInputs = 16;
    enum StereoMode : int32_t { kMidSide = 0, kDual = 1, kLinked = 2 };

    // A level follower: power or magnitude, rising and falling at coefficients from times in ms.
    struct LevelMeter {
        double envelope = 0.0;
        double rise = 0.0;
        double fall = 0.0;
        double riseMs = 0.0;
        double fallMs = 0.0;
        void setSampleRate(double rate);
        void take(double value) { envelope = value + (envelope - value) * (envelope < value ? rise : fall); }
    };

    Tumultor_CompXT();

    bool init() override;
    void release() override;
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void resume() override;
    void suspend() override;
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override;
    int32_t getNumInputs() const override { return 4; }
    int32_t getNumOutputs() const override { return 2; }
    bool queryReserved() const override { return false; }
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    bool wantsTempo() const override { return false; }
    void setTempo(double) override {}
    bool wantsSongPosition() const override { return true; }
    void setSongPosition(double quarterNotes, bool playing) override;
    // One frame of two samples in place, with key[] already set.
    virtual void processFrame(double (&samples)[2]);

    // The inputs process reads: the key is the mean of the last two. Counts
    // above 16 are refused; below 2 there is no key to read.
    bool setNumInputs(int32_t count);

    // The macro preset tables, as init fills them.
    void buildCharacterTable();
    void buildDriveTable();
    void buildEqTable();

    std::array<CurveParameter, kParameterCount> parameters{};
    GRMeter grMeters[2];
    LevelMeter inputMeters[2];
    LevelMeter keyMeters[2];
    LevelMeter outputMeters[2];
    LevelMeter peakMeters[2];
    TumultorStrip strips[2];
    double frame[2] = {};
    double key[2] = {};
    int32_t inputCount = 4;

    bool externalKey = false;
    bool holdCharacterX = true;
    bool holdCharacterY = true;
    bool holdDrive = true;
    bool holdEq = true;
    bool inputStarted = false;
    bool keyStarted = false;
    int32_t stereoMode = kMidSide;
    int32_t characterGroup = 1;
    int32_t driveGroup = 2;
    int32_t eqGroup = 2;
    double characterX = 0.0;
    double characterY = 0.0;
    double drivePos = 0.0;
    double eqPos = 0.0;

    std::array<tumultor_presets::CharacterRow, tumultor_presets::kCharacterRowCount> characterTable{};
    std::array<tumultor_presets::DrivePair, 9> driveTable{};
    std::array<tumultor_presets::EqRow, 15> eqTable{};

private:
    double value(int32_t index) const { return parameters[static_cast<size_t>(index)].value; }
    double range(int32_t index) const { return parameters[static_cast<size_t>(index)].rangeValue(); }
    void apply(int32_t index);
    void applyTimes(int32_t index);
    void applyEq(int32_t band);
    void applyCharacterLift();
    void applyKeyFilterCompensation();
    void updateCharacterGroup();
    void characterMacro();
    void driveMacro();
    void eqMacro();
    void setRow(const int32_t* indices, const double* values, int32_t count);
    void resetKeyMeters();
};

} // namespace OV::DSP::CSL

#pragma once
// An LFO's rate and phase: a free rate in Hz from a control through one of
// eight curves, or a note value at the host tempo whose phase the song
// position pulls into line. The owning core advances the phase.

#include "dsp/TimeInfoListener.h"

#include <cstdint>
#include <functional>

namespace OV::DSP {

class LFOHelper : public SyncHelper {
public:
    int32_t getTimeInfoNeeds() const override { return 3; }
    void setTempo(double beatsPerMinute) override;
    void setSongPosition(double quarterNotes, bool playing) override;
    virtual void setSyncMode(bool on);
    virtual bool isSynced() const { return synced; }
    virtual void setTimeInfo(float newBeatsPerSecond, float quarterNotes, bool playing);
    // control 0..1, larger is faster unless inverted; returns phaseIncrement.
    virtual double setRateNormalised(double control);
    virtual double setRateHz(double hz);

    // Note value i (0..40): cycles per second at the current tempo; clamped
    // to the free range while not synced.
    double rateForIndex(int32_t index) const;
    double freeRateForValue(double control) const;

    // The ranges, curve and note-value span every modulation core of the
    // library gives its LFOs.
    void useModulationCoreRanges();
    // A new rate keeps the LFO's frequency in Hz.
    void setSampleRate(double newSampleRate);
    // The owner's step once per LFO tick: a running song-position correction,
    // then the increment. Returns the read position, phase plus phaseOffset
    // wrapped into [-1, 1].
    double advancePhase();
    double readPosition() const;
    // The rate control as the owner reports it: synced the note-value
    // position, free the curve position.
    double controlPosition() const { return synced ? (inverted ? syncPosition : 1.0 - syncPosition) : freePosition; }

    double sampleRate = 1.0;
    double rate = 1.0;
    double beatsPerSecond = 2.0;
    bool synced = false;
    double syncPosition = 0.0;
    double freePosition = 0.0;
    double syncMaxRate = 0.0;
    double freeMaxRate = 0.0;
    double syncMinRate = 0.0;
    double freeMinRate = 0.0;
    int32_t curveKind = 0;
    bool inverted = false;
    double curveShape = 1.0;
    int32_t firstIndex = 0;
    int32_t lastIndex = 40;
    int32_t indexCount = 1;
    double indexWidth = 0.0;
    TempoTap tempoTap;
    // Curve 5: (value, 0) maps a control to Hz, (Hz, 1) back.
    std::function<float(float, int32_t)> customCurve;
    double dottedFactor = static_cast<double>(2.0f / 3.0f);
    double tripletFactor = 1.5;
    double cyclesPerBeat = 0.0;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    double phaseOffset = 0.0;
    double phaseError = 0.0;
    double correctionStep = 0.0;
    int32_t correctionTicks = 0;
    bool followSmoothly = false;
    bool correcting = false;
    bool holdSync = false;

private:
    // Internal control position: the external control runs the other way
    // unless inverted.
    double positionFromControl(double control) const { return inverted ? control : 1.0 - control; }
    int32_t indexForPosition(double position) const;
    void applyRate(double hz);
    void recompute();
};

} // namespace OV::DSP

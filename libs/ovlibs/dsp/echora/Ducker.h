#pragma once
// Lowers the single chain's echoes while the send is loud: a gain in dB that
// falls to the depth within 3 ms above the threshold and recovers over the
// release below it. Rendering thread only.

namespace OV::DSP {

class Ducker {
public:
    void setSampleRate(float sampleRate);
    // The settings of indices 23 (threshold), 24 (depth) and 25 (release), 0..1.
    void setThreshold(double x);
    void setDepth(double x);
    void setRelease(double x);
    // One sample of the send's mid; returns the gain to apply.
    float step(float mid);
    void rest() { gainDb_ = 0.0; }

    double gainDb() const { return gainDb_; }
    // Whether the last sample was above the threshold.
    bool isAbove() const { return above_; }
    float gain() const;

private:
    float rate_ = 44100.0f;
    double depthDb_ = 0.0;
    double threshold_ = 1.0;
    double attackCoef_ = 0.0;
    double releaseCoef_ = 0.0;
    double releaseX_ = 0.0;
    double base_ = 0.05;
    double gainDb_ = 0.0;
    bool above_ = false;
};

} // namespace OV::DSP

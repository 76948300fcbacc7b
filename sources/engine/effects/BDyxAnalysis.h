#pragma once
// The morph effect's response analysis of one channel: the long-term spectral
// envelope of the sample's harmonics, turned into a forward filter that
// imposes it and an inverse filter that flattens it (1536 taps at 44.1 kHz,
// minimum phase). Pure computation on any thread; the planner lock is taken
// only while transform plans are made and destroyed.

#include <cstdint>
#include <vector>

class BDyxAnalysis {
public:
    static constexpr uint32_t kTransformSize = 8192;
    static constexpr uint32_t kBins = kTransformSize / 2 + 1;

    // One peak of the envelope: position as a fraction of the rate (0..0.5).
    struct Point {
        double position = 0.0;
        double amplitude = 0.0;
    };
    struct Band {
        double lower = 0.0;
        double centre = 0.0;
        double upper = 0.0;
    };

    uint32_t periods = 32;
    double smoothing = 0.5;
    double gate = 0.1;
    uint32_t transformSize = kTransformSize;
    uint8_t rootKey = 69;
    uint32_t sampleRate = 44100;

    // The scaled envelope, kBins values. Each step throws std::invalid_argument
    // on an empty input.
    std::vector<double> AnalyzeEnvelope(const std::vector<double>& signal) const;

    double Fundamental() const;
    // The frame length, and the signal padded and tapered when it is shorter.
    uint32_t PrepareSignal(std::vector<double>& signal) const;
    std::vector<Band> HarmonicBands() const;
    // Power in, smoothed magnitude out (all transformSize values).
    void SmoothBands(std::vector<double>& spectrum) const;
    std::vector<Point> PickHarmonicPeaks(const std::vector<Band>& bands, const std::vector<double>& smoothed) const;
    std::vector<double> InterpolatePeaks(const std::vector<Point>& points) const;
    static std::vector<double> PchipSlopes(const std::vector<Point>& points);
    std::vector<double> ScaleEnvelope(const std::vector<double>& envelope, const std::vector<double>& smoothed,
                                      double meanPower) const;
};

// The power spectra (kBins values each) of the frames of `length` samples,
// half a frame apart, windowed by DyxTukeyWindow.
std::vector<std::vector<double>> DyxPowerSpectra(const std::vector<double>& signal, uint32_t frameLength,
                                                 uint32_t transformSize);
// Drops the frames whose summed power is below `gate` times the loudest one's.
void DyxGateFrames(std::vector<std::vector<double>>& spectra, double gate);
// Raised-cosine fades of (length + 1) / 4 samples at both ends; scaled to a
// mean square of 1 when asked.
std::vector<double> DyxTukeyWindow(uint32_t length, bool scaled);

// The analysis of one channel into the two 1536-float filters. 0 done; -2 for
// bad arguments (nothing written); -1 when the computation failed (the
// outputs may be partly written).
int32_t DyxAnalyzeSample(const float* signal, uint32_t count, uint8_t rootKey, int32_t sampleRate,
                         float* inverseOut, float* forwardOut, double smoothing);

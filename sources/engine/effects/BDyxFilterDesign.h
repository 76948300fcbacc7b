#pragma once
// The filters of the morph response analysis: an envelope raised to a power
// becomes a 1536-tap linear-phase response, made minimum phase through the
// real cepstrum.

#include <cstdint>
#include <vector>

class BDyxFilterDesign {
public:
    static constexpr uint32_t kFilterLength = 1536;

    uint32_t transformSize = 8192;
    uint32_t filterLength = kFilterLength;

    // `envelope` holds transformSize / 2 + 1 values; exponent -1 or +1.
    std::vector<double> MakeFilter(const std::vector<double>& envelope, double exponent) const;
    std::vector<double> MinimumPhase(const std::vector<double>& filter) const;
    // Folds the cepstrum onto its causal half: 1, 2 ... 2, 1, 0 ... 0.
    void FoldCepstrum(std::vector<double>& cepstrum) const;
};

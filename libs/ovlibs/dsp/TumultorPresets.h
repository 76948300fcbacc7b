#pragma once
// The compressor's macro presets in normalised parameter values: character
// rows (3 groups of 10 x 5 positions) for parameters 19, 0, 1, 2, 26..29,
// drive pairs (3 groups of 3 positions) for 13 and 14, and EQ rows (3
// groups of 5 positions) for 30..41.

#include <array>

namespace OV::DSP::CSL::tumultor_presets {

inline constexpr int kCharacterGroups = 3;
inline constexpr int kCharacterColumns = 10;
inline constexpr int kCharacterRows = 5;
inline constexpr int kCharacterRowCount = kCharacterGroups * kCharacterColumns * kCharacterRows;
inline constexpr int kDrivePositions = 3;
inline constexpr int kEqPositions = 5;

using CharacterRow = std::array<double, 8>;
using DrivePair = std::array<double, 2>;
using EqRow = std::array<double, 12>;

// Row (10 g + x) 5 + y.
void buildCharacterTable(std::array<CharacterRow, kCharacterRowCount>& table);
void buildDriveTable(std::array<DrivePair, kCharacterGroups * kDrivePositions>& table);
void buildEqTable(std::array<EqRow, kCharacterGroups * kEqPositions>& table);

} // namespace OV::DSP::CSL::tumultor_presets

#pragma once
// The built-in instrument icons by an instrument's icon index: the picture
// the header, the info bar and the options' icon strip show for it.

#include <cstdint>

inline constexpr int32_t kInstrumentIconCount = 29;
inline constexpr int32_t kInstrumentIconPictures[kInstrumentIconCount] = {
    670, 672, 673, 674, 675, 676, 677, 678, 679, 680, 681, 682, 683, 684, 685,
    686, 687, 688, 689, 690, 691, 692, 693, 694, 695, 696, 697, 698, 762};

// An index outside the set shows the first icon.
constexpr int32_t InstrumentIconPicture(int32_t index)
{
    return index >= 0 && index < kInstrumentIconCount ? kInstrumentIconPictures[index] : kInstrumentIconPictures[0];
}

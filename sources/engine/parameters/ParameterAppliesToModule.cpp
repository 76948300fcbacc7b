/*
 * Decides whether a parameter id belongs to a module, given the module's type code. The code is
 * split into module class, type and subtype; the class picks a range table or a fixed test, and
 * InRanges finds the row holding the id and compares its type and subtype. An id in no range gives
 * false, and no class accepts an id above 469.
 */
#include "engine/parameters/ParameterAppliesToModule.h"

#include "engine/parblocks/BParFX.h"

namespace parameter_applies {

// Both bounds are inclusive. A negative id converted to unsigned becomes a huge number beyond all
// the ranges, so it applies to nothing.
struct IdRange {
    uint32_t first;
    uint32_t last;
    int32_t type; // module type the range belongs to; -1 any
    int32_t subtype; // -1 any
};

constexpr IdRange kInternalModulatorRanges[] = {
    {433, 438, 2, 0}, // AHDSR envelope
    {441, 443, 2, 2}, // DBD envelope
    {446, 446, 5, -1}, // glide
    {449, 455, 1, -1}, // LFO
    {458, 461, 4, -1}, // envelope follower
    {464, 465, -1, -1},
    {469, 469, -1, -1},
};

using FX = BParFX;

constexpr IdRange kEffectRanges[] = {
    {20, 22, -1, -1},
    {326, 330, -1, -1},
    {25, 63, FX::kFilter, -1},
    {66, 67, FX::kDYX, -1},
    {70, 71, FX::kDistortion, -1},
    {74, 78, FX::kGrindle, -1},
    {81, 86, FX::kRotator, -1},
    {89, 92, FX::kChimer, -1},
    {95, 100, FX::kBounder, -1},
    {103, 110, FX::kMako62, -1},
    {113, 119, FX::kCrateon, -1},
    {122, 129, FX::kEmberline, -1},
    {132, 138, FX::kLynxa, -1},
    {141, 146, FX::kGnarlix, -1},
    {149, 149, FX::kHowlo, -1},
    {152, 155, FX::kCabinet, -1},
    {158, 161, FX::kLoFi, -1},
    {164, 165, FX::kStereoSpread, -1},
    {168, 168, FX::kShaper, -1},
    {171, 174, FX::kCompressor, -1},
    {177, 179, FX::kTape, -1},
    {182, 184, FX::kTrans, -1},
    {187, 193, FX::kFBComp, -1},
    {196, 205, FX::kDIVOVA, -1},
    {208, 213, FX::kSSLGBusComp, -1},
    {216, 217, FX::kLimiter, -1},
    {220, 226, FX::kSurroundPanner, -1},
    {229, 231, FX::kHilbertLimiter, -1},
    {234, 242, FX::kSpirale, -1},
    {245, 254, FX::kZephlan, -1},
    {257, 263, FX::kCantilo, -1},
    {266, 272, FX::kTorquon, -1},
    {275, 284, FX::kCoreCell, -1},
    {287, 321, FX::kSendLevels, -1},
    {333, 335, FX::kChorus, -1},
    {338, 342, FX::kFlanger, -1},
    {345, 348, FX::kPhaser, -1},
    {351, 352, FX::kGainer, -1},
    {355, 359, FX::kReverb, -1},
    {362, 370, FX::kQuorinReverb, -1},
    {373, 386, FX::kEchoraDelay, -1},
    {389, 393, FX::kPlateReverb, -1},
    {396, 399, FX::kDelay, -1},
    {402, 408, FX::kIRC, -1},
};

template <size_t N>
bool InRanges(const IdRange (&ranges)[N], uint32_t id, int32_t type, int32_t subtype)
{
    // Id 441 with type 2 and subtype 0 finds the row 441..443, which asks for subtype 2, so the
    // answer is false and no later row is tried.
    for (const IdRange& r : ranges) {
        if (id < r.first || id > r.last)
            continue;
        // Effect ranges do not overlap, so the first one holding the id decides.
        return (r.type < 0 || r.type == type) && (r.subtype < 0 || r.subtype == subtype);
    }
    return false;
}

} // namespace parameter_applies

bool ParameterAppliesToModule(uint32_t parameterId, int32_t moduleTypeCode)
{
    if (moduleTypeCode < 0)
        return false;
    // The code is not negative here, so the shift gives 0..32767. Bits 24..30 stay in the class:
    // 0x01040800 gives 260 and ends in the default case, not in case 4.
    const int32_t moduleClass = moduleTypeCode >> 16;
    const int32_t type = (moduleTypeCode >> 8) & 0xFF;
    const int32_t subtype = moduleTypeCode & 0xFF;
    switch (moduleClass) {
    case 1:
        return parameter_applies::InRanges(parameter_applies::kInternalModulatorRanges, parameterId, type, subtype);
    case 2:
        return parameterId == 469;
    case 3:
        return parameterId >= 2 && parameterId <= 16;
    case 4:
        // The effect rows all leave the subtype open, so -1 is passed for it. A row that asked for
        // a certain subtype could not match until the decoded one is passed here.
        return parameter_applies::InRanges(parameter_applies::kEffectRanges, parameterId, type, -1);
    default:
        return false;
    }
}

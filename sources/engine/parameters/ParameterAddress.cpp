#include "engine/parameters/ParameterAddress.h"

#include "engine/parameters/ParameterDescriptorTable.h"

#include <iterator>

namespace {

struct FamilyRange {
    int32_t first;
    int32_t last;
    BParameterFamily family;
};

using F = BParameterFamily;

// Every used id of the catalogue, in ascending order. Numbers between the
// ranges name nothing.
constexpr FamilyRange kFamilies[] = {
    {2, 16, F::kSource},
    {20, 22, F::kEffectFrame},
    {25, 27, F::kFilter}, {29, 39, F::kFilter}, {42, 42, F::kFilter}, {45, 47, F::kFilter},
    {50, 58, F::kFilter}, {61, 62, F::kFilter},
    {66, 67, F::kInsertEffect}, {70, 71, F::kInsertEffect}, {74, 78, F::kInsertEffect},
    {81, 86, F::kInsertEffect}, {89, 92, F::kInsertEffect}, {95, 100, F::kInsertEffect},
    {103, 110, F::kInsertEffect}, {113, 119, F::kInsertEffect}, {122, 129, F::kInsertEffect},
    {132, 138, F::kInsertEffect}, {141, 146, F::kInsertEffect}, {149, 149, F::kInsertEffect},
    {152, 155, F::kInsertEffect}, {158, 161, F::kInsertEffect}, {164, 165, F::kInsertEffect},
    {168, 168, F::kInsertEffect}, {171, 174, F::kInsertEffect}, {177, 179, F::kInsertEffect},
    {182, 184, F::kInsertEffect}, {187, 193, F::kInsertEffect}, {196, 205, F::kInsertEffect},
    {208, 213, F::kInsertEffect}, {216, 217, F::kInsertEffect}, {220, 226, F::kInsertEffect},
    {229, 231, F::kInsertEffect}, {234, 242, F::kInsertEffect}, {245, 254, F::kInsertEffect},
    {257, 263, F::kInsertEffect}, {266, 272, F::kInsertEffect}, {275, 284, F::kInsertEffect},
    {287, 321, F::kInsertEffect},
    {326, 330, F::kSendFrame},
    {333, 335, F::kSendEffect}, {338, 342, F::kSendEffect}, {345, 348, F::kSendEffect},
    {351, 352, F::kSendEffect}, {355, 359, F::kSendEffect}, {362, 370, F::kSendEffect},
    {373, 386, F::kSendEffect}, {389, 393, F::kSendEffect}, {396, 399, F::kSendEffect},
    {402, 408, F::kSendEffect},
    {411, 413, F::kLevel}, {415, 415, F::kLevel}, {418, 419, F::kLevel}, {422, 428, F::kLevel},
    {431, 431, F::kInternalMod}, {433, 438, F::kInternalMod}, {441, 443, F::kInternalMod},
    {446, 446, F::kInternalMod}, {449, 455, F::kInternalMod}, {458, 461, F::kInternalMod},
    {464, 465, F::kInternalMod},
    {469, 469, F::kModTarget}, {472, 473, F::kModTarget},
    {483, 502, F::kGroupSetting},
    {528, 541, F::kSourceSetting},
    {544, 554, F::kStartCriteria},
    {557, 559, F::kEffectFrame},
    {560, 585, F::kEffectSetting}, {587, 632, F::kEffectSetting},
    {635, 637, F::kSendFrame},
    {638, 656, F::kSendSetting},
    {666, 670, F::kInternalMod}, {672, 688, F::kInternalMod},
    {691, 694, F::kExternalMod},
    {697, 700, F::kModTarget}, {702, 703, F::kModTarget}, {705, 706, F::kModTarget},
    {708, 708, F::kAutomation},
};

} // namespace

bool IsParameterIdRefused(int32_t id)
{
    if (id < 0)
        return true;
    if (id < ParameterDescriptorTable::kCount)
        return !ParameterDescriptorTable::Get(id).HasConversions();
    return false;
}

bool DecodeScriptControlId(int32_t id, int32_t slotIndex, BScriptControlAddress& control)
{
    static constexpr struct {
        int32_t base;
        int32_t kind;
    } kBlocks[] = {
        {ParamIdBlockIndexA, kScriptKnob},
        {ParamIdBlockIndexB, kScriptSlider},
        {ParamIdBlockIndexC, kScriptSwitch},
        {ParamIdBlockIndexD, kScriptTable},
    };
    if (slotIndex < 0 || slotIndex >= kScriptControlScripts)
        return false;
    for (const auto& block : kBlocks) {
        if (id < block.base || id >= block.base + kParamIdBlockLength)
            continue;
        const int32_t number = id - block.base - kScriptControlsPerScript * slotIndex;
        // The slot index does not come from the id: a control number outside
        // 0..511 belongs to no control of that script.
        if (number < 0 || number >= kScriptControlsPerScript)
            return false;
        control.kind = block.kind;
        control.scriptSlot = slotIndex;
        control.control = number;
        return true;
    }
    return false;
}

BChainSelection DecodeChainSelector(int32_t genericIndex)
{
    BChainSelection selection;
    selection.selector = static_cast<int16_t>(genericIndex & 0xFFFF);
    const int32_t s = selection.selector;
    if (s >= -1 && s <= 1) {
        selection.chain = BEffectChain::kMain;
    } else if (s == 2) {
        selection.chain = BEffectChain::kSendOnly;
    } else if (s >= 3 && s <= 18) {
        selection.chain = BEffectChain::kBus;
        selection.bus = s - 3;
    } else if (s == 20) {
        selection.chain = BEffectChain::kAux;
    }
    return selection;
}

bool SendIdsUseChainSlot(const BChainSelection& selection)
{
    const int32_t s = selection.selector;
    return s == 1 || (s >= 3 && s <= 18) || s == 20;
}

BParameterFamily ClassifyParameterId(int32_t id)
{
    if (IsScriptControlId(id)) {
        // The two ids between neighbouring blocks name nothing.
        const int32_t offset = (id - ParamIdBlockIndexA) % (ParamIdBlockIndexB - ParamIdBlockIndexA);
        return offset < kParamIdBlockLength ? F::kScriptControl : F::kNone;
    }
    for (const FamilyRange& range : kFamilies) {
        if (id < range.first)
            break;
        if (id <= range.last)
            return range.family;
    }
    return F::kNone;
}

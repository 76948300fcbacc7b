/*
 * Decodes parameter ids and generic indices by fixed rules. An id can be screened for refusal,
 * sorted into its family or, inside the script blocks, resolved with a slot index to one control.
 * A generic index yields a chain selection, which SendIdsUseChainSlot then reads to tell which
 * slot the send-type ids reach. The id checks do not call one another, so passing one says nothing
 * about the others.
 */
#include "engine/parameters/ParameterAddress.h"

#include "engine/parameters/ParameterDescriptorTable.h"

#include <iterator>

namespace {

// Both bounds are inclusive; a single id has first equal to last, as in 42, 42.
struct FamilyRange {
    int32_t first;
    int32_t last;
    BParameterFamily family;
};

using Family = BParameterFamily;

// Every used id of the catalogue, in ascending order. Numbers between the
// ranges name nothing.
constexpr FamilyRange kFamilies[] = {
    {2, 16, Family::kSource},
    {20, 22, Family::kEffectFrame},
    {25, 27, Family::kFilter}, {29, 39, Family::kFilter}, {42, 42, Family::kFilter}, {45, 47, Family::kFilter},
    {50, 58, Family::kFilter}, {61, 62, Family::kFilter},
    {66, 67, Family::kInsertEffect}, {70, 71, Family::kInsertEffect}, {74, 78, Family::kInsertEffect},
    {81, 86, Family::kInsertEffect}, {89, 92, Family::kInsertEffect}, {95, 100, Family::kInsertEffect},
    {103, 110, Family::kInsertEffect}, {113, 119, Family::kInsertEffect}, {122, 129, Family::kInsertEffect},
    {132, 138, Family::kInsertEffect}, {141, 146, Family::kInsertEffect}, {149, 149, Family::kInsertEffect},
    {152, 155, Family::kInsertEffect}, {158, 161, Family::kInsertEffect}, {164, 165, Family::kInsertEffect},
    {168, 168, Family::kInsertEffect}, {171, 174, Family::kInsertEffect}, {177, 179, Family::kInsertEffect},
    {182, 184, Family::kInsertEffect}, {187, 193, Family::kInsertEffect}, {196, 205, Family::kInsertEffect},
    {208, 213, Family::kInsertEffect}, {216, 217, Family::kInsertEffect}, {220, 226, Family::kInsertEffect},
    {229, 231, Family::kInsertEffect}, {234, 242, Family::kInsertEffect}, {245, 254, Family::kInsertEffect},
    {257, 263, Family::kInsertEffect}, {266, 272, Family::kInsertEffect}, {275, 284, Family::kInsertEffect},
    {287, 321, Family::kInsertEffect},
    {326, 330, Family::kSendFrame},
    {333, 335, Family::kSendEffect}, {338, 342, Family::kSendEffect}, {345, 348, Family::kSendEffect},
    {351, 352, Family::kSendEffect}, {355, 359, Family::kSendEffect}, {362, 370, Family::kSendEffect},
    {373, 386, Family::kSendEffect}, {389, 393, Family::kSendEffect}, {396, 399, Family::kSendEffect},
    {402, 408, Family::kSendEffect},
    {411, 413, Family::kLevel}, {415, 415, Family::kLevel}, {418, 419, Family::kLevel}, {422, 428, Family::kLevel},
    {431, 431, Family::kInternalMod}, {433, 438, Family::kInternalMod}, {441, 443, Family::kInternalMod},
    {446, 446, Family::kInternalMod}, {449, 455, Family::kInternalMod}, {458, 461, Family::kInternalMod},
    {464, 465, Family::kInternalMod},
    {469, 469, Family::kModTarget}, {472, 473, Family::kModTarget},
    {483, 502, Family::kGroupSetting},
    {528, 541, Family::kSourceSetting},
    {544, 554, Family::kStartCriteria},
    {557, 559, Family::kEffectFrame},
    {560, 585, Family::kEffectSetting}, {587, 632, Family::kEffectSetting},
    {635, 637, Family::kSendFrame},
    {638, 656, Family::kSendSetting},
    {666, 670, Family::kInternalMod}, {672, 688, Family::kInternalMod},
    {691, 694, Family::kExternalMod},
    {697, 700, Family::kModTarget}, {702, 703, Family::kModTarget}, {705, 706, Family::kModTarget},
    {708, 708, Family::kAutomation},
};

} // namespace

bool IsParameterIdRefused(int32_t id)
{
    // Tested first, because a negative id is also below kCount and would be used as a row index.
    if (id < 0)
        return true;
    if (id < ParameterDescriptorTable::kCount)
        return !ParameterDescriptorTable::Get(id).HasConversions();
    // Ids from kCount up have no row to ask and pass. A pass is therefore no proof that the id
    // names something; ClassifyParameterId settles that.
    return false;
}

// Leaves control untouched when it returns false. Id 1230 with slot 1 lies in the knob block and
// gives 1230 - 712 - 512 = 6, so knob 6 of script 1; with slot 0 the number would be 518 and the
// call fails.
bool DecodeScriptControlId(int32_t id, int32_t slotIndex, BScriptControlAddress& control)
{
    static constexpr struct {
        int32_t base;
        int32_t kind;
    } kBlocks[] = {
        {ParamIdBlockIndexA, kScriptKnob},
        {ParamIdBlockIndexB, kScriptSlider},
        {ParamIdBlockIndexC, kScriptSwitch},
        {ParamIdBlockIndexD, kScriptXYPad},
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
    // The signed 16-bit cast turns a low half of 0xFFFF into selector -1. The high half is
    // dropped, so 0x0001FFFF selects the main chain.
    selection.selector = static_cast<int16_t>(genericIndex & 0xFFFF);
    const int32_t s = selection.selector;
    if (s >= -1 && s <= 1) {
        selection.chain = BChainKind::kMain;
    } else if (s == 2) {
        selection.chain = BChainKind::kSendOnly;
    } else if (s >= 3 && s <= 18) {
        selection.chain = BChainKind::kBus;
        // Selector 3 is bus 0 and 18 is bus 15. Selectors that no branch takes, such as 19, keep
        // the default kNone and bus -1.
        selection.bus = s - 3;
    } else if (s == 20) {
        selection.chain = BChainKind::kAux;
    }
    return selection;
}

bool SendIdsUseChainSlot(const BChainSelection& selection)
{
    // The chain kind would not be enough here: -1, 0 and 1 all give kMain, yet of these only 1
    // uses the chain slot.
    const int32_t s = selection.selector;
    return s == 1 || (s >= 3 && s <= 18) || s == 20;
}

BParameterFamily ClassifyParameterId(int32_t id)
{
    if (IsScriptControlId(id)) {
        // The two ids between neighbouring blocks name nothing.
        const int32_t offset = (id - ParamIdBlockIndexA) % (ParamIdBlockIndexB - ParamIdBlockIndexA);
        // Block starts lie 2562 apart but a block holds 2560 ids. Id 3272 has offset 2560 and
        // names nothing; 3274 wraps to 0, the first slider.
        return offset < kParamIdBlockLength ? Family::kScriptControl : Family::kNone;
    }
    for (const FamilyRange& range : kFamilies) {
        // Relies on the ascending order of the table: id 28 passes 25..27, meets 29 and stops with
        // kNone. A row added out of order could end the search too early.
        if (id < range.first)
            break;
        if (id <= range.last)
            return range.family;
    }
    return Family::kNone;
}

/*
 * Holds fixed tables of effect types per chain kind and of filter subtypes per category, and
 * answers from the same effect lists whether a chain may hold a type. The tables are built once,
 * on first use, and handed out by reference, so callers share one unchanging copy. Whether a chain
 * accepts a type and whether the installation offers it are separate questions: neither check
 * calls the other, and the lists are not filtered by the feature switch.
 */
#include "engine/parameters/EffectTypeMenuLists.h"

#include "engine/parblocks/BParFX.h"

#include <algorithm>

namespace {

constexpr int32_t kDynamics = 0, kAmps = 1, kStomps = 2, kDelays = 3, kReverbs = 4, kModulations = 5, kUtilities = 6;
constexpr int32_t kFilterEffectType = 8;
constexpr int32_t kConsoleEqualiserType = 27;

// Every list but the group's is the instrument list with its Utilities
// (and for the sends, more) changed.
EffectTypeMenuList instrumentList(const std::vector<int32_t>& utilities)
{
    EffectTypeMenuList list;
    const auto add = [&list](int32_t category, std::initializer_list<int32_t> types) {
        for (const int32_t type : types)
            list.emplace_back(category, type);
    };
    add(kDynamics, {2, 26, 3, 28, 34, 25, 33});
    add(kAmps, {18, 23, 19, 16, 15, 17});
    add(kStomps, {20, 22, 11, 21, 9, 7, 13, 24});
    add(kDelays, {43, 44});
    add(kReverbs, {45, 42, 41, 40});
    add(kModulations, {31, 30, 29, 14, 39, 38, 37});
    for (const int32_t type : utilities)
        list.emplace_back(kUtilities, type);
    return list;
}

// Compared with the instrument list, this one has no delays or reverbs, lacks dynamics 34 and 33,
// keeps only modulation 14, and is the one list that holds type 5.
EffectTypeMenuList groupList()
{
    return {{kDynamics, 2},     {kDynamics, 26},   {kDynamics, 3},    {kDynamics, 28},   {kDynamics, 25},
            {kAmps, 18},        {kAmps, 23},       {kAmps, 19},       {kAmps, 16},       {kAmps, 15},
            {kAmps, 17},        {kStomps, 20},     {kStomps, 22},     {kStomps, 11},     {kStomps, 21},
            {kStomps, 9},       {kStomps, 7},      {kStomps, 13},     {kStomps, 24},     {kModulations, 14},
            {kUtilities, 5},    {kUtilities, 4},   {kUtilities, 12},  {kUtilities, 10},  {kUtilities, 6}};
}

EffectTypeMenuList sendList()
{
    return {{kDelays, 43},      {kDelays, 44},      {kReverbs, 45},     {kReverbs, 42}, {kReverbs, 41},
            {kReverbs, 40},     {kModulations, 39}, {kModulations, 38}, {kModulations, 37}, {kUtilities, 46}};
}

} // namespace

const EffectTypeMenuList& GetEffectTypeMenuList(EffectChainKind kind)
{
    // The first call builds all five lists, whatever kind it asks for. Function-local statics are
    // initialised once even when several threads arrive together.
    static const EffectTypeMenuList instrument = instrumentList({46, 4, 12, 10, 6, 32});
    static const EffectTypeMenuList group = groupList();
    static const EffectTypeMenuList master = instrumentList({46, 4, 10, 6, 32});
    static const EffectTypeMenuList frontEnd = instrumentList({4, 10});
    static const EffectTypeMenuList send = sendList();
    switch (kind) {
    case EffectChainKind::GroupInsert:
        return group;
    case EffectChainKind::MasterInsert:
        return master;
    case EffectChainKind::FrontEndSlot:
        return frontEnd;
    case EffectChainKind::Send:
        return send;
    case EffectChainKind::InstrumentInsert:
    // A value outside the enumeration gets the instrument list as well.
    default:
        return instrument;
    }
}

const std::vector<int32_t>& GetFilterTypeMenuList(int32_t category)
{
    // The header's count fixes the array size: an extra row does not compile until the count is
    // raised, and a count above the number of rows leaves empty lists at the end.
    static const std::vector<int32_t> lists[kFilterTypeMenuListCount] = {
        {36, 40, 45, 22, 23, 24, 25, 70, 73, 76, 62, 16, 2, 6, 8, 12, 17},
        {37, 42, 47, 26, 27, 28, 29, 72, 75, 78, 63, 3, 7, 9},
        {41, 46, 30, 31, 71, 74, 77, 4, 10},
        {48, 32, 33, 11},
        {57, 58, 59, 19, 82},
        {66, 67, 13, 14, 15},
        {91, 86, 87, 88},
    };
    static const std::vector<int32_t> none;
    return category >= 0 && category < kFilterTypeMenuListCount ? lists[category] : none;
}

bool IsEffectTypeAllowedIn(EffectChainKind kind, int32_t effectType)
{
    if (effectType == 0)
        return true;
    // The send chain serves its own list only.
    if (kind != EffectChainKind::Send && (effectType == kFilterEffectType || effectType == kConsoleEqualiserType))
        return true;
    // Type 32 shows how the kinds differ: the instrument and master lists hold it, so it passes
    // there, while the group, front end and send lists refuse it.
    const EffectTypeMenuList& list = GetEffectTypeMenuList(kind);
    return std::any_of(list.begin(), list.end(), [effectType](const auto& entry) { return entry.second == effectType; });
}

bool IsModuleTypeAvailable(int32_t effectType)
{
    // The menus and the engine's slot checks ask the same switch.
    return effectType != BParFX::kCoreCell || BParFX::IsHiddenFeatureOn(BParFX::kCoreCellFeature);
}

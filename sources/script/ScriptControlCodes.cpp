/*
 * Fixed lookup tables translate control kinds to declaration types and property codes to parameter
 * ids; the way back from type to kind searches the same table, so the two directions cannot
 * disagree.
 */
#include "script/ScriptControlCodes.h"

#include <array>

namespace script_controls {

namespace {

// Indexed by kind, with slot 0 as filler. The types must stay distinct, or the reverse search
// would return the lowest matching kind.
constexpr std::array<int32_t, 17> kDeclareTypes = {0, 10, 14, 13, 15, 25, 16, 11, 12, 17, 19, 20, 18, 21, 26, 22, 23};

// By property code 0..102; 0 where the code names nothing.
constexpr std::array<int32_t, 103> kControlPars = {
    86, 12, 5,  6,  1,  2,  84, 85, 9,   8,  7,  3,  4,  14, 17, 18, 13, 39, 87, 88, 89,
    10, 11, 91, 24, 39, 92, 63, 97, 98,  53, 88, 99, 57, 65, 63, 64, 69, 70, 67, 68, 59,
    101, 102, 103, 61, 62, 59, 60, 13, 19, 20, 21, 78, 79, 80, 81, 82, 0, 22, 23, 73, 25,
    58, 26, 27, 30, 31, 32, 33, 34, 35, 36, 55, 37, 40, 0, 93, 94, 95, 96, 41, 42, 43, 45,
    44, 46, 47, 48, 51, 49, 50, 39, 53, 52, 56, 74, 75, 76, 77, 90, 83, 104,
};

} // namespace

int32_t UIControlKindToDeclareType(int32_t kind)
{
    return kind >= kFirstKind && kind <= kLastKind ? kDeclareTypes[static_cast<size_t>(kind)] : 0;
}

int32_t DeclareTypeToUIControlKind(int32_t type)
{
    // Type 16 stops at kind 6.
    for (int32_t kind = kFirstKind; kind <= kLastKind; ++kind)
        if (kDeclareTypes[static_cast<size_t>(kind)] == type)
            return kind;
    return 0;
}

int32_t UIPropertyCodeToControlPar(int32_t code)
{
    // Code 2 gives 5. Several codes share an id (17 and 25 both give 39), so this mapping has no
    // unique inverse.
    return code >= 0 && code < static_cast<int32_t>(kControlPars.size()) ? kControlPars[static_cast<size_t>(code)]
                                                                           : 0;
}

} // namespace script_controls

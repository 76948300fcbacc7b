/*
 * Maps an effect module's type code to a short text tag. Codes that are not effects give null at
 * once; a filter is looked up by its subtype and any other effect by its class, each in its own
 * constant table. A key missing from the table also gives null, so callers must test the result.
 */
#include "engine/parameters/ModuleShortCode.h"

#include "engine/parameters/ModuleTypeCode.h"

#include <cstddef>

namespace module_short_code {
namespace {

struct Code {
    int32_t key;
    const char* text;
};

constexpr Code kClassCodes[] = {
    {2, "cp"},   {3, "lim"},  {4, "iv"},   {6, "sp"},   {7, "sa"},   {9, "lf"},   {10, "st"},  {11, "dt"},
    {12, "sl"},  {13, "sk"},  {14, "rt"},  {15, "tw"},  {16, "jp"},  {17, "v5"},  {18, "ac"},  {19, "hs"},
    {20, "ct"},  {21, "ds"},  {22, "cw"},  {23, "cb"},  {24, "tp"},  {25, "tr"},  {26, "fb"},  {27, "se"},
    {28, "sc"},  {29, "phi"}, {30, "flr"}, {31, "chl"}, {32, "dsp"}, {33, "trl"}, {34, "sgc"}, {37, "ph"},
    {38, "fl"},  {39, "ch"},  {40, "rv"},  {41, "grv"}, {42, "pr"},  {43, "rdl"}, {44, "dl"},  {45, "cv"},
    {46, "gn"},
};

// Several subtypes share a text, such as 2 and 22 with "l1", and "dl" and "fl" also occur among
// the class codes, so a text cannot be turned back into a type.
constexpr Code kFilterCodes[] = {
    {2, "l1"},  {22, "l1"}, {3, "h1"},  {26, "h1"}, {4, "b2"},  {30, "b2"}, {71, "b2"}, {6, "l2"},
    {23, "l2"}, {70, "l2"}, {7, "h2"},  {27, "h2"}, {72, "h2"}, {8, "l4"},  {25, "l4"}, {73, "l4"},
    {9, "h4"},  {29, "h4"}, {75, "h4"}, {10, "b4"}, {31, "b4"}, {74, "b4"}, {11, "r4"}, {12, "l6"},
    {13, "pf"}, {14, "vA"}, {15, "vB"}, {16, "p5"}, {17, "ld"}, {19, "32"}, {24, "l3"}, {28, "h3"},
    {32, "pk"}, {33, "nt"}, {36, "lp"}, {40, "lp"}, {45, "lp"}, {51, "lp"}, {37, "hp"}, {42, "hp"},
    {47, "hp"}, {53, "hp"}, {41, "bp"}, {46, "bp"}, {52, "bp"}, {48, "no"}, {54, "no"}, {57, "pl"},
    {58, "pb"}, {59, "sr"}, {62, "dl"}, {63, "dh"}, {66, "fl"}, {67, "f2"}, {76, "ll"}, {77, "bb"},
    {78, "hh"}, {82, "sf"}, {86, "e1"}, {87, "e2"}, {88, "e3"},
};

template <size_t N>
const char* Find(const Code (&codes)[N], int32_t key)
{
    for (const Code& code : codes)
        if (code.key == key)
            return code.text;
    return nullptr;
}

} // namespace
} // namespace module_short_code

const char* GetModuleShortCode(int32_t typeCode)
{
    using namespace module_type_code;
    if (KindOf(typeCode) != kEffect)
        return nullptr;
    // The class decides the table because the two number ranges overlap: 2 is "l1" as a filter
    // subtype but "cp" as a class.
    if (ClassOf(typeCode) == kFilterClass)
        return module_short_code::Find(module_short_code::kFilterCodes, SubtypeOf(typeCode));
    return module_short_code::Find(module_short_code::kClassCodes, ClassOf(typeCode));
}

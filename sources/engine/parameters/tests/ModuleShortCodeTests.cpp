// The short codes of module types: the class table, the filter table by
// subtype, and the codes that have none.

#include "engine/parameters/ModuleShortCode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace module_short_code_tests {

int32_t EffectCode(int32_t kind, int32_t subtype = 0)
{
    return ((kind | 0x400) << 8) | subtype;
}

std::string CodeOf(int32_t typeCode)
{
    const char* code = GetModuleShortCode(typeCode);
    return code != nullptr ? code : "(none)";
}

TEST(ModuleShortCode, EffectClassesAndFilterSubtypesHaveTheirCodes)
{
    struct Case {
        int32_t typeCode;
        const char* code;
    };
    const Case cases[] = {
        {0x40B00, "dt"},
        {EffectCode(2), "cp"},
        {EffectCode(3), "lim"},
        {EffectCode(27), "se"},
        {EffectCode(44), "dl"},
        {EffectCode(46), "gn"},
        // Legacy and ladder filters of one shape share a code.
        {EffectCode(8, 2), "l1"},
        {EffectCode(8, 22), "l1"},
        {EffectCode(8, 71), "b2"},
        {EffectCode(8, 19), "32"},
        // The Daft low-pass reads like the delay's class code.
        {EffectCode(8, 62), "dl"},
        {EffectCode(8, 14), "vA"},
        {EffectCode(8, 54), "no"},
        {EffectCode(8, 88), "e3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeOf(c.typeCode), c.code) << std::hex << c.typeCode;
}

TEST(ModuleShortCode, OtherKindsClassesAndSubtypesHaveNone)
{
    for (int32_t typeCode : {EffectCode(8, 18), EffectCode(8, 91), EffectCode(8, 0), EffectCode(5), EffectCode(35),
                             EffectCode(47), 0x30B00, 0x20B00, 0x50B00, 0, -1})
        EXPECT_EQ(GetModuleShortCode(typeCode), nullptr) << std::hex << typeCode;
}

} // namespace module_short_code_tests

/*
 * Pins CityHash64 to fixed values and checks that its result depends on nothing but the bytes and
 * length passed in. Both overloads, the string and the pointer with a size, have to agree.
 */
#include "gp/CityHash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Byte i holds i modulo 256, so the text starts with a zero byte and from 129 bytes on also has
// values above 127, where char signedness could matter.
std::string bytes(size_t count)
{
    std::string s;
    for (size_t i = 0; i < count; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}

// One or more texts for every length branch of the function.
TEST(CityHash, KnownValues)
{
    struct Case {
        std::string text;
        uint64_t hash;
    };
    // The case with a zero inside passes its length of 3, otherwise the string would end after
    // "a".
    const Case cases[] = {
        {"", 0x9ae16a3b2f90404fULL},
        {"a", 0xb3454265b6df75e3ULL},
        {"abc", 0x24a5b3a074e7f369ULL},
        {"abcd", 0x1a5502de4a1f8101ULL},
        {"abcdefg", 0x3c40c92b1ccb7355ULL},
        {"abcdefgh", 0xfee9d22990c82909ULL},
        {"hello world", 0x588fb7478bd6b01bULL},
        {"0123456789abcdef", 0x54b961e5dc834067ULL},
        {"0123456789abcdefg", 0xa6ddff87a449d24aULL},
        {"The quick brown fox jumps", 0x14dd52721d1c6db7ULL},
        {"The quick brown fox jumps over the lazy dog", 0xc268724928feca7dULL},
        {std::string(64, 'x'), 0xe6a56470446947d1ULL},
        {std::string(65, 'x'), 0xfdf0f1abca453515ULL},
        {"The quick brown fox jumps over the lazy dog. The quick brown fox j", 0xb28724594314a80aULL},
        {bytes(129), 0x46be8f236f918770ULL},
        {bytes(256), 0x0c693049d8c2c68dULL},
        {std::string(1000, 'x'), 0x9e900bbf6f53c4cbULL},
        {std::string("a\0b", 3), 0x6184a52fe47ca4f8ULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(OV::GP::CityHash64(c.text), c.hash);
        EXPECT_EQ(OV::GP::CityHash64(c.text.data(), c.text.size()), c.hash);
    }
}

TEST(CityHash, ReadsOnlyTheGivenBytesWhateverTheirAlignment)
{
    // The same bytes at every offset of a buffer hash alike, and what follows them does not count.
    const std::string text = "The quick brown fox jumps over the lazy dog. The quick brown fox j";
    // KnownValues pins this same 66-byte text, so comparing the function with itself is enough
    // here.
    const uint64_t expected = OV::GP::CityHash64(text);
    // Offsets 0 to 7 move the text through the positions within an 8-byte word.
    for (size_t offset = 0; offset < 8; ++offset) {
        std::string buffer(offset, '#');
        buffer += text;
        buffer += "trailing";
        EXPECT_EQ(OV::GP::CityHash64(buffer.data() + offset, text.size()), expected) << offset;
    }
}

} // namespace

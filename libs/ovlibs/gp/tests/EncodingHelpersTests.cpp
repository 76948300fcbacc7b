/*
 * Pins down the text forms of bytes, numbers and UUIDs: exact output for known input, the way back
 * where there is one, and the exception type and message for bad input. Base64 is checked in both
 * directions, first with short vectors, then with all byte values and with a block of over 3 MiB.
 * The UUID and hex tests show which spellings are accepted and how padding and letter case come
 * out.
 */
#include "gp/Base64.h"
#include "gp/HexText.h"
#include "gp/TextConversion.h"
#include "gp/UuidText.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> encodingBytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string encodingBase64Of(const std::string& text)
{
    return OV::GP::encodeBase64(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The test vectors of RFC 4648, both ways.
TEST(Base64Text, PublishedVectorsEncodeAndDecode)
{
    // The lengths 0 to 6 cover each remainder of 3. For "f", 0x66, the first six bits give 25,
    // "Z", and the other two, filled up with zeros, give 32, "g"; two padding signs complete the
    // group.
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(encodingBase64Of(bytes), text) << bytes;
        EXPECT_EQ(OV::GP::decodeBase64(text), encodingBytesOf(bytes)) << text;
    }
    const std::vector<uint8_t> all = [] {
        std::vector<uint8_t> v;
        for (int i = 0; i < 256; ++i) v.push_back(uint8_t(i));
        return v;
    }();
    // 256 = 85 * 3 + 1, so the text has 344 characters and its last group holds the single byte
    // 0xFF, "/w==".
    const std::string text = OV::GP::encodeBase64(all.data(), all.size());
    EXPECT_EQ(text.substr(0, 8), "AAECAwQF");
    // As Python's base64 module writes them.
    EXPECT_EQ(text.substr(text.size() - 8), "/P3+/w==");
    EXPECT_EQ(OV::GP::decodeBase64(text), all);
}

TEST(Base64Text, BadTextsThrowTheirErrors)
{
    struct Case {
        std::string text;
        const char* error;
    };
    const char* padding = "error: missing padding in base64 input string";
    const char* decode = "error: base64 decode error";
    // A length that is no multiple of 4 gives the padding error; the other texts have 4 characters
    // and fail on their content. Spaces and newlines are not skipped. The text with a zero byte
    // needs its explicit length: taken as a C string it would end after "YW" and have only 2
    // characters.
    const std::vector<Case> cases = {
        {"YWJjZ", padding}, {"YWJ", padding},   {"Y", padding},     {"YW!j", decode}, {"Y===", decode},
        {"YW=j", decode},   {" YWJ", decode},   {"YWJ\n", decode},  {"====", decode}, {std::string("YW\0j", 4), decode},
    };
    for (const Case& c : cases) {
        try {
            OV::GP::decodeBase64(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), c.error) << c.text;
        }
    }
}

TEST(Base64Text, LongBlocksCodeAcrossThePiecesOfTheCoder)
{
    // Longer than one piece the coder takes at a time, and not a multiple of 3.
    std::vector<uint8_t> bytes((size_t(3) << 20) + 7);
    // Takes bits 24 to 31 of the product, so i = 1 gives 0x9E. The pattern is repeatable and makes
    // misplaced pieces show.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 2654435761u >> 24);
    const std::string whole = OV::GP::encodeBase64(bytes.data(), bytes.size());
    // The split must be a multiple of 3: the first part then encodes to 4194304 characters without
    // padding, and the joined texts can equal the whole. The 7 bytes left give 12 characters.
    const size_t split = size_t(3) << 20;
    EXPECT_EQ(whole, OV::GP::encodeBase64(bytes.data(), split) +
                         OV::GP::encodeBase64(bytes.data() + split, bytes.size() - split));
    EXPECT_EQ(OV::GP::decodeBase64(whole), bytes);
}

TEST(UuidText, AnyWritingOfTheDigitsGivesTheSameUuid)
{
    const boost::uuids::uuid bare = OV::GP::uuidFromString("6ba7b8109dad11d180b400c04fd430c8");
    // Bytes stand in the order of the text: the first two digits are byte 0, the last two byte 15.
    EXPECT_EQ(bare.data[0], 0x6B);
    EXPECT_EQ(bare.data[15], 0xC8);
    for (const char* text : {"{6ba7b810-9dad-11d1-80b4-00c04fd430c8}", "6BA7B810-9DAD-11D1-80B4-00C04FD430C8",
                             "(6ba7b810 9dad 11d1 80b4 00c04fd430c8)"})
        EXPECT_EQ(OV::GP::uuidFromString(text), bare) << text;

    const std::string kError = "input string cannot be interpreted as UUID (must contain exactly 32 hex digits)";
    // 31 digits, 33 digits, none and a null pointer all raise the same exception.
    const char* const wrongCounts[] = {"6ba7b8109dad11d180b400c04fd430c", "6ba7b8109dad11d180b400c04fd430c8a", "", nullptr};
    for (const char* text : wrongCounts) {
        try {
            OV::GP::uuidFromString(text);
            ADD_FAILURE() << "no error for " << (text != nullptr ? text : "null");
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), kError);
        }
    }
}

TEST(HexText, DigitsAndPadding)
{
    struct Case {
        uint32_t value;
        size_t minimum;
        const char* text;
    };
    // The minimum pads but doesn't cut: 0x12345 keeps five digits with a minimum of 2. Zero still
    // gives one digit, and padding may exceed the eight digits of a 32-bit value.
    for (const Case& c : {Case{0x1F, 4, "001F"}, Case{0x12345, 2, "12345"}, Case{0, 0, "0"}, Case{0xABCDEF01, 0, "ABCDEF01"},
                          Case{0xF, 10, "000000000F"}}) {
        // The leading "x" shows that the digits are appended, not assigned.
        std::string text = "x";
        OV::GP::appendHex(text, c.value, c.minimum);
        EXPECT_EQ(text, std::string("x") + c.text) << c.value;
    }
    EXPECT_EQ(OV::GP::toHex(std::vector<uint8_t>{0x00, 0xAB}), "00ab");
    EXPECT_EQ(OV::GP::toHex(std::vector<uint8_t>{}), "");
    EXPECT_EQ(OV::GP::asciiOnly("plain text"), "plain text");
    // One character outside ASCII empties the whole result; it is not just dropped.
    EXPECT_EQ(OV::GP::asciiOnly("caf\xC3\xA9"), "");
}

} // namespace

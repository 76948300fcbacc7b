/*
 * Checks the fixed table of texts behind catalogueText: which ids have one, the exact wording of
 * chosen entries and details of the longer help texts. An id without a text must give an empty
 * string, not null, so callers can use the result directly.
 */
#include "dsp/structure/catalogue/CatalogueText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using OV::SD::catalogueText;

TEST(CatalogueText, HoldsTwoHundredFiftyFourTextsInItsRanges)
{
    // The bounds are inclusive and cover 259 ids. Five of them are empty (5004, 5007, 20008, 30029
    // and 30030), which leaves the 254 texts counted below. Adding a text changes that count and
    // perhaps a range.
    const std::pair<int32_t, int32_t> ranges[] = {{1000, 1000},   {3000, 3007},   {5000, 5016},
                                                  {6000, 6006},   {7000, 7003},   {10000, 10090},
                                                  {20000, 20035}, {30000, 30033}, {40000, 40060}};
    int texts = 0;
    for (int32_t id = -2; id < 50000; ++id) {
        const char* text = catalogueText(id);
        // A fatal assertion, because the next line reads through the pointer.
        ASSERT_NE(text, nullptr) << id;
        if (*text == '\0')
            continue;
        bool inRange = false;
        for (const auto& [first, last] : ranges)
            inRange |= id >= first && id <= last;
        EXPECT_TRUE(inRange) << id;
        ++texts;
    }
    EXPECT_EQ(texts, 254);
    for (int32_t id = 40000; id <= 40060; ++id)
        EXPECT_GE(std::strlen(catalogueText(id)), 18u) << "every help id has its sentence: " << id;
}

TEST(CatalogueText, AnswersTheExactTexts)
{
    const std::pair<int32_t, const char*> rows[] = {
        {1000, "Main"},
        {3007, "Bundle"},
        {5005, "-1"},
        {6006, "N"},
        {7003, "MES"},
        {10007, "E"},
        {10036, "Sign "},
        {10040, "Init Event"},
        {10042, "|x|"},
        {10055, " Idx"},
        {10070, "Size []"},
        {10090, "Bundle Pickup"},
        {20000, "Input Count"},
        {20035, "GUI Event-Only"},
        {30000, "<Unknown>"},
        {30016, "0.5%"},
        {30033, "Lower"},
        {40024, "The number of bits to shift by. Allowed range [0..31]."},
        {40059, "Compilation error: internal data corruption"},
        {40060, "Compilation error: structure is too long"},
    };
    for (const auto& [id, text] : rows)
        EXPECT_STREQ(catalogueText(id), text) << id;
    // The first five ids are gaps within the ranges. The rest lie just outside a range or at the
    // limits of the integer type, where the lookup must not overflow.
    for (int32_t empty : {5004, 5007, 20008, 30029, 30030, 999, 10091, -1, INT32_MIN, INT32_MAX})
        EXPECT_STREQ(catalogueText(empty), "") << empty;
    // These pairs have the same wording under different ids. Only the characters are compared, so
    // the two may be separate copies.
    for (auto [a, b] : {std::pair{10016, 10024}, {10016, 3007}, {10031, 10085}, {10067, 30012}})
        EXPECT_STREQ(catalogueText(a), catalogueText(b)) << a << " " << b;
}

// The help texts keep their slips, quotes and line breaks.
TEST(CatalogueText, HelpTextsKeepTheirWording)
{
    // The searches quote the stored text exactly, including the missing blank after "bundles.", so
    // editing the wording in the table fails here.
    const std::string split = catalogueText(40054);
    EXPECT_NE(split.find("bundles.The upper input is the \"template input\"."), std::string::npos);
    EXPECT_NE(split.find("routed the lower (\"false\") output."), std::string::npos);
    EXPECT_NE(std::string(catalogueText(40021)).find("the result in undefined"), std::string::npos);
    // Checks the very end of the text, so a line break added after the last sentence would fail
    // too.
    EXPECT_TRUE(std::string(catalogueText(40011)).ends_with("32 bit precision\n\nBetter precisions take more CPU."));
    EXPECT_NE(std::string(catalogueText(40012)).find("following:\n6%=1semitone=0.5dB\n0.5%=9cent"), std::string::npos);
    EXPECT_NE(std::string(catalogueText(40019)).find("values  in"), std::string::npos) << "the double blank";
    EXPECT_STREQ(catalogueText(40047), "Default signal for the input. If no connection is made to the input from "
                                       "the outside, this inside connection will be taken instead.");
}

} // namespace

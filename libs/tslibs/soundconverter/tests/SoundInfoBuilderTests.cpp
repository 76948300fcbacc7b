/*
 * Fills a SoundInfoBuilder from a database record or a sound container and copies it out to the
 * other side. The tests check what the trip changes, such as the kind word turning into a number,
 * and what the target keeps. They also cover the limits of the bank chain and of the kind numbers.
 */
#include "tslibs/soundconverter/SoundInfoBuilder.h"

#include "tslibs/ovsound/SoundInfo.h"

#include <gtest/gtest.h>

namespace {

using Words = std::set<std::string>;

// Each field has a job in the round trip: four banks are one more than the chain holds, the empty
// outputs must become -1, and the user value on the kind word "Effect" has to vanish with that
// word.
SoundInfoRecord sampleRecord()
{
    SoundInfoRecord record;
    record.name = "Pad";
    record.author = "Ann";
    record.vendor = "V";
    record.comment = "c";
    record.color = "red";
    record.inputs = "2";
    record.banks = {"B1", "B2", "B3", "B4"};
    record.components = {"Verb"};
    record.modules = {"Verb"};
    record.attributes = {"Effect", "Long", "Warm"};
    record.userValues = {{"Warm", "7"}, {"Effect", "x"}};
    return record;
}

TEST(SoundInfoBuilder, RecordToContainerAndBack)
{
    SoundInfoBuilder builder;
    // An empty record fills nothing and is reported as false.
    EXPECT_FALSE(builder.FillFrom(SoundInfoRecord()));
    ASSERT_TRUE(builder.FillFrom(sampleRecord()));
    EXPECT_EQ(builder.GetKind(), SoundInfoBuilder::kEffect);
    EXPECT_EQ(builder.GetBankChainLength(), 3u); // the fourth bank does not fit the chain

    OV::SOUND::SoundInfo container;
    // The builder does not carry the icon, so CopyTo must leave it alone.
    container.icon = "kept";
    builder.CopyTo(container);
    EXPECT_EQ(container.soundName, "Pad");
    EXPECT_EQ(container.deviceType, 2);
    EXPECT_EQ(container.numInputs, 2);
    EXPECT_EQ(container.numOutputs, -1);
    EXPECT_EQ(container.bankPath, (std::vector<std::string>{"B1", "B2", "B3"}));
    // "Effect" is now deviceType 2, so it is gone from the attributes together with its user value
    // "x".
    EXPECT_EQ(container.attributes, (Words{"Long", "Warm"}));
    EXPECT_EQ(container.attributeUserValues, (std::map<std::string, std::string>{{"Warm", "7"}}));
    EXPECT_EQ(container.icon, "kept");

    SoundInfoBuilder back;
    ASSERT_TRUE(back.FillFrom(container));
    SoundInfoRecord record;
    // CopyTo replaces the attributes, so this one must be gone afterwards.
    record.setAttribute("Stale", "1");
    // Colour and components do not travel through the container: the record keeps its own.
    record.color = "kept";
    record.components = {"Kept"};
    ASSERT_TRUE(back.CopyTo(record));
    EXPECT_EQ(record.name, "Pad");
    EXPECT_EQ(record.inputs, "2");
    EXPECT_EQ(record.outputs, "");
    EXPECT_EQ(record.color, "kept");
    EXPECT_EQ(record.banks, (Words{"B1", "B2", "B3"}));
    EXPECT_EQ(record.attributes, (Words{"Effect", "Long", "Warm"}));
    EXPECT_EQ(record.userValues, (std::map<std::string, std::string>{{"Warm", "7"}}));
    EXPECT_EQ(record.components, (Words{"Kept"}));
}

// The chain has no gaps: an index may replace an entry or add the next one, up to index 2. Index 1
// is refused while the chain is empty. Reading past the end gives an empty text.
TEST(SoundInfoBuilder, BankChainByIndex)
{
    SoundInfoBuilder builder;
    EXPECT_FALSE(builder.SetBankChainEntry(1, "x"));
    EXPECT_TRUE(builder.SetBankChainEntry(0, "Lib"));
    EXPECT_TRUE(builder.SetBankChainEntry(1, "Name"));
    EXPECT_TRUE(builder.SetBankChainEntry(0, "Other"));
    EXPECT_TRUE(builder.SetBankChainEntry(2, "Third"));
    EXPECT_FALSE(builder.SetBankChainEntry(3, "Fourth"));
    EXPECT_EQ(builder.GetLibraryName(), "Other");
    EXPECT_EQ(builder.GetBankChainEntry(1), "Name");
    EXPECT_EQ(builder.GetBankChainEntry(7), "");
    // Setting entries does not mark the builder as filled; that takes SetFilled.
    EXPECT_FALSE(builder.IsFilled());
    builder.SetFilled();
    EXPECT_TRUE(builder.IsFilled());
}

// Kinds 1 to 4 each have a word that becomes the number and comes back unchanged. Numbers outside
// that range, here 0 and 9, give an empty word and not null.
TEST(SoundInfoBuilder, KindWords)
{
    for (int32_t kind = 1; kind <= 4; ++kind) {
        SoundInfoRecord record;
        record.addAttribute(SoundInfoBuilder::KindWord(kind));
        record.addAttribute("Tag");
        SoundInfoBuilder builder;
        builder.FillFrom(record);
        EXPECT_EQ(builder.GetKind(), kind);
        EXPECT_EQ(builder.GetAttributes(), (Words{"Tag"}));
        SoundInfoRecord back;
        builder.CopyTo(back);
        EXPECT_EQ(back.attributes, record.attributes);
    }
    EXPECT_STREQ(SoundInfoBuilder::KindWord(0), "");
    EXPECT_STREQ(SoundInfoBuilder::KindWord(9), "");
}

} // namespace

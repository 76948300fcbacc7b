/*
 * Checks the word lookups for content types, plugin kinds, file types and built-in property names
 * by running each word of one table through all four.
 */
#include "tslibs/soundconverter/ContentVocabulary.h"

#include "tslibs/soundconverter/AttributeDefinitions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Exact bytes, case included: one table over the words and their near misses.
TEST(ContentVocabulary, WordsMatchOnlyByTheirExactBytes)
{
    struct Case {
        std::string text;
        bool contentType, pluginKind, fileType, standardAttribute;
    };
    // Near misses stand beside real words: "Name" and "name", ".MID" and ".mid". "VST" is a file
    // type but no content type, so those two lists differ. The last row is six bytes long with a
    // zero at its end, which a comparison that stops at the zero would take for "Sound".
    const Case cases[] = {
        {"Name", false, false, false, true},
        {"name", false, false, false, false},
        {"URL", false, false, false, true},
        {"Url", false, false, false, false},
        {"Attributised", false, false, false, true},
        {"Banks", false, false, false, false},
        {"External Components", false, false, false, false},
        {".MID", true, false, true, false},
        {".mid", false, false, false, false},
        {"Sound", true, false, true, false},
        {"TypeSample", true, false, true, false},
        {"QuadrixFX", true, false, true, false},
        {"Instrument", false, true, false, false},
        {"MIDI", false, true, false, false},
        {"VST", false, false, true, false},
        {"AudioUnit", false, false, true, false},
        {"Invalid File", false, false, true, false},
        {"", false, false, false, false},
        {std::string(100000, 'S'), false, false, false, false},
        {std::string("Sound\0", 6), false, false, false, false},
    };
    const auto& standard = OV::DB::builtInPropertyNames();
    for (const Case& c : cases) {
        // Cut to 24 characters because one row is 100000 characters long.
        SCOPED_TRACE(c.text.substr(0, 24));
        EXPECT_EQ(OV::DB::isKnownContentType(c.text), c.contentType);
        EXPECT_EQ(OV::DB::isPluginKind(c.text), c.pluginKind);
        EXPECT_EQ(OV::DB::isKnownFileType(c.text), c.fileType);
        EXPECT_EQ(standard.count(c.text) == 1, c.standardAttribute);
    }
    // The table names only three of these words, so the size catches others being added or lost.
    EXPECT_EQ(standard.size(), 15u);
}

} // namespace

// Definition files read into the SQLite database's sets: the user's own sets
// survive a reopen through User.qad, and the browser's look-ups pick the
// definitions that apply to its vocabulary and classes.

#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/DatabaseSetStore.h"
#include "tslibs/attributedb/DefinitionLookups.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace OV::DB;
using Names = std::vector<std::string>;

// Wraps the body in a complete definition document. The default version is one that the loader
// accepts; tests pass another to see a file refused.
std::string qad(const std::string& body, const std::string& version = "110")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quoz2-attribute-definition version=\"" + version +
           "\"><attributes>" + body + "</attributes></quoz2-attribute-definition>";
}

// Joins the shared definitions object to the shared database, with one folder for factory files
// and one for the user's. The database file lies in the user folder, next to User.qad.
class DefinitionsOverTheDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(factory.path());
        std::filesystem::create_directories(user.path());
        open();
    }
    // The definitions object outlives the test, so it is emptied and cut off from the store before
    // the database closes.
    void TearDown() override
    {
        attributeDefinitions().clear();
        attributeDefinitions().setStore(nullptr);
        shutdown();
    }
    // Also called in the middle of a test to act as a new program start. Clearing the definitions
    // makes sure that whatever is found afterwards was loaded again and not left in memory.
    void open()
    {
        bool isNew = false;
        ASSERT_TRUE(initialize("Tessaro", user.file(kDatabaseFileName), factory.folderText(), user.folderText(), isNew));
        attributeDefinitions().clear();
        attributeDefinitions().setStore(&databaseSetStore());
        attributeDefinitions().setFolders(factory.folderText(), user.folderText());
    }
    // A missing set and a set without members both give an empty list.
    Names members(const std::string& title)
    {
        const int32_t set = db.findSet(title);
        return set < 0 ? Names{} : db.getSetMembers(set);
    }
    // Returns an empty string when User.qad does not exist.
    std::string userFile()
    {
        std::ifstream in(user.file("User.qad"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Database& db = Database::instance();
    testing_support::TempFolder factory;
    testing_support::TempFolder user;
};

TEST_F(DefinitionsOverTheDatabase, FactoryMembersLandInTheSetsAndUserSetsSurviveAReopen)
{
    factory.write("Default.qad", qad("<set name=\"Mood\" select=\"multi\"><attribute name=\"Calm\"/>"
                                     "<attribute name=\"Wild\"/></set>"));
    factory.write("Extra.qad", qad("<set name=\"Mood\" select=\"exclusive\"/>"));
    factory.write("Newer.qad", qad("<set name=\"Era\"><attribute name=\"1970s\"/></set>", "111"));
    factory.write("Older.qad", qad("<set name=\"Age\"><attribute name=\"Old\"/></set>", "100"));
    attributeDefinitions().loadAttributeDefinitions();
    EXPECT_EQ(members("Mood"), (Names{"Calm", "Wild"}));
    // Default.qad says multi and Extra.qad says exclusive for the same set. The later definition
    // changes neither the mode nor the members.
    EXPECT_EQ(attributeDefinitions().setDefinition("Mood")->selectMode, SetDefinition::kMulti) << "the first wins";
    // Versions 111 and 100 lie on either side of the accepted 110, and neither file is loaded.
    EXPECT_FALSE(attributeDefinitions().setDefinition("Era").has_value());
    EXPECT_FALSE(attributeDefinitions().setDefinition("Age").has_value());

    ASSERT_TRUE(attributeDefinitions().addUserSet("Favourites"));
    ASSERT_TRUE(attributeDefinitions().addAttributeToUserSet("Favourites", "Glassy"));
    ASSERT_TRUE(attributeDefinitions().renameUserSet("Favourites", "Best"));
    // The user's changes must be in the file right away, without a shutdown. After the rename, the
    // old name must be gone from it.
    EXPECT_NE(userFile().find("Best"), std::string::npos);
    EXPECT_NE(userFile().find("Glassy"), std::string::npos);
    EXPECT_EQ(userFile().find("Favourites"), std::string::npos);
    EXPECT_EQ(members("Best"), Names{"Glassy"});

    // Closes and opens everything, so the user set can only come back from what was stored.
    shutdown();
    open();
    attributeDefinitions().loadAttributeDefinitions();
    EXPECT_TRUE(attributeDefinitions().isUserSet("Best"));
    EXPECT_EQ(members("Best"), Names{"Glassy"});
}

TEST_F(DefinitionsOverTheDatabase, LookupsPickWhatAppliesToTheVocabularyAndClasses)
{
    factory.write("Default.qad",
                  qad("<set name=\"Mood\"/>"
                      "<sets apply-to=\"Instrument\"><set name=\"Timbre\"/><set name=\"Hidden\" hide=\"true\"/></sets>"
                      "<sets apply-to=\".MID\"><set name=\"Groove\" allow-edit=\"false\"/></sets>"
                      "<set name=\"Effect\"><attribute name=\"Delay\"/></set>"
                      "<set name=\"MIDI\"><attribute name=\"Arp\"/></set>"
                      "<set name=\"Instrument\"><attribute name=\"Piano\"/></set>"
                      "<tree name=\"Type\"><pair><first name=\"\"/><second name=\"\"/></pair></tree>"
                      "<tree name=\"Style\"><pair apply-to=\"Instrument\"><first name=\"Mood\"/>"
                      "<second name=\"Timbre\"/></pair></tree>"));
    attributeDefinitions().loadAttributeDefinitions();

    // Sets without apply-to show up in all four cases. Choosing Instrument under Sound adds Timbre
    // but not the hidden set. Under .MID the same class adds nothing, while the vocabulary itself
    // brings Groove. The last case asks for editable sets only, which drops Groove because of its
    // allow-edit="false".
    const struct {
        VocabularySelection selection;
        bool editableOnly;
        Names titles;
    } classCases[] = {
        {{"Sound", {}}, false, {"Effect", "Instrument", "MIDI", "Mood"}},
        {{"Sound", {"Instrument"}}, false, {"Effect", "Instrument", "MIDI", "Mood", "Timbre"}},
        {{".MID", {"Instrument"}}, false, {"Effect", "Groove", "Instrument", "MIDI", "Mood"}},
        {{".MID", {}}, true, {"Effect", "Instrument", "MIDI", "Mood"}},
    };
    for (const auto& c : classCases) {
        std::vector<SetDefinition> out;
        EXPECT_TRUE(collectClassDefinitions(c.selection, out, c.editableOnly));
        Names titles;
        for (const SetDefinition& d : out)
            titles.push_back(d.title);
        // Titles come out in alphabetical order, although Mood is written first in the file.
        EXPECT_EQ(titles, c.titles) << c.selection.vocabulary << " " << c.selection.classNames.size();
    }

    const int64_t rowsBefore = static_cast<int64_t>(db.getSetMembers(db.findSet("Mood")).size());
    // The Type tree has empty names, which are filled from the selection. Effect and MIDI give
    // first "Effect", second "EffectMIDI" and the levels Delay and Arp, one from each set. With no
    // class under Sound, Instrument stands in and gives Piano. .MID uses its own name and has no
    // levels, and .WAV matches no tree at all. Style applies only when Instrument is chosen.
    const struct {
        VocabularySelection selection;
        Names trees;
        std::string typeFirst;
        std::string typeSecond;
        Names typeLevels;
    } treeCases[] = {
        {{"Sound", {"Effect", "MIDI"}}, {"Type"}, "Effect", "EffectMIDI", {"Delay", "Arp"}},
        {{"Sound", {}}, {"Type"}, "Instrument", "Instrument", {"Piano"}},
        {{"Sound", {"Instrument"}}, {"Type", "Style"}, "Instrument", "Instrument", {"Piano"}},
        {{".MID", {}}, {"Type"}, ".MID", ".MID", {}},
        {{".WAV", {}}, {}, "", "", {}},
    };
    for (const auto& c : treeCases) {
        std::vector<TreeDefinition> out;
        // Finding no tree still counts as success, as the .WAV case shows.
        EXPECT_TRUE(collectTreeDefinitions(c.selection, out, false));
        Names titles;
        for (const TreeDefinition& t : out)
            titles.push_back(t.title);
        EXPECT_EQ(titles, c.trees) << c.selection.vocabulary;
        // Only the Type tree has names that depend on the selection, and the .WAV case leaves no
        // front element to read.
        if (!out.empty() && out.front().title == "Type") {
            EXPECT_EQ(out.front().first, c.typeFirst);
            EXPECT_EQ(out.front().second, c.typeSecond);
            EXPECT_EQ(*out.front().levelNames, c.typeLevels);
        }
    }
    // The .MID case used that name for a tree level, and it must not have become a set in the
    // database.
    EXPECT_LT(db.findSet(".MID"), 0) << "looking up writes nothing";
    EXPECT_EQ(static_cast<int64_t>(db.getSetMembers(db.findSet("Mood")).size()), rowsBefore);
}

} // namespace

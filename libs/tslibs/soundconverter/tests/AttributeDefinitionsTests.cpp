// Definition files written into a temporary factory folder and user folder,
// read back through the loader, with the database's sets held in memory.

#include "tslibs/soundconverter/AttributeDefinitions.h"

#include "TempFolder.h"
#include "gp/FileType.h"
#include "tslibs/soundconverter/DatabaseFileTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

using OV::DB::AttributeDefinitions;
using OV::DB::SetDefinition;

namespace attribute_definitions_test {

using Names = std::vector<std::string>;
using Keys = std::set<std::string>;

// The database's Sets view reduced to titles and member lists.
class MemorySetStore : public OV::DB::SetStore {
public:
    int64_t findOrAddSet(const std::string& title) override
    {
        const int64_t found = findSet(title);
        if (found >= 0) return found;
        sets_.push_back({title, {}});
        return int64_t(sets_.size() - 1);
    }
    int64_t findSet(const std::string& title) override
    {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < sets_.size(); ++i)
            if (sets_[i].first == title) return int64_t(i);
        return -1;
    }
    Names getSetMembers(int64_t id) override
    {
        std::lock_guard lock(mutex_);
        return sets_.at(size_t(id)).second;
    }
    void setSetMembers(int64_t id, const Names& members) override
    {
        std::lock_guard lock(mutex_);
        Names& list = sets_.at(size_t(id)).second;
        list.clear();
        for (const std::string& member : members)
            if (std::find(list.begin(), list.end(), member) == list.end()) list.push_back(member);
    }
    bool removeSetMember(int64_t id, const std::string& member) override
    {
        std::lock_guard lock(mutex_);
        Names& list = sets_.at(size_t(id)).second;
        const auto found = std::find(list.begin(), list.end(), member);
        if (found == list.end()) return false;
        list.erase(found);
        return true;
    }
    bool renameSet(int64_t id, const std::string& title) override
    {
        std::lock_guard lock(mutex_);
        sets_.at(size_t(id)).first = title;
        return true;
    }
    Names members(const std::string& title)
    {
        const int64_t id = findSet(title);
        return id < 0 ? Names{} : getSetMembers(id);
    }

private:
    std::recursive_mutex mutex_;
    std::vector<std::pair<std::string, Names>> sets_;
};

std::string definitionFile(const std::string& body, const std::string& version = "110")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quoz2-attribute-definition version=\"" + version +
           "\"><attributes>" + body + "</attributes></quoz2-attribute-definition>";
}

class AttributeDefinitionsTest : public ::testing::Test {
protected:
    AttributeDefinitionsTest()
    {
        std::filesystem::create_directories(factory_.path());
        definitions_.setStore(&store_);
        definitions_.setFolders(factory_.folderText(), user_.folderText());
    }

    SetDefinition definitionOf(const std::string& key)
    {
        const auto found = definitions_.setDefinition(key);
        EXPECT_TRUE(found.has_value()) << key;
        return found.value_or(SetDefinition());
    }

    testing_support::TempFolder factory_;
    testing_support::TempFolder user_;
    MemorySetStore store_;
    AttributeDefinitions definitions_;
};


TEST_F(AttributeDefinitionsTest, TheFirstDefinitionWinsAndTheUserFileStillNamesItsMembers)
{
    factory_.write("Default.qad", definitionFile("<set name=\"Mood\" select=\"multi\"><attribute name=\"Calm\"/>"
                                                 "<attribute name=\"Wild\"/></set>"));
    factory_.write("Extra.qad", definitionFile("<set name=\"Mood\" select=\"exclusive\"/>"
                                               "<set name=\"Era\"><attribute name=\"1970s\"/></set>"));
    factory_.write("notes.txt", definitionFile("<set name=\"Ignored\"/>"));
    user_.write("User.qad", definitionFile("<sets><set name=\"Mood\" select=\"single\"><attribute name=\"Dark\"/>"
                                           "</set></sets>"));
    user_.write("Debug.qad", definitionFile("<set name=\"Probe\"><attribute name=\"x\"/></set>"));
    definitions_.loadAttributeDefinitions();

    const SetDefinition mood = definitionOf("Mood");
    EXPECT_EQ(mood.selectMode, SetDefinition::kMulti);
    EXPECT_FALSE(mood.isUser);
    EXPECT_EQ(definitions_.userSets(), Keys{"Mood"});
    EXPECT_EQ(store_.members("Mood"), Names{"Dark"});
    EXPECT_EQ(store_.members("Era"), Names{"1970s"});
    EXPECT_FALSE(definitionOf("Probe").isUser); // the debug file counts as the factory's
    EXPECT_FALSE(definitions_.setDefinition("Ignored").has_value());
    EXPECT_EQ(definitions_.globalSets(), (Keys{"Era", "Mood", "Probe"}));

    // A second load adds to the tables and keeps what is there.
    definitions_.loadAttributeDefinitions();
    EXPECT_EQ(definitionOf("Mood").selectMode, SetDefinition::kMulti);
}

TEST_F(AttributeDefinitionsTest, SetElementsFollowTheirAttributes)
{
    factory_.write("Default.qad",
                   definitionFile("<sets apply-to=\"Instrument\">"
                                  "<set name=\"Hidden\" hide=\"true\"><attribute name=\"h\"/></set>"
                                  "<set name=\"Shown\" hide=\"no\" query=\"and\" select=\"Multi\" sort=\"yes\"/>"
                                  "<set name=\"Own\" apply-to=\"Effect\" allow-edit=\"false\"/>"
                                  "</sets>"
                                  "<set name=\"Parts\" derive-from=\"Components\"/>"
                                  "<set name=\"Both\" derive-from=\"Components\" property=\"Vendor\"/>"
                                  "<set derive-from=\"Rating\"/>"
                                  "<set name=\"Lost\" derive-from=\"Nowhere\"/>"
                                  "<set apply-to=\"Sample\"/>"
                                  "<set/>"
                                  "<set name=\"Platforms\"><attribute name=\"Any\"/>"
                                  "<attribute name=\"Win\" platform=\"Windows\"/>"
                                  "<attribute name=\"Mac\" platform=\"Mac\"/><attribute name=\"\"/></set>"
                                  "<set name=\"Emptied\"><note/></set>"));
    store_.setSetMembers(store_.findOrAddSet("Emptied"), {"old"});
    ASSERT_TRUE(definitions_.loadDefinitionFile(factory_.file("Default.qad"), false));

    const auto byType = definitions_.setsByApplyTo();
    EXPECT_EQ(byType.at("Instrument"), Keys{"Shown"});
    EXPECT_EQ(byType.at("Effect"), Keys{"Own"});
    EXPECT_EQ(byType.count("Sample"), 1u);
    EXPECT_EQ(definitions_.globalSets(), (Keys{"Components", "Emptied", "Nowhere", "Platforms", "Rating"}));
    EXPECT_EQ(store_.members("Hidden"), Names{"h"});

    struct Case {
        const char* key;
        int32_t select;
        int32_t query;
        bool allowEdit;
        bool sort;
        int32_t kind;
        const char* property;
        bool sourceMissing;
        const char* title;
    };
    const Case cases[] = {
        {"Shown", SetDefinition::kSingle, SetDefinition::kAnd, true, true, SetDefinition::kPlain, "", false, "Shown"},
        {"Own", SetDefinition::kSingle, SetDefinition::kOr, false, false, SetDefinition::kPlain, "", false, "Own"},
        {"Components", SetDefinition::kSingle, SetDefinition::kOr, true, false, SetDefinition::kComponents,
         "Components", false, "Parts"},
        {"Rating", SetDefinition::kSingle, SetDefinition::kOr, true, false, SetDefinition::kOverProperty, "Rating",
         false, "Rating"},
        {"Nowhere", SetDefinition::kSingle, SetDefinition::kOr, true, false, SetDefinition::kPlain, "", true, "Lost"},
        {"Sample", SetDefinition::kSingle, SetDefinition::kOr, true, false, SetDefinition::kPlain, "", false,
         "Sample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const SetDefinition d = definitionOf(c.key);
        EXPECT_EQ(d.selectMode, c.select);
        EXPECT_EQ(d.queryMode, c.query);
        EXPECT_EQ(d.allowEdit, c.allowEdit);
        EXPECT_EQ(d.sort, c.sort);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.property, c.property);
        EXPECT_EQ(d.deriveSourceMissing, c.sourceMissing);
        EXPECT_EQ(d.title, c.title);
    }
    // The same key derived twice: the first one stays; a property turns a derived set into one over it.
    EXPECT_EQ(definitions_.setDefinitions().count("Both"), 0u);
    EXPECT_EQ(store_.members("Platforms"), (Names{"Any", "Win"}));
    EXPECT_EQ(store_.members("Emptied"), Names{});
    EXPECT_EQ(store_.findSet("Components"), -1); // derived sets have no members of their own
}

TEST_F(AttributeDefinitionsTest, OnlyVersionsInTheWindowAreRead)
{
    struct Case {
        std::string text;
        bool read;
    };
    const Case cases[] = {
        {definitionFile("<set name=\"A\"/>", "100"), false},
        {definitionFile("<set name=\"A\"/>", "101"), true},
        {definitionFile("<set name=\"A\"/>", "110"), true},
        {definitionFile("<set name=\"A\"/>", "111"), false},
        {definitionFile("<set name=\"A\"/>", "eleven"), false},
        {"<attribute-definition version=\"110\"><attributes/></attribute-definition>", false},
        {"<quoz2-attribute-definition version=\"110\"/>", false},
        {"<quoz2-attribute-definition version=\"110\"><attributes/>", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AttributeDefinitions definitions;
        definitions.setStore(&store_);
        factory_.write("case.qad", c.text);
        EXPECT_EQ(definitions.loadDefinitionFile(factory_.file("case.qad"), false), c.read);
        EXPECT_EQ(definitions.setDefinition("A").has_value(), c.read);
    }
    EXPECT_FALSE(definitions_.loadDefinitionFile(factory_.file("missing.qad"), false));
}

TEST_F(AttributeDefinitionsTest, UserSetEditsRewriteTheUserFile)
{
    factory_.write("Default.qad", definitionFile("<set name=\"Mood\"><attribute name=\"Calm\"/></set>"));
    definitions_.loadAttributeDefinitions();

    EXPECT_FALSE(definitions_.addUserSet("Mood")); // a factory key
    EXPECT_FALSE(definitions_.addUserSet(""));
    ASSERT_TRUE(definitions_.addUserSet("Favourites"));
    EXPECT_FALSE(definitions_.addUserSet("Favourites"));
    EXPECT_TRUE(definitionOf("Favourites").isUser);
    EXPECT_EQ(store_.findSet("Favourites"), -1); // the row comes with the first member
    EXPECT_NE(user_.read("User.qad").find("name=\"Favourites\""), std::string::npos);

    EXPECT_TRUE(definitions_.addAttributeToUserSet("Favourites", "Warm"));
    EXPECT_TRUE(definitions_.addAttributeToUserSet("Favourites", "Grand Piano"));
    EXPECT_FALSE(definitions_.addAttributeToUserSet("Favourites", "Warm"));
    EXPECT_FALSE(definitions_.addAttributeToUserSet("Mood", "Wild"));
    EXPECT_NE(user_.read("User.qad").find("name=\"Grand Piano\""), std::string::npos);

    EXPECT_FALSE(definitions_.renameUserSet("Favourites", "Mood")); // a title the database holds
    EXPECT_FALSE(definitions_.renameUserSet("Mood", "Calm Things"));
    ASSERT_TRUE(definitions_.renameUserSet("Favourites", "Best"));
    EXPECT_FALSE(definitions_.setDefinition("Favourites").has_value());
    EXPECT_EQ(definitions_.userSets(), Keys{"Best"});
    EXPECT_EQ(definitions_.globalSets(), (Keys{"Best", "Mood"}));

    EXPECT_TRUE(definitions_.removeAttributeFromUserSet("Best", "Warm"));
    EXPECT_FALSE(definitions_.removeAttributeFromUserSet("Best", "Warm"));

    // What the file says is what a fresh start reads.
    const std::string saved = user_.read("User.qad");
    EXPECT_EQ(saved.find("Favourites"), std::string::npos);
    MemorySetStore freshStore;
    AttributeDefinitions fresh;
    fresh.setStore(&freshStore);
    ASSERT_TRUE(fresh.loadDefinitionFile(user_.file("User.qad"), true));
    EXPECT_EQ(fresh.userSets(), Keys{"Best"});
    EXPECT_EQ(freshStore.members("Best"), Names{"Grand Piano"});
}

TEST_F(AttributeDefinitionsTest, AFailedSaveLeavesTheUserFileAsItWas)
{
    ASSERT_TRUE(definitions_.addUserSet("Kept"));
    const std::string before = user_.read("User.qad");
    ASSERT_FALSE(before.empty());
    // Where the new file would be written stands a folder.
    std::filesystem::create_directories(user_.path() / "User.qad.new");
    EXPECT_TRUE(definitions_.addUserSet("Lost"));
    EXPECT_FALSE(definitions_.saveUserDefinitions());
    EXPECT_EQ(user_.read("User.qad"), before);
}

TEST_F(AttributeDefinitionsTest, TreesTakeTheirLastPairAndLeadThroughSets)
{
    factory_.write("Default.qad",
                   definitionFile("<sets apply-to=\"Instrument\"><set name=\"Kinds\"><attribute name=\"Keys\"/>"
                                  "</set></sets>"
                                  "<set name=\"Colours\"><attribute name=\"Red\"/><attribute name=\"Blue\"/></set>"
                                  "<tree name=\"Browse\" allow-edit=\"false\">"
                                  "<pair apply-to=\"Sound\"><first name=\"Instrument\"/><second name=\"Kinds\"/></pair>"
                                  "<pair><second name=\"Colours\"/></pair></tree>"
                                  "<tree name=\"\"><pair><first name=\"x\"/></pair></tree>"
                                  "<tree name=\"Spoilt\"><pair><first name=\"x\"/><other/></pair></tree>"
                                  "<tree name=\"Hollow\"><pair/></tree>"));
    definitions_.loadAttributeDefinitions();
    const auto trees = definitions_.treeDefinitions();
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_EQ(trees[0].title, "Browse");
    EXPECT_FALSE(trees[0].allowEdit);
    EXPECT_EQ(trees[0].first, "Instrument");
    EXPECT_EQ(trees[0].second, "Colours");
    EXPECT_EQ(trees[0].applyTo, "Sound");
    EXPECT_TRUE(trees[0].levelNames->empty());

    // "Instrument" names a content type: its first set leads on.
    EXPECT_EQ(definitions_.getTreeChildNames(trees[0], {"Instrument", "Colours"}, false),
              (Names{"Keys", "Red", "Blue"}));
    EXPECT_TRUE(definitions_.getTreeChildNames(trees[0], {}, true).empty());
    trees[0].levelNames->push_back("Colours");
    EXPECT_EQ(definitions_.getTreeChildNames(trees[0], {}, false), (Names{"Red", "Blue"}));
    EXPECT_EQ(store_.findSet("Unknown"), -1);
    EXPECT_TRUE(definitions_.getTreeChildNames(trees[0], {"Unknown"}, false).empty());
    EXPECT_EQ(store_.findSet("Unknown"), -1); // browsing adds no set
}

TEST_F(AttributeDefinitionsTest, ReadersOnAnotherThreadSeeWholeTables)
{
    std::atomic<bool> done{false};
    size_t largest = 0;
    std::thread reader([&] {
        while (!done) {
            const auto sets = definitions_.setDefinitions();
            for (const auto& [key, definition] : sets) {
                EXPECT_EQ(definition.key, key);
                EXPECT_TRUE(definition.isUser);
            }
            largest = std::max(largest, sets.size());
        }
    });
    for (int i = 0; i < 40; ++i) {
        const std::string name = "Set " + std::to_string(i);
        EXPECT_TRUE(definitions_.addUserSet(name));
        EXPECT_TRUE(definitions_.addAttributeToUserSet(name, "m"));
        if (i % 2 == 0) {
            EXPECT_TRUE(definitions_.renameUserSet(name, name + " renamed"));
        }
    }
    done = true;
    reader.join();
    EXPECT_LE(largest, 40u);
    EXPECT_EQ(definitions_.userSets().size(), 40u);
}

TEST(AttributeVocabulariesTest, BuiltInPropertiesAndColours)
{
    OV::DB::initBuiltInVocabularies();
    EXPECT_EQ(OV::DB::builtInPropertyNames().size(), 15u);
    EXPECT_EQ(OV::DB::builtInPropertyNames().count("Attributised"), 1u);
    ASSERT_EQ(OV::DB::colorNames().size(), 10u);
    EXPECT_EQ(OV::DB::colorNames().begin()->first, "Blue");
    struct Case {
        const char* name;
        uint32_t value;
    };
    const Case cases[] = {{"Blue", 0xFF60AFF9}, {"Turquois", 0xFF3CD4A5}, {"Yellow", 0xFFE4DE2D},
                          {"White", 0xFFFFFFFF}, {"Magenta", 0xFFFFFFFF}, {"blue", 0xFFFFFFFF}};
    for (const Case& c : cases) EXPECT_EQ(OV::DB::colorValueOf(c.name), c.value) << c.name;
}

std::string nameOfExtension(const std::string& extension)
{
    const OV::GP::FileType* type = OV::GP::findFileTypeByExtension(extension);
    return type == nullptr || type == OV::GP::FileType::get(OV::GP::FileType::kUnknown) ? "unknown" : type->name();
}


TEST(DatabaseFileTypesTest, TheFourTypesAreRegisteredOncePerStart)
{
    OV::GP::initFileTypeTable();
    OV::DB::registerFileTypes();
    const OV::DB::DatabaseFileTypes& types = OV::DB::databaseFileTypes();
    struct Case {
        const char* extension;
        const OV::GP::FileType* type;
        const char* name;
        const char* plural;
        const char* code;
    };
    const Case cases[] = {
        {"qad", types.definitions, "OV Attribute Definitions File", "OV Attribute Definitions Files", "XML "},
        {"qdb", types.dump, "OV Database Dump File", "OV Database Dump Files", "XML "},
        {"cache", types.cache, "OV Database Cache File", "OV Database Cache Files", "XML "},
        {"qsp", types.soundPack, "QuozSound Pack", "QuozSound Packs", "OvSP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        ASSERT_NE(c.type, nullptr);
        EXPECT_EQ(OV::GP::findFileTypeByExtension(c.extension), c.type);
        EXPECT_EQ(c.type->name(), c.name);
        EXPECT_EQ(c.type->pluralName(), c.plural);
        EXPECT_EQ(c.type->typeCodes(), std::vector<uint32_t>{OV::GP::FileType::codeFromText(c.code)});
    }
    const OV::GP::FileType* first = types.definitions;
    OV::DB::registerFileTypes();
    EXPECT_EQ(OV::DB::databaseFileTypes().definitions, first);

    OV::DB::unregisterFileTypes();
    EXPECT_EQ(nameOfExtension("qad"), "unknown");
    EXPECT_EQ(OV::DB::databaseFileTypes().definitions, nullptr);
    // A start after an exit registers them again.
    OV::DB::registerFileTypes();
    ASSERT_NE(OV::DB::databaseFileTypes().definitions, nullptr);
    EXPECT_EQ(OV::GP::findFileTypeByExtension("qad"), OV::DB::databaseFileTypes().definitions);
    OV::DB::unregisterFileTypes();
    EXPECT_EQ(OV::DB::databaseFileTypes().definitions, nullptr);
}

} // namespace

// Dumps written by the exporter and read back into a wiped database: every
// field comes back, a second import stores nothing, dump versions outside
// 100..110 are refused, an item of an unknown root is skipped alone.

#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/Importer.h"
#include "tslibs/attributedb/SoundInfoDocuments.h"
#include "tslibs/soundconverter/SoundInfo.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace OV::DB;

// Readable failures: every field of a record on one line.
std::string describe(const OV::SND::SoundInfo& info)
{
    // Each value is followed by a comma, so an empty list prints as [] and a list holding one
    // empty text as [,].
    auto list = [](const auto& values) {
        std::string text = "[";
        for (const auto& value : values)
            text += value + ",";
        return text + "]";
    };
    std::string users;
    for (const auto& [word, set] : info.userValues)
        users += word + "=" + set + ",";
    return info.name + "|" + info.vendor + "|" + info.author + "|" + info.comment + "|" + info.color + "|" + info.inputs +
           "|" + info.outputs + "|" + list(info.banks) + list(info.modules) + list(info.components) +
           list(info.attributes) + "{" + users + "}";
}

// Each test gets its own folder and database file, but the database object and the path
// translation are shared by the whole process. SetUp therefore installs both and TearDown takes
// both away again.
class SoundInfoDumps : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder.path() / "sounds");
        sounds = (folder.path() / "sounds").string();
        // The translation outlives this call, so the lambdas capture a copy of the folder path
        // instead of the fixture.
        const std::string base = sounds;
        setPathTranslation(
            [base](const std::string& path, std::string& root, std::string& rest) {
                // The slash is part of the comparison, so a sibling folder such as sounds2 is not
                // taken for this root.
                if (path.compare(0, base.size() + 1, base + "/") != 0)
                    return false;
                root = "sounds";
                rest = path.substr(base.size() + 1);
                return true;
            },
            [base](const std::string& root, const std::string& rest, std::string& path) {
                // Refusing every other root is what makes the item with the root "nowhere"
                // unreadable in the mixed dump below.
                if (root != "sounds")
                    return false;
                path = base + "/" + rest;
                return true;
            });
        // Opening comes last, so the translation is in place before any path is stored or looked
        // up.
        open();
    }
    void TearDown() override
    {
        // The database is closed while the translation still exists. The translation is then
        // cleared so that it does not reach tests that run later in the same process.
        shutdown();
        setPathTranslation({}, {});
    }
    void open()
    {
        bool isNew = false;
        ASSERT_TRUE(initialize("Tessaro", folder.file(kDatabaseFileName), {}, {}, isNew));
    }
    void wipe()
    {
        // The file is closed before it is removed, and open() then creates an empty one under the
        // same name. The row count proves that nothing survived, so whatever a test finds
        // afterwards came from the dump.
        shutdown();
        std::filesystem::remove(folder.file(kDatabaseFileName));
        open();
        ASSERT_EQ(db.itemRowCount(), 0);
    }

    OV::SND::SoundInfo record(const std::string& name)
    {
        OV::SND::SoundInfo info;
        info.name = name;
        info.vendor = "Orvelle";
        info.author = "Ann " + name;
        // The ampersand and angle brackets have a meaning in XML, so this text comes back intact
        // only if the exporter escapes it.
        info.comment = "soft & <warm>";
        info.color = "Red";
        info.inputs = "2";
        info.outputs = "8";
        info.setBank("Factory");
        info.attributes = {"Pad", "Ambient"};
        info.components = {"Osc"};
        info.modules = {"Osc", "Reverb"}; // the components are among the modules
        return info;
    }

    // Stores a complete item under the sounds folder and dates it. The seconds are multiplied by
    // 1000000 for the stored value; whole seconds are used because the dates in a dump carry no
    // fraction.
    int32_t addItem(const std::string& file, const OV::SND::SoundInfo& info, int64_t seconds)
    {
        const int32_t item = db.updateFileItem(sounds + "/" + file, nullptr);
        // A fatal assertion cannot be used in a function that returns a value, so a failure here
        // is recorded and the test goes on.
        EXPECT_TRUE(db.storeSoundInfo(info, item));
        db.setItemProperty(item, db.findOrAddPropertyKey(kKeyDateModified), AttributeValue::dateTime(seconds * 1000000));
        return item;
    }

    AttributeValue valueOf(int32_t item, const char* key)
    {
        const int32_t k = db.findPropertyKey(key);
        // An unknown key gives a default value, so a comparison with an expected value fails in
        // the test instead of a lookup being made with a negative key.
        return k < 0 ? AttributeValue() : db.getPropertyValue(db.getItemPropertyOfKey(item, k));
    }

    // Runs a query without conditions into the exporter, which receives the items one by one. When
    // the file cannot be opened the error text is left as it was.
    bool exportAll(const std::string& path, std::string* error = nullptr)
    {
        XMLExporter exporter;
        if (!exporter.open(path))
            return false;
        runQuery({Query(), {}}, exporter);
        // The error text is read after close, because buffered output may fail only when it is
        // written out at the end.
        const bool closed = exporter.close();
        if (error != nullptr)
            *error = exporter.errorText();
        return closed;
    }

    // A file that cannot be opened gives an empty text, which makes the search for the version in
    // the dump fail.
    std::string readText(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Database& db = Database::instance();
    testing_support::TempFolder folder;
    std::string sounds;
};

TEST_F(SoundInfoDumps, ExportWipeAndImportGiveBackEveryField)
{
    // One file lies in a subfolder, so the rest of a path after its root is tested with a slash in
    // it. The stem of each file serves as the name of its record, which lets the expected record
    // be built again after the wipe.
    const std::vector<std::pair<std::string, int64_t>> files = {
        {"Glass.qzi", 1700000000}, {"deeper/Brass.qzm", 1600000123}, {"Piano.qzi", 1000000000}};
    for (const auto& [file, seconds] : files)
        addItem(file, record(std::filesystem::path(file).stem().string()), seconds);
    // This item gets no sound info and thus no name. It exists in the database at export time, so
    // its absence after the import is due to the exporter.
    const int32_t nameless = db.updateFileItem(sounds + "/nameless.qzi", nullptr);
    ASSERT_GE(nameless, 0);
    const std::string dump = folder.file("all.qdb");
    ASSERT_TRUE(exportAll(dump));
    EXPECT_NE(readText(dump).find("version=\"110\""), std::string::npos);

    wipe();
    ASSERT_TRUE(importSoundInfoFile(dump));
    for (const auto& [file, seconds] : files) {
        const int32_t item = db.findFileItem(sounds + "/" + file);
        ASSERT_GE(item, 0) << file;
        OV::SND::SoundInfo read;
        ASSERT_TRUE(db.loadSoundInfo(read, item));
        EXPECT_EQ(describe(read), describe(record(std::filesystem::path(file).stem().string()))) << file;
        EXPECT_EQ(valueOf(item, kKeyDateModified), AttributeValue::dateTime(seconds * 1000000)) << file;
        // The import notes the dump's own path as the source of each item.
        EXPECT_EQ(valueOf(item, kKeySource), AttributeValue::text(dump)) << file;
    }
    EXPECT_LT(db.findFileItem(sounds + "/nameless.qzi"), 0) << "an item without a name is not exported";

    // Equal dates: the second import stops at the date and stores nothing.
    const int32_t glass = db.findFileItem(sounds + "/Glass.qzi");
    // The edit serves as a marker: if the second import wrote the item again, the author would
    // return to "Ann Glass".
    db.setItemString(glass, kKeyAuthor, "edited");
    ASSERT_TRUE(importSoundInfoFile(dump));
    EXPECT_EQ(valueOf(glass, kKeyAuthor), AttributeValue::text("edited"));
    EXPECT_EQ(db.itemRowCount(), 3);
}

TEST_F(SoundInfoDumps, VersionsOutsideTheRangeAreRefused)
{
    const std::string item = "<item><url root=\"sounds\">a.qzi</url><modification-date>2013/03/05-10:11:12"
                             "</modification-date><soundinfo version=\"400\"><properties><name>A</name>"
                             "</properties></soundinfo></item>";
    const struct {
        const char* version;
        bool loads;
    } cases[] = {{"99", false}, {"100", true}, {"110", true}, {"111", false}};
    // The database is not wiped between the cases. Version 110 meets the item that version 100
    // stored with the same date and must still report success, so the result speaks of the dump
    // being accepted, not of rows being written.
    for (const auto& c : cases) {
        const std::string path = folder.file(std::string("v") + c.version + ".qdb");
        folder.write(std::filesystem::path(path).filename().string(),
                     std::string("<soundinfos version=\"") + c.version + "\"><all/>" + item + "</soundinfos>");
        OV::XML::Document document;
        EXPECT_EQ(loadSoundInfoFile(path, document), c.loads) << c.version;
        EXPECT_EQ(importSoundInfoFile(path), c.loads) << c.version;
    }
    const std::string wrongType = folder.file("v110.xml");
    // The content is a copy of a dump that was just accepted, so only the file extension can be
    // the reason for the refusal.
    std::filesystem::copy_file(folder.file("v110.qdb"), wrongType);
    OV::XML::Document document;
    EXPECT_FALSE(loadSoundInfoFile(wrongType, document));
}

TEST_F(SoundInfoDumps, UnknownRootSkipsThatItemAloneAndBothDateFormsAgree)
{
    folder.write("mixed.qdb", "<soundinfos version=\"110\"><all/>"
                              "<item><url root=\"sounds\">a.qzi</url><modification-date>2013/03/05-10:11:12"
                              "</modification-date></item>"
                              "<item><url root=\"nowhere\">b.qzi</url><modification-date>2013/03/05-10:11:12"
                              "</modification-date></item>"
                              "<item><modification-date>2013/03/05-10:11:12</modification-date>"
                              "<url root=\"sounds\">d.qzi</url></item>"
                              "<item><url root=\"sounds\">c.qzi</url><modification-date>2013/Mar/05-10:11:12"
                              "</modification-date></item></soundinfos>");
    ASSERT_TRUE(importSoundInfoFile(folder.file("mixed.qdb")));
    // Items a and c are stored. Item b has an unknown root, and item d gives its date ahead of its
    // url, which leaves it out too.
    EXPECT_EQ(db.itemRowCount(), 2);
    const int32_t a = db.findFileItem(sounds + "/a.qzi");
    const int32_t c = db.findFileItem(sounds + "/c.qzi");
    ASSERT_GE(a, 0);
    ASSERT_GE(c, 0);
    // The month is written as 03 in one item and as Mar in the other, and both must end as the
    // same stored value.
    EXPECT_EQ(valueOf(a, kKeyDateModified), valueOf(c, kKeyDateModified));
    EXPECT_EQ(valueOf(a, kKeyDateModified).kind, AttributeValue::kDateTime);
}

TEST_F(SoundInfoDumps, FullDiskFailsTheExport)
{
    // On Linux this device can be opened but reports a full disk on writing. Systems without it
    // skip the test.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no full device";
    addItem("Glass.qzi", record("Glass"), 1700000000);
    std::string error;
    EXPECT_FALSE(exportAll("/dev/full", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(SoundInfoDumps, SoundPackNamesEveryItemAndComponentsGoWhereNoneAre)
{
    // The pack's all section holds what applies to the whole pack: the component Osc and the pack
    // name. The first item brings a component of its own, the second brings none.
    const std::string pack =
        "<soundpack><all><components><component>Osc</component></components><soundpack>Glass Pack</soundpack></all>"
        "<item><url root=\"sounds\">own.qzi</url><modification-date>2013/03/05-10:11:12</modification-date>"
        "<soundinfo version=\"400\"><properties><name>Own</name></properties><components><component>Filter"
        "</component></components></soundinfo></item>"
        "<item><url root=\"sounds\">bare.qzi</url><modification-date>2013/03/05-10:11:12</modification-date>"
        "<soundinfo version=\"400\"><properties><name>Bare</name></properties></soundinfo></item></soundpack>";
    OV::XML::Document document;
    ASSERT_TRUE(document.read(std::vector<uint8_t>(pack.begin(), pack.end())));
    OV::XML::Node root;
    ASSERT_TRUE(root.setToRoot(document));
    // The second pass imports the same document over items that already exist, with own.qzi now
    // carrying a different value under the Bank:SoundPack key. The pack name under SoundPack must
    // come out the same.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(importSoundInfoDocumentDefault(root));
        for (const char* file : {"own.qzi", "bare.qzi"})
            EXPECT_EQ(valueOf(db.findFileItem(sounds + "/" + file), "SoundPack"), AttributeValue::text("Glass Pack"))
                << file << " pass " << pass;
        db.setItemString(db.findFileItem(sounds + "/own.qzi"), "Bank:SoundPack", "other");
    }
    OV::SND::SoundInfo own;
    OV::SND::SoundInfo bare;
    ASSERT_TRUE(db.loadSoundInfo(own, db.findFileItem(sounds + "/own.qzi")));
    ASSERT_TRUE(db.loadSoundInfo(bare, db.findFileItem(sounds + "/bare.qzi")));
    // The pack's components are a fallback and are not merged: own.qzi keeps Filter without Osc,
    // and bare.qzi takes Osc.
    EXPECT_EQ(own.components, std::set<std::string>{"Filter"});
    EXPECT_EQ(bare.components, std::set<std::string>{"Osc"});
}

} // namespace

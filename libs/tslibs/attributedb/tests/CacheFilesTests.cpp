// The manifest of imported database dumps: which dumps are new or changed
// (whole seconds), the content check of a dump's "all" element, both date
// forms, manifests of another root or version, and a rewrite that drops
// dumps that are gone.

#include "tslibs/attributedb/CacheFiles.h"
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/Importer.h"
#include "tslibs/soundconverter/DatabaseFileTypes.h"
#include "gp/FileType.h"

#include "TempFolder.h"
#include "tslibs/attributedb/tests/FolderRootsTranslation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace OV::DB;

// Gives each test a folder and a database of its own. Dumps go into "factory", the files they
// describe belong to "sounds", and "content" is deliberately left outside the two translated
// roots.
class CacheManifest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* sub : {"factory", "user", "sounds", "content"})
            std::filesystem::create_directories(folder.path() / sub);
        factory = (folder.path() / "factory").string();
        sounds = (folder.path() / "sounds").string();
        // Two roots, as the program's placeholders give them.
        attributedb_test::SetFolderRootsTranslation(folder.path().string(), {"factory", "sounds"});
        // File types are set up before the database opens, and TearDown removes them after it has
        // shut down.
        OV::GP::initFileTypeTable();
        registerFileTypes();
        bool isNew = false;
        ASSERT_TRUE(initialize("Tessaro", folder.file("user/" + std::string(kDatabaseFileName)), factory,
                               (folder.path() / "user").string(), isNew));
    }
    void TearDown() override
    {
        // The database closes first, while the path translation and the file types are still in
        // place. The folder member outlives TearDown.
        shutdown();
        setPathTranslation({}, {});
        unregisterFileTypes();
    }

    // A dump of one item named after the file, with an optional first "all".
    std::string writeDump(const std::string& relative, const std::string& all = {})
    {
        // The stem names the item as well: "factory/A.qdb" describes A.qzi under the root
        // "sounds", which is the path imported("A") looks up.
        const std::string name = std::filesystem::path(relative).stem().string();
        folder.write(relative, "<soundinfos version=\"110\">" + all + "<item><url root=\"sounds\">" + name +
                                   ".qzi</url><modification-date>2013/03/05-10:11:12</modification-date>"
                                   "<soundinfo version=\"400\"><properties><name>" +
                                   name + "</name></properties></soundinfo></item></soundinfos>");
        return folder.file(relative);
    }
    static void setTime(const std::string& path, time_t seconds, long nanoseconds = 0)
    {
        // Sets access and modification time alike; the nanoseconds let a test move a file within
        // one second.
        const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }
    bool imported(const std::string& name) { return db.findFileItem(sounds + "/" + name + ".qzi") >= 0; }
    std::string manifestText()
    {
        std::ifstream in(factoryManifestPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Collects, compares and imports what is dirty, as the import job does.
    void importChanged()
    {
        CacheFileList list;
        list.collect(kFactoryCacheKind);
        list.compareWithManifests(kFactoryCacheKind);
        // Entries that are not dirty are passed over but stay in the list, so writeManifest
        // receives them along with the fresh imports.
        for (CacheFileEntry& entry : list)
            if (entry.dirty)
                entry.import();
        ASSERT_TRUE(list.writeManifest(kFactoryCacheKind));
    }

    // Bound when the fixture is constructed, before SetUp opens the database.
    Database& db = Database::instance();
    testing_support::TempFolder folder;
    std::string factory;
    std::string sounds;
};

TEST_F(CacheManifest, NewAndChangedDumpsAreDirtyAtWholeSeconds)
{
    EXPECT_FALSE(cachesOutdated(kFactoryCacheKind)) << "no dump files";

    const std::string a = writeDump("factory/A.qdb");
    const std::string b = writeDump("factory/B.qdb");
    // Fixed times make the manifest's text predictable: 1700000000 is 2023/11/14-22:13:20 UTC,
    // looked for below.
    setTime(a, 1700000000);
    setTime(b, 1700000000);
    {
        CacheFileList list;
        ASSERT_TRUE(list.collect(kFactoryCacheKind));
        EXPECT_TRUE(list.compareWithManifests(kFactoryCacheKind)) << "no manifest yet";
        for (const CacheFileEntry& entry : list)
            EXPECT_TRUE(entry.dirty) << entry.location;
    }
    importChanged();
    EXPECT_TRUE(imported("A"));
    EXPECT_TRUE(imported("B"));
    EXPECT_NE(manifestText().find("<url root=\"factory\">A.qdb</url>"), std::string::npos) << manifestText();
    EXPECT_NE(manifestText().find("2023/11/14-22:13:20"), std::string::npos) << manifestText();
    EXPECT_FALSE(cachesOutdated(kFactoryCacheKind));

    // Moves the file by 0.4 seconds, which whole seconds do not show.
    setTime(a, 1700000000, 400000000);
    EXPECT_FALSE(cachesOutdated(kFactoryCacheKind)) << "a fraction of a second is no change";

    // Five seconds later on B alone, so the loop expects B dirty and A not.
    setTime(b, 1700000005);
    CacheFileList list;
    list.collect(kFactoryCacheKind);
    EXPECT_TRUE(list.compareWithManifests(kFactoryCacheKind));
    for (const CacheFileEntry& entry : list)
        EXPECT_EQ(entry.dirty, entry.location == b) << entry.location;

    // A dump that is gone changes nothing and leaves the manifest at the next write.
    std::filesystem::remove(b);
    EXPECT_FALSE(cachesOutdated(kFactoryCacheKind));
    // The new list holds A alone, so writing it drops B's entry from the manifest.
    importChanged();
    EXPECT_EQ(manifestText().find("B.qdb"), std::string::npos) << manifestText();
}

TEST_F(CacheManifest, ManifestsOfAnotherRootOrVersionGiveNoEntriesBothDateFormsAgree)
{
    // The text is a format string; its %s takes the month as a number or a name.
    const std::string body = "<file><url root=\"factory\">A.qdb</url>"
                             "<modification-date>2013/%s/05-10:11:12</modification-date></file>";
    // Versions 100 and 101 are read and their neighbours 99 and 102 are not. The last case has an
    // accepted version under the root of a dump.
    const struct {
        const char* root;
        const char* version;
        const char* month;
        bool read;
    } cases[] = {{"soundinfos-cache", "101", "03", true}, {"soundinfos-cache", "100", "Mar", true},
                 {"soundinfos-cache", "99", "03", false}, {"soundinfos-cache", "102", "03", false},
                 {"soundinfos", "101", "03", false}};
    for (const auto& c : cases) {
        char file[256];
        std::snprintf(file, sizeof file, body.c_str(), c.month);
        // The empty "file" element at the end must add no entry, so a manifest that is read gives
        // one entry and not two.
        folder.write("m.cache", std::string("<") + c.root + " version=\"" + c.version + "\">" + file + "<file/></" +
                                    c.root + ">");
        CacheFileList list;
        readManifest(folder.file("m.cache"), list);
        // Asserted rather than expected, because front() below needs a list that is not empty.
        ASSERT_EQ(list.size(), c.read ? 1u : 0u) << c.root << " " << c.version;
        if (!c.read)
            continue;
        EXPECT_EQ(list.front().location, factory + "/A.qdb");
        // 1362478272 is 2013/03/05-10:11:12 UTC, the same for "03" and "Mar".
        EXPECT_EQ(list.front().modified, int64_t(1362478272) * 1000000) << c.month;
    }
}

TEST_F(CacheManifest, ContentCheckKeepsOutDumpsOfMissingContentOrWithComponents)
{
    const std::string all = "<all><url root=\"sounds\">%s</url></all>";
    // Builds an "all" element that names a folder under "sounds" as the content the dump depends
    // on.
    auto withFolder = [&](const char* name) {
        char text[256];
        std::snprintf(text, sizeof text, all.c_str(), name);
        return std::string(text);
    };
    // Of the two folders named below, only "present" exists at first.
    std::filesystem::create_directories(folder.path() / "sounds" / "present");
    writeDump("factory/Present.qdb", withFolder("present"));
    writeDump("factory/Missing.qdb", withFolder("missing"));
    // Requires a component, with no folder that could be missing.
    writeDump("factory/Needs.qdb", "<all><components><component>Osc</component></components></all>");
    writeDump("factory/Plain.qdb");
    // The elements are never closed, so this dump cannot be parsed.
    folder.write("factory/Broken.qdb", "<soundinfos version=\"110\"><item>");
    importChanged();
    EXPECT_TRUE(imported("Present"));
    EXPECT_FALSE(imported("Missing"));
    EXPECT_FALSE(imported("Needs"));
    EXPECT_TRUE(imported("Plain"));

    // The unreadable dump belongs to no manifest; the refused ones keep their content.
    const std::string text = manifestText();
    EXPECT_EQ(text.find("Broken.qdb"), std::string::npos) << text;
    // Finding the component and the folder name in the manifest shows that refused dumps are
    // recorded with the content they ask for, which later runs check without a changed file.
    EXPECT_NE(text.find("<component>Osc</component>"), std::string::npos) << text;
    EXPECT_NE(text.find("missing"), std::string::npos) << text;

    // Unchanged files: the stored content check runs again, and only the broken dump is new.
    CacheFileList list;
    list.collect(kFactoryCacheKind);
    // True because of the broken dump alone: with no entry in the manifest, it looks new on every
    // run.
    EXPECT_TRUE(list.compareWithManifests(kFactoryCacheKind));
    // The refused dumps were never imported, yet they are not dirty while their files are
    // unchanged and their content is still absent.
    for (const CacheFileEntry& entry : list)
        EXPECT_EQ(entry.dirty, entry.location == factory + "/Broken.qdb") << entry.location;

    // Once its content exists the refused dump is dirty again.
    std::filesystem::create_directories(folder.path() / "sounds" / "missing");
    CacheFileList again;
    again.collect(kFactoryCacheKind);
    again.compareWithManifests(kFactoryCacheKind);
    for (const CacheFileEntry& entry : again) {
        // The other entries are not judged here, the broken one being dirty in any case.
        if (entry.location == factory + "/Missing.qdb") {
            EXPECT_TRUE(entry.dirty);
        }
    }
}

TEST_F(CacheManifest, ADumpOutsideEveryRootKeepsItsLocation)
{
    CacheFileList list;
    // A folder without dumps collects nothing and returns false, so the same list can be used
    // again below.
    ASSERT_TRUE(list.collectFolder((folder.path() / "content").string()) == false);
    const std::string dump = writeDump("content/Demo.qdb");
    ASSERT_TRUE(list.collectFolder((folder.path() / "content").string()));
    // No manifest has been written yet, so the dump counts as new.
    ASSERT_TRUE(list.compareWithManifests(kFactoryCacheKind));
    // The list holds just this dump, so front() is the one to import.
    ASSERT_TRUE(list.front().import());
    ASSERT_TRUE(list.writeManifest(kFactoryCacheKind));
    // A fresh list must find the dump again through the location in the manifest, although no root
    // could shorten it.
    CacheFileList next;
    next.collectFolder((folder.path() / "content").string());
    EXPECT_FALSE(next.compareWithManifests(kFactoryCacheKind)) << manifestText();
}

} // namespace

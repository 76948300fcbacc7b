// The manifest of imported database dumps: what is read from any bytes is
// written again, and after that first trip reads back as written.

#include "FuzzHarness.h"

#include "tslibs/attributedb/CacheFiles.h"
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/tests/FolderRootsTranslation.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

using namespace OV::DB;

// Set once by `Prepare`, which has to run before the seeds or any input. The input file and the
// manifest are reused from run to run, so runs sharing the folder must not overlap.
std::filesystem::path gFolder;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

CacheFileList Read(const std::string& file)
{
    CacheFileList list;
    readManifest(file, list);
    return list;
}

// The manifest the list writes, or nothing when it writes none.
std::string Written(CacheFileList& list)
{
    // The old manifest goes first, so that a write which leaves no file cannot pass off the
    // previous text as its own: `ReadAll` gives an empty string for a file it cannot open.
    std::filesystem::remove(factoryManifestPath());
    if (!list.writeManifest(kFactoryCacheKind)) return {};
    return ReadAll(factoryManifestPath());
}

bool SameEntries(const CacheFileList& a, const CacheFileList& b)
{
    // Sizes are compared first because the loop advances through `b` without an end test of its
    // own. Entries must match in order as well as in content.
    if (a.size() != b.size()) return false;
    auto at = b.begin();
    for (const CacheFileEntry& entry : a) {
        if (entry.location != at->location || entry.contentFolder != at->contentFolder ||
            entry.components != at->components || entry.modified != at->modified)
            return false;
        ++at;
    }
    return true;
}

} // namespace

void fuzz::Prepare()
{
    gFolder = ScratchFolder("dumpmanifest");
    for (const char* sub : {"factory", "user", "sounds"})
        std::filesystem::create_directories(gFolder / sub);
    // One placeholder root, and whole file URLs outside it, as the program stores them.
    attributedb_test::SetFolderRootsTranslation(gFolder.string(), {"sounds"});
    bool isNew = false;
    fuzz::Require(initialize("Tessaro", (gFolder / "user" / "db.sqlite").string(), (gFolder / "factory").string(),
                       (gFolder / "user").string(), isNew),
            "the database opens");
}

std::vector<fuzz::Seed> fuzz::Seeds()
{
    CacheFileList list;
    CacheFileEntry plain;
    plain.location = (gFolder / "sounds" / "A.qdb").string();
    plain.modified = 1700000000LL * 1000000;
    list.push_back(plain);
    CacheFileEntry outside = plain;
    outside.location = "/nowhere/B.qdb";
    outside.contentFolder = (gFolder / "sounds" / "Content").string() + "/";
    outside.components = {"Piano", "Strings \xC3\xA9"};
    list.push_back(outside);
    const std::string written = Written(list);
    return {{"written-by-the-list", BytesOf(written)},
            {"version-100", BytesOf("<soundinfos-cache version=\"100\"><file><url root=\"sounds\">A.qdb</url>"
                                    "<modification-date>2013/03/05-10:11:12</modification-date></file>"
                                    "</soundinfos-cache>")}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = (gFolder / "input.cache").string();
    {
        // The inner scope closes the stream, which flushes it, before `readManifest` opens the
        // same file.
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    CacheFileList list;
    {
        // The bound lives for this first read alone; the round trips below run outside it.
        fuzz::AllocationBound bound(size, 256, 8 << 20);
        readManifest(input, list);
    }
    // With no entries there is nothing to write back, and the demand for a non-empty manifest
    // below would not fit.
    if (list.empty()) return 0;
    const std::string once = Written(list);
    fuzz::Require(!once.empty(), "a manifest read is written");
    // The first write may normalise what arbitrary bytes gave, so `once` is required only to
    // exist. The comparison is between the second and third generations.
    CacheFileList again = Read(factoryManifestPath());
    const std::string twice = Written(again);
    // This read has to come before `Written(third)`, which deletes the manifest `again` wrote and
    // puts its own in place.
    CacheFileList third = Read(factoryManifestPath());
    fuzz::Require(SameEntries(again, third), "a settled manifest reads the same entries");
    fuzz::Require(Written(third) == twice, "a settled manifest is written as it was read");
    return 0;
}

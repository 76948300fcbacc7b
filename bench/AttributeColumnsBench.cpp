// A type ticked in the first attribute column of the database tab narrowing
// the maker and instrument columns to its right, over a sound database of
// 50,000 items: the tab's own list controls and column chain. The baseline is
// the bare database query that reads the same items' makers and instruments.
// Both must offer the same values; the bench stops with an error if not.

#include "BaselineReporter.h"
#include "tessaroui/browser/BrowserAttributesListControl.h"
#include "tessaroui/database/DatabaseQueryResult.h"
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/DatabaseFile.h"
#include "tslibs/attributedb/DatabaseSetStore.h"
#include "tslibs/soundconverter/AttributeDefinitions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kItems = 50'000;
// Has to stay within 20 stems times 10 ends, or vendorName reads past its tables.
constexpr int kVendors = 200;
const std::array<const char*, 20> kTypes = {
    "Piano",   "Electric Piano", "Organ",    "Synth Lead", "Synth Pad",  "Bass",     "Guitar",
    "Strings", "Brass",          "Woodwind", "Choir",      "Percussion", "Drums",    "Mallets",
    "Plucked", "World",          "Effects",  "Textures",   "Bells",      "Arpeggios"};
const std::array<const char*, 6> kVariants = {"Grand", "Vintage", "Studio", "Bright", "Dark", "Felt"};
const std::array<const char*, 20> kVendorStems = {"Nord",  "Aurel", "Brisk", "Cobal", "Delta", "Ember", "Fjord",
                                                  "Gale",  "Harbo", "Ivory", "Jade",  "Kestr", "Lumen", "Mosa",
                                                  "North", "Opal",  "Prism", "Quill", "Rook",  "Sable"};
const std::array<const char*, 10> kVendorEnds = {"wave",  " Audio", "sound", " Labs",  "tone",
                                                 " Keys", "phonic", " Works", " Tools", "ium"};

std::string instrumentName(size_t type, size_t variant)
{
    return std::string(kVariants[variant]) + " " + kTypes[type];
}

// The types a maker's sounds are of: three each, so a type keeps about 30 of them.
size_t vendorType(int vendor, unsigned pick)
{
    // 7 and 13 share no factor with 20, so each of the three formulas reaches every type from
    // exactly 10 of the 200 vendors. Vendor 3 gets types 3, 22 % 20 = 2 and 44 % 20 = 4.
    const std::array<int, 3> types = {vendor % 20, (vendor * 7 + 1) % 20, (vendor * 13 + 5) % 20};
    return size_t(types[pick % 3]);
}

class Results : public BRWS::DatabaseQueryResult {
public:
    // The results list stays shut: only the columns are timed.
    bool canQuery() const override { return false; }
    void onResult(const std::shared_ptr<OV::DB::Query::Vector::Worker>&) override {}
};

class Column : public BRWS::BrowserAttributesListControl {
public:
    // The rows as they stand after the last narrowing, top to bottom. checkSameValues compares
    // them in order, so a different order counts as a difference too.
    std::vector<std::string> ShownTexts() const
    {
        std::vector<std::string> texts;
        for (int32_t row = 0; row < getRowCount(); ++row)
            texts.push_back(RowText(row));
        return texts;
    }
};

// Owns the whole setup: a temporary folder, the global database and attribute definitions in it,
// and three columns chained over one query result. The constructor's order matters: the vocabulary
// file must exist before the definitions load, and the items must be in the database before the
// containers read from it.
struct SoundDatabase {
    SoundDatabase()
    {
        // The process id keeps two runs at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("tessaro-columns-bench-" + std::to_string(::getpid()));
        // A static copy, because fail() is static and can be called from this constructor, before
        // there is a finished object to ask.
        folderMade = folder;
        fs::create_directories(folder / "factory");
        fs::create_directories(folder / "user");
        writeVocabulary();
        bool isNew = false;
        OV::DB::initialize("Tessaro", (folder / OV::DB::kDatabaseFileName).string(), {}, {}, isNew);
        OV::DB::AttributeDefinitions& definitions = OV::DB::attributeDefinitions();
        definitions.clear();
        definitions.setStore(&OV::DB::databaseSetStore());
        definitions.setFolders((folder / "factory").string(), (folder / "user").string());
        definitions.loadAttributeDefinitions();
        fill();

        results.initialize();
        BRWS::SetContainers& containers = results.getSetContainers();
        containers.reloadFromDatabase({"Sound", {"Type"}}, false);
        int32_t position = 1;
        // This order fixes which array element is which: Type goes to columns[0], Maker to
        // columns[1], Instrument to columns[2]. The accessors below rely on it, and the narrowing
        // runs from left to right.
        for (const char* name : {"Type", "Maker", "Instrument"}) {
            BRWS::AttributesContainerBase* shown = nullptr;
            for (int32_t id : containers.getClassIds())
                if (containers.getContainer(id)->getDisplayName() == name) shown = containers.getContainer(id);
            if (shown == nullptr) fail(std::string("no class ") + name);
            Column& column = columns[size_t(position - 1)];
            column.SetQueryResult(&results);
            column.BindContainer(shown);
            // Positions count from 1 and the array from 0, so the increment has to come after the
            // index above was taken.
            column.SetListActive(true, position++);
        }
        if (types().getRowCount() != int32_t(kTypes.size())) fail("the type column does not list every type");
        // Nothing is ticked yet, so all 200 makers must be there. With 50,000 items each maker has
        // about 250, and the fixed seed gives the same spread on every run.
        if (makers().getRowCount() != kVendors) fail("the maker column does not list every maker");
    }
    // Takes things down against the order of building: the columns let go of their containers
    // before the results are released, the definitions lose their store before the database shuts
    // down, and the folder goes last, when the database no longer uses it. The error code keeps
    // remove_all from throwing out of a destructor.
    ~SoundDatabase()
    {
        for (Column& column : columns)
            column.DetachFromContainer();
        results.release();
        OV::DB::attributeDefinitions().clear();
        OV::DB::attributeDefinitions().setStore(nullptr);
        OV::DB::shutdown();
        std::error_code error;
        fs::remove_all(folder, error);
    }
    // A copy would shut down the one global database and delete the folder a second time.
    SoundDatabase(const SoundDatabase&) = delete;

    // Before any timing; the folder goes too, the database unfinished or not.
    [[noreturn]] static void fail(const std::string& why)
    {
        std::fprintf(stderr, "attribute_columns_bench: %s\n", why.c_str());
        OV::DB::shutdown();
        std::error_code error;
        fs::remove_all(folderMade, error);
        // Ends the process without running static destructors. A finished SoundDatabase would
        // otherwise take down a database that was already shut down above.
        std::_Exit(1);
    }

    void writeVocabulary() const
    {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<quoz2-attribute-definition version=\"110\"><attributes><set name=\"Type\">";
        for (const char* type : kTypes)
            xml += std::string("<attribute name=\"") + type + "\"/>";
        xml += "</set><set name=\"Instrument\">";
        // Six variants for each of 20 types make 120 instruments, listed type by type.
        for (size_t type = 0; type < kTypes.size(); ++type)
            for (size_t variant = 0; variant < kVariants.size(); ++variant)
                xml += "<attribute name=\"" + instrumentName(type, variant) + "\"/>";
        // Makers are not listed by name: the set is derived from each item's Vendor property,
        // which fill() writes.
        xml += "</set><sets apply-to=\"Type\"><set name=\"Maker\" derive-from=\"Vendor\" sort=\"true\"/></sets>"
               "</attributes></quoz2-attribute-definition>";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the definitions are loaded from it.
        std::ofstream(folder / "factory" / "Default.qad") << xml;
    }

    void fill()
    {
        OV::DB::Database& db = OV::DB::Database::instance();
        // A fixed seed, so every run builds the same items. Each item draws three times, for
        // vendor, type and variant; another draw in between would change all items after it.
        std::mt19937 random(17);
        for (int i = 0; i < kItems; ++i) {
            const int vendor = int(random() % kVendors);
            const size_t type = vendorType(vendor, unsigned(random()));
            const std::string path = "/sounds/" + vendorName(vendor) + "/patch" + std::to_string(i) + ".qzi";
            const int32_t item = db.updateFileItem(path, nullptr);
            db.setItemString(item, OV::DB::kKeyName, "Patch " + std::to_string(i));
            db.setItemString(item, OV::DB::kKeyVendor, vendorName(vendor));
            db.addAttributeToItem(item, kTypes[type]);
            // The instrument is always one of the item's own type. That is why a ticked type must
            // leave exactly its six variants, which checkSameValues tests.
            db.addAttributeToItem(item, instrumentName(type, random() % kVariants.size()));
        }
        db.commit();
    }

    static std::string vendorName(int vendor)
    {
        // The remainder picks the stem and the quotient the end, so all 200 names come from
        // different pairs. Vendor 45 is stem 5 and end 2, "Embersound".
        return std::string(kVendorStems[size_t(vendor % 20)]) + kVendorEnds[size_t(vendor / 20)];
    }

    Column& types() { return columns[0]; }
    Column& makers() { return columns[1]; }
    Column& instruments() { return columns[2]; }

    // A plain click in a single-choice list: the row alone is ticked, one narrowing.
    void tickType(int32_t row)
    {
        // Every row is written, not just the new one, so the tick of the previous call is cleared.
        // Publishing waits until after the loop; inside it, half-changed ticks would go out once
        // per row.
        for (int32_t other = 0; other < types().getRowCount(); ++other)
            types().storeRowSelected(other, other == row);
        types().PublishTicks();
    }

    static inline fs::path folderMade;
    fs::path folder;
    // Declared before the columns, which hold a pointer to it, so that it is destroyed after them.
    Results results;
    std::array<Column, 3> columns;
};

// Built on the first call and kept until the process exits. main makes that first call through
// checkSameValues, so the filling is in no timing.
SoundDatabase& database()
{
    static SoundDatabase sounds;
    return sounds;
}

// Makers stay property ids here and become text only in makerTexts, which the timed baseline does
// not call.
struct Offered {
    std::vector<int32_t> makers;
    std::vector<std::string> instruments;
};

// The makers and instruments of the items of one type, read straight from the
// tables: the items through the type's users, their values through their rows.
Offered queryAlone(const std::string& type, int32_t vendorKey, const std::vector<std::string>& instrumentEntries)
{
    Offered offered;
    // Held until the function returns, since all three statements read the shared database file.
    std::lock_guard lock(OV::DB::databaseMutex);
    OV::DB::DatabaseFile& f = *OV::DB::Database::instance().file();
    const std::string users = OV::DB::usedByTableName(OV::DB::UsedByTable::kAttributes);
    OV::DB::Statement row(f, "SELECT id FROM Attributes WHERE Value = ?1 ORDER BY id LIMIT 1");
    row.bindBlob(1, type);
    // A type without a row gets -1, which leaves both lists empty unless some row has that id.
    const int64_t typeRow = row.step() ? row.integer(0) : -1;
    // The table name is joined into the text because SQL parameters can carry values only.
    // DISTINCT is needed as many items of a type share a maker; the order by property id is the
    // one compared with the column's rows.
    OV::DB::Statement makers(f, "SELECT DISTINCT ip.Property FROM " + users +
                                    " u JOIN ItemProperties ip ON ip.Item = u.Item JOIN PropertiesMap_B m ON m.id = "
                                    "ip.Property WHERE u.Row = ?1 AND m.\"Key\" = ?2 ORDER BY ip.Property");
    makers.bind(1, typeRow).bind(2, vendorKey);
    while (makers.step())
        offered.makers.push_back(int32_t(makers.integer(0)));
    OV::DB::Statement carried(f, "SELECT DISTINCT a.Value FROM " + users +
                                     " u JOIN ItemAttributes ia ON ia.Item = u.Item JOIN Attributes a ON a.id = "
                                     "ia.Attribute WHERE u.Row = ?1");
    carried.bind(1, typeRow);
    // For one type this collects seven texts: the type's own name and its six instruments. The
    // loop below drops the type name and puts the rest into the order of the column's entries, as
    // the query itself asks for no order.
    std::unordered_set<std::string> found;
    while (carried.step())
        found.insert(carried.blob(0));
    for (const std::string& entry : instrumentEntries)
        if (found.count(entry) != 0) offered.instruments.push_back(entry);
    return offered;
}

std::vector<std::string> makerTexts(const std::vector<int32_t>& ids)
{
    std::vector<std::string> texts;
    for (int32_t id : ids)
        texts.push_back(BRWS::PropertyValueText(id));
    return texts;
}

// Every type once, before any timing: the columns must offer what the query finds.
void checkSameValues()
{
    SoundDatabase& sounds = database();
    const int32_t vendorKey = OV::DB::Database::instance().findPropertyKey(OV::DB::kKeyVendor);
    for (int32_t row = 0; row < sounds.types().getRowCount(); ++row) {
        sounds.tickType(row);
        // Runs after the tick, so query and columns answer for the same type.
        const Offered alone =
            queryAlone(sounds.types().GetRowValue(row), vendorKey, sounds.instruments().getTextEntries());
        const std::vector<std::string> makers = sounds.makers().ShownTexts();
        // A type has about 30 of the 200 makers. None or all would mean that there was no real
        // narrowing to time.
        if (makers.empty() || makers.size() == size_t(kVendors)) SoundDatabase::fail("the type left every maker or none");
        if (makers != makerTexts(alone.makers))
            SoundDatabase::fail("the maker column differs from the query's makers for " +
                                sounds.types().GetRowValue(row));
        // About 2,500 items per type over six variants, so each variant is expected to occur.
        // Fewer or more would make the comparison below meaningless.
        if (alone.instruments.size() != kVariants.size())
            SoundDatabase::fail("the query found other instruments than the type's own");
        if (sounds.instruments().ShownTexts() != alone.instruments)
            SoundDatabase::fail("the instrument column differs from the query's instruments for " +
                                sounds.types().GetRowValue(row));
    }
}

void queryBaseline(benchmark::State& state)
{
    SoundDatabase& sounds = database();
    const int32_t vendorKey = OV::DB::Database::instance().findPropertyKey(OV::DB::kKeyVendor);
    std::vector<std::string> typeNames;
    // Names and entries are copied before the loop, so the baseline times the query and not the
    // reading of the controls.
    for (int32_t row = 0; row < sounds.types().getRowCount(); ++row)
        typeNames.push_back(sounds.types().GetRowValue(row));
    const std::vector<std::string> instrumentEntries = sounds.instruments().getTextEntries();
    size_t turn = 0;
    for (auto _ : state) {
        const Offered offered = queryAlone(typeNames[turn++ % typeNames.size()], vendorKey, instrumentEntries);
        benchmark::DoNotOptimize(offered.makers.data());
    }
}

void columnNarrowing(benchmark::State& state)
{
    SoundDatabase& sounds = database();
    const int32_t typeCount = sounds.types().getRowCount();
    int32_t turn = 0;
    for (auto _ : state) {
        // Going round the 20 types makes each tick a change from the one before; ticking the same
        // row again would not be a new narrowing.
        sounds.tickType(turn++ % typeCount);
        benchmark::DoNotOptimize(sounds.makers().getRowCount());
    }
}

// The reporter pairs the two by the text before the last slash, so it must be the same in both
// names, and both need the same time unit.
BENCHMARK(queryBaseline)->Name("narrowing a column over 50000 items/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(columnNarrowing)->Name("narrowing a column over 50000 items/ours")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to come first: it builds the database outside the timing and ends the process with
    // status 1 if the values differ.
    checkSameValues();
    return bench::runWithRatios(argc, argv);
}

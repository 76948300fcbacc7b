#include "RegistryTestHome.h"

#include "gp/Base64.h"
#include "productregistry/CellDecoding.h"
#include "productregistry/StaticCommunicator.h"
#include "productregistry/StringCipher.h"
#include "testing/CategoryDatabase.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace OV::VT3;
using testing_support::CategoryDatabase;
using testing_support::CategoryRow;
namespace fs = std::filesystem;

namespace {

constexpr int32_t kGroups = 1;
constexpr int32_t kInstruments = 2;
constexpr int32_t kSamples = 5;
constexpr int32_t kLoops = 6;

using Texts = std::vector<std::string>;

fs::path localResources(const RegistryTestHome& home)
{
    return home.root() / "system" / "OV Resources";
}

void writeCategories(const RegistryTestHome& home, const CategoryDatabase& database)
{
    std::string error;
    ASSERT_TRUE(testing_support::writeCategoryDatabase(localResources(home) / "database" / "pal" / "categories.db",
                                                       database, error))
        << error;
}

void writeText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// One product's file of the distribution database.
void writeDistFile(const RegistryTestHome& home, const std::string& relative, const std::string& vendor,
                   const std::string& product, const std::string& types)
{
    writeText(localResources(home) / "dist_database" / relative,
              "{\n  \"Vendor\": \"" + vendor + "\",\n  \"Product\": \"" + product + "\",\n  \"CategoryDB\": [" + types +
                  "]\n}\n");
}

// The maker's products: Keys once plain and once enciphered with other
// categories, Grand enciphered only; a Loops row that is never imported.
CategoryDatabase makersDatabase()
{
    CategoryDatabase database;
    database.categories = {{1, "Piano"}, {2, "Keys"}, {3, "Pads"}, {4, "Bass"}};
    database.rows = {
        {"Instruments", "Keys", 2, 0}, {"Instruments", "Keys", 3, 4},  {"Instruments", "Grand", 1, 7},
        {"Samples", "Grand", 1, 0},    {"Loops", "Keys", 4, 0},        {"Instruments", "Keys", 2, 9},
    };
    return database;
}

struct Facade {
    Facade()
    {
        EXPECT_EQ(facade.open(), kResultOk);
        EXPECT_EQ(facade.init(), kResultOk);
    }
    ~Facade() { facade.close(); }
    StaticCommunicator facade;
};

} // namespace

TEST(CategoryCache, KeyNumbersAndCells)
{
    // The tenth thousandth number of the standard generator from its default
    // seed, and its first.
    uint32_t number = 0;
    ASSERT_TRUE(cellKeyNumber(9999, 5489, number));
    EXPECT_EQ(number, 4123659995u);
    ASSERT_TRUE(cellKeyNumber(0, 5489, number));
    EXPECT_EQ(number, 3499211612u);
    EXPECT_FALSE(cellKeyNumber(-1, 5489, number));
    EXPECT_FALSE(cellKeyNumber(kMaxCellKeyIndex + 1, 5489, number));

    std::string plain;
    EXPECT_TRUE(decodeCell(testing_support::encipheredCell("Grand Piano", 12), 12, kCellKeySeed, plain));
    EXPECT_EQ(plain, "Grand Piano");
    EXPECT_TRUE(decodeCell(testing_support::encipheredCell("Grand Piano", 12), 13, kCellKeySeed, plain));
    EXPECT_NE(plain, "Grand Piano");
    EXPECT_TRUE(decodeCell("", 3, kCellKeySeed, plain));
    EXPECT_EQ(plain, "");
    EXPECT_FALSE(decodeCell("not base64!", 3, kCellKeySeed, plain));
    EXPECT_FALSE(decodeCell(testing_support::encipheredCell("x", 1), kMaxCellKeyIndex + 1, kCellKeySeed, plain));

    // A cell whose only block holds no zero byte is those eight bytes: no
    // block of padding is deciphered after it.
    ASSERT_TRUE(cellKeyNumber(5, kCellKeySeed, number));
    std::string keyBytes = std::to_string(number);
    keyBytes.push_back('\0');
    std::string block = "EightChr";
    BlowfishKey(keyBytes).processBlocks(block, false);
    const std::string stored = OV::GP::encodeBase64(reinterpret_cast<const uint8_t*>(block.data()), block.size());
    EXPECT_TRUE(decodeCell(" " + stored + "\n", 5, kCellKeySeed, plain));
    EXPECT_EQ(plain, "EightChr");
}

// Which sources reach the cache: the products of the instruments with their
// vendors, and the maker's Keys instrument categories.
TEST(CategoryCache, TheDatabaseDecidesWhetherAnySourceIsRead)
{
    const std::string drums = "{\"FileType\": \"instruments\", \"Categories\": [\"Kits\", 7, \"Brushes\"]}, "
                              "{\"FileType\": \"Samples\"}, 12";
    struct Case {
        const char* name;
        CategoryDatabase database;
        Texts products;  // instruments, with vendors
        Texts keys;      // the maker's Keys instruments
        Texts instrumentCategories;
    } cases[] = {
        {"both sources; plain and enciphered Keys give one product with both rows' categories", makersDatabase(),
         {"|Acme|Drums", "|Orvelle|Grand", "|Orvelle|Keys"}, {"Keys", "Pads"},
         {"Brushes", "Keys", "Kits", "Pads", "Piano"}},
        {"empty tables are valid and the files are still read", CategoryDatabase{}, {"|Acme|Drums"}, {},
         {"Brushes", "Kits"}},
        {"an id missing from the category table: nothing at all", [] {
             CategoryDatabase database = makersDatabase();
             database.rows.push_back({"Groups", "Keys", 99, 0});
             return database;
         }(), {}, {}, {}},
        {"no Loops table: nothing at all", [] {
             CategoryDatabase database = makersDatabase();
             database.missingTables = {"Loops"};
             database.rows.pop_back();
             database.rows.erase(database.rows.begin() + 4);
             return database;
         }(), {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryTestHome home;
        ASSERT_NO_FATAL_FAILURE(writeCategories(home, c.database));
        writeDistFile(home, "acme/drum kit/categories.json", "Acme", "Drums", drums);
        // Only the exact file name counts.
        writeDistFile(home, "acme/other/Categories.json", "Acme", "Other",
                      "{\"FileType\": \"Instruments\", \"Categories\": [\"Hidden\"]}");
        // Neither do files that are no object or lack a member.
        writeText(localResources(home) / "dist_database" / "bad" / "a" / "categories.json", "[\"Instruments\"]");
        writeDistFile(home, "bad/b/categories.json", "Bad", "B", "");
        writeText(localResources(home) / "dist_database" / "bad" / "c" / "categories.json",
                  "{\"Vendor\": \"Bad\", \"Product\": 3, \"CategoryDB\": []}");

        Facade registry;
        Texts list{"stale"};
        const int32_t expected = c.products.empty() ? kResultNotPresent : kResultOk;
        EXPECT_EQ(registry.facade.getProducts(kInstruments, list, true), expected);
        if (expected == kResultOk)
            EXPECT_EQ(list, c.products);
        list = {"stale"};
        EXPECT_EQ(registry.facade.getProductCategories("Keys", kInstruments, list), c.keys.empty() ? 18 : 0);
        if (!c.keys.empty())
            EXPECT_EQ(list, c.keys);
        EXPECT_EQ(registry.facade.getCategories(kInstruments, list), kResultOk);
        std::sort(list.begin(), list.end());
        EXPECT_EQ(list, c.instrumentCategories);
    }
}

TEST(CategoryCache, QueriesAndTheirCodes)
{
    RegistryTestHome home;
    Texts list;
    {
        StaticCommunicator facade;
        EXPECT_EQ(facade.getCategories(kInstruments, list), kResultFacadeNotInitialised);
        EXPECT_EQ(facade.getProducts(kInstruments, list, false), kResultFacadeNotInitialised);
        EXPECT_EQ(facade.getProductCategories("Keys", kInstruments, list), kResultFacadeNotInitialised);
        EXPECT_EQ(facade.getCategoryProducts("Keys", kInstruments, list, false), kResultFacadeNotInitialised);
    }
    Facade registry;
    StaticCommunicator& facade = registry.facade;
    // Without the category database no cache can be made.
    EXPECT_EQ(facade.getCategories(kInstruments, list), kResultNoCategoryDatabase);
    EXPECT_EQ(facade.getProducts(kInstruments, list, true), kResultNoCategoryDatabase);
    EXPECT_EQ(facade.getProductCategories("Keys", kInstruments, list), kResultNoCategoryDatabase);
    EXPECT_EQ(facade.getCategoryProducts("Keys", kInstruments, list, true), kResultNoCategoryDatabase);

    // Once it is there, the next query makes the cache.
    CategoryDatabase database = makersDatabase();
    database.categories.emplace_back(5, "Rock 'n' Roll");
    database.rows.push_back({"Instruments", "Jerry's Keys", 5, 0});
    ASSERT_NO_FATAL_FAILURE(writeCategories(home, database));
    writeDistFile(home, "acme/categories.json", "Acme", "Rhodes", "{\"FileType\": \"Instruments\", \"Categories\": [\"Keys\"]}");
    // The maker's Keys has its Keys category in a distribution file too, listed
    // there twice: the category still lists the product once.
    writeDistFile(home, "orvelle/keys/categories.json", "Orvelle", "Keys",
                  "{\"FileType\": \"Instruments\", \"Categories\": [\"Keys\", \"Keys\"]}");
    EXPECT_EQ(facade.getCategoryProducts("Keys", kInstruments, list, false), kResultOk);
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (Texts{"Keys", "Rhodes"}));
    EXPECT_EQ(facade.getCategoryProducts("Keys", kInstruments, list, true), kResultOk);
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (Texts{"|Acme|Rhodes", "|Orvelle|Keys"}));
    EXPECT_EQ(facade.getCategoryProducts("Rock 'n' Roll", kInstruments, list, false), kResultOk);
    EXPECT_EQ(list, (Texts{"Jerry's Keys"}));
    EXPECT_EQ(facade.getProductCategories("Jerry's Keys", kInstruments, list), kResultOk);
    EXPECT_EQ(list, (Texts{"Rock 'n' Roll"}));
    // Product names match in any case; categories only exactly.
    EXPECT_EQ(facade.getProductCategories("GRAND", kSamples, list), kResultOk);
    EXPECT_EQ(list, (Texts{"Piano"}));
    EXPECT_EQ(facade.getCategoryProducts("piano", kSamples, list, false), kResultNotPresent);
    // Another vendor's product is not the maker's.
    EXPECT_EQ(facade.getProductCategories("Rhodes", kInstruments, list), kResultNotPresent);
    EXPECT_EQ(facade.getProducts(kInstruments, list, false), kResultOk);
    EXPECT_EQ(list, (Texts{"Rhodes", "Grand", "Jerry's Keys", "Keys"}));

    // A device type without rows: an empty list for its categories, 18 for the rest.
    list = {"stale"};
    EXPECT_EQ(facade.getCategories(kGroups, list), kResultOk);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(facade.getProducts(kGroups, list, false), kResultNotPresent);
    EXPECT_EQ(facade.getProductCategories("Keys", kLoops, list), kResultNotPresent);
    EXPECT_EQ(facade.getCategoryProducts("Bass", kLoops, list, false), kResultNotPresent);
    for (const int32_t outside : {-1, 8}) {
        EXPECT_EQ(facade.getCategories(outside, list), kResultNotApplicable);
        EXPECT_EQ(facade.getProducts(outside, list, false), kResultNotApplicable);
    }

    // The cache is made once: a file added later shows only after a new start.
    writeDistFile(home, "later/categories.json", "Later", "Organ", "{\"FileType\": \"Instruments\", \"Categories\": [\"Keys\"]}");
    EXPECT_EQ(facade.getCategoryProducts("Keys", kInstruments, list, false), kResultOk);
    EXPECT_EQ(list.size(), 2u);
    ASSERT_EQ(facade.deInit(), kResultOk);
    EXPECT_EQ(facade.getCategories(kInstruments, list), kResultNotInitialised);
    ASSERT_EQ(facade.close(), kResultOk);
    ASSERT_EQ(facade.open(), kResultOk);
    ASSERT_EQ(facade.init(), kResultOk);
    EXPECT_EQ(facade.getCategoryProducts("Keys", kInstruments, list, false), kResultOk);
    EXPECT_EQ(list.size(), 3u);
}

// Catalogues read from MO bytes made here and from the catalogues compiled into
// the program, and the translators over them.

#include "gp/LocaCatalogue.h"
#include "gp/Locale.h"
#include "gp/MemoryStream.h"
#include "gp/MessageBox.h"
#include "gp/ResourceRegistry.h"
#include "gp/TranslatedFormat.h"
#include "gp/Translator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

namespace loca_catalogue_test {

using namespace OV::GP;

struct MOEntry {
    std::string source;
    std::string translation;
};

// The defaults give a little-endian file of revision 0 whose count is true. An optional count
// keeps an unset one apart from a count of 0.
struct MOShape {
    bool bigEndian = false;
    uint32_t revision = 0;
    std::optional<uint32_t> count; // the entries' number unless set
};

// The MO layout: header, the two tables, then the texts, each followed by a zero.
std::vector<uint8_t> moBytes(const std::vector<MOEntry>& entries, MOShape shape = {})
{
    std::vector<uint8_t> bytes;
    // Appends one 32-bit word in the chosen byte order. The magic 0x950412DE goes out as DE 12 04
    // 95 by default and as 95 04 12 DE with bigEndian, which is how a reader can tell the two
    // apart.
    const auto put = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            const int shift = shape.bigEndian ? 24 - 8 * i : 8 * i;
            bytes.push_back(uint8_t(value >> shift));
        }
    };
    const uint32_t n = static_cast<uint32_t>(entries.size());
    // The header is seven words, 28 bytes, and each table takes 8 bytes per entry. With two
    // entries the sources' table is at 28, the translations' at 44 and the texts begin at 60.
    const uint32_t sources = 28;
    const uint32_t translations = sources + 8 * n;
    put(0x950412DE);
    put(shape.revision);
    put(shape.count.value_or(n));
    put(sources);
    put(translations);
    put(0);
    put(translations + 8 * n);
    uint32_t at = translations + 8 * n;
    std::string texts;
    // The first pass writes the whole table of sources, the second that of translations. Texts are
    // gathered in the same order, so the running offset matches where each one lands. The stored
    // length leaves out the closing zero, while the offset steps over it.
    for (bool translated : {false, true}) {
        for (const MOEntry& entry : entries) {
            const std::string& text = translated ? entry.translation : entry.source;
            put(static_cast<uint32_t>(text.size()));
            put(at);
            texts += text;
            texts += '\0';
            at += static_cast<uint32_t>(text.size()) + 1;
        }
    }
    bytes.insert(bytes.end(), texts.begin(), texts.end());
    return bytes;
}

// Returns only what was taken into the catalogue, so refused bytes show as an empty map. The check
// on opening is an EXPECT because ASSERT cannot be used in a function that returns a value.
std::map<std::string, std::string> readEntries(const std::vector<uint8_t>& bytes)
{
    LocaCatalogue catalogue;
    MemoryStream stream;
    EXPECT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    readMOCatalogue(catalogue, stream);
    return catalogue.entries;
}

using Entries = std::map<std::string, std::string>;

TEST(LocaCatalogue, ReadsMOCatalogues)
{
    const std::vector<MOEntry> plain{{"", "Content-Type: text/plain; charset=UTF-8\n"}, {"File", "Datei"}};
    std::vector<uint8_t> withOffsetPastEnd = moBytes({{"File", "Datei"}, {"Help", "Hilfe"}});
    // The second translation's offset points past the data.
    withOffsetPastEnd[28 + 16 + 8 + 4] = 0xFF;
    std::vector<uint8_t> wrongMagic = moBytes(plain);
    // The first byte becomes DF, so the magic matches in neither byte order.
    wrongMagic[0] ^= 1;
    const std::vector<uint8_t> full = moBytes(plain);
    // Dropping three bytes leaves "Dat" of the last text, whose table entry still claims a length
    // of 5.
    const std::vector<uint8_t> truncated(full.begin(), full.end() - 3);
    // Texts with a zero inside are built with an explicit length, as a plain literal would end at
    // that zero before reaching moBytes.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        Entries expected;
    } cases[] = {
        {"the header entry is skipped", moBytes(plain), {{"File", "Datei"}}},
        {"the other byte order", moBytes(plain, {.bigEndian = true, .revision = 0, .count = std::nullopt}),
         {{"File", "Datei"}}},
        {"revision 1 is not read", moBytes(plain, {.bigEndian = false, .revision = 1, .count = std::nullopt}), {}},
        {"no entries", moBytes({}, {}), {}},
        {"the second of two equal keys wins", moBytes({{"Open", "Öffnen"}, {"Open", "Aufmachen"}}),
         {{"Open", "Aufmachen"}}},
        {"a key and a translation end at their first zero",
         moBytes({{std::string("file\0files", 10), std::string("Datei\0Dateien", 13)}}), {{"file", "Datei"}}},
        {"a wrong magic is not read", wrongMagic, {}},
        {"an offset past the end stops the reading", withOffsetPastEnd, {{"File", "Datei"}}},
        {"a count past the tables stops at their end", moBytes(plain, {.count = 0xFFFFFFFF}), {{"File", "Datei"}}},
        {"a translation cut short is not taken", truncated, {}},
        {"too short for a header", std::vector<uint8_t>(full.begin(), full.begin() + 12), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readEntries(c.bytes), c.expected) << c.what;
}

// Three entries make 28 + 2 * 24 = 76 bytes of header and tables, which is where the loop's limit
// comes from. If an entry is added to the data, the limit has to grow by 16 bytes.
TEST(LocaCatalogue, BitFlippedCatalogueReadsWithoutFault)
{
    const std::vector<uint8_t> good = moBytes({{"File", "Datei"}, {"Help", "Hilfe"}, {"Exit", "Beenden"}});
    // Every single bit of the header and tables flipped in turn: no crash, no
    // text taken from outside the bytes.
    for (size_t bit = 0; bit < 8 * 76; ++bit) {
        std::vector<uint8_t> bytes = good;
        bytes[bit / 8] ^= uint8_t(1u << (bit % 8));
        for (const auto& [key, value] : readEntries(bytes))
            EXPECT_LE(key.size() + value.size(), bytes.size()) << "bit " << bit;
    }
}

TEST(LocaCatalogue, ProgramCataloguesAreFoundWhateverTheCaseOfTheirNames)
{
    LocaCatalogue german;
    ASSERT_TRUE(loadLocaCatalogue(german, "application", "DEU"));
    EXPECT_EQ(lookupCatalogueText(german, "File"), "Datei");
    EXPECT_EQ(lookupCatalogueText(german, "About Tessaro"), "Über Tessaro");
    EXPECT_EQ(lookupCatalogueText(german, "Not in the catalogue"), "Not in the catalogue");

    LocaCatalogue upper;
    ASSERT_TRUE(loadLocaCatalogue(upper, "APPLICATION", "deu"));
    EXPECT_EQ(upper.entries, german.entries);

    LocaCatalogue french;
    // The capture has to start before the failing load, since the message naming the joined
    // resource, application_FRA, goes to stderr during that call.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loadLocaCatalogue(french, "application", "FRA"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot resolve resource: application_FRA\n");
    EXPECT_TRUE(french.entries.empty());

    // A catalogue registered by name only is the second source.
    static const std::vector<uint8_t> named = moBytes({{"Close", "Fermer"}});
    // The bytes are static because this registration is not undone here, so they must stay valid
    // after the test returns.
    registerResource(internString("keys_FRA"), {named.data(), named.size()});
    LocaCatalogue keys;
    ASSERT_TRUE(loadLocaCatalogue(keys, "keys", "FRA"));
    EXPECT_EQ(lookupCatalogueText(keys, "Close"), "Fermer");
}

// Languages come out as a map from code to display name, so the two catalogues for DEU give a
// single entry. "_JPN" adds nothing, and neither does keys_FRA from the test above, which is
// registered without the LOCA type.
TEST(LocaCatalogue, TheLanguagesAreThoseOfTheCataloguesNamedByLanguageNames)
{
    static const std::vector<uint8_t> empty = moBytes({});
    // A second catalogue of one language, and a name too short to carry a language.
    registerTypedResource("LOCA", "HELP_TAGS_DEU", {empty.data(), empty.size()});
    registerTypedResource("LOCA", "_JPN", {empty.data(), empty.size()});
    const Entries expected{{"DEU", "Deutsch"}, {"ENG", "English"}};
    EXPECT_EQ(getAvailableLanguages(), expected);
}

// The environment's language settings for the length of a test.
class UserLanguage {
public:
    // Clears all three variables before setting LANG, so nothing from the developer's own
    // environment decides a case. It does not select a locale: a test calls selectLocale itself
    // once the object exists.
    explicit UserLanguage(const char* lang)
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // The value is copied into a string before unsetenv, because the pointer from getenv
            // need not stay valid once the environment changes.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        if (lang != nullptr) setenv("LANG", lang, 1);
    }
    ~UserLanguage()
    {
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) setenv(kNames[i], saved_[i]->c_str(), 1);
            else unsetenv(kNames[i]);
        }
        // Comes after the variables are restored, since an empty setting takes the language from
        // the environment.
        selectLocale("");
    }

private:
    // LC_ALL and LC_MESSAGES take precedence over LANG, so clearing LANG alone would not be
    // enough.
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // Parallel to kNames by index. An empty optional means the variable was unset, which differs
    // from one set to an empty text.
    std::vector<std::optional<std::string>> saved_;
};

// A setting wins over the environment: "ja" with LANG de_DE gives JPN. Country and encoding play
// no part, so de_AT.UTF-8 gives DEU, and a language without a match, such as pt_BR, falls back to
// ENG.
TEST(LocaCatalogue, TheLibraryLanguageComesFromTheSettingElseFromTheUser)
{
    struct Case {
        const char* setting;
        const char* lang;
        const char* expected;
    } cases[] = {
        {"DEU", nullptr, "DEU"},  {"de_AT.UTF-8", nullptr, "DEU"}, {"ja", "de_DE", "JPN"},
        {"", "es_ES.UTF-8", "SPA"}, {"", "fr", "FRA"},             {"", "it_IT", "ITA"},
        {"", "C", "ENG"},         {"", nullptr, "ENG"},            {"pt_BR", nullptr, "ENG"},
    };
    for (const Case& c : cases) {
        // Made anew in each pass and before selectLocale, so that LANG already holds the case's
        // value when an empty setting is resolved.
        UserLanguage user(c.lang);
        selectLocale(c.setting);
        EXPECT_EQ(libraryLanguage(), c.expected)
            << "setting '" << c.setting << "', LANG " << (c.lang ? c.lang : "unset");
    }
}

TEST(LocaCatalogue, AnEnglishLibraryAnswersTheSourceTexts)
{
    UserLanguage user(nullptr);
    selectLocale("");
    Translator translator(openCatalogue("application"));
    EXPECT_TRUE(translator.catalogue().entries.empty());
    static const char kFile[] = "File";
    EXPECT_EQ(translator.translate(kFile), "File");
    EXPECT_EQ(translator.translateText("Close"), "Close");
}

// Needs to hold the first use of the process translators in this process, because their language
// is fixed at that moment. An earlier use under another locale would make the German expectations
// fail.
TEST(Translator, TheProcessTranslatorsTakeTheLanguageOfTheirFirstUseAndFillFormats)
{
    UserLanguage user(nullptr);
    selectLocale("de_DE.UTF-8");
    // Static because translate keeps its answers by the address of the text and this translator
    // outlives the test. A local buffer's address could later hold another text.
    static const char kFile[] = "File";
    EXPECT_EQ(getApplicationCatalogue().translate(kFile), "Datei");
    EXPECT_EQ(getResourcesCatalogue().translateText("Cancel"), "Abbrechen");
    // The program carries no lib catalogue.
    EXPECT_TRUE(getLibCatalogue().catalogue().entries.empty());

    // Formats are translated, then filled; one that does not fit its values
    // gives the untranslated format, and only the first error is shown.
    std::vector<std::string> shown;
    setMessageBoxHandler([&](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        shown.emplace_back(text);
        return int32_t(kButtonOK);
    });
    EXPECT_EQ(formatTranslated("Searching %s files...", "Factory"), "Suche Factory-Dateien...");
    EXPECT_EQ(formatTranslated("%i cores  ", 4), "4 Kerne  ");
    EXPECT_EQ(formatTranslated("%s and %s", "one"), "%s and %s");
    EXPECT_EQ(formatTranslated("%s or %s", "one"), "%s or %s");
    // The handler refers to the local vector, so it has to be removed before that vector goes out
    // of scope.
    setMessageBoxHandler({});
    // Two formats failed above but one message is expected. This is an ASSERT because the lines
    // below index the first element.
    ASSERT_EQ(shown.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(shown[0].rfind("Internationalization exception:\n", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find("\n( '%s and %s' )"), std::string::npos) << shown[0];

    selectLocale("en");
    // A text not looked up before through this translator, so "Hilfe" has to come from the German
    // catalogue still in place and not from an answer kept earlier.
    static const char kHelp[] = "Help";
    EXPECT_EQ(getApplicationCatalogue().translate(kHelp), "Hilfe") << "not reloaded";
}

TEST(Translator, EightThreadsLookUpTogether)
{
    LocaCatalogue catalogue;
    ASSERT_TRUE(loadLocaCatalogue(catalogue, "application", "DEU"));
    Translator translator(std::move(catalogue));
    static const char* const kSources[] = {"File", "Load...", "Save instrument", "Exit", "Help", "About Tessaro",
                                           "Untranslated"};
    static const char* const kExpected[] = {"Datei", "Laden...", "Instrument speichern", "Beenden", "Hilfe",
                                            "Über Tessaro", "Untranslated"};
    constexpr size_t kCount = std::size(kSources);
    constexpr int kThreads = 8;
    std::vector<std::vector<const std::string*>> seen(kThreads);
    // Each thread writes only to its own element of the two vectors, which are sized before the
    // threads start, so these need no lock.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread's number is captured by value, since the loop variable changes while the
        // threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2000; ++round) {
                // Starting points are staggered by thread: in round 0 thread 3 asks for text 3 and
                // thread 7 wraps round to text 0, so different first lookups collide.
                const size_t i = size_t(round + t) % kCount;
                const std::string& byAddress = translator.translate(kSources[i]);
                // The temporary string is gone after this statement, yet the returned reference is
                // read below. The answer must therefore live in the translator, even for
                // "Untranslated", which has no entry.
                const std::string& byText = translator.translateText(std::string(kSources[i]) + "");
                if (byAddress != kExpected[i] || byText != kExpected[i]) ++wrong[t];
                // The first seven rounds record the answers' addresses in the order of the texts,
                // without the stagger, so the threads' lists can be compared element by element.
                if (round < int(kCount)) seen[t].push_back(&translator.translate(kSources[size_t(round)]));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
        EXPECT_EQ(seen[t], seen[0]) << "one kept answer per text, whichever thread asked first";
    }
}

TEST(Translator, EqualTextsAtTwoAddressesAreKeptTwice)
{
    LocaCatalogue catalogue;
    catalogue.entries["Exit"] = "Beenden";
    Translator translator(std::move(catalogue));
    // Two named arrays are distinct objects with distinct addresses. Two equal literals might be
    // merged into one, and the test would then show nothing.
    static const char kFirst[] = "Exit";
    static const char kSecond[] = "Exit";
    const std::string& first = translator.translate(kFirst);
    const std::string& second = translator.translate(kSecond);
    EXPECT_EQ(first, "Beenden");
    EXPECT_EQ(second, "Beenden");
    EXPECT_NE(&first, &second);
    // Asking again gives the very same object, so the reference taken first has outlived the
    // second lookup.
    EXPECT_EQ(&translator.translate(kFirst), &first);
}

} // namespace loca_catalogue_test

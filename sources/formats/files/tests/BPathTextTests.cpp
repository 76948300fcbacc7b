/*
 * Exercises the forms in which a BPath is stored or shown: the "@" encoded text, the binary
 * stream, the stored string, display text in four styles, and real file system paths. Paths are
 * built from literal elements, pushed through a writer and a reader, then compared with IsEqual or
 * by their describe() text. Much of the weight lies on the encoded text, whose lengths and library
 * numbers have no delimiter, so one text can be split in more than one way. The later tests cover
 * path arithmetic, container paths and placeholders, and work on files in temporary folders. One
 * of them installs a static folder provider and has to take it out again before it ends.
 */
#include "formats/files/BPath.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/LibraryFolders.h"

#include "gp/MemoryStream.h"
#include "gp/StringPool.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

// One path element as a literal. The name is a borrowed pointer: callers pass c_str() of temporary
// strings, which live only until the end of the full expression, so a list of these has to be
// consumed by make() in the same expression and not kept.
struct El {
    const char* name;
    uint16_t kind;
    uint16_t extra = 0;
};

// Adds the elements in list order, root or outermost folder first. Nothing is checked here, so a
// test can build element sequences that parsing a text would not give, such as a file followed by
// nothing but a parent.
BPath make(std::initializer_list<El> elements)
{
    BPath path;
    for (const El& e : elements)
        path.AddElement(e.name, e.kind, e.extra);
    return path;
}

// "kind:name" per element, for readable failures.
std::string describe(const BPath& path)
{
    // Each element ends in a space, the last one too, and an empty path gives "". The extra is
    // printed in decimal and left out when zero, so a library element with extra 0x123 shows as
    // "10:#291 " and one with extra 0 as "10: ".
    std::string text;
    for (int32_t i = 0; i < path.GetElementCount(); ++i) {
        const BPathElement* e = path.GetElement(i);
        text += std::to_string(e->GetKind()) + ":" + e->GetName();
        if (e->GetExtra() != 0)
            text += "#" + std::to_string(e->GetExtra());
        text += " ";
    }
    return text;
}

std::string written(const BPath& path)
{
    OV::GP::MemoryStream stream;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 16, 1.0f));
    EXPECT_TRUE(path.Write(stream));
    // The length comes from the stream position, which is where writing stopped, so the result
    // holds the bytes written and no spare room of the buffer.
    return std::string(reinterpret_cast<const char*>(stream.memory().data()), stream.memory().position());
}

// Hands back the result of Read unchanged, so the same helper serves the tests that expect a
// refusal; only the opening of the stream is checked here.
bool readFrom(const std::string& bytes, BPath& path)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    return path.Read(stream);
}

// The paths every stored form must carry.
struct PathCase {
    // Doubles as the key by which StoredTextRoundTripsWhatItCarries picks its rows. A row renamed
    // here but not there is no longer matched, and that test passes without having checked it.
    const char* what;
    BPath path;
};

// Rows must come back equal, kind included. That is why the numbered library rows use
// kPathLibraryCoded: a kPathLibrary element is read back as kPathLibraryCoded and would not match
// what was written.
std::vector<PathCase> roundTripTable()
{
    return {
        {"empty", BPath()},
        {"plain file", make({{"", kPathRoot}, {"Samples", kPathFolder}, {"a.wav", kPathFile}})},
        {"folder", make({{"", kPathRoot}, {"Samples", kPathFolder}, {"Piano", kPathFolder}})},
        {"relative", make({{"", kPathParent}, {"x", kPathFolder}, {"a.wav", kPathFile}})},
        {"drive root", make({{"E", kPathRoot}, {"a.wav", kPathFile}})},
        {"monolith item", make({{"", kPathRoot}, {"lib", kPathFolder}, {"x.qzm", kPathMonolith}, {"in", kPathFolder}, {"a.wav", kPathFile}})},
        {"container item", make({{"", kPathRoot}, {"x.qzc", kPathContainer}, {"a.wav", kPathFile}})},
        {"library", make({{"", kPathLibraryCoded, 0x0123}, {"Samples", kPathFolder}, {"a.wav", kPathFile}})},
        {"library from 1000 on", make({{"", kPathLibraryCoded, 0x1234}, {"a.wav", kPathFile}})},
        {"library unnumbered", make({{"", kPathLibraryUnnumbered}, {"a.wav", kPathFile}})},
        {"factory", make({{"", kPathFactory}, {"Kits", kPathFolder}, {"k.qzi", kPathFile}})},
        {"utf-8 and escapes", make({{"", kPathRoot}, {"Caf\xC3\xA9 100%", kPathFolder}, {"\xF0\x9F\x8E\xB9 \xE6\x97\xA5.wav", kPathFile}})},
    };
}

TEST(BPathStoredForms, EncodedTextAndStreamRoundTrip)
{
    for (const PathCase& c : roundTripTable()) {
        SCOPED_TRACE(c.what);
        const BPoolString text = c.path.GetPersistentText();
        // The target starts with an element of its own, so a reader that appended to the path
        // instead of replacing it would fail the comparison, the "empty" row included.
        BPath decoded = make({{"junk", kPathFile}});
        ASSERT_TRUE(decoded.SetFromPersistentText(text)) << text.c_str();
        EXPECT_TRUE(decoded.IsEqual(c.path, false)) << text.c_str() << " -> " << describe(decoded);

        BPath read = make({{"junk", kPathFile}});
        ASSERT_TRUE(readFrom(written(c.path), read));
        EXPECT_TRUE(read.IsEqual(c.path, false)) << describe(read);
    }
}

TEST(BPathStoredForms, StoredTextRoundTripsWhatItCarries)
{
    // The stored text is in the ANSI code page: names beyond it travel in the
    // stream form and the encoded text.
    std::vector<PathCase> table = roundTripTable();
    // The é exists in the code page as the single byte E9, so this row survives the stored text,
    // while the table's row with characters beyond the code page is left out of the list below.
    table.push_back({"ansi name", make({{"", kPathRoot}, {"Caf\xC3\xA9 100%", kPathFolder}, {"\xC3\xA9.wav", kPathFile}})});
    for (const char* what : {"empty", "plain file", "folder", "relative", "drive root", "monolith item",
                             "library unnumbered", "factory", "ansi name"}) {
        SCOPED_TRACE(what);
        for (const PathCase& c : table) {
            if (std::string(c.what) != what)
                continue;
            const std::string stored = c.path.ToStoredString();
            BPath read;
            // An empty path has no stored text that reads back: the reader refuses it, so this row
            // checks the refusal and skips the comparison.
            if (c.path.IsEmpty()) {
                EXPECT_FALSE(read.SetFromStoredString(BPoolString(stored.c_str())));
                continue;
            }
            ASSERT_TRUE(read.SetFromStoredString(BPoolString(stored.c_str()))) << stored;
            EXPECT_TRUE(read.IsEqual(c.path, false)) << stored << " -> " << describe(read);
        }
    }
}

TEST(BPathStoredForms, EncodedTokens)
{
    struct Case {
        BPath path;
        const char* text;
    };
    // After "@" comes one code letter per element. A folder or root then has its length in three
    // digits and the name; a file has five zeros, the length, and three zeros before its name. The
    // length counts escaped characters: "a%b.wav" has 7, but its % is doubled, hence 008, and é
    // becomes the five characters %00e9, hence 005. Parent, factory and unnumbered library are a
    // bare letter. Both numbered library kinds give the same token, so the text does not keep
    // which one it was.
    const Case cases[] = {
        {BPath(), "@"},
        {make({{"a%b.wav", kPathFile}}), "@F00000008000a%%b.wav"},
        {make({{"\xC3\xA9", kPathFolder}}), "@d005%00e9"},
        {make({{"", kPathLibraryCoded, 0x1A}}), "@C01a"},
        {make({{"", kPathLibrary, 0x1A}}), "@C01a"},
        {make({{"", kPathLibrary, 0x1234}}), "@C1234"},
        {make({{"", kPathLibraryCoded, 0x1234}}), "@C1234"},
        {make({{"", kPathRoot}}), "@v000"},
        {make({{"C:", kPathRoot}}), "@v002C:"},
        {make({{"", kPathParent}, {"", kPathFactory}, {"", kPathLibraryUnnumbered}}), "@bkL"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(c.path.GetPersistentText().c_str()), c.text);
}

std::string repeated(const std::string& piece, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

TEST(BPathStoredForms, LongNamesKeepTheirLengthInTheEncodedText)
{
    // U+4E2D escapes to five characters.
    const std::string cjk = "\xE4\xB8\xAD";
    struct Case {
        const char* what;
        BPath path;
        std::string text; // built from the token rules
    };
    // A length above 999 simply takes a fourth digit, with nothing to mark it: 199 escapes of five
    // characters plus "abcd" make 999, 200 escapes make 1000, and 333 make 1665. The reader has to
    // find the width itself. In "@d1005yyy..." three digits give length 100 and a name that starts
    // with 5, after which the F token follows properly; four digits would ask for 1005 characters,
    // more than the text holds.
    const Case cases[] = {
        {"short", make({{"ab", kPathFolder}}), "@d002ab"},
        {"999", make({{(repeated(cjk, 199) + "abcd").c_str(), kPathFolder}}), "@d999" + repeated("%4e2d", 199) + "abcd"},
        {"1000", make({{repeated(cjk, 200).c_str(), kPathFolder}}), "@d1000" + repeated("%4e2d", 200)},
        {"5000", make({{repeated(cjk, 1000).c_str(), kPathFolder}}), "@d5000" + repeated("%4e2d", 1000)},
        {"333 CJK folder between root and file",
         make({{"", kPathRoot}, {repeated(cjk, 333).c_str(), kPathFolder}, {"a.wav", kPathFile}}),
         "@v000d1665" + repeated("%4e2d", 333) + "F00000005000a.wav"},
        {"1000 file, name of digits", make({{repeated("7", 1000).c_str(), kPathFile}}),
         "@F000001000000" + repeated("7", 1000)},
        {"3-digit length, name beginning with a digit", make({{("5" + repeated("y", 99)).c_str(), kPathFolder}, {"k", kPathFile}}),
         "@d1005" + repeated("y", 99) + "F00000001000k"},
        {"1000 monolith then 999 folder", make({{repeated("1", 1000).c_str(), kPathMonolith}, {repeated("2", 999).c_str(), kPathFolder}}),
         "@m1000" + repeated("1", 1000) + "d999" + repeated("2", 999)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(std::string(c.path.GetPersistentText().c_str()), c.text);
        BPath read;
        ASSERT_TRUE(read.SetFromPersistentText(c.text.c_str()));
        ASSERT_EQ(read.GetElementCount(), c.path.GetElementCount());
        EXPECT_TRUE(read.IsEqual(c.path, false));
        // Writing the path that was read must give the same text again, so loading and saving does
        // not alter stored data.
        EXPECT_EQ(std::string(read.GetPersistentText().c_str()), c.text);
    }
}

TEST(BPathStoredForms, LibraryNumberTokens)
{
    // "C" + the extra in lower-case hex, three digits, four from 0x1000; read
    // back right-aligned as a kind-10 element with the same extra.
    struct Case {
        uint16_t kind;
        uint16_t extra;
        const char* token;
    };
    // The token holds the extra as it stands, in hex, for both kinds: 9999 under kPathLibrary
    // becomes 270f. The conversion to binary-coded decimal belongs to the stream form and is not
    // applied here.
    const Case cases[] = {
        {kPathLibrary, 0x1A, "C01a"},       {kPathLibraryCoded, 0x1A, "C01a"},  {kPathLibraryCoded, 0, "C000"},
        {kPathLibraryCoded, 0x123, "C123"}, {kPathLibraryCoded, 0xFFF, "Cfff"}, {kPathLibraryCoded, 0x1000, "C1000"},
        {kPathLibraryCoded, 0x1234, "C1234"}, {kPathLibraryCoded, 0x9999, "C9999"}, {kPathLibraryCoded, 0xA000, "Ca000"},
        {kPathLibrary, 9999, "C270f"},      {kPathLibrary, 10000, "C2710"},     {kPathLibrary, 65535, "Cffff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        // Followed by tokens whose codes are hex digits too.
        const BPath path = make({{"", c.kind, c.extra}, {"a", kPathFolder}, {"", kPathParent}, {"f", kPathFile}});
        // Behind C123 the next letter is d, itself a hex digit. A reader that took four digits
        // whenever it could would get 0x123d and lose the folder token, so the width has to be
        // judged by whether the rest still reads.
        const std::string text = std::string("@") + c.token + "d001abF00000001000f";
        EXPECT_EQ(std::string(path.GetPersistentText().c_str()), text);
        BPath read;
        ASSERT_TRUE(read.SetFromPersistentText(text.c_str()));
        // The library part is built with describe() and not spelled out, since an extra of 0
        // prints no "#" part. The expected kind is kPathLibraryCoded even for the rows written
        // from kPathLibrary.
        EXPECT_EQ(describe(read), describe(make({{"", kPathLibraryCoded, c.extra}})) + "2:a 3: 4:f ");
    }

    // The decimal library number as binary-coded decimal, one conversion for
    // the 'c' token, the stream form of kind 5 and file headers; the path forms
    // keep 16 bits of it.
    const std::pair<uint32_t, uint32_t> numbers[] = {{0, 0}, {999, 0x999}, {9999, 0x9999}, {10000, 0xA000}, {10001, 0xA001}, {65535, 0x41535}};
    // The values fit three decimal digits at the bottom with the thousands in hex above them:
    // 10001 is 10 thousands and 001, so 0xA001, and 65535 is 65 thousands, 0x41, and 535, so
    // 0x41535.
    for (const auto& [number, bcd] : numbers) {
        SCOPED_TRACE(number);
        EXPECT_EQ(ToLibraryBcd(number), bcd);
        BPath read;
        ASSERT_TRUE(readFrom(written(make({{"", kPathLibrary, static_cast<uint16_t>(number)}})), read));
        // A path element has room for 16 bits, so 65535 arrives as 0x1535 here, whereas
        // GetHeaderLibraryId below returns the full 0x41535.
        EXPECT_EQ(describe(read), describe(make({{"", kPathLibraryCoded, static_cast<uint16_t>(bcd)}})));
        BinPatchHeader header;
        header.SetU16(BinPatchHeader::kOffsetLibraryCode, static_cast<uint16_t>(number));
        EXPECT_EQ(GetHeaderLibraryId(header), static_cast<int32_t>(bcd));
    }
    BPath coded;
    // The lower-case c token carries a decimal number and C a hex one, but for three decimal
    // digits both end up as the same extra: 999 is stored as 0x999, which describe() prints as
    // 2457.
    ASSERT_TRUE(coded.SetFromPersistentText("@c999"));
    EXPECT_EQ(describe(coded), "10:#" + std::to_string(0x999) + " ");
}

TEST(BPathStoredForms, EncodedReaderAcceptsOlderTokensAndRefusesTruncatedOnes)
{
    struct Case {
        const char* text;
        const char* expected; // describe() of the result; null: refused
    };
    // Some tokens carry parts that are read over and dropped. After x five characters are skipped,
    // after a one character and then a folder follows, and f003002abcZZ is a name of three
    // characters followed by two that are ignored. The refused rows promise more than they hold:
    // d010 has three characters left of ten, d004 cuts an escape short, f001999 has 999 further
    // characters announced, and C12 has too few hex digits.
    const Case cases[] = {
        {"@c123", "10:#291 "},
        {"@C123", "10:#291 "},
        {"@M003Box", "9:Box "},
        {"@v000d001a", "1: 2:a "},
        {"@xABCDEd001a", "2:a "},
        {"@a9002ab", "2:ab "},
        {"@f003002abcZZd001q", "4:abc 2:q "},
        {"@g001as001b", "2:a 2:b "},
        {"@d008%00e9t%%", "2:\xC3\xA9t% "},
        {"@ANSI", nullptr}, // 'A' unknown: kind 0, then 'N','S','I'... 'S' is unknown too
        {"@d010abc", nullptr},
        {"@d00", nullptr},
        {"@d004%00e", nullptr},
        {"@F0000", nullptr},
        {"@f003", nullptr},
        {"@f001999a", nullptr},
        {"@C12", nullptr},
        {"@C12g", nullptr},
        {"@x12", nullptr},
        {"plain", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BPath path;
        const bool ok = path.SetFromPersistentText(c.text);
        if (c.expected == nullptr && std::string(c.text) == "@ANSI") {
            EXPECT_TRUE(ok); // unknown codes make kind-0 elements, as they always did
            EXPECT_EQ(path.GetElementCount(), 4);
            continue;
        }
        if (c.expected == nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(path.IsEmpty());
        } else {
            ASSERT_TRUE(ok);
            EXPECT_EQ(describe(path), c.expected);
        }
    }
    // A short input is not taken as the plain number: "12" gives 0x120, as if a zero digit
    // followed, and not 0x12.
    EXPECT_EQ(ParseHex4("12"), 0x120);
    EXPECT_EQ(ParseHex4("aBcD"), 0xABCD);
    BPath ansi;
    // With true the name bytes are in the ANSI code page. The length 005 counts those bytes, Caf,
    // E9 and !, and the conversion comes afterwards, so the resulting UTF-8 name is six bytes
    // long.
    ASSERT_TRUE(ansi.SetFromPersistentText("@f005000Caf\xE9!", true));
    EXPECT_EQ(ansi.GetElementName(0), "Caf\xC3\xA9!");
}

// Whether the path reads back from its encoded text, with every kind, extra
// and name as it was.
::testing::AssertionResult readsBack(const BPath& path)
{
    // Names in these tests reach 100000 characters, so the failure messages show just the first 60
    // characters of the text and 200 of the path.
    const std::string text = path.GetPersistentText().c_str();
    BPath read = make({{"junk", kPathFile}});
    if (!read.SetFromPersistentText(text.c_str()))
        return ::testing::AssertionFailure() << "refused: " << text.substr(0, 60);
    if (!read.IsEqual(path, false))
        return ::testing::AssertionFailure() << text.substr(0, 60) << "... -> " << describe(read).substr(0, 200);
    return ::testing::AssertionSuccess();
}

// The kinds whose token carries a length and a name. The others in use here are a bare letter or a
// number, so a long name on them would test nothing.
const uint16_t kNamedKinds[] = {kPathRoot, kPathFolder, kPathFile, kPathMonolith, kPathContainer};

TEST(BPathEncodedText, NamesOfEveryLengthReadBack)
{
    // A digit first, then characters that are token codes themselves: the
    // names that a guessed width turns into other tokens.
    for (size_t length = 0; length <= 1100; ++length) {
        // Length 7 gives "7kLbbbk". The leading digit could pass for one more digit of the length,
        // and b, k and L are complete tokens by themselves, so a name cut at the wrong place still
        // leaves a tail that parses. A wrong split then shows up as a different path, not as a
        // refusal.
        std::string name = length > 0 ? std::string(1, char('0' + length % 10)) : std::string();
        while (name.size() < length)
            name += "bkLbb"[name.size() % 5];
        const uint16_t kind = kNamedKinds[length % std::size(kNamedKinds)];
        SCOPED_TRACE(std::to_string(length) + " characters, kind " + std::to_string(kind));
        // The name is tried both at the very end of the text and with tokens behind it, because
        // the choice of width depends on whether the remainder reads through to the end.
        ASSERT_TRUE(readsBack(make({{name.c_str(), kind}})));
        ASSERT_TRUE(readsBack(make({{name.c_str(), kind}, {"", kPathParent}, {"9", kPathFile}})));
    }
    // The lengths lie around the points where the count grows from four digits to five and then to
    // six.
    for (const size_t length : {9999, 10000, 10004, 100000}) {
        SCOPED_TRACE(length);
        EXPECT_TRUE(readsBack(make({{("1" + repeated("b", length - 1)).c_str(), kPathFolder}, {"", kPathParent}})));
        // Each of these characters takes five in the encoded text, so the division keeps the
        // encoded length near the target: 9999 gives 1999 characters and a length of 9995, 100000
        // gives 20000 and exactly 100000.
        EXPECT_TRUE(readsBack(make({{repeated("\xE4\xB8\xAD", length / 5).c_str(), kPathFile}})));
    }
}

TEST(BPathEncodedText, LibraryNumbersOfEveryValueReadBack)
{
    // The counter is wider than the extra on purpose: a uint16_t would wrap from 0xFFFF to 0 and
    // the loop would not end.
    for (uint32_t extra = 0; extra <= 0xFFFF; ++extra) {
        SCOPED_TRACE(extra);
        const auto value = static_cast<uint16_t>(extra);
        ASSERT_TRUE(readsBack(make({{"", kPathLibraryCoded, value}})));
        // The parent token b is also a hex digit, so it directly follows the number as a possible
        // further digit. For 0x1AB the text goes on with "1abb", which could equally be one
        // four-digit number.
        ASSERT_TRUE(readsBack(make({{"", kPathLibraryCoded, value}, {"", kPathParent}, {"f", kPathFile}})));
    }
}

TEST(BPathEncodedText, RandomPathsReadBack)
{
    // kPathLibrary is left out because it reads back as kPathLibraryCoded, which readsBack would
    // report as a difference.
    const uint16_t kinds[] = {kPathRoot,  kPathFolder,   kPathParent,       kPathFile,
                              kPathFactory, kPathMonolith, kPathContainer, kPathLibraryCoded,
                              kPathLibraryUnnumbered};
    // Token codes, digits, hex letters and escapes, then any byte but NUL.
    const std::string alphabet = "bkLCcdvFmMxw0123456789abcdef%";
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        // Each round has its own generator, so a failure is reproduced from the traced seed alone
        // without running the rounds before it.
        std::mt19937 random(seed);
        // Takes the remainder instead of using a standard distribution: the output of mt19937 is
        // fixed by the C++ standard, that of the distributions is not, so a seed gives the same
        // path on all platforms. The argument must not be zero.
        const auto below = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
        BPath path;
        const uint32_t count = 1 + below(8);
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t kind = kinds[below(std::size(kinds))];
            if (kind == kPathLibraryCoded) {
                path.AddElement("", kind, static_cast<uint16_t>(below(0x10000)));
                continue;
            }
            const bool named = kind != kPathParent && kind != kPathFactory && kind != kPathLibraryUnnumbered;
            // Mostly short names of 0 to 11 characters (27 in 32), some of 990 to 1009 (4 in 32)
            // and a few of 9990 to 10009 (1 in 32). The longer ranges straddle the change from
            // three to four digits and from four to five; escapes push the encoded length up
            // further.
            const uint32_t lengths[] = {below(12), 990 + below(20), 9990 + below(20)};
            const uint32_t pick = below(32);
            const uint32_t length = named ? lengths[pick < 27 ? 0 : pick < 31 ? 1 : 2] : 0;
            // Three characters in four come from the alphabet above, the others from the byte
            // values 1 to 255. Names are therefore often not valid UTF-8, and must read back byte
            // for byte all the same.
            std::string name;
            for (uint32_t c = 0; c < length; ++c)
                name += below(4) != 0 ? alphabet[below(alphabet.size())] : static_cast<char>(1 + below(255));
            path.AddElement(name, kind);
        }
        SCOPED_TRACE(seed);
        ASSERT_TRUE(readsBack(path));
    }
}

TEST(BPathEncodedText, EarlierTextsReadAsBefore)
{
    // Texts as earlier builds wrote them, and what they read as; the path each
    // reads as is still written so.
    struct Case {
        const char* what;
        std::string text;
        BPath read;
    };
    // In "@C1abb" the three digits 1ab leave b, a parent, and the text is used up, so that reading
    // stands. In "@C1abfF00000001000x" the same split would leave an f token with no digits for
    // its length, so the number is read with four digits as 0x1ABF.
    const Case cases[] = {
        {"ordinary", "@v000d007SamplesF00000005000a.wav", make({{"", kPathRoot}, {"Samples", kPathFolder}, {"a.wav", kPathFile}})},
        {"library from 1000 on, then a file", "@C1abfF00000001000x", make({{"", kPathLibraryCoded, 0x1ABF}, {"x", kPathFile}})},
        {"library from 1000 on, then a folder", "@C1234d002ab", make({{"", kPathLibraryCoded, 0x1234}, {"ab", kPathFolder}})},
        {"1000-character monolith", "@m1000" + repeated("z", 1000) + "b", make({{repeated("z", 1000).c_str(), kPathMonolith}, {"", kPathParent}})},
        // Read as three digits wherever that reaches the end of the text.
        {"library 0x1ABB", "@C1abb", make({{"", kPathLibraryCoded, 0x1AB}, {"", kPathParent}})},
        {"1004 b characters", "@d1004" + repeated("b", 1004),
         [] {
             // Three digits give length 100, and the name is the digit 4 with the first 99 b
             // characters. Of the 1004 that leaves 905, each a parent token.
             BPath path = make({{("4" + repeated("b", 99)).c_str(), kPathFolder}});
             for (int i = 0; i < 905; ++i)
                 path.AddElement("", kPathParent);
             return path;
         }()},
        {"file of 1200 k characters", "@F000001200000" + repeated("k", 1200),
         [] {
             // The length is read as 120, which shifts the fixed zeros by one place and makes the
             // last 0 the first character of the name. With 119 k characters the name is full, and
             // the remaining 1081 are factory tokens.
             BPath path = make({{("0" + repeated("k", 119)).c_str(), kPathFile}});
             for (int i = 0; i < 1081; ++i)
                 path.AddElement("", kPathFactory);
             return path;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BPath read;
        ASSERT_TRUE(read.SetFromPersistentText(c.text.c_str()));
        EXPECT_TRUE(read.IsEqual(c.read, false)) << describe(read).substr(0, 200);
        // The check runs the other way too: the path that was read, not the one the text may once
        // have been made from, has to be written as this very text without a width mark.
        EXPECT_TRUE(c.read.GetPersistentText().c_str() == c.text) << c.read.GetPersistentText().GetData();
    }
}

TEST(BPathEncodedText, ReadingKeepsOnlyTheNamesOfThePathItGives)
{
    // Read as three digits first: a name of 100 characters that the rest of
    // the text then refuses.
    const std::string name = repeated("interned once ", 72) + "1234";
    // The name has 72 times 14 plus 4 characters, 1012 in all. The trial with three digits takes
    // the length as 101 and the name as the digit 2 plus the first 100 characters. Had that trial
    // interned its name, it would stay in the pool after being given up.
    const std::string text = "@d1012" + name;
    OV::GP::StringPool& pool = OV::GP::StringPool::instance();
    BPathElement::EmptyName(); // interned at its first use
    // The count is a difference on a shared pool, so it holds only if the name is not in the pool
    // yet. Using the same name in another test would let the size stay as it is and fail the check
    // below.
    const size_t before = pool.size();
    BPath read;
    ASSERT_TRUE(read.SetFromPersistentText(text.c_str()));
    EXPECT_EQ(read.GetElementName(0), name);
    EXPECT_EQ(pool.size(), before + 1);

    // Nor does the writer keep what it finds an earlier build would read.
    const BPath misread = make({{("7" + repeated("k", 1003)).c_str(), kPathFolder}});
    // Taken after the path is built, so its own long name is already counted and what is measured
    // is the writer's trial reading alone.
    const size_t made = pool.size();
    // Written the plain way this would be "@d1004" and the name, which reads as length 100 with
    // "47" and 98 k characters, then 905 factory tokens. The writer sees that and switches to the
    // form with a width.
    EXPECT_EQ(std::string(misread.GetPersistentText().c_str(), 4), "@w4d");
    EXPECT_EQ(pool.size(), made);
}

TEST(BPathEncodedText, PathsThatEarlierTextsMisreadGetOneWidth)
{
    struct Case {
        BPath path;
        std::string text;
    };
    // Where the plain text would read as another path, "@w" and a digit come first, and then all
    // lengths and library numbers have that many digits, short ones padded: the root becomes
    // v0000, extra 0x12 becomes C0012, and the 5 of "a.wav" becomes 0005. The width is what the
    // largest value needs but at least four, so 100000 characters give w6.
    const Case cases[] = {
        {make({{"", kPathLibraryCoded, 0x1ABB}}), "@w4C1abb"},
        {make({{"", kPathLibraryCoded, 0xABBB}, {"", kPathParent}}), "@w4Cabbbb"},
        {make({{repeated("b", 1004).c_str(), kPathFolder}}), "@w4d1004" + repeated("b", 1004)},
        {make({{"", kPathRoot}, {repeated("b", 1004).c_str(), kPathFolder}, {"a.wav", kPathFile}}),
         "@w4v0000d1004" + repeated("b", 1004) + "F000000005000a.wav"},
        {make({{"", kPathLibraryCoded, 0x12}, {repeated("k", 1200).c_str(), kPathFile}}),
         "@w4C0012F000001200000" + repeated("k", 1200)},
        {make({{("1" + repeated("L", 99999)).c_str(), kPathContainer}}), "@w6M100000" + ("1" + repeated("L", 99999))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        const std::string text = c.path.GetPersistentText().c_str();
        EXPECT_TRUE(text == c.text) << text.substr(0, 40);
        EXPECT_TRUE(readsBack(c.path));
    }
}

TEST(BPathEncodedText, OneWidthTextsHoldOnlyWhatTheWriterWrites)
{
    struct Case {
        const char* text;
        const char* expected; // describe() of the result; null: refused
    };
    // With the width given nothing is left to guess: w4 splits C1abbb into 1abb, which is 6843,
    // and a parent, and w5 gets the same from 01abbb with its padding zero. The reader is also
    // stricter than for plain texts. The letters c, x and g, which those accept, and unknown codes
    // such as Z are refused, as are widths 3 and 20. A bare "@w4" is a valid empty path.
    const Case cases[] = {
        {"@w4C1abbb", "10:#6843 3: "},
        {"@w5C01abbb", "10:#6843 3: "},
        {"@w4v0000d0002abbkL", "1: 2:ab 3: 6: 11: "},
        {"@w4M0003Box", "9:Box "},
        {"@w4", ""},
        {"@w5C10000", nullptr}, // more than 16 bits
        {"@w4d0003ab", nullptr},
        {"@w4d003abc", nullptr},
        {"@w4c123", nullptr},
        {"@w4x12345d0001a", nullptr},
        {"@w4g0001a", nullptr},
        {"@w4Z", nullptr},
        {"@w3d001a", nullptr},
        {"@w20d00000000000000000001a", nullptr},
        {"@w4F0000", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BPath path = make({{"junk", kPathFile}});
        const bool ok = path.SetFromPersistentText(c.text);
        EXPECT_EQ(ok, c.expected != nullptr);
        // A refused encoded text leaves the path empty and drops the element it held before.
        // SetFromStoredString behaves differently and keeps the old contents on refusal.
        EXPECT_EQ(describe(path), c.expected != nullptr ? c.expected : "");
    }
    // Without a width after it, the letter is an unknown code as it always was.
    BPath older;
    ASSERT_TRUE(older.SetFromPersistentText("@wd001a"));
    EXPECT_EQ(describe(older), "0: 2:a ");
}

TEST(BPathStoredForms, StreamFormDetails)
{
    // Kind 5 holds a decimal number; read back it is binary-coded decimal.
    BPath read;
    ASSERT_TRUE(readFrom(written(make({{"", kPathLibrary, 123}})), read));
    EXPECT_EQ(describe(read), "10:#291 ");

    const std::string bytes = written(make({{"", kPathRoot}, {"ab", kPathFile}}));
    // Four bytes for the element count, then for each element one byte of kind, four of name
    // length and two per character of the name, which is nothing for the root and four bytes for
    // "ab". The offsets patched below rely on this layout.
    EXPECT_EQ(bytes.size(), 4u + 1 + 4 + 1 + 4 + 4);
    // Truncated anywhere: refused, never more than the bytes allow.
    for (size_t n = 0; n < bytes.size(); ++n) {
        BPath part;
        EXPECT_FALSE(readFrom(bytes.substr(0, n), part)) << n;
        // The second element ends with the last byte of the data, so no shortened copy can hold
        // more than the first one complete.
        EXPECT_LE(part.GetElementCount(), 1);
    }
    // A huge count or name length, and a kind past the table.
    std::string huge = bytes;
    // In little-endian order these bytes are 0x7FFFFFFF, the largest positive count, far beyond
    // what the remaining 14 bytes can hold.
    huge[0] = '\xFF';
    huge[1] = '\xFF';
    huge[2] = '\xFF';
    huge[3] = '\x7F';
    EXPECT_FALSE(readFrom(huge, read));
    std::string longName = bytes;
    // Offset 10 is the low byte of the second name length, after the count (4), the first element
    // (5) and the second kind (1). It now announces at least 255 characters where four bytes are
    // left.
    longName[10] = '\xFF';
    EXPECT_FALSE(readFrom(longName, read));
    std::string badKind = bytes;
    badKind[4] = 12;
    EXPECT_FALSE(readFrom(badKind, read));
    // Four bytes of FE are a negative number as a signed 32-bit count, whichever byte order is
    // used.
    std::string negative(4, '\xFE');
    EXPECT_FALSE(readFrom(negative, read));
}

TEST(BPathText, WideStringsAndAnsiTextInEitherOrder)
{
    BPath path = make({{"junk", kPathFile}});
    // The last name starts with a character beyond U+FFFF, which is one unit where wchar_t has 32
    // bits and a surrogate pair where it has 16. Either way it must become the same four UTF-8
    // bytes.
    path.SetFromWString(L"/Samples/Caf\u00e9/\U0001F3B9.wav");
    EXPECT_EQ(describe(path), "1: 2:Samples 2:Caf\xC3\xA9 4:\xF0\x9F\x8E\xB9.wav ");
    path.SetFromWString(L"");
    EXPECT_TRUE(path.IsEmpty());

    const BPath file = make({{"", kPathRoot}, {"Caf\xC3\xA9", kPathFolder}, {"a.wav", kPathFile}});
    EXPECT_STREQ(file.ToAnsiStringEx(false).c_str(), file.ToAnsiString().c_str());
    EXPECT_STREQ(file.ToAnsiStringEx(false, BPath::kStyleWindows).c_str(), "\\Caf\xE9\\a.wav");
    // Reversing swaps the order of the elements, not of the characters, and each separator stays
    // with the element it follows: "a.wav", then "Caf\xE9\", then the "\" of the root.
    EXPECT_STREQ(file.ToAnsiStringEx(true, BPath::kStyleWindows).c_str(), "a.wavCaf\xE9\\\\");
    EXPECT_STREQ(BPath().ToAnsiStringEx(false).c_str(), "");
}

TEST(BPathText, ParsingInEveryStyle)
{
    struct Case {
        const char* text;
        int32_t style;
        const char* expected;
    };
    // The last piece is a file unless a separator ends the text, in which case it is a folder, and
    // a leading "./" adds no element. The styles differ at the front. Windows turns a drive letter
    // to upper case and gives an empty path for a network share, while the slash style keeps "c"
    // as written and reads "/Users/x" as an empty folder and not a root. In the colon style the
    // first piece is a volume unless a colon comes before it, and a doubled colon means the
    // parent.
    const Case cases[] = {
        {"/Samples/Piano/a.wav", BPath::kStyleNative, "1: 2:Samples 2:Piano 4:a.wav "},
        {"Samples/", BPath::kStyleNative, "2:Samples "},
        {"../a.wav", BPath::kStyleNative, "3: 4:a.wav "},
        {"./x/a", BPath::kStyleNative, "2:x 4:a "},
        {"E:/x", BPath::kStyleNative, "1:E 4:x "},
        {"a\\b.wav", BPath::kStyleNative, "4:a\\b.wav "},
        {"C:\\Samples\\Piano\\a.wav", BPath::kStyleWindows, "1:C 2:Samples 2:Piano 4:a.wav "},
        {"c:\\x", BPath::kStyleWindows, "1:C 4:x "},
        {"\\\\server\\share", BPath::kStyleWindows, ""},
        {"Samples\\", BPath::kStyleWindows, "2:Samples "},
        {"..\\a.wav", BPath::kStyleWindows, "3: 4:a.wav "},
        {"Macintosh HD:Samples:a.aif", BPath::kStyleColon, "1:Macintosh HD 2:Samples 4:a.aif "},
        {":Samples::a.aif", BPath::kStyleColon, "2:Samples 3: 4:a.aif "},
        {"/c:/x/y", BPath::kStyleSlash, "1:c 2:x 4:y "},
        {"/Users/x", BPath::kStyleSlash, "2: 2:Users 4:x "},
        {"a//b", BPath::kStyleNative, "2:a 2: 4:b "},
    };
    for (const Case& c : cases) {
        BPath path = make({{"old", kPathFile}});
        path.SetFromString(c.text, c.style);
        EXPECT_EQ(describe(path), c.expected) << c.text;
    }
}

TEST(BPathText, FormattingInEveryStyle)
{
    // A root name of several letters cannot be a Windows drive, so that style writes C: in its
    // place, while the root "D" below is kept. Monolith names are put in triple angle brackets,
    // which ResolveMonolithMarkers can turn back into the kind.
    const BPath data = make({{"Data", kPathRoot}, {"", kPathParent}, {"Lib", kPathMonolith}, {"a.wav", kPathFile}});
    EXPECT_EQ(data.ToString(BPath::kStyleWindows), "C:\\..\\<<<Lib>>>\\a.wav");
    EXPECT_EQ(data.ToString(BPath::kStyleColon), "Data::<<<Lib>>>:a.wav");
    EXPECT_EQ(data.ToString(BPath::kStyleSlash), "/Data:/../<<<Lib>>>/a.wav");
    EXPECT_EQ(make({{"D", kPathRoot}}).ToString(BPath::kStyleWindows), "D:\\");
    const BPath nameless = make({{"", kPathRoot}, {"", kPathLibraryUnnumbered}, {"", kPathFactory}, {"x", kPathFile}});
    EXPECT_EQ(nameless.ToString(), "/<LIBRARY>/<FACTORY>/x");
    EXPECT_EQ(nameless.ToString(BPath::kStyleColon), "Macintosh HD:<LIBRARY>:<FACTORY>:x");
    std::string reversed;
    make({{"", kPathRoot}, {"a", kPathFolder}, {"b", kPathFile}}).Format(reversed, BPath::kStyleNative, true);
    EXPECT_EQ(reversed, "ba//");

    // Native text round-trips through parsing.
    for (const char* text : {"/a/b/c.wav", "/a/b/", "rel/x.wav", "../../x", "/"}) {
        // Covers a trailing separator, leading parents and the bare root, since each of them would
        // be lost if the file or folder kind of the last element were not carried by the text.
        BPath path;
        path.SetFromString(text);
        EXPECT_EQ(path.ToString(), text);
    }
    // The ANSI text replaces what the code page lacks.
    EXPECT_STREQ(make({{"\xE6\x97\xA5\xC3\xA9", kPathFile}}).ToAnsiString().c_str(), "_\xE9");
}

TEST(BPathText, StoredStrings)
{
    struct Case {
        const char* text;
        const char* expected; // null: refused, the path unchanged
    };
    // The digits after ":::m" are the length of the container path: "C:\Lib\x.qzm" has 12
    // characters and "/lib/x.qzm" has 10. The last element of that part becomes the monolith, and
    // the root of the part behind it is dropped, so the second "C:" does not appear in the result.
    // A length with fewer than three digits or beyond the end of the text is refused. ":::s" is
    // accepted, but yields a fixed name in place of a path.
    const Case cases[] = {
        {":::m012C:\\Lib\\x.qzmC:\\Samples\\a.wav", "1:C 2:Lib 8:x.qzm 2:Samples 4:a.wav "},
        {":::m010/lib/x.qzm/in/a.wav", "1: 2:lib 8:x.qzm 2:in 4:a.wav "},
        {":::s whatever", "4:### unsupported path ### "},
        {":::q", nullptr},
        {"", nullptr},
        {":::m", nullptr},
        {":::m99", nullptr},
        {":::m999/x", nullptr},
        {"C:\\Samples\\a.wav", "1:C 2:Samples 4:a.wav "},
        {"Samples\\a.wav", "2:Samples 4:a.wav "},
        {"<LIBRARY>\\Samples\\a.wav", "11: 2:Samples 4:a.wav "},
        {"<FACTORY>/a.wav", "6: 4:a.wav "},
    };
    for (const Case& c : cases) {
        BPath path = make({{"keep", kPathFile}});
        const bool ok = path.SetFromStoredString(BPoolString(c.text));
        EXPECT_EQ(ok, c.expected != nullptr) << c.text;
        EXPECT_EQ(describe(path), c.expected != nullptr ? c.expected : "4:keep ") << c.text;
    }
}

TEST(BPathText, RelativeTextsReadBackAsTheirPath)
{
    // A relative text carries its marker where it would otherwise read as a
    // volume, a drive, a root, a monolith path or a text written on Windows;
    // other relative texts stay as earlier builds wrote them.
    struct Case {
        BPath path;
        int32_t style;
        bool stored;
        const char* text;
    };
    // The container part "/lib.qzx" has 8 characters, hence m008. The inner name starts with a
    // backslash, so the inner text needs a marker of its own.
    const BPath monolithItem = make({{"", kPathRoot}, {"lib.qzx", kPathMonolith}, {"\\x", kPathFile}});
    // The same path can need the marker in one style and not in another. An empty first folder
    // gives "/x", which is a root in the native style and so becomes ".//x", but the slash style
    // reads "/x" as that empty folder anyway. The folder "\a" is marked in the stored form only,
    // since a stored text that begins with a backslash is taken as a Windows one, while
    // SetFromString is told its style.
    const Case cases[] = {
        {make({{"Samples", kPathFolder}, {"a.wav", kPathFile}}), BPath::kStyleNative, true, "Samples/a.wav"},
        {make({{"Samples", kPathFolder}, {"a.wav", kPathFile}}), BPath::kStyleWindows, false, "Samples\\a.wav"},
        {make({{"ab", kPathFile}}), BPath::kStyleColon, true, ":ab"},
        {make({{"Samples", kPathFolder}, {"", kPathParent}, {"a.aif", kPathFile}}), BPath::kStyleColon, false,
         ":Samples::a.aif"},
        {make({{"", kPathParent}, {"x", kPathFile}}), BPath::kStyleColon, false, "::x"},
        {make({{"m:", kPathFolder}, {"u", kPathFile}}), BPath::kStyleSlash, true, "./m:/u"},
        {make({{"m:", kPathFolder}, {"u", kPathFile}}), BPath::kStyleNative, false, "./m:/u"},
        {make({{"m:", kPathFolder}, {"u", kPathFile}}), BPath::kStyleWindows, true, ".\\m:\\u"},
        // A drive in the ANSI code page, though not in UTF-8.
        {make({{"\xC3\xBF:", kPathFolder}, {"u", kPathFile}}), BPath::kStyleWindows, true, ".\\\xFF:\\u"},
        {make({{"", kPathFolder}, {"x", kPathFile}}), BPath::kStyleNative, true, ".//x"},
        {make({{"", kPathFolder}, {"x", kPathFile}}), BPath::kStyleSlash, true, "/x"},
        {make({{"", kPathFolder}, {"", kPathFolder}, {"x", kPathFile}}), BPath::kStyleWindows, false, ".\\\\\\x"},
        {make({{":::", kPathFile}}), BPath::kStyleNative, true, "./:::"},
        {make({{":::m0:00", kPathFolder}, {"a", kPathFile}}), BPath::kStyleWindows, true, ".\\:::m0:00\\a"},
        {make({{"\\", kPathFile}}), BPath::kStyleNative, true, "./\\"},
        {make({{"\\a", kPathFolder}, {"b", kPathFile}}), BPath::kStyleNative, true, "./\\a/b"},
        {make({{"\\a", kPathFolder}, {"b", kPathFile}}), BPath::kStyleNative, false, "\\a/b"},
        {monolithItem, BPath::kStyleNative, true, ":::m008/lib.qzx./\\x"},
    };
    for (const Case& c : cases) {
        // Writer and reader have to be used in pairs. The plain text "\a/b" would not come back as
        // the same path through the stored reader.
        const std::string text = c.stored ? c.path.ToStoredString(c.style) : c.path.ToString(c.style);
        EXPECT_EQ(text, c.text) << describe(c.path);
        BPath read;
        if (c.stored)
            ASSERT_TRUE(read.SetFromStoredString(BPoolString(text.c_str()), c.style)) << text;
        else
            read.SetFromString(text, c.style);
        EXPECT_TRUE(read.IsEqual(c.path, false)) << text << " -> " << describe(read);
    }
}

TEST(BPathStructure, RelativeAndAbsolute)
{
    BPath file;
    file.SetFromString("C:\\a\\b\\s.wav", BPath::kStyleWindows);
    struct Case {
        const char* base;
        const char* expected;
    };
    for (const Case& c : {Case{"C:\\a\\c\\", "3: 2:b 4:s.wav "}, Case{"C:\\a\\", "2:b 4:s.wav "},
                          Case{"D:\\a\\", "1:C 2:a 2:b 4:s.wav "}, Case{"C:\\a\\b\\s.wav", ""}}) {
        BPath base;
        base.SetFromString(c.base, BPath::kStyleWindows);
        BPath relative(file);
        relative.MakeRelative(base);
        EXPECT_EQ(describe(relative), c.expected) << c.base;
    }

    // Relative paths resolve against the patch's folder.
    BPath patchFolder = BPath::FromFileSystemPath("/home/u/Patches/", true);
    // MakeAbsolute just puts the folder in front, so the parent element is still inside the path
    // until Normalize removes it together with "Patches".
    BPath sample;
    sample.SetFromString("../Samples/a.wav");
    sample.MakeAbsolute(patchFolder);
    sample.Normalize();
    EXPECT_EQ(sample.ToString(), "/home/u/Samples/a.wav");
    BPath absolute;
    absolute.SetFromString("/x/y.wav");
    absolute.MakeAbsolute(patchFolder);
    EXPECT_EQ(absolute.ToString(), "/x/y.wav");
    BPath onFile;
    onFile.SetFromString("x/y.wav");
    // When the base ends in a file, the result is the base itself and the relative part is gone,
    // so callers have to pass a folder if they want the two joined.
    onFile.MakeAbsolute(BPath::FromFileSystemPath("/lib/a.wav"));
    EXPECT_EQ(onFile.ToString(), "/lib/a.wav");

    struct Norm {
        const char* text;
        const char* expected;
    };
    // A parent directly below the root has nowhere to go and is dropped. In a relative path the
    // leading parents are kept because they still carry meaning: in "x/../../a" the first one
    // cancels x and the second remains.
    for (const Norm& n : {Norm{"/../a", "/a"}, Norm{"/x/y/../../a", "/a"}, Norm{"../../a", "../../a"},
                          Norm{"x/../../a", "../a"}}) {
        BPath path;
        path.SetFromString(n.text);
        path.Normalize();
        EXPECT_EQ(path.ToString(), n.expected) << n.text;
    }
}

TEST(BPathStructure, ContainersNamesAndExtensions)
{
    BPath monolith;
    // The last element of the file path changes from a file to a monolith, and the inner elements
    // are added behind it. SplitContainerPath cuts at that element and gives it back as an
    // ordinary file.
    ASSERT_TRUE(monolith.MakeMonolithPath(BPath::FromFileSystemPath("/lib/x.qzm"), make({{"in", kPathFolder}, {"a.wav", kPathFile}})));
    EXPECT_EQ(monolith.GetType(), BPath::kTypeMonolith);
    BPath file;
    BPath inner;
    ASSERT_TRUE(monolith.SplitContainerPath(file, inner));
    EXPECT_EQ(file.ToString(), "/lib/x.qzm");
    EXPECT_EQ(inner.ToString(), "in/a.wav");
    // The outputs still hold the parts from the successful split above, so the next check shows
    // that a failed split clears them both.
    EXPECT_FALSE(BPath::FromFileSystemPath("/a").SplitContainerPath(file, inner));
    EXPECT_TRUE(file.IsEmpty() && inner.IsEmpty());
    EXPECT_FALSE(monolith.MakeContainerPath(BPath(), inner));

    BPath longname("longname", false);
    // The number limits the whole name, with the extension and its dot included. Limits 3 and 4
    // leave no room beside ".wav". Limit 8 leaves four characters, three of the name and a tilde
    // to show that it was cut: "lon~.wav".
    EXPECT_FALSE(longname.AddExtension("wav", 3));
    EXPECT_FALSE(longname.AddExtension("wav", 4));
    ASSERT_TRUE(longname.AddExtension("wav", 8));
    EXPECT_EQ(longname.GetElementName(0), "lon~.wav");
    EXPECT_EQ(longname.GetExtensionUpper(), "WAV");
    // A leading dot counts differently in the two calls: the text behind it is reported as the
    // extension, yet the base name keeps the whole ".hidden" instead of becoming empty.
    EXPECT_EQ(BPath(".hidden", false).GetExtension(false), "hidden");
    EXPECT_EQ(BPath(".hidden", false).GetBaseName(), ".hidden");
    EXPECT_EQ(BPath("a.tar.gz", false).WithoutExtension().GetElementName(0), "a.tar");
    EXPECT_EQ(BPath("a.gz", true).GetExtension(true), "");
    BPath replaced("a.wav", false);
    // The new extension may come with its dot; it is not doubled.
    ASSERT_TRUE(replaced.ReplaceExtension(".aif"));
    EXPECT_EQ(replaced.GetElementName(0), "a.aif");

    // The first call converts only marked names that end in .qzx, in upper or lower case, and the
    // second converts whatever marked names are left, even the empty one. Once the first has run,
    // "a.QZX" has lost its brackets and passes through the second unchanged.
    BPath marked = make({{"<<<>>>", kPathFolder}, {"<<<a.QZX>>>", kPathFolder}, {"<<<b.qzm>>>", kPathFolder}});
    EXPECT_TRUE(marked.ResolveQzxMarkers());
    EXPECT_EQ(describe(marked), "2:<<<>>> 8:a.QZX 2:<<<b.qzm>>> ");
    marked.ResolveMonolithMarkers();
    EXPECT_EQ(describe(marked), "8: 8:a.QZX 8:b.qzm ");

    BPath unsafe = make({{"a:b", kPathFolder}, {"c*d.e", kPathFile}});
    unsafe.SanitizeFileName(true);
    EXPECT_EQ(describe(unsafe), "2:a_b 4:c_d_e ");

    const BPath a = make({{"", kPathRoot}, {"x", kPathFolder}});
    const BPath b = make({{"", kPathRoot}, {"x", kPathFile}});
    // The two paths differ just in the kind of the last element, which operator< does not rank.
    // Neither is less than the other, so an ordered container using this operator would treat them
    // as the same key.
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(BPath("a", false).LessByName(BPath("b", false)));
    EXPECT_TRUE(a.StartsWith(BPath(), false));
    EXPECT_FALSE(make({{"x", kPathFolder}, {"y", kPathFile}}).StartsWith(make({{"x", kPathFolder}}), true));
}

TEST(BPathStructure, PlaceholdersResolveAgainstExistingFolders)
{
    testing_support::TempFolder temp;
    const BPath library = BPath::FromFileSystemPath(temp.path(), true);
    const BPath placeholder = make({{"", kPathLibraryCoded, 7}, {"Samples", kPathFolder}, {"a.wav", kPathFile}});
    EXPECT_EQ(placeholder.ResolvePlaceholder(library).ToFileSystemPath(), temp.path() / "Samples/a.wav");
    // A folder that does not exist is no error: the placeholder comes back as it was and can be
    // resolved later against another folder.
    EXPECT_TRUE(placeholder.ResolvePlaceholder(BPath::FromFileSystemPath(temp.path() / "missing", true)).IsEqual(placeholder, false));

    struct Provider : BPathFolderProvider {
        BPath folder;
        // An empty path means that the library is not known, and ResolveAgainstLibrary then
        // returns the placeholder unchanged, as the check with id 8 shows.
        BPath GetLibraryFolder(int32_t id, int32_t) const override { return id == 7 ? folder : BPath(); }
        BPath GetCommonFilesFolder() const override { return folder; }
    } provider;
    provider.folder = library;
    // Installs a pointer to a local object in static state. It has to be reset before this test
    // ends, so the checks in between use EXPECT, which does not return early, and a new one should
    // not be an ASSERT.
    BPath::SetFolderProvider(&provider);
    EXPECT_EQ(placeholder.ResolveAgainstLibrary(7, 0).ToFileSystemPath(), temp.path() / "Samples/a.wav");
    EXPECT_TRUE(placeholder.ResolveAgainstLibrary(8, 0).IsEqual(placeholder, false));
    BPath::SetFolderProvider(nullptr);
    EXPECT_TRUE(placeholder.ResolveAgainstCommonFiles().IsEqual(placeholder, false));

    BPath relative;
    // The prefix gives way to a single unnumbered library element, so the result no longer depends
    // on where the library lies on this machine.
    BPath::FromFileSystemPath(temp.path() / "Samples/a.wav").ReplacePrefix(library, relative, true);
    EXPECT_EQ(describe(relative), "11: 2:Samples 4:a.wav ");

    // Anything but a prefix, or a missing base when it must exist, gives a copy.
    const BPath outside = BPath::FromFileSystemPath(temp.path().parent_path() / "other" / "a.wav");
    const BPath missingBase = BPath::FromFileSystemPath(temp.path() / "missing", true);
    const BPath belowMissing = BPath::FromFileSystemPath(temp.path() / "missing" / "a.wav");
    const BPath notRooted = make({{"Samples", kPathFolder}, {"a.wav", kPathFile}});
    // The cases in turn: a path outside the base, the same without asking for an existing base, a
    // base that has to exist and does not, a path without a root, and a base that is longer than
    // the path.
    for (const auto& [path, base, mustExist] :
         {std::tuple{outside, library, true}, std::tuple{outside, library, false},
          std::tuple{belowMissing, missingBase, true}, std::tuple{notRooted, library, false},
          std::tuple{library, BPath::FromFileSystemPath(temp.path() / "Samples", true), false}}) {
        // The output starts out as another path, so an implementation that left it alone when
        // nothing matches would be caught.
        BPath copy = placeholder;
        path.ReplacePrefix(base, copy, mustExist);
        EXPECT_TRUE(copy.IsEqual(path, false)) << describe(path) << " against " << describe(base);
    }
    BPath relativeToMissing;
    // The same path and base as in the list above, but without the demand that the base exists, so
    // the prefix match alone decides and the replacement takes place.
    belowMissing.ReplacePrefix(missingBase, relativeToMissing, false);
    EXPECT_EQ(describe(relativeToMissing), "11: 4:a.wav ");
}

TEST(BPathFileSystem, ConversionAndOperations)
{
    // Only plain paths on this system's root convert.
    EXPECT_EQ(BPath::FromFileSystemPath("/a/b.wav").ToFileSystemPath(), "/a/b.wav");
    EXPECT_EQ(BPath::FromFileSystemPath("/a/b/").ToFileSystemPath(), "/a/b/");
    EXPECT_EQ(BPath::FromFileSystemPath("rel/x").ToFileSystemPath(), "rel/x");
    // None of these is a path here: a drive letter, a name that contains a separator and could
    // climb out of its folder, a placeholder that was not resolved, and nothing at all.
    for (const BPath& refused : {make({{"E", kPathRoot}, {"x", kPathFile}}), make({{"", kPathRoot}, {"a/..", kPathFile}}),
                                 make({{"", kPathLibraryUnnumbered}, {"x", kPathFile}}), BPath()}) {
        std::filesystem::path out = "stale";
        // Fails only if the call reports success and also leaves a path behind. After a result of
        // false the old value may still be in the output, so callers must test the result before
        // using it.
        EXPECT_FALSE(refused.ToFileSystemPath(out) && !out.empty()) << describe(refused);
        EXPECT_FALSE(refused.Exists());
    }

    testing_support::TempFolder temp;
    const BPath nested = BPath::FromFileSystemPath(temp.path() / "x" / "y", true);
    EXPECT_EQ(nested.CreateFolders(false), BPath::kResultOk);
    EXPECT_TRUE(nested.IsExistingFolder());
    // The missing parent folder was created along the way in the first call. A second call finds
    // the folder in place and reports kResultFailed, so that result does not mean the folder is
    // absent.
    EXPECT_EQ(nested.CreateFolders(false), BPath::kResultFailed);

    const BPath source = BPath::FromFileSystemPath(temp.path() / "x" / "a.wav");
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before it is examined and moved.
    std::ofstream(source.ToFileSystemPath()) << "data";
    EXPECT_TRUE(source.Exists());
    EXPECT_FALSE(source.IsExistingFolder());
    int64_t time = 0;
    EXPECT_TRUE(source.GetFileTime(time, 2));
    EXPECT_GT(time, 0);
    const BPath target = BPath::FromFileSystemPath(temp.path() / "x" / "y" / "b.wav");
    // The call is made on the destination and takes the source as its argument. Swapping the two
    // would try to move a file that does not exist yet.
    EXPECT_EQ(target.MoveFrom(source), BPath::kResultOk);
    EXPECT_FALSE(source.Exists());
    EXPECT_EQ(target.MoveFrom(source), BPath::kResultSystemFailure);
    EXPECT_EQ(target.DeleteFile(), BPath::kResultOk);
    EXPECT_FALSE(target.Exists());
    // Deleting a file that is already gone counts as success, whereas moving one that is gone is a
    // system failure.
    EXPECT_EQ(target.DeleteFile(), BPath::kResultOk);
}

} // namespace

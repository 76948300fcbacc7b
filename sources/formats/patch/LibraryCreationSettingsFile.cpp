/*
 * Writes the four settings as JSON of a fixed layout and reads them back with a small parser of
 * its own. A read goes from the file's bytes, held to a size limit, through one Reader that walks
 * the text forward without stepping back. The Reader's methods return false on a fault and their
 * callers pass it straight up, so the message kept by the first Fail becomes the returned text.
 * ReadObject hands each value to a callback that must consume it, so one walk serves both the
 * wanted members and the skipped ones.
 */
#include "formats/patch/LibraryCreationSettingsFile.h"

#include "formats/files/BFile.h"
#include "formats/files/BPath.h"
#include "formats/files/BStagedFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <functional>

namespace packaging {

namespace settings_json {

constexpr const char* kRootKey = "lib_creation_settings";
constexpr const char* kLibraryNameKey = "library_name";
constexpr const char* kDestinationKey = "destination_path";
constexpr const char* kSourceKey = "source_path";
constexpr const char* kMonolithNameKey = "monolith_name";
// Deeper members are of no use here, and a bound keeps a hostile file from
// exhausting the stack.
constexpr int kDepthLimit = 32;

// Bytes from 0x80 up pass through unchanged, so UTF-8 text stays UTF-8 and only quotes,
// backslashes and control characters are escaped.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Without the cast, a platform with signed char would see UTF-8 bytes as negative
            // numbers and escape them as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
            else
                out += c;
        }
    }
    return out + "\"";
}

// The lead byte tells the length and each further byte carries six bits: 0x20AC becomes E2 82 AC.
// The caller has already refused 0 and lone surrogates, so neither is checked here.
void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// A JSON reader that walks the text once; the first fault it meets is kept
// with its line.
class Reader {
public:
    // Only a reference is kept, so the text must outlive the reader.
    explicit Reader(const std::string& text) : text_(text) {}

    const std::string& Error() const { return error_; }

    bool Fail(const std::string& what)
    {
        if (error_.empty())
            error_ = fmt::format("{} (line {})", what, 1 + std::count(text_.begin(), text_.begin() + long(pos_), '\n'));
        return false;
    }

    void SkipBlanks()
    {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                                       text_[pos_] == '\r'))
            ++pos_;
    }
    // The next character after blanks, 0 at the end.
    char Peek()
    {
        SkipBlanks();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    bool Expect(char c)
    {
        if (Peek() == c) {
            ++pos_;
            return true;
        }
        // Peek has already passed the blanks, so the position alone tells a text that has ended
        // from one with a wrong character.
        return pos_ >= text_.size() ? Fail("the text ends too early") : Fail(fmt::format("'{}' is missing", c));
    }
    // Peek also gives 0 for a NUL byte inside the text, so the position has to confirm the end.
    // Peek runs first because trailing blanks still count as the end.
    bool AtEnd() { return Peek() == '\0' && pos_ >= text_.size(); }

    // Decodes a quoted text into `out` and leaves the position behind the closing quote. On a
    // fault `out` may hold the part decoded so far.
    bool ReadString(std::string& out)
    {
        out.clear();
        if (!Expect('"'))
            return false;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"')
                return true;
            // This also refuses a raw line break, so a missing closing quote is found on its own
            // line rather than further down the file.
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail("a text holds a control character");
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character leaves the loop and is reported as a text without
            // an end.
            if (pos_ >= text_.size())
                break;
            switch (const char e = text_[pos_++]) {
            case '"': case '\\': case '/': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u':
                if (!ReadEscapedCode(out))
                    return false;
                break;
            default: return Fail(fmt::format("'\\{}' is no escape", e));
            }
        }
        return Fail("a text does not end");
    }

    // Calls `member` with each key, the reader standing before its value.
    bool ReadObject(int depth, const std::function<bool(const std::string& key, int depth)>& member)
    {
        if (depth > kDepthLimit)
            return Fail("the members nest too deep");
        if (!Expect('{'))
            return false;
        if (Peek() == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            std::string key;
            if (!ReadString(key) || !Expect(':') || !member(key, depth + 1))
                return false;
            if (Peek() == ',') {
                ++pos_;
                continue;
            }
            return Expect('}');
        }
    }

    // Checks a value's syntax while discarding it, so a malformed member is refused even when its
    // key is of no interest. The depth test here bounds arrays too, as SkipArray has none of its
    // own and comes back through this method for its elements.
    bool SkipValue(int depth)
    {
        if (depth > kDepthLimit)
            return Fail("the members nest too deep");
        std::string ignored;
        switch (Peek()) {
        case '"': return ReadString(ignored);
        case '{': return ReadObject(depth, [this](const std::string&, int inner) { return SkipValue(inner); });
        case '[': return SkipArray(depth);
        case 't': return SkipWord("true");
        case 'f': return SkipWord("false");
        case 'n': return SkipWord("null");
        case '\0': return Fail("the text ends too early");
        default: return SkipNumber();
        }
    }

private:
    bool ReadHex(uint32_t& code)
    {
        // Checked once for all four digits, so the loop can index without a test. It also leaves
        // the position at most at the text's end, which the comparison in ReadEscapedCode relies
        // on.
        if (pos_ + 4 > text_.size())
            return Fail("a \\u escape is cut short");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[pos_++];
            const int digit = h >= '0' && h <= '9'   ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return Fail("a \\u escape holds no hexadecimal number");
            // Each digit shifts the earlier ones up by four bits: "20AC" grows through 0x2, 0x20
            // and 0x20A to 0x20AC.
            code = code * 16 + uint32_t(digit);
        }
        return true;
    }
    bool ReadEscapedCode(std::string& out)
    {
        uint32_t code = 0;
        if (!ReadHex(code))
            return false;
        // The second half of a surrogate pair cannot come first; a valid one is consumed together
        // with its first half below.
        if (code >= 0xDC00 && code <= 0xDFFF)
            return Fail("a \\u escape is half a character");
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (text_.compare(pos_, 2, "\\u") != 0)
                return Fail("a \\u escape is half a character");
            pos_ += 2;
            uint32_t low = 0;
            if (!ReadHex(low))
                return false;
            if (low < 0xDC00 || low > 0xDFFF)
                return Fail("a \\u escape is half a character");
            // Each half carries ten bits above 0x10000: D83D and DE00 give 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        // A raw NUL is already refused as a control character, so with this test no decoded text
        // can hold one.
        if (code == 0)
            return Fail("a text holds a NUL character");
        AppendUtf8(out, code);
        return true;
    }
    bool SkipArray(int depth)
    {
        if (!Expect('['))
            return false;
        if (Peek() == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            if (!SkipValue(depth + 1))
                return false;
            if (Peek() == ',') {
                ++pos_;
                continue;
            }
            return Expect(']');
        }
    }
    // Matches the word's letters only. In "truex" the x is left standing and fails when the caller
    // looks for a comma or a closing bracket.
    bool SkipWord(const char* word)
    {
        const std::string expected(word);
        if (text_.compare(pos_, expected.size(), expected) != 0)
            return Fail("a value is not JSON");
        pos_ += expected.size();
        return true;
    }
    // False when no digit stands here, which is how SkipNumber refuses "-", "1." and "1e".
    bool Digits()
    {
        const size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
            ++pos_;
        return pos_ > start;
    }
    bool SkipNumber()
    {
        if (pos_ < text_.size() && text_[pos_] == '-')
            ++pos_;
        // Taken after the sign, so "-05" is judged like "05": two digits starting with 0 are
        // refused, while "0" and "0.5" pass because the digit run is one long.
        const bool leadingZero = pos_ < text_.size() && text_[pos_] == '0';
        const size_t start = pos_;
        if (!Digits() || (leadingZero && pos_ - start > 1))
            return Fail("a value is not JSON");
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (!Digits())
                return Fail("a value is not JSON");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-'))
                ++pos_;
            if (!Digits())
                return Fail("a value is not JSON");
        }
        return true;
    }

    const std::string& text_;
    size_t pos_ = 0;
    std::string error_;
};

// A text member: the reader before its value.
bool ReadText(Reader& reader, const char* key, std::string& out)
{
    // null, numbers and other kinds are refused rather than converted.
    return reader.Peek() == '"' ? reader.ReadString(out) : reader.Fail(fmt::format("\"{}\" is not a text", key));
}

// A path member: an object whose first member holds the path's text.
bool ReadPath(Reader& reader, const char* key, int depth, std::string& out)
{
    if (reader.Peek() != '{')
        return reader.Fail(fmt::format("\"{}\" is not an object", key));
    // Doubles as the record of whether a member was met: an empty object never clears it and is
    // refused at the end. Members after the first are skipped but still checked.
    bool first = true;
    if (!reader.ReadObject(depth, [&](const std::string&, int inner) {
            if (!first)
                return reader.SkipValue(inner);
            first = false;
            return ReadText(reader, key, out);
        }))
        return false;
    return !first || reader.Fail(fmt::format("\"{}\" holds no path", key));
}

// Files are named by their name alone: the user has just chosen them.
std::string NameOf(const BPath& file)
{
    return file.GetFileName().ToString();
}

} // namespace settings_json

std::string LibraryCreationSettingsFileName(const std::string& libraryName)
{
    return libraryName.empty() ? std::string("settings") : libraryName + "_settings";
}

// Doubled braces stand for single ones in the format string. The values go in through Quoted,
// which adds their quotes, so their placeholders have none.
std::string FormatLibraryCreationSettings(const LibraryCreationSettings& settings)
{
    using settings_json::Quoted;
    return fmt::format("{{\n"
                       "    \"{}\": {{\n"
                       "        \"{}\": {},\n"
                       "        \"{}\": {{\n"
                       "            \"value0\": {}\n"
                       "        }},\n"
                       "        \"{}\": {{\n"
                       "            \"value0\": {}\n"
                       "        }},\n"
                       "        \"{}\": {}\n"
                       "    }}\n"
                       "}}\n",
                       settings_json::kRootKey, settings_json::kLibraryNameKey, Quoted(settings.libraryName),
                       settings_json::kDestinationKey, Quoted(settings.destinationFolder), settings_json::kSourceKey,
                       Quoted(settings.sourceFolder), settings_json::kMonolithNameKey, Quoted(settings.monolithName));
}

std::string ParseLibraryCreationSettings(const std::string& text, LibraryCreationSettings& settings)
{
    using namespace settings_json;
    Reader reader(text);
    // Values land in this copy while the text is still being judged; the caller's settings are
    // assigned only after every check has passed.
    LibraryCreationSettings read = settings;
    struct Field {
        const char* key;
        std::string* value;
        bool path;
        bool found = false;
    };
    // The pointers lead into `read`, so filling a field fills the copy. The table's order also
    // decides which missing member is named first.
    Field fields[] = {{kLibraryNameKey, &read.libraryName, false},
                      {kDestinationKey, &read.destinationFolder, true},
                      {kSourceKey, &read.sourceFolder, true},
                      {kMonolithNameKey, &read.monolithName, false}};
    bool rootFound = false;
    const auto readSettings = [&](int depth) {
        if (reader.Peek() != '{')
            return reader.Fail(fmt::format("\"{}\" is not an object", kRootKey));
        return reader.ReadObject(depth, [&](const std::string& key, int inner) {
            for (Field& field : fields) {
                // A field already found no longer matches, so a repeated key falls through to
                // SkipValue and the first occurrence counts.
                if (key != field.key || field.found)
                    continue;
                field.found = true;
                return field.path ? ReadPath(reader, field.key, inner, *field.value)
                                  : ReadText(reader, field.key, *field.value);
            }
            return reader.SkipValue(inner);
        });
    };
    // Tested before ReadObject to give a plainer message than a missing brace. A text of blanks
    // alone is not empty and gets the second message.
    if (reader.Peek() != '{')
        return text.empty() ? "the file is empty" : "the text is not a JSON object";
    const bool parsed = reader.ReadObject(0, [&](const std::string& key, int depth) {
        // A second root object is skipped like a foreign member, so the first one decides.
        if (key != kRootKey || rootFound)
            return reader.SkipValue(depth);
        rootFound = true;
        return readSettings(depth);
    });
    if (!parsed)
        return reader.Error();
    if (!reader.AtEnd()) {
        // Goes through Fail so that the message gains the line where the surplus begins.
        reader.Fail("more follows the JSON object");
        return reader.Error();
    }
    if (!rootFound)
        return fmt::format("\"{}\" is missing", kRootKey);
    for (const Field& field : fields)
        if (!field.found)
            return fmt::format("\"{}\" is missing", field.key);
    settings = read;
    return std::string();
}

std::string WriteLibraryCreationSettings(const BPath& file, const LibraryCreationSettings& settings)
{
    const std::string text = FormatLibraryCreationSettings(settings);
    BStagedFile staged(file, true);
    // The order matters: the commit is reached only when the file opened and took every byte, so a
    // short write is never committed.
    if (!staged.Open() || staged.File().Write(text.data(), text.size()) != text.size() || !staged.Commit())
        return fmt::format("The settings could not be written to \"{}\".", settings_json::NameOf(file));
    return std::string();
}

std::string ReadLibraryCreationSettings(const BPath& file, LibraryCreationSettings& settings)
{
    BFile in;
    uint64_t size = 0;
    if (in.Open(file, false, false, 0, &size, nullptr) != kFileOK)
        return fmt::format("\"{}\" could not be opened.", settings_json::NameOf(file));
    // Comes before the buffer is made, so the file's size cannot force a large allocation.
    if (size > kLibrarySettingsFileLimit)
        return fmt::format("\"{}\" is too large to be a library settings file.", settings_json::NameOf(file));
    std::string text(size, '\0');
    if (in.Read(text.data(), size) != size)
        return fmt::format("\"{}\" could not be read.", settings_json::NameOf(file));
    // Parsing changes `settings` only on success, so a refusal can be returned without restoring
    // anything.
    if (const std::string refused = ParseLibraryCreationSettings(text, settings); !refused.empty())
        return fmt::format("\"{}\" is not a library settings file: {}.", settings_json::NameOf(file), refused);
    return std::string();
}

} // namespace packaging

/*
 * Builds events as nested value maps and turns such values into JSON text and back. toJson makes a
 * cleaned copy, writeJson prints a value as compact text, and parseJson reads text through
 * JsonReader, a cursor moving once over the input. cleanUtf8 serves both directions: toJson
 * applies it to texts and keys, the reader to each string it finishes. writeJson itself does not
 * clean, so a value that may hold malformed text has to pass toJson first. Some kinds change on a
 * round trip, as JSON booleans are read as integers.
 */
#include "usagedata/TrackingEvent.h"

#include "usagedata/UsageVocabulary.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ov::zelk {

Event::Event(std::string name, bool keepOnFailure_) : keepOnFailure(keepOnFailure_)
{
    body = ValueMap{{vocabulary::kEvent, Value(std::move(name))}, {vocabulary::kProperties, Value(ValueMap{})}};
}

Value& Event::property(const std::string& name)
{
    // Throws if body is no longer a map with a properties map inside, the shape the constructor
    // gives it. The lookup below adds an empty value for an unknown name, so hasProperty is the
    // way to test for one.
    ValueMap& properties = std::get<ValueMap>(std::get<ValueMap>(body.value).at(vocabulary::kProperties).value);
    return properties[name];
}

bool Event::hasProperty(const std::string& name) const
{
    const ValueMap* members = body.get<ValueMap>();
    if (members == nullptr)
        return false;
    const auto found = members->find(vocabulary::kProperties);
    const ValueMap* properties = found == members->end() ? nullptr : found->second.get<ValueMap>();
    return properties != nullptr && properties->count(name) != 0;
}

// Copies well-formed sequences and leaves out the rest without a replacement character. For the
// bytes C3 A9 the lead gives 3, then 3 * 64 + 0x29 = 0xE9, which is in range, so both bytes are
// kept.
std::string cleanUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const auto lead = uint8_t(text[at]);
        if (lead < 0x80) {
            out += char(lead);
            ++at;
            continue;
        }
        // C0, C1, F5 and above and stray continuation bytes cannot start a sequence; they get 0
        // and are skipped one at a time.
        const size_t extra = lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2
                                                          : lead >= 0xF0 && lead <= 0xF4   ? 3
                                                                                           : 0;
        if (extra == 0) {
            ++at;
            continue;
        }
        uint32_t codePoint = lead & (0x3F >> extra);
        size_t next = at + 1;
        bool complete = true;
        for (size_t i = 0; i < extra; ++i, ++next) {
            if (next >= text.size()) {
                complete = false;
                break;
            }
            const auto continuation = uint8_t(text[next]);
            if (continuation < 0x80 || continuation > 0xBF) {
                // The offending byte goes with the lead byte.
                ++next;
                complete = false;
                break;
            }
            codePoint = (codePoint << 6) | (continuation & 0x3F);
        }
        // Sorts out sequences whose bytes look right but whose code point is not allowed: E0 80 80
        // decodes to 0, below 0x800; ED A0 80 is the surrogate 0xD800; F4 90 80 80 is 0x110000,
        // past the last code point.
        const uint32_t shortest = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (complete && codePoint >= shortest && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF))
            out.append(text.substr(at, next - at));
        at = std::min(next, text.size());
    }
    return out;
}

Value toJson(const Value& value)
{
    switch (value.kind()) {
    case Value::kDouble:
        // JSON has no infinity or NaN, so these become the empty value, which prints as null.
        return std::isfinite(*value.get<double>()) ? value : Value();
    case Value::kText:
        return cleanUtf8(*value.get<std::string>());
    case Value::kList: {
        ValueVector list;
        for (const Value& entry : *value.get<ValueVector>())
            list.push_back(toJson(entry));
        return list;
    }
    case Value::kMap: {
        ValueMap map;
        // Keys that differ just in malformed bytes become one after cleaning, and the later member
        // in map order wins.
        for (const auto& [key, member] : *value.get<ValueMap>())
            map[cleanUtf8(key)] = toJson(member);
        return map;
    }
    default:
        return value;
    }
}

namespace {

void appendJsonText(std::string& out, const std::string& text)
{
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // The cast matters: where char is signed, the bytes of multi-byte characters are
            // negative and would be escaped as control characters.
            if (uint8_t(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(uint8_t(c)));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendJson(std::string& out, const Value& value)
{
    switch (value.kind()) {
    case Value::kEmpty: out += "null"; break;
    case Value::kSigned: out += std::to_string(*value.get<int64_t>()); break;
    case Value::kUnsigned: out += std::to_string(*value.get<uint64_t>()); break;
    case Value::kDouble: {
        const double number = *value.get<double>();
        if (!std::isfinite(number)) {
            out += "null";
            break;
        }
        char text[32];
        // 17 significant digits bring a double back exactly. The kind can still change: 2.0 prints
        // as "2" and is parsed back as an integer.
        std::snprintf(text, sizeof text, "%.17g", number);
        out += text;
        break;
    }
    case Value::kText: appendJsonText(out, *value.get<std::string>()); break;
    case Value::kList: {
        out += '[';
        bool first = true;
        for (const Value& entry : *value.get<ValueVector>()) {
            if (!first)
                out += ',';
            first = false;
            appendJson(out, entry);
        }
        out += ']';
        break;
    }
    case Value::kMap: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : *value.get<ValueMap>()) {
            if (!first)
                out += ',';
            first = false;
            appendJsonText(out, key);
            out += ':';
            appendJson(out, member);
        }
        out += '}';
        break;
    }
    }
}

// A recursive-descent reader of one JSON text; nesting is bounded so that a
// hostile file cannot exhaust the stack.
class JsonReader {
public:
    // Keeps a view, so the text must outlive the reader. A failed read leaves at_ wherever it
    // stopped, so a reader serves one document.
    explicit JsonReader(std::string_view text) : text_(text) {}

    bool readDocument(Value& out)
    {
        if (!readValue(out, 0))
            return false;
        // Anything but blanks after the first value fails the text, such as the second number in
        // "1 2".
        skipBlanks();
        return at_ == text_.size();
    }

private:
    // The outermost value has depth 0, so a value inside 64 containers is read and one inside 65
    // fails the whole text.
    static constexpr int kMaxDepth = 64;

    void skipBlanks()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    bool take(char c)
    {
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool takeWord(std::string_view word)
    {
        // What follows the word is not looked at: in "nullx" the word is taken, and the "x" fails
        // in the caller, which expects a separator or the end.
        if (text_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

    bool readValue(Value& out, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        skipBlanks();
        if (at_ >= text_.size())
            return false;
        const char c = text_[at_];
        if (c == '{')
            return readObject(out, depth);
        if (c == '[')
            return readArray(out, depth);
        if (c == '"') {
            std::string text;
            if (!readText(text))
                return false;
            out = std::move(text);
            return true;
        }
        if (takeWord("null")) {
            out = Value();
            return true;
        }
        if (takeWord("true")) {
            // true and false become 1 and 0, so writeJson gives a boolean back as a number.
            out = int64_t(1);
            return true;
        }
        if (takeWord("false")) {
            out = int64_t(0);
            return true;
        }
        return readNumber(out);
    }

    bool readObject(Value& out, int depth)
    {
        ++at_;
        ValueMap map;
        // Tested before the loop because each round demands a key; for the same reason a trailing
        // comma is an error.
        if (take('}')) {
            out = std::move(map);
            return true;
        }
        do {
            skipBlanks();
            std::string key;
            // The quote is checked first, since readText steps over one character without looking.
            if (at_ >= text_.size() || text_[at_] != '"' || !readText(key) || !take(':'))
                return false;
            // A repeated key reads into the same slot, so its last value stays.
            if (!readValue(map[key], depth + 1))
                return false;
        } while (take(','));
        if (!take('}'))
            return false;
        out = std::move(map);
        return true;
    }

    bool readArray(Value& out, int depth)
    {
        ++at_;
        ValueVector list;
        if (take(']')) {
            out = std::move(list);
            return true;
        }
        do {
            // The new element is filled in place; a nested array grows a list of its own, so the
            // reference stays valid during the call.
            if (!readValue(list.emplace_back(), depth + 1))
                return false;
        } while (take(','));
        if (!take(']'))
            return false;
        out = std::move(list);
        return true;
    }

    // 0x20AC falls in the three-byte range and becomes E2 82 AC: the top 4 bits, then 6 and 6. The
    // caller must keep surrogates out, as readText does.
    static void appendUtf8(std::string& out, uint32_t codePoint)
    {
        if (codePoint < 0x80) {
            out += char(codePoint);
        } else if (codePoint < 0x800) {
            out += char(0xC0 | (codePoint >> 6));
            out += char(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            out += char(0xE0 | (codePoint >> 12));
            out += char(0x80 | ((codePoint >> 6) & 0x3F));
            out += char(0x80 | (codePoint & 0x3F));
        } else {
            out += char(0xF0 | (codePoint >> 18));
            out += char(0x80 | ((codePoint >> 12) & 0x3F));
            out += char(0x80 | ((codePoint >> 6) & 0x3F));
            out += char(0x80 | (codePoint & 0x3F));
        }
    }

    bool readHex4(uint32_t& out)
    {
        if (at_ + 4 > text_.size())
            return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                           : c >= 'A' && c <= 'F'   ? c - 'A' + 10
                                                                                    : -1;
            if (digit < 0)
                return false;
            out = out * 16 + uint32_t(digit);
        }
        return true;
    }

    bool readText(std::string& out)
    {
        ++at_;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                // Cleaned once the text is whole, since a multi-byte character arrives byte by
                // byte.
                out = cleanUtf8(out);
                return true;
            }
            if (uint8_t(c) < 0x20)
                return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size())
                return false;
            const char escape = text_[at_++];
            switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t unit = 0;
                if (!readHex4(unit))
                    return false;
                // A high unit joins the low one after it: D83D and DE00 give 0x10000 + 0x3D *
                // 0x400 + 0x200 = 0x1F600. A unit without its partner adds nothing, and an escape
                // read in the partner's place is dropped with it.
                if (unit >= 0xD800 && unit <= 0xDBFF && text_.substr(at_, 2) == "\\u") {
                    at_ += 2;
                    uint32_t low = 0;
                    if (!readHex4(low))
                        return false;
                    if (low >= 0xDC00 && low <= 0xDFFF)
                        appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                } else if (unit < 0xD800 || unit > 0xDFFF) {
                    appendUtf8(out, unit);
                }
                break;
            }
            default: return false;
            }
        }
        return false;
    }

    bool readNumber(Value& out)
    {
        const size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-')
            ++at_;
        bool integral = true;
        size_t digits = 0;
        // Collects a rough span and leaves the syntax to the conversions below: "1.2.3" is taken
        // whole and fails because strtod stops at the second point. A further sign counts only
        // once a '.', 'e' or 'E' was seen, so "1-2" ends after the "1".
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c >= '0' && c <= '9') {
                ++digits;
            } else if (c == '.' || c == 'e' || c == 'E' || ((c == '+' || c == '-') && integral == false)) {
                integral = false;
            } else {
                break;
            }
            ++at_;
        }
        if (digits == 0)
            return false;
        const std::string number(text_.substr(start, at_ - start));
        char* end = nullptr;
        errno = 0;
        if (integral && number[0] == '-') {
            const long long parsed = std::strtoll(number.c_str(), &end, 10);
            // A number below the signed range sets errno, falls through to strtod and is kept as a
            // double, with less precision.
            if (errno == 0) {
                out = int64_t(parsed);
                return *end == '\0';
            }
        } else if (integral) {
            // Read as unsigned to reach the upper half: 9223372036854775807 stays signed,
            // 9223372036854775808 becomes unsigned, and 18446744073709551616 falls through to a
            // double.
            const unsigned long long parsed = std::strtoull(number.c_str(), &end, 10);
            if (errno == 0) {
                // Integers that fit keep the signed kind, as the events made them.
                out = parsed <= uint64_t(INT64_MAX) ? Value(int64_t(parsed)) : Value(uint64_t(parsed));
                return *end == '\0';
            }
        }
        errno = 0;
        const double parsed = std::strtod(number.c_str(), &end);
        out = parsed;
        // 1e999 becomes infinity and is refused here, since writeJson could give it back only as
        // null.
        return *end == '\0' && std::isfinite(parsed);
    }

    std::string_view text_;
    size_t at_ = 0;
};

} // namespace

std::string writeJson(const Value& payload)
{
    std::string out;
    appendJson(out, payload);
    return out;
}

bool parseJson(std::string_view text, Value& out)
{
    // Read into a local value, so out keeps its old content when the text is bad.
    Value parsed;
    if (!JsonReader(text).readDocument(parsed))
        return false;
    out = std::move(parsed);
    return true;
}

} // namespace ov::zelk

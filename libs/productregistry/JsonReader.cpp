/*
 * Reads JSON text into a tree of objects, arrays and plain values. Parser goes down the text once
 * with a single position, at_, and each parse method either takes its part and moves on or returns
 * nothing with at_ where it was, so parseValue can try one kind after another. Once a part has
 * clearly begun, a mismatch throws ExpectationFailure instead, which parseJSON turns into false.
 * The first object or array opened is owned by the caller's root, the nested ones by shared
 * handles.
 */
#include "productregistry/JsonReader.h"

#include "gp/FileStream.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace OV::VT3 {

namespace JSON {

// Gives false both for a missing member and for one of another kind, and leaves text as it was.
bool Object::getString(const std::string& name, std::string& text) const
{
    const auto found = members.find(name);
    if (found == members.end() || found->second.asString() == nullptr)
        return false;
    text = *found->second.asString();
    return true;
}

// Hands out a shared handle, not a copy of the elements, so the array stays alive as long as the
// caller holds it.
bool Object::getArray(const std::string& name, std::shared_ptr<Array>& array) const
{
    const auto found = members.find(name);
    if (found == members.end() || found->second.asArray() == nullptr)
        return false;
    array = *found->second.asArray();
    return true;
}

} // namespace JSON

namespace {

// A mismatch after a required part: the whole parse fails.
struct ExpectationFailure {};

class Parser {
public:
    Parser(std::string_view text, std::unique_ptr<JSON::ObjectBase>& root) : text_(text), root_(root) {}

    // The value must reach the end of the text: "{} x" fails. A bare value such as 42 succeeds but
    // leaves root empty, as no node was opened.
    bool document()
    {
        std::optional<JSON::Value> value = parseValue();
        return value.has_value() && at_ == text_.size();
    }

private:
    bool atEnd() const { return at_ >= text_.size(); }
    // At the end this gives a zero character, which matches none of the characters tested for, so
    // callers need no end check of their own.
    char peek() const { return atEnd() ? '\0' : text_[at_]; }

    void whiteSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n'))
            ++at_;
    }

    // Compares a prefix and does not look at what follows: "trueX" matches "true", and the
    // leftover "X" makes the caller fail.
    bool word(std::string_view w)
    {
        if (text_.substr(at_, w.size()) != w)
            return false;
        at_ += w.size();
        return true;
    }

    // For places where going back makes no sense; the throw leaves all nested calls at once.
    void expect(bool matched) const
    {
        if (!matched)
            throw ExpectationFailure{};
    }

    std::optional<std::string> parseString()
    {
        if (peek() != '"')
            return std::nullopt;
        ++at_;
        std::string text;
        for (;;) {
            expect(!atEnd());
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return text;
            }
            if (c == '\\') {
                ++at_;
                expect(peek() == '\\' || peek() == '"');
                text += text_[at_++];
                continue;
            }
            // A line end inside a text: the closing quote is missing.
            expect(c != '\r' && c != '\n');
            text += c;
            ++at_;
        }
    }

    // Lowers the text but not w, so w has to be given in lower case.
    bool caseInsensitiveWord(std::string_view w)
    {
        if (text_.size() - at_ < w.size())
            return false;
        for (size_t i = 0; i < w.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(text_[at_ + i])) != w[i])
                return false;
        at_ += w.size();
        return true;
    }

    // Takes more than JSON allows: a leading plus, ".5", "5.", and nan or infinity in any case.
    // The loops find where the number ends, and from_chars then converts just that range.
    std::optional<double> parseNumber()
    {
        const size_t start = at_;
        bool negative = false;
        if (peek() == '+' || peek() == '-') {
            negative = peek() == '-';
            ++at_;
        }
        if (caseInsensitiveWord("nan")) {
            // A payload as in "nan(123)" is skipped. Without the closing bracket the "(" stays
            // unread and the caller stumbles over it.
            if (peek() == '(') {
                const size_t close = text_.find(')', at_);
                if (close != std::string_view::npos)
                    at_ = close + 1;
            }
            return std::numeric_limits<double>::quiet_NaN();
        }
        // The long word comes first: "inf" would match the start of "infinity" and leave "inity"
        // unread.
        if (caseInsensitiveWord("infinity") || caseInsensitiveWord("inf"))
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        const size_t digits = at_;
        while (std::isdigit(static_cast<unsigned char>(peek())))
            ++at_;
        bool any = at_ > digits;
        if (peek() == '.') {
            ++at_;
            const size_t fraction = at_;
            while (std::isdigit(static_cast<unsigned char>(peek())))
                ++at_;
            any = any || at_ > fraction;
        }
        // No digit before or after the point, as in "-" or ".", means this is no number, so a sign
        // already taken is put back.
        if (!any) {
            at_ = start;
            return std::nullopt;
        }
        if (peek() == 'e' || peek() == 'E') {
            const size_t exponent = at_++;
            if (peek() == '+' || peek() == '-')
                ++at_;
            const size_t exponentDigits = at_;
            while (std::isdigit(static_cast<unsigned char>(peek())))
                ++at_;
            // An exponent without digits is not part of the number: for "1e+" the position goes
            // back to the "e" and the value is 1.
            if (at_ == exponentDigits)
                at_ = exponent;
        }
        std::string_view number = text_.substr(start, at_ - start);
        // from_chars accepts a minus but no plus.
        if (!number.empty() && number.front() == '+')
            number.remove_prefix(1);
        double value = 0.0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (error == std::errc::result_out_of_range)
            return negative ? -HUGE_VAL : HUGE_VAL;
        if (error != std::errc() || end != number.data() + number.size()) {
            at_ = start;
            return std::nullopt;
        }
        return value;
    }

    // Nests one level; refuses documents deeper than the limit.
    struct Level {
        explicit Level(size_t& depth) : depth_(depth)
        {
            // Bounds the recursion, and with it the stack a document can use. When this throws,
            // ~Level does not run and depth_ stays one too high, which no longer matters as the
            // parse is over.
            if (++depth_ > JSON::kMaxNesting)
                throw ExpectationFailure{};
        }
        ~Level() { --depth_; }
        size_t& depth_;
    };

    // The node becomes the root when it is the first one opened.
    template <class Node>
    std::shared_ptr<Node> openNode()
    {
        // root_ owns this node, so the handle gets a deleter that does nothing; a normal one would
        // free the node twice. The handle must not be used after root is gone.
        if (root_ == nullptr) {
            root_.reset(new Node);
            return std::shared_ptr<Node>(static_cast<Node*>(root_.get()), [](Node*) {});
        }
        return std::make_shared<Node>();
    }

    std::optional<JSON::Value> parseObject()
    {
        if (peek() != '{')
            return std::nullopt;
        ++at_;
        const Level level(depth_);
        std::shared_ptr<JSON::Object> object = openNode<JSON::Object>();
        bool first = true;
        for (;;) {
            const size_t before = at_;
            if (!first && peek() == ',')
                ++at_;
            whiteSpace();
            std::optional<std::string> name = parseString();
            if (!name) {
                // Puts back a comma that no member followed, so {"a":1,} meets the comma where "}"
                // is expected and fails.
                at_ = before;
                break;
            }
            whiteSpace();
            expect(peek() == ':');
            ++at_;
            std::optional<JSON::Value> value = parseValue();
            expect(value.has_value());
            object->keys.push_back(*name);
            object->members.emplace(std::move(*name), std::move(*value));
            first = false;
        }
        expect(peek() == '}');
        ++at_;
        return JSON::Value(JSON::Value::Kind(std::move(object)));
    }

    std::optional<JSON::Value> parseArray()
    {
        if (peek() != '[')
            return std::nullopt;
        ++at_;
        const Level level(depth_);
        std::shared_ptr<JSON::Array> array = openNode<JSON::Array>();
        bool first = true;
        for (;;) {
            const size_t before = at_;
            if (!first && peek() == ',')
                ++at_;
            std::optional<JSON::Value> value = parseValue();
            if (!value) {
                // As in parseObject, the comma goes back, so [1,] fails while [1,2] passes.
                at_ = before;
                break;
            }
            array->elements.push_back(std::move(*value));
            first = false;
        }
        expect(peek() == ']');
        ++at_;
        return JSON::Value(JSON::Value::Kind(std::move(array)));
    }

    // Skips white space on both sides of the value, so the callers can test for ",", "]" or "}"
    // directly. When no kind fits, the space in front is given back too.
    std::optional<JSON::Value> parseValue()
    {
        const size_t start = at_;
        whiteSpace();
        std::optional<JSON::Value> value = parseObject();
        if (!value)
            value = parseArray();
        if (!value) {
            if (std::optional<std::string> text = parseString())
                value = JSON::Value(JSON::Value::Kind(std::move(*text)));
        }
        if (!value) {
            if (std::optional<double> number = parseNumber())
                value = JSON::Value(JSON::Value::Kind(*number));
        }
        if (!value && word("true"))
            value = JSON::Value(JSON::Value::Kind(true));
        if (!value && word("false"))
            value = JSON::Value(JSON::Value::Kind(false));
        if (!value && word("null"))
            value = JSON::Value();
        if (!value) {
            at_ = start;
            return std::nullopt;
        }
        whiteSpace();
        return value;
    }

    // A view: the text has to outlive the parser.
    std::string_view text_;
    std::unique_ptr<JSON::ObjectBase>& root_;
    size_t at_ = 0;
    size_t depth_ = 0;
};

} // namespace

// After false, root may hold the part read before the mismatch, so the result decides and not
// whether root is set.
bool parseJSON(std::unique_ptr<JSON::ObjectBase>& root, std::string_view text)
{
    root.reset();
    try {
        return Parser(text, root).document();
    } catch (const ExpectationFailure&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool readJSONFile(std::unique_ptr<JSON::ObjectBase>& root, const GP::FilePath& file)
{
    root.reset();
    GP::FileStream stream;
    if (!stream.open(file, GP::kModeRead))
        return false;
    // Checked before the buffer is made, so the file's size cannot ask for more than
    // kMaxJSONFileBytes. An empty file is a failure, with root left empty.
    const int64_t size = stream.storage()->remaining();
    if (size <= 0 || size > kMaxJSONFileBytes)
        return false;
    std::string text(static_cast<size_t>(size), '\0');
    // A short read fails here; otherwise the zeros left in the buffer would be parsed as text.
    if (stream.readBytes(text.data(), text.size()) != text.size())
        return false;
    return parseJSON(root, text);
}

} // namespace OV::VT3

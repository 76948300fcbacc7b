#pragma once
// The registry's reader of small JSON documents (category and resource
// files): a restricted dialect read into a tree of objects and arrays.
// Texts keep their bytes; only \\ and \" are escapes. Members and elements
// need no comma between them, but a comma before a closing bracket is an
// error, as are blanks between empty brackets.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace OV::GP {
class FilePath;
}

namespace OV::VT3::JSON {

class Object;
class Array;

class Value {
public:
    using Kind = std::variant<std::string, double, bool, std::nullptr_t, std::shared_ptr<Object>, std::shared_ptr<Array>>;

    Value() : kind(nullptr) {}
    explicit Value(Kind held) : kind(std::move(held)) {}

    const std::shared_ptr<Object>* asObject() const { return std::get_if<std::shared_ptr<Object>>(&kind); }
    const std::shared_ptr<Array>* asArray() const { return std::get_if<std::shared_ptr<Array>>(&kind); }
    const std::string* asString() const { return std::get_if<std::string>(&kind); }
    const double* asNumber() const { return std::get_if<double>(&kind); }

    Kind kind;
};

class ObjectBase {
public:
    virtual ~ObjectBase() = default;
};

class Object final : public ObjectBase {
public:
    // False, the output unchanged, when there is no such member or it is not a text.
    bool getString(const std::string& name, std::string& text) const;
    bool getArray(const std::string& name, std::shared_ptr<Array>& array) const;

    std::vector<std::string> keys;       // every member name read, duplicates included
    std::map<std::string, Value> members; // the first value of each name
};

class Array final : public ObjectBase {
public:
    std::vector<Value> elements;
};

// Documents nested deeper are refused rather than read on an exhausted stack.
inline constexpr size_t kMaxNesting = 256;

} // namespace OV::VT3::JSON

namespace OV::VT3 {

// The whole text as one document; true only when it matched to its end.
// `root` holds the document's object or array (none for a lone value); after a
// false result it may hold what was read so far.
bool parseJSON(std::unique_ptr<JSON::ObjectBase>& root, std::string_view text);

// A file, or an item inside a file container, read whole and parsed; false
// when it cannot be opened, is empty, is larger than kMaxJSONFileBytes or
// does not parse.
inline constexpr int64_t kMaxJSONFileBytes = int64_t{16} << 20;
bool readJSONFile(std::unique_ptr<JSON::ObjectBase>& root, const GP::FilePath& file);

} // namespace OV::VT3

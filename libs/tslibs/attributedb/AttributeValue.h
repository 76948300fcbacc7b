#pragma once
// A tagged property value as the browser and the database pass it: nothing, an
// integer, a text, a list of texts or a time stamp in microseconds.

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace OV::DB {

struct AttributeValue {
    enum Kind : int32_t { kNone = 0, kInteger = 1, kText = 2, kTextList = 3, kDateTime = 4 };

    static AttributeValue none() { return {}; }
    static AttributeValue integer(int64_t value) { return {kInteger, value, {}, {}}; }
    static AttributeValue text(std::string value) { return {kText, 0, std::move(value), {}}; }
    static AttributeValue textList(std::vector<std::string> values) { return {kTextList, 0, {}, std::move(values)}; }
    static AttributeValue dateTime(int64_t microseconds) { return {kDateTime, microseconds, {}, {}}; }

    // 0 for every kind but an integer.
    int64_t asInteger() const { return kind == kInteger ? number : 0; }

    bool operator==(const AttributeValue&) const = default;
    // Same kinds by value (lists element by element, a shorter prefix first),
    // else by kind.
    bool operator<(const AttributeValue& other) const
    {
        if (kind != other.kind)
            return kind < other.kind;
        switch (kind) {
        case kInteger:
        case kDateTime: return number < other.number;
        case kText: return string < other.string;
        case kTextList: return list < other.list;
        default: return false;
        }
    }

    Kind kind = kNone;
    int64_t number = 0;
    std::string string;
    std::vector<std::string> list;
};

} // namespace OV::DB

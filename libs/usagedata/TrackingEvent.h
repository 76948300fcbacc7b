#pragma once
// An event of the tracking client, {"event": name, "properties": {...}}, and
// its JSON form. A payload (a queued event) is the JSON form held as a value
// again: only null, numbers, valid UTF-8 texts, lists and records remain.

#include "usagedata/UsageValue.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace ov::zelk {

struct Event {
    Event(std::string name, bool keepOnFailure);

    // The slot of a property, inserted empty when missing. Throws
    // std::bad_variant_access when the body is not an event's shape.
    Value& property(const std::string& name);
    bool hasProperty(const std::string& name) const;

    Value body;
    // A failed batch puts the event back, and the exit keeps it in the offline cache.
    bool keepOnFailure = true;
};

// NaN and infinities become empty (null), texts and keys lose what is not
// valid UTF-8; a record's keys that clean to one text keep the later value.
Value toJson(const Value& value);

// Drops every byte that is not part of a valid, shortest-form UTF-8 sequence
// of a non-surrogate code point up to U+10FFFF.
std::string cleanUtf8(std::string_view text);

// The compact JSON text of a payload (no blanks, no line breaks).
std::string writeJson(const Value& payload);
// Parses a JSON text into a payload; false (and `out` untouched) on any error.
bool parseJson(std::string_view text, Value& out);

} // namespace ov::zelk

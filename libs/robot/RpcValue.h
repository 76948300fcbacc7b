#pragma once
// The values of XML-RPC calls: no value, boolean, integer, double, text,
// array and struct, with their XML forms.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace OV::XML {
class Node;
}

namespace ov::robot {

class RpcValue;
using RpcArray = std::vector<RpcValue>;
using RpcStruct = std::map<std::string, RpcValue>;

class RpcValue {
public:
    enum Kind : int32_t { kInvalid = 0, kBoolean, kInteger, kDouble, kText, kArray, kStruct };

    RpcValue() = default;
    RpcValue(bool value) : value_(value) {}
    RpcValue(int32_t value) : value_(value) {}
    RpcValue(double value) : value_(value) {}
    RpcValue(const char* value) : value_(std::string(value)) {}
    RpcValue(std::string value) : value_(std::move(value)) {}
    RpcValue(RpcArray value) : value_(std::move(value)) {}
    RpcValue(RpcStruct value) : value_(std::move(value)) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isInteger() const { return kind() == kInteger; }
    bool isText() const { return kind() == kText; }
    bool isArray() const { return kind() == kArray; }
    int32_t integer() const { return std::get<int32_t>(value_); }
    bool boolean() const { return std::get<bool>(value_); }
    double number() const { return std::get<double>(value_); }
    // The text; any other kind throws RpcFault -32401.
    const std::string& text() const;
    const RpcArray& array() const { return std::get<RpcArray>(value_); }
    RpcArray& array() { return std::get<RpcArray>(value_); }
    const RpcStruct& members() const { return std::get<RpcStruct>(value_); }

    // A short text form for messages.
    std::string describe() const;
    // The <value> element.
    void appendXml(std::string& out) const;
    // From a <value> element; throws RpcFault -32700 for a malformed one.
    static RpcValue fromXml(const OV::XML::Node& value, int32_t depth = 0);

    friend bool operator==(const RpcValue&, const RpcValue&) = default;

private:
    std::variant<std::monostate, bool, int32_t, double, std::string, RpcArray, RpcStruct> value_;
};

// An XML-RPC fault: the call ends with this code and message.
class RpcFault {
public:
    RpcFault(int32_t code, std::string message) : code_(code), message_(std::move(message)) {}
    int32_t code() const { return code_; }
    const std::string& message() const { return message_; }

private:
    int32_t code_;
    std::string message_;
};

void appendEscapedXml(std::string& out, const std::string& text);

} // namespace ov::robot

#include "robot/RpcValue.h"

#include "ovxml/Node.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ov::robot {

namespace {

// Nesting a peer may send: deeper values are refused, never recursed into.
constexpr int32_t kMaxDepth = 32;

[[noreturn]] void malformed(const std::string& what)
{
    throw RpcFault(-32700, "parse error. not well formed: " + what);
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

int32_t parseInteger(const std::string& raw)
{
    const std::string text = trimmed(raw);
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX)
        malformed("integer '" + raw + "'");
    return static_cast<int32_t>(value);
}

} // namespace

const std::string& RpcValue::text() const
{
    if (!isText())
        throw RpcFault(-32401, "Not String, type=" + std::to_string(static_cast<int32_t>(kind())));
    return std::get<std::string>(value_);
}

std::string RpcValue::describe() const
{
    switch (kind()) {
    case kInvalid: return "nil";
    case kBoolean: return boolean() ? "true" : "false";
    case kInteger: return std::to_string(integer());
    case kDouble: {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", number());
        return text;
    }
    case kText: return std::get<std::string>(value_);
    case kArray: return "array of " + std::to_string(array().size());
    case kStruct: return "struct of " + std::to_string(members().size());
    }
    return {};
}

void appendEscapedXml(std::string& out, const std::string& text)
{
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c; break;
        }
    }
}

void RpcValue::appendXml(std::string& out) const
{
    out += "<value>";
    switch (kind()) {
    case kInvalid: out += "<nil/>"; break;
    case kBoolean: out += boolean() ? "<boolean>1</boolean>" : "<boolean>0</boolean>"; break;
    case kInteger: out += "<int>" + std::to_string(integer()) + "</int>"; break;
    case kDouble: {
        // XML-RPC has no NaN or infinity: those are sent as 0.
        const double value = std::isfinite(number()) ? number() : 0.0;
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", value);
        out += "<double>" + std::string(text) + "</double>";
        break;
    }
    case kText:
        out += "<string>";
        appendEscapedXml(out, std::get<std::string>(value_));
        out += "</string>";
        break;
    case kArray:
        out += "<array><data>";
        for (const RpcValue& element : array())
            element.appendXml(out);
        out += "</data></array>";
        break;
    case kStruct:
        out += "<struct>";
        for (const auto& [name, member] : members()) {
            out += "<member><name>";
            appendEscapedXml(out, name);
            out += "</name>";
            member.appendXml(out);
            out += "</member>";
        }
        out += "</struct>";
        break;
    }
    out += "</value>";
}

RpcValue RpcValue::fromXml(const OV::XML::Node& value, int32_t depth)
{
    if (!value.isNamed("value"))
        malformed("<" + value.name() + "> where <value> belongs");
    if (depth > kMaxDepth)
        malformed("values nested too deep");
    OV::XML::Node typed = value;
    if (!typed.toFirstChild())
        return RpcValue(value.text()); // a bare value is a string
    const std::string type = typed.name();
    if (type == "int" || type == "i4")
        return RpcValue(parseInteger(typed.text()));
    if (type == "boolean") {
        const std::string text = trimmed(typed.text());
        if (text != "0" && text != "1")
            malformed("boolean '" + text + "'");
        return RpcValue(text == "1");
    }
    if (type == "double") {
        const std::string text = trimmed(typed.text());
        char* end = nullptr;
        const double number = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0')
            malformed("double '" + text + "'");
        return RpcValue(number);
    }
    if (type == "string")
        return RpcValue(typed.text());
    if (type == "nil")
        return RpcValue();
    if (type == "array") {
        OV::XML::Node data = typed;
        RpcArray elements;
        if (data.toFirstChildNamed("data")) {
            OV::XML::Node element = data;
            if (element.toFirstChild()) {
                do
                    elements.push_back(fromXml(element, depth + 1));
                while (element.toNextSibling());
            }
        }
        return RpcValue(std::move(elements));
    }
    if (type == "struct") {
        RpcStruct members;
        OV::XML::Node member = typed;
        if (member.toFirstChild()) {
            do {
                OV::XML::Node part = member;
                if (!member.isNamed("member") || !part.toFirstChildNamed("name"))
                    malformed("struct member");
                const std::string name = part.text();
                if (!part.toNextSiblingNamed("value"))
                    malformed("struct member without value");
                members[name] = fromXml(part, depth + 1);
            } while (member.toNextSibling());
        }
        return RpcValue(std::move(members));
    }
    malformed("type <" + type + ">");
}

} // namespace ov::robot

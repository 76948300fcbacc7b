/*
 * Turns an XML-RPC request body into a response body by looking up named keywords and running
 * their handlers. handle() parses the XML into an argument array, call() picks the method, and the
 * result or a fault is written back as XML. Protocol errors travel as RpcFault, while an exception
 * thrown by a keyword becomes an ordinary response with status FAIL. Keywords sit in a sorted
 * vector filled through keyword_builder, and lookups depend on that order.
 */
#include "robot/RemoteLibrary.h"

#include "ovxml/Document.h"
#include "ovxml/Node.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace ov::robot::detail {

namespace {

constexpr const char* kInitDocumentation =
    "The library is imported with the URI of the remote server, here http://127.0.0.1:8270, "
    "the loopback address and port 8270 of the machine the sampler runs on.\n\n"
    "An optional time-out for the connection follows the URI, in seconds (\"30\") or in the test "
    "tool's time format (\"1 minute 30 seconds\", \"90s\").\n\n"
    "Without a time-out the operating system's default applies; a time-out shorter than a keyword's "
    "run interrupts that keyword.\n\n"
    "Example:\n| Library | Remote | http://127.0.0.1:8270 | 30 seconds |";

// Grows the array with default values when the position lies past the end: position 2 in an array
// of one gives it three elements. The reference lasts only until the array grows again, so don't
// hold it across a call with a higher position.
RpcValue& argumentAt(RpcArray& arguments, size_t position)
{
    if (position >= arguments.size())
        arguments.resize(position + 1);
    return arguments[position];
}

std::string faultResponse(int32_t code, const std::string& message)
{
    std::string out = "<?xml version=\"1.0\"?>\n<methodResponse><fault>";
    RpcValue(RpcStruct{{"faultCode", RpcValue(code)}, {"faultString", RpcValue(message)}}).appendXml(out);
    out += "</fault></methodResponse>\n";
    return out;
}

} // namespace

int32_t int_arg(RpcArray& arguments, size_t position)
{
    // A missing argument is reported like one of the wrong kind. The position in the message
    // counts from 0.
    const RpcValue& value = argumentAt(arguments, position);
    if (!value.isInteger())
        throw std::runtime_error("Parameter conversion error: not an int at idx=" + std::to_string(position));
    return value.integer();
}

const std::string& string_arg(RpcArray& arguments, size_t position)
{
    // There is no kind check here, unlike in int_arg; text() decides what happens for a value that
    // is not text.
    return argumentAt(arguments, position).text();
}

void remote_library::add(const std::string& name, keyword entry)
{
    // Finds the first name not less than the new one, which is both where a duplicate would be and
    // where the entry must go to keep the order.
    const auto at = std::lower_bound(keywords_.begin(), keywords_.end(), name,
                                     [](const auto& pair, const std::string& key) { return pair.first < key; });
    // Thrown before the insert, so a duplicate leaves the registry and the first entry as they
    // were.
    if (at != keywords_.end() && at->first == name)
        throw std::runtime_error("Redefining keyword \"" + name + "\"!");
    keywords_.insert(at, {name, std::move(entry)});
}

const keyword* remote_library::find(const std::string& name) const
{
    // Binary search, valid only because add() keeps the names sorted. The returned pointer goes
    // into the vector, so a later add() may invalidate it.
    const auto at = std::lower_bound(keywords_.begin(), keywords_.end(), name,
                                     [](const auto& pair, const std::string& key) { return pair.first < key; });
    return at != keywords_.end() && at->first == name ? &at->second : nullptr;
}

// Resolves the first parameter to a registered keyword. A name that is not text gives code -32602,
// an unknown one -32601; the callers supply the wording for each.
const keyword& remote_library::named(RpcArray& parameters, const char* nameMessage, const char* unknownMessage) const
{
    const RpcValue& name = argumentAt(parameters, 0);
    if (!name.isText())
        throw RpcFault(-32602, nameMessage + name.describe());
    const keyword* found = find(name.text());
    if (found == nullptr)
        throw RpcFault(-32601, unknownMessage + name.text());
    return *found;
}

RpcValue remote_library::keyword_names() const
{
    RpcArray names;
    for (const auto& [name, entry] : keywords_)
        names.emplace_back(name);
    return names;
}

RpcValue remote_library::keyword_arguments(RpcArray& parameters) const
{
    const keyword& entry = named(parameters, "Invalid argument type. Keyword name must a string: ",
                                 "Unknown keyword name: ");
    const size_t count = entry.argument_types.size();
    RpcArray names;
    // The types decide the count and names are optional: two types with the single name "path"
    // give "path" and "arg2". Names beyond the number of types are ignored.
    for (size_t i = 0; i < count; ++i)
        names.emplace_back(i < entry.argument_names.size() ? entry.argument_names[i] : "arg" + std::to_string(i + 1));
    return names;
}

RpcValue remote_library::keyword_documentation(RpcArray& parameters) const
{
    const RpcValue& name = argumentAt(parameters, 0);
    // The two reserved names are answered before the registry is searched, so a keyword registered
    // under either would not have its documentation returned here.
    if (name.isText() && name.text() == "__init__")
        return RpcValue(kInitDocumentation);
    if (name.isText() && name.text() == "__intro__")
        return RpcValue(intro_);
    const keyword& entry = named(parameters, "Invalid argument type. Keyword name must be a string: ",
                                 "Unknown keyword name: ");
    std::string text = "Arguments: ";
    // Types are joined by single spaces, as in "Arguments: int string"; a keyword without any
    // keeps the bare label.
    for (size_t i = 0; i < entry.argument_types.size(); ++i)
        text += (i == 0 ? "" : " ") + entry.argument_types[i];
    return RpcValue(text + "\n\n" + entry.documentation);
}

RpcValue remote_library::run_keyword(RpcArray& parameters) const
{
    const RpcValue& name = argumentAt(parameters, 0);
    if (!name.isText())
        throw RpcFault(-32602, "Invalid argument type. Keyword name must be a string: " + name.describe());
    // Checked before the lookup, so a bad argument list is reported even when the keyword is
    // unknown too. It also ensures that parameters[1] exists below.
    if (!argumentAt(parameters, 1).isArray())
        throw RpcFault(-32602, "Invalid argument type. Parameters are not an array!");
    // The first message can stay empty because the name was already found to be text above.
    const keyword& entry = named(parameters, "", "Unknown method name: ");
    // From here on a failure belongs to the keyword, not the protocol. If a handler calls int_arg
    // on a text argument, the client gets status FAIL with that message instead of a fault.
    try {
        RpcValue result = entry.handler ? entry.handler(parameters[1].array()) : RpcValue();
        // A keyword without a result, or without a handler, answers with an empty string, so the
        // return member does not carry a value of the invalid kind.
        if (result.kind() == RpcValue::kInvalid)
            result = RpcValue("");
        return RpcStruct{{"status", RpcValue("PASS")}, {"return", std::move(result)}};
    } catch (const std::exception& error) {
        return RpcStruct{{"status", RpcValue("FAIL")}, {"error", RpcValue(error.what())}, {"return", RpcValue("")}};
    }
}

RpcValue remote_library::multicall(RpcArray& parameters) const
{
    RpcValue& calls = argumentAt(parameters, 0);
    if (!calls.isArray())
        throw RpcFault(-32602, "system.multicall expects an array of calls");
    RpcArray results;
    for (RpcValue& entry : calls.array()) {
        // Each call has its own try block, so a fault takes that call's place in the results and
        // the following calls still run.
        try {
            if (entry.kind() != RpcValue::kStruct)
                throw RpcFault(-32602, "a call of system.multicall is no struct");
            const RpcStruct& members = entry.members();
            const auto method = members.find("methodName");
            const auto params = members.find("params");
            if (method == members.end() || params == members.end() || !params->second.isArray())
                throw RpcFault(-32602, "a call of system.multicall lacks methodName or params");
            // Refusing nested calls keeps call() and multicall() from recursing as deep as a
            // request asks.
            if (method->second.isText() && method->second.text() == "system.multicall")
                throw RpcFault(-32600, "system.multicall may not be nested");
            // A copy is needed because the struct is read through a const reference, while call()
            // takes an array it may enlarge.
            RpcArray inner = params->second.array();
            // A success is wrapped in a one-element array, which lets the client tell it from the
            // bare struct of a fault.
            results.emplace_back(RpcArray{call(method->second.text(), inner)});
        } catch (const RpcFault& fault) {
            results.emplace_back(RpcStruct{{"faultCode", RpcValue(fault.code())},
                                           {"faultString", RpcValue(fault.message())}});
        }
    }
    return results;
}

RpcValue remote_library::call(const std::string& method, RpcArray& parameters) const
{
    if (method == "get_keyword_names")
        return keyword_names();
    if (method == "run_keyword")
        return run_keyword(parameters);
    if (method == "get_keyword_documentation")
        return keyword_documentation(parameters);
    if (method == "get_keyword_arguments")
        return keyword_arguments(parameters);
    if (method == "system.listMethods")
        return RpcArray{RpcValue("get_keyword_names"), RpcValue("run_keyword"), RpcValue("get_keyword_documentation"),
                        RpcValue("get_keyword_arguments"), RpcValue("system.listMethods"),
                        RpcValue("system.methodHelp"), RpcValue("system.multicall")};
    if (method == "system.methodHelp") {
        // A missing first parameter is added by string_arg, so the array may grow here.
        const std::string& name = string_arg(parameters, 0);
        if (name == "get_keyword_names")
            return RpcValue("List all keywords available");
        if (name == "run_keyword")
            return RpcValue("Run a keyword");
        if (name == "get_keyword_documentation")
            return RpcValue("get keyword documentation");
        if (name == "get_keyword_arguments")
            return RpcValue("get list of arguments for keyword");
        throw RpcFault(-32601, "Unknown method name: " + name);
    }
    if (method == "system.multicall")
        return multicall(parameters);
    throw RpcFault(-32601, "Unknown method name: " + method);
}

std::string remote_library::handle(const std::string& body) const
{
    try {
        OV::XML::Document document;
        OV::XML::Node root;
        // The order matters: the document must be read before a root can be taken from it. XML
        // that is well formed but has another root element gets the same parse error code.
        if (!document.read(std::vector<uint8_t>(body.begin(), body.end())) || !root.setToRoot(document) ||
            !root.isNamed("methodCall"))
            throw RpcFault(-32700, "parse error. not well formed");
        OV::XML::Node name = root;
        if (!name.toFirstChildNamed("methodName"))
            throw RpcFault(-32600, "server error. invalid xml-rpc. no methodName");
        RpcArray parameters;
        OV::XML::Node params = root;
        // A request without params, or with an empty one, is valid and calls the method with no
        // arguments.
        if (params.toFirstChildNamed("params")) {
            OV::XML::Node param = params;
            if (param.toFirstChild()) {
                do {
                    OV::XML::Node value = param;
                    // One child that is not a param holding a value rejects the whole request
                    // before any method has run.
                    if (!param.isNamed("param") || !value.toFirstChildNamed("value"))
                        throw RpcFault(-32600, "server error. invalid xml-rpc. bad param");
                    parameters.push_back(RpcValue::fromXml(value));
                } while (param.toNextSibling());
            }
        }
        const RpcValue result = call(name.text(), parameters);
        std::string out = "<?xml version=\"1.0\"?>\n<methodResponse><params><param>";
        result.appendXml(out);
        out += "</param></params></methodResponse>\n";
        return out;
    } catch (const RpcFault& fault) {
        // Protocol faults keep their own code; other standard exceptions are reported as -32603
        // below, so they too reach the client as a response rather than passing into the HTTP
        // server.
        return faultResponse(fault.code(), fault.message());
    } catch (const std::exception& error) {
        return faultResponse(-32603, std::string("internal error: ") + error.what());
    }
}

keyword_builder::keyword_builder(adder add) : add_(std::move(add))
{
    // Rejecting an empty functor here brings the error up at construction instead of at the first
    // bind().
    if (!add_)
        throw std::runtime_error("Functor given to keyword_builder is empty!");
}

keyword_builder::keyword_builder(remote_library& library)
    : keyword_builder([&library](const std::string& name, keyword entry) { library.add(name, std::move(entry)); })
{
}

keyword_builder::step keyword_builder::create(const std::string& name) const
{
    if (name.empty())
        throw std::runtime_error("Can not create keyword with empty name");
    // The step refers to this builder's add_ instead of copying it, so the builder must still
    // exist when bind() is called.
    return step(add_, name);
}

keyword_builder::step& keyword_builder::step::doc(std::string documentation, std::vector<std::string> argument_names)
{
    entry_.documentation = std::move(documentation);
    entry_.argument_names = std::move(argument_names);
    return *this;
}

void keyword_builder::step::bind(std::vector<std::string> argument_types, keyword_handler handler)
{
    entry_.argument_types = std::move(argument_types);
    entry_.handler = std::move(handler);
    // Registration happens here; a step that never reaches bind() adds nothing. The entry is moved
    // out, so each step serves for one bind(), and a duplicate name throws from this call when the
    // target is a remote_library.
    add_(name_, std::move(entry_));
}

} // namespace ov::robot::detail

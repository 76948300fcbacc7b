#pragma once
// The keyword library of the remote automation server: named keywords with
// documentation, argument types and a handler, answered through the four
// methods of the Robot Framework remote-library protocol.

#include "robot/RpcValue.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ov::robot::detail {

using keyword_handler = std::function<RpcValue(RpcArray& arguments)>;

struct keyword {
    std::string documentation;
    std::vector<std::string> argument_types; // "int" or "string"
    std::vector<std::string> argument_names;
    keyword_handler handler;
};

// The argument at a position; a missing one counts as one of the wrong kind.
int32_t int_arg(RpcArray& arguments, size_t position);
const std::string& string_arg(RpcArray& arguments, size_t position);

class remote_library {
public:
    // Names in ascending byte order, each once.
    using registry = std::vector<std::pair<std::string, keyword>>;

    void add(const std::string& name, keyword entry);
    const keyword* find(const std::string& name) const;
    const registry& keywords() const { return keywords_; }
    void set_intro(std::string intro) { intro_ = std::move(intro); }

    // One XML-RPC call; throws RpcFault for a protocol error.
    RpcValue call(const std::string& method, RpcArray& parameters) const;
    // A whole request body -> the response body (a fault for a bad request).
    std::string handle(const std::string& body) const;

private:
    RpcValue keyword_names() const;
    RpcValue keyword_arguments(RpcArray& parameters) const;
    RpcValue keyword_documentation(RpcArray& parameters) const;
    RpcValue run_keyword(RpcArray& parameters) const;
    RpcValue multicall(RpcArray& parameters) const;
    const keyword& named(RpcArray& parameters, const char* nameMessage, const char* unknownMessage) const;

    std::string intro_;
    registry keywords_;
};

// Registers keywords in three steps: create(name).doc(...).bind(types, handler).
class keyword_builder {
public:
    using adder = std::function<void(const std::string&, keyword)>;

    explicit keyword_builder(adder add);
    explicit keyword_builder(remote_library& library);

    class step {
    public:
        step& doc(std::string documentation, std::vector<std::string> argument_names = {});
        void bind(std::vector<std::string> argument_types, keyword_handler handler);

    private:
        friend class keyword_builder;
        step(const adder& add, std::string name) : add_(add), name_(std::move(name)) {}
        const adder& add_;
        std::string name_;
        keyword entry_;
    };

    step create(const std::string& name) const;

private:
    adder add_;
};

} // namespace ov::robot::detail

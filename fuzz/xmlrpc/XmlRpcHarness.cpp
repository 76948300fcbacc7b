// Requests to the remote automation server: any body gets an XML-RPC answer,
// a result or a fault, and never a crash or an allocation out of proportion.

#include "FuzzHarness.h"

#include "robot/RemoteLibrary.h"

namespace {

// The library is built on the first call and then shared, so all inputs run against the same three
// keywords. The initialiser of a local static runs once, even with several threads.
ov::robot::detail::remote_library& library()
{
    static ov::robot::detail::remote_library keywords = [] {
        ov::robot::detail::remote_library made;
        // The builder registers into the local object, so the keywords must be added before that
        // object is returned.
        ov::robot::detail::keyword_builder add(made);
        add.create("Is Active").bind({}, [](ov::robot::RpcArray&) { return ov::robot::RpcValue(true); });
        add.create("Add").doc("Adds").bind({"int", "int"}, [](ov::robot::RpcArray& arguments) {
            // Halving both operands before adding keeps the sum inside the range of the operands,
            // where a plain sum of two large integers could overflow. The run seed passes 2 and
            // 40, which gives 1 + 20 = 21.
            return ov::robot::RpcValue(ov::robot::detail::int_arg(arguments, 0) / 2 +
                                       ov::robot::detail::int_arg(arguments, 1) / 2);
        });
        add.create("Echo").bind({"string"}, [](ov::robot::RpcArray& arguments) {
            return ov::robot::RpcValue(ov::robot::detail::string_arg(arguments, 0));
        });
        return made;
    }();
    return keywords;
}

// Neither argument is escaped: params is expected to be markup already, and an empty string gives
// a call without parameters.
std::string call(const std::string& method, const std::string& params)
{
    return "<?xml version=\"1.0\"?><methodCall><methodName>" + method + "</methodName><params>" + params +
           "</params></methodCall>";
}

} // namespace

// Builds the static library here, so its allocations do not count against the bound of an input.
void fuzz::Prepare() { library(); }

std::vector<fuzz::Seed> fuzz::Seeds()
{
    // Names the keyword with an explicit string type. The arguments and typed seeds leave the type
    // element out, which XML-RPC reads as a string as well.
    const std::string name = "<param><value><string>Add</string></value></param>";
    return {
        {"names", BytesOf(call("get_keyword_names", ""))},
        {"run", BytesOf(call("run_keyword", name + "<param><value><array><data><value><int>2</int></value>"
                                                   "<value><i4>40</i4></value></data></array></value></param>"))},
        {"documentation", BytesOf(call("get_keyword_documentation", name))},
        {"arguments", BytesOf(call("get_keyword_arguments", "<param><value>Echo</value></param>"))},
        {"struct", BytesOf(call("system.multicall",
                                "<param><value><array><data><value><struct><member><name>methodName</name><value>"
                                "get_keyword_names</value></member><member><name>params</name><value><array><data/>"
                                "</array></value></member></struct></value></data></array></value></param>"))},
        {"typed", BytesOf(call("run_keyword", "<param><value>Echo</value></param><param><value><array><data><value>"
                                              "<double>1.5e3</double></value><value><boolean>1</boolean></value>"
                                              "<value><nil/></value></data></array></value></param>"))},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    // Declared after the body has been copied, so the copy is not counted, and it stays in force
    // until the function returns.
    fuzz::AllocationBound bound(size, 256, 4 * 1024 * 1024);
    const std::string answer = library().handle(body);
    // XML-RPC wraps faults in the same element as results, so this one search accepts both.
    fuzz::Require(answer.find("<methodResponse>") != std::string::npos, "every request gets a response");
    return 0;
}

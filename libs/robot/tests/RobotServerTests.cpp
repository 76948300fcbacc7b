// The remote automation server answered by Python's own XML-RPC client over a
// real socket: the protocol's four methods, faults, FAIL answers, a bad
// request, a peer that stalls; and the keyword registration's refusals.

#include "robot/RobotServer.h"

#include "BesideProgram.h"
#include "ChildProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <sstream>

namespace {

using ov::robot::RpcArray;
using ov::robot::RpcValue;
using ov::robot::detail::keyword_builder;
using ov::robot::detail::remote_library;

TEST(RobotServer, PythonsClientGetsEveryAnswerOfTheProtocol)
{
    RobotServer server(nullptr, "Tessaro 6.6.0", 0);
    keyword_builder add(server.library());
    add.create("Add").doc("Adds two numbers").bind({"int", "int"}, [](RpcArray& arguments) {
        return RpcValue(ov::robot::detail::int_arg(arguments, 0) + ov::robot::detail::int_arg(arguments, 1));
    });
    add.create("Name Of").doc("Echoes a text").bind({"string"}, [](RpcArray& arguments) {
        return RpcValue(ov::robot::detail::string_arg(arguments, 0));
    });

    testing_support::TempFolder folder;
    const std::string output = folder.file("client.txt");
    int pid = testing_support::spawn({"python3", testing_support::besideProgramText(TESSARO_REMOTE_CLIENT),
                                      std::to_string(server.port())},
                                     testing_support::environmentWith("PYTHONDONTWRITEBYTECODE", "1"), output);
    ASSERT_GT(pid, 0);
    // The UI thread's timer ticks, here from the test: each works at most 10 ms.
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0)
        server.onEvent(0, nullptr, 0);
    std::ifstream in(output);
    std::stringstream lines;
    lines << in.rdbuf();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << lines.str();
    EXPECT_EQ(lines.str().find("bad "), std::string::npos) << lines.str();
    EXPECT_NE(lines.str().find("ok still serving"), std::string::npos) << lines.str();
}

TEST(RobotServer, ABoundPortIsRefusedWithItsMessage)
{
    RobotServer first(nullptr, "Tessaro", 0);
    try {
        RobotServer second(nullptr, "Tessaro", first.port());
        FAIL() << "bound twice";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "can't bind to port for robotframework");
    }
}

TEST(RobotServer, RegistrationRefusesEmptyNamesRedefinitionsAndEmptyFunctors)
{
    remote_library library;
    keyword_builder builder(library);
    builder.create("B").bind({}, {});
    builder.create("A b").bind({}, {});
    builder.create("A").bind({}, {});
    std::vector<std::string> names;
    for (const auto& [name, entry] : library.keywords())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "A b", "B"})) << "byte order, a prefix first";

    auto message = [](auto&& action) {
        try {
            action();
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { builder.create("A").bind({}, {}); }), "Redefining keyword \"A\"!");
    EXPECT_EQ(message([&] { builder.create(""); }), "Can not create keyword with empty name");
    EXPECT_EQ(message([] { keyword_builder empty(keyword_builder::adder{}); }),
              "Functor given to keyword_builder is empty!");

    // An empty handler answers the empty text.
    RpcArray parameters{RpcValue("B"), RpcValue(RpcArray{})};
    const RpcValue result = library.call("run_keyword", parameters);
    EXPECT_EQ(result.members().at("return"), RpcValue(""));
    // Values nested deeper than a peer may send are refused, not recursed into.
    std::string deep = "<methodCall><methodName>get_keyword_names</methodName><params><param>";
    for (int i = 0; i < 2000; ++i)
        deep += "<value><array><data>";
    for (int i = 0; i < 2000; ++i)
        deep += "</data></array></value>";
    deep += "</param></params></methodCall>";
    const std::string answer = library.handle(deep);
    EXPECT_NE(answer.find("values nested too deep"), std::string::npos) << answer.substr(0, 400);
}

} // namespace

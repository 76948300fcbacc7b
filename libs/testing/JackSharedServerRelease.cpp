// Linked into every test program that may start the shared Jack server: the
// server ends with the test that started it, and the places name the test.
#include "JackTestServer.h"

#include <gtest/gtest.h>

namespace {

class SharedServerRelease : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { testing_support::JackTestServer::releaseShared(); }
};

std::string currentTest()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
}

[[maybe_unused]] const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new SharedServerRelease);
    testing_support::JackTestServer::setPlaceLabel(&currentTest);
    return true;
}();

} // namespace

// Linked into every test program that may start the shared Jack server: the
// server ends with the test that started it.
#include "JackTestServer.h"

#include <gtest/gtest.h>

namespace {

class SharedServerRelease : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { testing_support::JackTestServer::releaseShared(); }
};

[[maybe_unused]] const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new SharedServerRelease);
    return true;
}();

} // namespace

/*
 * Tests the packaging server from end to end: a peer program sends calls over the link, and a
 * recording packer shows which requests were decoded and passed on. One test builds the server,
 * runs a table of calls and then inspects the recorded requests. The order of the table matters,
 * as its first row reads the state before a package has been asked for. Parameters and replies are
 * MessagePack in hex, the error standing before the space.
 */
#include "scrivointegration/PackagingService.h"

#include "../../scrivo-common/ipc/tests/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace ov::scrivo;
using namespace ov::scrivo::packaging;

// A packer that records the requests and reports the state it is given.
class RecordingPacker : public TessaroRemoteInterface {
public:
    // Called on the server's worker; the test reads once the replies came.
    PackagingState createPackage(const PackageRequest& request) override
    {
        std::lock_guard lock(mutex);
        requests.push_back(request);
        // Answered as 92 01 b1 and the text: two elements, the number 1, and a string of 17
        // characters (b1 is a0 plus 17).
        state = {1, "Packaging started"};
        return state;
    }
    PackagingState getPackagingState() override
    {
        std::lock_guard lock(mutex);
        return state;
    }

    std::mutex mutex;
    std::vector<PackageRequest> requests;
    PackagingState state;
};

TEST(PackagingService, RequestsAreDecodedAndStatesAnsweredToThePeer)
{
    link_test::OwnService service("packaging", {1, 0});
    service.settings.endpoint.computerId = {};
    boost::asio::io_context context;
    auto owned = std::make_unique<RecordingPacker>();
    // Kept for the checks at the end, since the server takes ownership; it is valid while the
    // server lives.
    RecordingPacker* packer = owned.get();
    PackagingServer server(context, std::move(owned), service.settings);
    const char* folder = std::getenv("TEST_TMPDIR");
    const std::string output = std::string(folder != nullptr ? folder : "/tmp") + "/packaging-call-" + std::to_string(getpid());
    // One output path serves the calls one after another, so the file is removed once its line is
    // read. The lambda must not be used for overlapping calls.
    const auto call = [&](const std::string& method, const std::string& params) {
        const int pid = testing_support::spawn({testing_support::besideProgramText(TESSARO_LINK_PEER), "call",
                                                service.settings.endpoint.name, "1", method, params},
                                               testing_support::environmentWith("X", "1"), output);
        int status = 0;
        // The context has to keep running while the peer does, so the wait polls instead of
        // blocking.
        while (waitpid(pid, &status, WNOHANG) == 0)
            context.run_one_for(std::chrono::milliseconds(10));
        std::ifstream in(output);
        std::string line;
        std::getline(in, line);
        std::remove(output.c_str());
        return line;
    };
    // Rows with error set leave reply empty, because their error value is not compared, just that
    // it is not nil and that the result is.
    const struct {
        const char* method;
        std::string params;
        std::string reply;  // error, result
        bool error;
    } cases[] = {
        {"getPackagingState", "90", "c0 9200a0", false},
        // ["a","b"]: the folders empty, the flag false.
        {"createPackage", "9192a161a162", "c0 9201b15061636b6167696e672073746172746564", false},
        {"createPackage", "9195a161a162a0a001", "", true},  // a fifth element 1, not a boolean
        {"getPackagingState", "9100", "", true},           // one argument
        {"createPackage", "91a161", "", true},             // not an array
    };
    for (const auto& c : cases) {
        const std::string reply = call(c.method, c.params);
        if (c.error) {
            EXPECT_NE(reply.substr(0, 3), "c0 ") << c.method << " " << c.params;
            EXPECT_EQ(reply.substr(reply.find(' ')), " c0") << c.method << " " << c.params;
        } else {
            EXPECT_EQ(reply, c.reply) << c.method << " " << c.params;
        }
    }
    std::lock_guard lock(packer->mutex);
    // Three rows call createPackage, but the two malformed ones must be refused before they reach
    // the packer.
    ASSERT_EQ(packer->requests.size(), 1u);
    EXPECT_EQ(packer->requests[0].defaultName, "a");
    EXPECT_EQ(packer->requests[0].name, "b");
    EXPECT_TRUE(packer->requests[0].sourceFolder.empty());
    EXPECT_FALSE(packer->requests[0].flag);
    // Encodes a state without the link: -1 takes the single byte ff, and the empty text is a0.
    EXPECT_EQ(link_test::hex(packedState({-1, ""})), "92ffa0");
}

} // namespace

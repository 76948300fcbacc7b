/*
 * Runs the instrument server in this process and calls it from a separate peer program, checking
 * both the reply text and what reached the access object. The fixture owns the io_context, and
 * whoever waits for a peer has to keep polling it, since the peer finds the service through the
 * announcement that runs there. RackAccess is entered on the server's thread and inspected on the
 * test's, so its mutex guards the recorded lists and the two hold flags. Parameters and replies
 * are MessagePack in hex, a reply being the error, a space and the result.
 */
#include "scrivointegration/InstrumentService.h"

#include "../../scrivo-common/ipc/tests/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace {

using link_test::hex;

using namespace ov::scrivo;
using namespace ov::scrivo::tessaro_instrument;

// The rack as the service sees it, recording what reaches it.
class RackAccess : public AccessInterface {
public:
    std::vector<InstrumentInfo> listInstruments() override
    {
        // Counted outside the mutex, hence the atomic. The refusal test relies on every override
        // counting itself first.
        ++calls;
        return rack;
    }
    InstrumentPacked instrument(const InstrumentInfo& info) override
    {
        ++calls;
        {
            // The server's thread writes; the test reads once the reply came.
            std::lock_guard lock(mutex);
            asked.push_back(info);
        }
        // For slot 130 a one-entry MessagePack map of 12 bytes, which the reply carries as binary,
        // c4 0c and then the bytes. Any other slot gives empty data, seen as c4 00.
        return {info.slot == 130 ? std::string("\x81\xa4name\xa5Grand", 12) : std::string()};
    }
    void setInstrument(const InstrumentInfo& info, const InstrumentPacked& packed) override
    {
        ++calls;
        std::unique_lock lock(mutex);
        asked.push_back(info);
        pushed.push_back(packed.data);
        inSet = true;
        changed.notify_all();
        // Waiting releases the mutex, so the test can see inSet and later clear holdSet while this
        // call stays inside the access. With holdSet false the predicate holds at once and the
        // push returns without blocking.
        changed.wait(lock, [this] { return !holdSet; });
        inSet = false;
    }
    uint64_t lastInstrumentChange(const InstrumentInfo& info) override
    {
        ++calls;
        return info.slot == 130 ? 7 : 0;
    }

    // On the wire the first entry is 94 0b a5 4772616e64 cc82 c3: four elements, handle 11, a
    // five-character name, slot 130 as an unsigned byte, and true.
    std::vector<InstrumentInfo> rack{{11, "Grand", 130, true}, {12, "Strings", 131, false}};
    std::atomic<int> calls{0};
    std::vector<InstrumentInfo> asked;
    std::vector<std::string> pushed;
    std::mutex mutex;
    std::condition_variable changed;
    bool holdSet = false;
    bool inSet = false;
};

class InstrumentServiceTest : public ::testing::Test {
protected:
    InstrumentServiceTest()
    {
        service.settings.endpoint.computerId = {};  // this computer's, as the peer looks for
        auto owned = std::make_unique<RackAccess>();
        // Taken before the ownership moves into the server; the pointer is valid until the server
        // is reset.
        access = owned.get();
        server = std::make_unique<Server>(context, std::move(owned), service.settings);
        const char* folder = std::getenv("TEST_TMPDIR");
        // The process id keeps test processes that share a folder apart; the place digit is
        // appended for each call.
        output = std::string(folder != nullptr ? folder : "/tmp") + "/instrument-call-" + std::to_string(getpid());
    }
    ~InstrumentServiceTest() override
    {
        // The server is destroyed while the context and settings it was built with still exist.
        // After this, access points to nothing.
        server.reset();
        for (int i = 0; i < 2; ++i)
            std::remove((output + std::to_string(i)).c_str());
    }

    // A peer program that finds the service and makes one call; its pid.
    int startCall(const std::string& method, const std::string& paramsHex, int place)
    {
        // The 11 repeats the first number given to OwnService in the fixture. Calls that overlap
        // need different places, or they would write to the same output file.
        return testing_support::spawn({testing_support::besideProgramText(TESSARO_LINK_PEER), "call",
                                       service.settings.endpoint.name, "11", method, paramsHex},
                                      testing_support::environmentWith("TESSARO_LINK_PEER", "1"),
                                      output + std::to_string(place));
    }
    // Polls the service's context (its announcement) until the call ended; the reply.
    std::string finishCall(int pid, int place)
    {
        int status = 0;
        // WNOHANG gives 0 while the peer still runs, so each round lends the context up to 10 ms.
        // A blocking wait would stop the context the peer depends on.
        while (waitpid(pid, &status, WNOHANG) == 0)
            context.run_one_for(std::chrono::milliseconds(10));
        std::ifstream in(output + std::to_string(place));
        std::string line;
        std::getline(in, line);
        return line;
    }
    std::string call(const std::string& method, const std::string& paramsHex)
    {
        // Uses place 0, so a call left running in the background has to take place 1.
        return finishCall(startCall(method, paramsHex, 0), 0);
    }

    link_test::OwnService service{"instruments", {11, 0}};
    boost::asio::io_context context;
    RackAccess* access = nullptr;
    std::unique_ptr<Server> server;
    std::string output;
};

TEST_F(InstrumentServiceTest, ThePeerListsReadsPushesAndAsksForChanges)
{
    const std::string nil = "c0";
    // The rows run in order against one server. In the third, 91 94... is one argument, the
    // four-element instrument; its reply is nil for no error, then an array of one binary value.
    const struct {
        const char* method;
        std::string params;
        std::string reply;  // error and result
    } cases[] = {
        {"listInstruments", "90", nil + " 92940ba54772616e64cc82c3940ca7537472696e6773cc83c2"},
        // Two elements: the slot reads -1.
        {"instrument", "91920ba0", nil + " 91c400"},
        {"instrument", "91940ba54772616e64cc82c3", nil + " 91c40c81a46e616d65a54772616e64"},
        // The packed instrument as a string is taken as well.
        {"setInstrument", "92940ba54772616e64cc82c391a3616263", nil + " c0"},
        {"lastInstrumentChange", "91940ba54772616e64cc82c3", nil + " 07"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call(c.method, c.params), c.reply) << c.method;
    std::lock_guard lock(access->mutex);
    // Two reads and one push; listing and asking for the change count record nothing.
    ASSERT_EQ(access->asked.size(), 3u);
    // The first read sent just handle 11 and an empty name, so slot and editable show the values
    // used for missing elements.
    EXPECT_EQ(access->asked[0].slot, -1);
    EXPECT_EQ(access->asked[0].handle, 11u);
    EXPECT_FALSE(access->asked[0].editable);
    EXPECT_EQ(access->pushed, (std::vector<std::string>{"abc"}));
}

TEST_F(InstrumentServiceTest, WrongArgumentsAreRefusedBeforeTheAccess)
{
    const struct {
        const char* method;
        const char* params;
    } cases[] = {
        {"instrument", "90"},                     // no argument
        {"listInstruments", "9190"},              // one too many
        {"instrument", "9191ff"},                 // a negative handle
        {"instrument", "9193a0a0a0"},             // a name as the handle
        {"instrument", "919300a0ce80000000"},     // a slot past 32 bits
        {"instrument", "919400a000c0"},           // editable not a boolean
        {"setInstrument", "92910091c3"},          // the packed data a boolean
        {"instrument", "9195000000c200"},         // five elements
    };
    for (const auto& c : cases) {
        const std::string reply = call(c.method, c.params);
        // From the space on, the result has to be nil, while the error before it must not be. An
        // empty reply fails as well: find gives npos and substr throws.
        EXPECT_EQ(reply.substr(reply.find(' ')), " c0") << c.method << " " << c.params;
        EXPECT_NE(reply.substr(0, 2), "c0") << c.method << " " << c.params;
    }
    // Bad input has to be caught while decoding, so not even the counter at the top of an override
    // may have moved.
    EXPECT_EQ(access->calls.load(), 0);
}

TEST_F(InstrumentServiceTest, ALockedCallDuringASlowPushIsBusyAndTheChangeCountIsNot)
{
    access->holdSet = true;
    const int slow = startCall("setInstrument", "92940ba54772616e64cc82c391c400", 1);
    {
        std::unique_lock lock(access->mutex);
        // The lock is dropped while polling, because setInstrument needs it to set inSet and the
        // peer needs the context to reach the server. Once inSet is seen, the push is certain to
        // be inside the access.
        while (!access->inSet) {
            lock.unlock();
            context.run_one_for(std::chrono::milliseconds(10));
            lock.lock();
        }
    }
    // The busy error object is 0; no listing was remembered yet.
    EXPECT_EQ(call("instrument", "91940ba54772616e64cc82c3"), "00 c0");
    EXPECT_EQ(call("listInstruments", "90"), "00 c0");
    // Answers 7 while the push is still held, so this method must not wait for whatever makes the
    // other two busy.
    EXPECT_EQ(call("lastInstrumentChange", "91940ba54772616e64cc82c3"), "c0 07");
    {
        // Cleared under the mutex so the change cannot fall between the waiter's check of the
        // predicate and its going to sleep, which would lose the notification.
        std::lock_guard lock(access->mutex);
        access->holdSet = false;
    }
    access->changed.notify_all();
    EXPECT_EQ(finishCall(slow, 1), "c0 c0");

    // With a listing remembered, a busy service answers it.
    EXPECT_EQ(call("listInstruments", "90").substr(0, 4), "c0 9");
    {
        std::lock_guard lock(access->mutex);
        access->holdSet = true;
    }
    const int again = startCall("setInstrument", "92940ba54772616e64cc82c391c400", 1);
    {
        // The first push reset inSet before it replied, so a true value here belongs to the second
        // one.
        std::unique_lock lock(access->mutex);
        while (!access->inSet) {
            lock.unlock();
            context.run_one_for(std::chrono::milliseconds(10));
            lock.lock();
        }
    }
    // The full list comes back although the push is still held; before a listing had succeeded,
    // the same call was busy.
    EXPECT_EQ(call("listInstruments", "90"), "c0 92940ba54772616e64cc82c3940ca7537472696e6773cc83c2");
    {
        std::lock_guard lock(access->mutex);
        access->holdSet = false;
    }
    access->changed.notify_all();
    EXPECT_EQ(finishCall(again, 1), "c0 c0");
}

TEST_F(InstrumentServiceTest, TheInstanceNameIsAnnouncedPacked)
{
    // The name is wrapped in a one-element array: 91 a0 for an empty string, 91 a7 and seven bytes
    // for Evening.
    const struct {
        std::string name;
        std::string packed;
    } cases[] = {{"", "91a0"}, {"Evening", "91a74576656e696e67"}};
    for (const auto& c : cases) {
        server->updateInstanceInfo(c.name);
        EXPECT_EQ(hex(server->service().settings().endpoint.instanceInfo), c.packed);
    }
}

} // namespace

/*
 * Checks small building blocks of the link against literal values: strategy names and addresses,
 * the parts of a computer id, the name stems of the shared tables, and how a signal manages its
 * slot places. The tests are independent of each other. The stem test alone changes state of the
 * whole process, the TESSARO_LINK_TABLE variable, and puts it back before it ends.
 */
#include "scrivo-common/ipc/ComputerIdParts.h"
#include "scrivo-common/ipc/ServiceDiscoveryStrategy.h"
#include "scrivo-common/ipc/ShmemEndpointTable.h"
#include "scrivo-common/ipc/Signal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

using namespace ov::scrivo::ipc;

TEST(DiscoveryStrategy, NamesAndAddressesByValue)
{
    // The cast from a number lets the cases reach 7, for which toString gives its fallback text.
    const auto strategy = [](int value) { return static_cast<ServiceDiscoveryStrategy>(value); };
    EXPECT_EQ(toString(strategy(0)), "local shared memory");
    EXPECT_EQ(toString(strategy(1)), "local subnetwork multicast");
    EXPECT_EQ(toString(strategy(2)), "administratively scoped multicast");
    EXPECT_EQ(toString(strategy(7)), "unkown");
    EXPECT_EQ(listenAddress(strategy(1)).to_string(), "0.0.0.0");
    EXPECT_EQ(listenAddress(strategy(2)).to_string(), "0.0.0.0");
    EXPECT_EQ(sendAddress(strategy(1)).to_string(), "224.0.37.104");
    EXPECT_EQ(sendAddress(strategy(2)).to_string(), "239.0.37.104");
    const struct {
        int value;
        bool send;
        const char* text;
    } failures[] = {
        {0, false, "ServiceDiscoveryStrategy \"local shared memory\" does not have a listen address."},
        {7, true, "ServiceDiscoveryStrategy \"unkown\" does not have a send address."},
        {0, true, "ServiceDiscoveryStrategy \"local shared memory\" does not have a send address."},
    };
    for (const auto& failure : failures) {
        try {
            // Either call has to throw, so getting past it is the failure. An exception of a type
            // other than runtime_error leaves the loop and fails the test too.
            failure.send ? sendAddress(strategy(failure.value)) : listenAddress(strategy(failure.value));
            ADD_FAILURE() << failure.text;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), failure.text);
        }
    }
}

TEST(ComputerId, AddressBytesFillTheAdapterPartFirstByteHighest)
{
    // Six bytes leave the two lowest bytes zero, bytes after the eighth are ignored, and no bytes
    // give 0.
    EXPECT_EQ(adapterPartOf({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}), 0x001A2B3C4D5E0000ull);
    EXPECT_EQ(adapterPartOf({1, 2, 3, 4, 5, 6, 7, 8}), 0x0102030405060708ull);
    EXPECT_EQ(adapterPartOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 0x0102030405060708ull);
    EXPECT_EQ(adapterPartOf({}), 0u);
    // Model 0xA and stepping 0x3 of the signature 0x000906A3.
    EXPECT_EQ(processorPartOf(0x000906A3), 0x0000000A00000003ull);
}

TEST(ComputerId, TheLocalIdIsComputedOnce)
{
    const ComputerId first = ComputerId::localComputerId();
    EXPECT_EQ(ComputerId::localComputerId(), first);
}

TEST(ShmemTable, TheStemIsTheNamesFnvHashAndTheProtocolVersion)
{
    // The names as the tool has them: this test program's own table aside.
    const char* own = std::getenv("TESSARO_LINK_TABLE");
    // Copied before the variable is changed, since the pointer from getenv need not survive
    // unsetenv or setenv.
    const std::string table = own != nullptr ? own : "";
    unsetenv("TESSARO_LINK_TABLE");
    ServiceDiscoverySettings settings;
    const struct {
        const char* name;
        Version protocol;
        const char* stem;
    } cases[] = {
        {"Quillo Tessaro Instrument Service", {4, 0}, "50463933299977033184-0"},
        {"Quillo Tessaro Instrument Service", {4, 1}, "50463933299977033184-1"},
        {"Quillo Tessaro Debugging Service", {4, 0}, "98177609068849216914-0"},
        {"Quillo Tessaro Packaging Service", {4, 0}, "129250151578179695844-0"},
        {"", {4, 0}, "146959810393466560374-0"},
    };
    // The protocol version follows the decimal hash with no separator: 5046393329997703318 and 4-0
    // give the first stem, and minor version 1 changes just the last digit.
    for (const auto& c : cases) {
        settings.endpoint.name = c.name;
        settings.protocolVersion = c.protocol;
        EXPECT_EQ(shmemNameStem(settings), c.stem) << c.name;
    }
    // A test program's table is another than the tool's.
    setenv("TESSARO_LINK_TABLE", "test1", 1);
    // The settings still hold the loop's last case, so the environment variable is the one
    // difference from the stem expected there.
    EXPECT_NE(shmemNameStem(settings), "146959810393466560374-0");
    EXPECT_EQ(shmemNameStem(settings).substr(shmemNameStem(settings).size() - 2), "-0");
    // Other tests of this program rely on the variable. One that was set but empty ends up unset.
    if (table.empty())
        unsetenv("TESSARO_LINK_TABLE");
    else
        setenv("TESSARO_LINK_TABLE", table.c_str(), 1);
}

TEST(LinkSignal, DisconnectingLeavesAPlaceAndTrailingPlacesGo)
{
    Signal<int> signal;
    signal.emit(1);  // no slots: nothing
    std::vector<int> calls;
    Connection first = signal.connect([&](int v) { calls.push_back(10 + v); });
    Connection middle = signal.connect([&](int v) { calls.push_back(20 + v); });
    Connection last = signal.connect([&](int v) { calls.push_back(30 + v); });
    // Clears place 1 but keeps it, because place 2 is still in use and connections find their
    // slots by index.
    middle.disconnect();
    EXPECT_EQ(signal.slotPlaces(), 3u);
    signal.emit(1);
    EXPECT_EQ(calls, (std::vector<int>{11, 31}));
    // Clearing place 2 makes it and the empty place 1 trailing, so both go and one place is left.
    // The second disconnect finds index 2 out of range and changes nothing.
    last.disconnect();
    EXPECT_EQ(signal.slotPlaces(), 1u);
    last.disconnect();
    EXPECT_EQ(signal.slotPlaces(), 1u);
    // A slot that disconnects itself while the signal emits.
    Connection self;
    // The slot being run is emit's copy, so clearing its place does not destroy it in mid-call. It
    // runs for 2 and is gone for 3, while the first slot gets both.
    self = signal.connect([&](int) { self.disconnect(); });
    signal.emit(2);
    signal.emit(3);
    EXPECT_EQ(calls, (std::vector<int>{11, 31, 12, 13}));
}

TEST(LinkSignal, AConnectionOutlivesItsSignal)
{
    Connection connection;
    {
        Signal<> signal;
        connection = signal.connect([] {});
    }
    // The signal's destructor released the disconnector, so the connection's weak pointer locks to
    // null and nothing is called.
    connection.disconnect();
}

} // namespace

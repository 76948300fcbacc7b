/*
 * Checks how output ports of the program itself are told from foreign ones, first on fixed names
 * and then on the ports the system lists.
 */
#include "platform/MidiOutputPorts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::midi::OutputPortInfo;
using platform::midi::OutputPortList;

TEST(MidiOutputPorts, OurOwnClientsPortsAreRecognisedByTheClientName)
{
    struct Case {
        const char* systemName;
        bool own;
    };
    // The whole client name before the colon has to match: a client with "-01" appended is
    // foreign, and a name without a colon has no client to compare.
    const Case cases[] = {
        {"Tessaro:Tessaro 129:0", true},
        {"Tessaro:Tessaro Virtual Input 130:0", true},
        {"Tessaro-01:Tessaro 131:0", false},
        {"Midi Through:Midi Through Port-0 14:0", false},
        {"NoClient", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::midi::isOwnPort(c.systemName), c.own) << c.systemName;
}

TEST(MidiOutputPorts, AlsaListsOutputsWhereTheSequencerExists)
{
    OutputPortList list;
    if (!list.isAvailable())
        GTEST_SKIP() << "no ALSA sequencer here: " << list.error();
    for (const OutputPortInfo& port : list.outputPorts()) {
        EXPECT_FALSE(port.name.empty());
        EXPECT_EQ(port.name, platform::midi::stablePortName(port.systemName, platform::midi::Api::kAlsa));
        // The list itself must leave out the program's own ports.
        EXPECT_FALSE(platform::midi::isOwnPort(port.systemName));
    }
}

} // namespace

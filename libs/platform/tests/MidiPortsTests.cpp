/*
 * Checks how a port's system name is reduced to one that stays the same between sessions, first on
 * a table of names and then on the input ports the system lists.
 */
#include "platform/MidiPorts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::midi::Api;
using platform::midi::PortInfo;
using platform::midi::PortList;

TEST(MidiPorts, StableNamesDropClientsAndAlsaNumbers)
{
    struct Case {
        Api api;
        const char* systemName;
        const char* stable;
    };
    // For ALSA both the client and the trailing numbers go: "Synth:Port 2 130:1" loses "Synth:"
    // and " 130:1" and leaves "Port 2". A tail that is not two numbers stays, as in "Odd 1:x". For
    // JACK the cut is at the first colon, a numeric tail is part of the name, and a name with
    // nothing after the colon is kept whole.
    const Case cases[] = {
        {Api::kAlsa, "Keystation 49:Keystation 49 MIDI 1 24:0", "Keystation 49 MIDI 1"},
        {Api::kAlsa, "Keystation 49:Keystation 49 MIDI 1 28:0", "Keystation 49 MIDI 1"},
        {Api::kAlsa, "Midi Through:Midi Through Port-0 14:0", "Midi Through Port-0"},
        {Api::kAlsa, "Synth:Port 2 130:1", "Port 2"},
        {Api::kAlsa, "Bare 20:0", "Bare"},
        {Api::kAlsa, "Client:Odd 1:x", "Odd 1:x"},
        {Api::kJack, "sender:Keys", "Keys"},
        {Api::kJack, "other-01:Keys", "Keys"},
        {Api::kJack, "sender:Clock 12:30", "Clock 12:30"},
        {Api::kJack, "a2j:Keystation [24] (capture): Keystation MIDI 1", "Keystation [24] (capture): Keystation MIDI 1"},
        {Api::kJack, "trailing:", "trailing:"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::midi::stablePortName(c.systemName, c.api), c.stable) << c.systemName;
}

TEST(MidiPorts, AlsaListsPortsWhereTheSequencerExists)
{
    PortList list;
    if (!list.isAvailable())
        GTEST_SKIP() << "no ALSA sequencer here: " << list.error();
    for (const PortInfo& port : list.inputPorts()) {
        EXPECT_FALSE(port.name.empty());
        EXPECT_EQ(port.name, platform::midi::stablePortName(port.systemName, Api::kAlsa));
    }
}

} // namespace

#pragma once
// Two Jack clients of a test wired to the running program: `keys` ("<keys>:out")
// into its MIDI input and its first output into `ears` ("<ears>:in").

#include "testing/JackTestClient.h"

#include <gtest/gtest.h>

#include <string>

namespace app_test {

inline void WireKeysAndEarsToTheProgram(testing_support::JackTestClient& keys, const std::string& keysName,
                                        testing_support::JackTestClient& ears, const std::string& earsName)
{
    ASSERT_FALSE(keys.addMidiOut("out").empty());
    ASSERT_FALSE(ears.addAudioIn("in").empty());
    ASSERT_TRUE(keys.activate());
    ASSERT_TRUE(ears.activate());
    const auto own = keys.ports("^Orvelle[^:]*:Tessaro$", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    const auto out = ears.ports("^Orvelle[^:]*:(Output 1|Out 1 - .*)$", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    ASSERT_EQ(own.size(), 1u);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(keys.connect(keysName + ":out", own[0]));
    ASSERT_TRUE(ears.connect(out[0], earsName + ":in"));
}

} // namespace app_test

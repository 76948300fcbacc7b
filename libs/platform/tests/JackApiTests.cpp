/*
 * Checks that JACK's functions are bound at run time and that the bar-beat-tick part of a
 * transport position survives its record. The binding tests load a library, hand the handle to
 * bindApi with a fresh table and look at the pointers afterwards. The record test needs no
 * library, since it writes a position and reads it back.
 */
#include "BesideProgram.h"
#include "platform/DynamicLibrary.h"
#include "platform/JackApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(JackApi, BindsEveryFunctionOfTheInstalledLibrary)
{
    void* library = platform::loadDynamicLibrary(platform::jack::kLibraryName);
    // JACK is looked up at run time, so a machine without it skips this test instead of failing.
    if (library == nullptr)
        GTEST_SKIP() << platform::jack::kLibraryName << " is not installed";
    platform::jack::Api api;
    EXPECT_TRUE(platform::jack::bindApi(library, api));
    EXPECT_NE(api.clientOpen, nullptr);
    EXPECT_NE(api.releaseTimebase, nullptr);
    EXPECT_NE(api.midiEventWrite, nullptr);
    platform::freeDynamicLibrary(library);
}

TEST(JackApi, ALibraryLackingOneFunctionBindsNothing)
{
    const std::string standIn = testing_support::besideProgramText(TESSARO_JACK_STAND_IN);
    void* library = platform::loadDynamicLibrary(standIn.c_str());
    // Without a loaded library, the false expected below would say nothing about a lacking
    // function.
    ASSERT_NE(library, nullptr) << standIn;
    platform::jack::Api api;
    EXPECT_FALSE(platform::jack::bindApi(library, api));
    // A binding that stops at the first lacking name could leave earlier pointers filled, so more
    // than one is looked at.
    EXPECT_EQ(api.clientOpen, nullptr);
    EXPECT_EQ(api.setTimebaseCallback, nullptr);
    platform::freeDynamicLibrary(library);
    EXPECT_EQ(platform::loadDynamicLibrary("libtessaro-no-such-library.so"), nullptr);
}

TEST(JackApi, TransportPositionFieldsRoundTripThroughTheRecord)
{
    platform::jack::PositionRecord record{};
    // With every byte at 0x5A, a field the writer leaves out cannot pass for a plausible zero when
    // it is read back.
    std::memset(record.bytes, 0x5A, sizeof record.bytes);
    platform::jack::TransportPosition written;
    written.valid = platform::jack::kPositionBarBeatTick;
    written.bar = 3;
    written.beat = 2;
    written.tick = 1234;
    written.beatsPerBar = 4.0f;
    written.beatType = 4.0f;
    written.ticksPerBeat = 240000.0;
    written.beatsPerMinute = 133.5;
    platform::jack::writeBarBeatTick(record, written);
    const platform::jack::TransportPosition read = platform::jack::readPosition(record);
    EXPECT_EQ(read.valid, written.valid);
    EXPECT_EQ(read.bar, 3);
    EXPECT_EQ(read.beat, 2);
    EXPECT_EQ(read.tick, 1234);
    EXPECT_EQ(read.beatsPerBar, 4.0f);
    EXPECT_EQ(read.ticksPerBeat, 240000.0);
    EXPECT_EQ(read.beatsPerMinute, 133.5);
}

} // namespace

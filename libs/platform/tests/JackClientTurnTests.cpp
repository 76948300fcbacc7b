#include "platform/JackClientTurn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// Turns on two servers, so only the client names can make them wait: a name
// the server made of another by adding "-01" to "-99" waits for the turn of
// that other, whose socket it may bind; a name that only looks like one does not.
TEST(JackClientTurn, NamesAServerMakesOfAnotherTakeItsTurn)
{
    // Fixed names: the lock files stay for the next run to use.
    const std::string stem = "tessaro-turn-test";
    struct Case {
        std::string other;
        bool waits;
    };
    const Case cases[] = {
        {stem + "-07", true},
        {stem + "-07-01", true},
        {stem + "-7", false},
        {stem + "x-07", false},
        {stem + "-ab", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other);
        std::atomic<bool> taken{false};
        std::thread other;
        {
            const platform::jack::ClientTurn held(stem.c_str(), (stem + "-server-a").c_str());
            ASSERT_TRUE(held.held());
            other = std::thread([&] {
                const platform::jack::ClientTurn turn(c.other.c_str(), (stem + "-server-b").c_str());
                taken = true;
            });
            if (!c.waits)
                other.join();
            else
                // It cannot be taken while held, however long this waits.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(taken.load(), !c.waits);
        }
        if (other.joinable())
            other.join();
        EXPECT_TRUE(taken.load());
    }
}

// A turn held by a process that hangs is waited for no longer than the
// patience: the call then goes ahead unguarded, and the turn is there again
// for the next caller once its holder lets it go.
TEST(JackClientTurn, AHeldTurnIsGivenUpAfterThePatience)
{
    const std::string name = "tessaro-turn-patience";
    const std::string server = name + "-server";
    std::thread other;
    {
        const platform::jack::ClientTurn held(name.c_str(), server.c_str());
        ASSERT_TRUE(held.held());
        bool heldThere = true;
        other = std::thread([&] {
            const platform::jack::ClientTurn turn(name.c_str(), server.c_str(), std::chrono::milliseconds(20));
            heldThere = turn.held();
        });
        other.join();
        EXPECT_FALSE(heldThere);
    }
    const platform::jack::ClientTurn again(name.c_str(), server.c_str(), std::chrono::milliseconds(0));
    EXPECT_TRUE(again.held());
}

} // namespace

// The pending control callbacks are served oldest first, also when the
// entries they sit in were freed out of order.

#include "engine/processing/BScriptControlCallbacks.h"

#include <gtest/gtest.h>

#include <vector>

namespace script_control_callbacks_test {

BScriptControlCallbacks::Request Control(int32_t id)
{
    BScriptControlCallbacks::Request request;
    request.instrumentIndex = 0;
    request.controlId = id;
    return request;
}

// Serves at most `room` requests (the event pool's room), returning their ids.
std::vector<int32_t> Take(BScriptControlCallbacks& callbacks, size_t room = 16)
{
    std::vector<int32_t> served;
    callbacks.Take([&](const BScriptControlCallbacks::Request& request) {
        if (served.size() == room)
            return false;
        served.push_back(request.controlId);
        return true;
    });
    return served;
}

TEST(ScriptControlCallbacks, WaitingRequestsAreServedInTheOrderPosted)
{
    BScriptControlCallbacks callbacks;
    for (int32_t id : {1, 2, 3})
        ASSERT_TRUE(callbacks.Post(Control(id)));
    // No room for more than one: the others wait, and a later request takes
    // the first entry, freed.
    EXPECT_EQ(Take(callbacks, 1), (std::vector<int32_t>{1}));
    ASSERT_TRUE(callbacks.Post(Control(4)));
    EXPECT_EQ(Take(callbacks), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(Take(callbacks), (std::vector<int32_t>{}));

    // A request merged into a waiting one moves it behind those posted since.
    for (int32_t id : {5, 6})
        ASSERT_TRUE(callbacks.Post(Control(id)));
    ASSERT_TRUE(callbacks.Post(Control(5), true));
    EXPECT_EQ(Take(callbacks), (std::vector<int32_t>{6, 5}));
}

} // namespace script_control_callbacks_test

#pragma once
// Test clients open and close in turn with the program's own and every other
// test process's, for the reason platform/JackClientTurn.h gives.

#include "platform/JackClientTurn.h"

#include <jack/jack.h>

#include <string>
#include <vector>

namespace testing_support {

// On `server` when it is given, else where JACK_DEFAULT_SERVER points.
inline jack_client_t* openClientInTurn(const char* name, const char* server = nullptr)
{
    jack_status_t status{};
    const platform::jack::ClientTurn turn(name, server);
    if (server != nullptr)
        return jack_client_open(name, jack_options_t(JackNoStartServer | JackServerName), &status, server);
    return jack_client_open(name, JackNoStartServer, &status);
}

// `server` as the client was opened on.
inline void closeClientInTurn(jack_client_t* client, const char* server = nullptr)
{
    const platform::jack::ClientTurn turn(jack_get_client_name(client), server);
    jack_client_close(client);
}

// Every name a server gives a client that asks for `stem`: the stem, then
// "-01" to "-99". With all of them held the server refuses that client.
inline std::vector<std::string> namesAServerGives(const std::string& stem)
{
    std::vector<std::string> names = {stem};
    for (int i = 1; i <= 99; ++i)
        names.push_back(stem + (i < 10 ? "-0" : "-") + std::to_string(i));
    return names;
}

} // namespace testing_support

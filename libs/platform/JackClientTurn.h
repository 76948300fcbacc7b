#pragma once
// Opens and closes of Jack clients take turns among the user's processes,
// through lock files beside the Jack library's sockets, for two reasons:
// - the library puts a client's own socket at a path made of the client's name
//   and the user alone, whatever the server: two processes that open or close
//   clients of one name at the same moment on two servers unlink and bind each
//   other's socket and one of the opens fails (a turn per client name, shared
//   by the names with "-01" to "-99" a server makes of it);
// - a client whose open is still finishing when another client on its server
//   closes misses that news: it keeps the closed client's semaphore, and a
//   client later given the same number is never woken by it (a turn per
//   server).
// The turns do not keep the news of an open or close from reaching another
// client's notification thread while that client closes: the server hands it
// on without waiting for it to be taken in (the program's client ends that
// thread itself before its close for that reason).
// The server's turn is taken first. Held only for an open or a close, never
// on the audio thread. A turn is waited for a bounded time: a process that
// hangs inside the library with a turn held must not stall every other Jack
// client of the user for ever, so after that the call goes ahead unguarded.

#include <chrono>

namespace platform::jack {

class ClientTurn {
public:
    // Longer than any open or close takes on a loaded machine, queued behind
    // a handful of others.
    static constexpr std::chrono::milliseconds kPatience{60000};

    // `server` null: the one JACK_DEFAULT_SERVER names, else the default server.
    explicit ClientTurn(const char* clientName, const char* server = nullptr,
                        std::chrono::milliseconds patience = kPatience);
    ~ClientTurn();
    ClientTurn(const ClientTurn&) = delete;
    ClientTurn& operator=(const ClientTurn&) = delete;

    // False where a lock file could not be made or a turn did not come within
    // the patience: the call then goes ahead unguarded.
    bool held() const { return serverDescriptor_ >= 0 && nameDescriptor_ >= 0; }

private:
    int serverDescriptor_ = -1;
    int nameDescriptor_ = -1;
};

} // namespace platform::jack

#pragma once
// Opens and closes of Jack clients take turns among all the user's processes,
// through one lock file beside the Jack library's sockets, for two reasons:
// - the library puts a client's own socket at a path made of the client's name
//   and the user alone, whatever the server: two processes that open or close
//   clients of one name at the same moment on two servers unlink and bind each
//   other's socket and one of the opens fails;
// - a client that closes while another client on its server comes or goes can
//   hang for ever: the close cancels the library's notification thread, which
//   may at that moment hold the library's lock for the news of that client.
//   The server hands each open's and close's news to every other client before
//   it answers, so with every open and close in turn no news is on its way
//   while a client closes.
// Held only for the call, never on the audio thread.

namespace platform::jack {

class ClientTurn {
public:
    ClientTurn();
    ~ClientTurn();
    ClientTurn(const ClientTurn&) = delete;
    ClientTurn& operator=(const ClientTurn&) = delete;

    // False where no lock file could be made: the call then goes ahead unguarded.
    bool held() const { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};

} // namespace platform::jack

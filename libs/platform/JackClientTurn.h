#pragma once
// The Jack library puts a client's own socket at a path made of the client's
// name and the user alone, whatever the server: two processes that open or
// close clients of one name at the same moment on two servers unlink and bind
// each other's socket and one of the opens fails. Opens and closes of a name
// therefore take turns among the user's processes, through a lock file of
// that name beside those sockets. Held only for the call, never on the audio
// thread.

namespace platform::jack {

class ClientTurn {
public:
    explicit ClientTurn(const char* clientName);
    ~ClientTurn();
    ClientTurn(const ClientTurn&) = delete;
    ClientTurn& operator=(const ClientTurn&) = delete;

    // False where no lock file could be made: the call then goes ahead unguarded.
    bool held() const { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};

} // namespace platform::jack

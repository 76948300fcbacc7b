// The stand-alone program: its application module runs the main routine (the
// command line, the libraries, the audio and MIDI interface with the rack, the
// file named on the command line, then the UI thread's loop until Ctrl-C or
// SIGTERM; at exit the settings are saved and everything is closed in reverse
// order).

#include "app/BAppModule.h"
#include "platform/MallocArenas.h"

#include <cstdlib>

// The process's one module, there before main runs.
BAppModule theModule;

int main(int argc, char** argv)
{
    platform::shareOneMallocArena();
    // Without a session bus the windowing library's D-Bus client would fork
    // dbus-launch at video start, from a process whose other threads (MIDI,
    // device watch, jobs) may hold locks the child then waits on before it
    // runs: the start hung in that read. No address means no bus to find;
    // say so while there is one thread, so the connect fails at once.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/no-session-bus", 0);
    return OV::UIA::runMain(argc, argv);
}

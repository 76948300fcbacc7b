// SDL's X11 video asks D-Bus for a session bus and keeps what libdbus
// allocated for it until the process ends (SDL 2.26 offers no shutdown of
// it): the leak checker of a program that starts video on a display leaves
// libdbus's memory alone.

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

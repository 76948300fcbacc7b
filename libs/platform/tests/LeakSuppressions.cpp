// SDL's video keeps a session-bus connection whose library buffers are only
// freed by a bus shutdown SDL leaves out (other libraries may still use the
// bus); that is outside the program.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

// The stand-alone program: its application module runs the main routine (the
// command line, the libraries, the audio and MIDI interface with the rack, the
// file named on the command line, then the UI thread's loop until Ctrl-C or
// SIGTERM; at exit the settings are saved and everything is closed in reverse
// order).

#include "app/BAppModule.h"

// The process's one module, there before main runs.
BAppModule theModule;

int main(int argc, char** argv) { return OV::UIA::runMain(argc, argv); }

// The crash note: shows the message of a crashed program in a box of its own
// process (the crashed one may hold any lock of the display library).
// Arguments: the caption and the message.

#include "platform/X11MessageBox.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const platform::ConsoleMessageBoxButton ok[] = {{"OK", 1}};
    platform::ConsoleMessageBoxRequest request;
    request.caption = argv[1];
    request.text = argv[2];
    request.icon = "Error";
    request.buttons = ok;
    if (platform::showX11MessageBox(request, 0))
        return 0;
    // No display after all: the terminal still hears it.
    std::fprintf(stderr, "%s: %s\n", argv[1], argv[2]);
    return 1;
}

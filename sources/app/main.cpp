// The stand-alone program: the libraries, the audio and MIDI interface with
// the rack, the file named on the command line, then the UI thread's loop
// until Ctrl-C or SIGTERM; at exit the settings are saved and everything is
// closed in reverse order.

#include "app/BApp.h"
#include "app/BAppModule.h"
#include "platform/ConsoleMessageBox.h"
#include "platform/TerminalAnswer.h"
#include "platform/TerminationSignals.h"
#include "uia/MessageLoop.h"

#include <fmt/core.h>

#include <atomic>
#include <cstdio>
#include <string_view>

int main(int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h"))) {
        fmt::print(stderr, "usage: {} [INSTRUMENT-OR-MULTI]\n", argv[0]);
        return argc == 2 ? 0 : 2;
    }

    OV::UIA::MessageLoop loop;
    // A request that comes before the loop runs is kept and acted on there.
    std::atomic<bool> quitAsked{false};
    // Before any other thread starts, so that all of them leave the signals to it.
    platform::TerminationSignals signals([&](int) {
        quitAsked.store(true);
        loop.quit();
    });
    if (platform::hasAnsweringTerminal())
        platform::setConsoleMessageBoxAnswer(
            [](const platform::ConsoleMessageBoxRequest& request) { return platform::readConsoleAnswer(request, stdin); });

    BAppModule module;
    module.Init();
    if (!loop.open(OV::UIA::MessageLoop::Video::kNone)) {
        fmt::print(stderr, "{}: the UI thread's event queue could not be opened\n", BApp::kProductName);
        module.Exit();
        return 1;
    }

    int result = 0;
    {
        BApp app;
        if (app.Start()) {
            if (argc == 2)
                app.OpenFile(argv[1]);
            fmt::print("{}: playing on {}; Ctrl-C quits\n", BApp::kProductName, app.DescribeDevice());
            std::fflush(stdout);
            if (quitAsked.load())
                loop.quit();
            loop.run();
            fmt::print("{}: quitting\n", BApp::kProductName);
        } else {
            result = 1;
        }
        app.Stop();
    }
    loop.close();
    module.Exit();
    return result;
}

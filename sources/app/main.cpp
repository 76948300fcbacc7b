// The stand-alone program: the command line, the libraries, the audio and
// MIDI interface with the rack, the file named on the command line, then the
// UI thread's loop until Ctrl-C or SIGTERM; at exit the settings are saved
// and everything is closed in reverse order.

#include "app/BApp.h"
#include "app/BAppModule.h"
#include "app/CommandLine.h"
#include "app/DeviceList.h"
#include "engine/core/BAudioTaskQueue.h"
#include "platform/ConsoleMessageBox.h"
#include "platform/Process.h"
#include "platform/TerminalAnswer.h"
#include "platform/TerminationSignals.h"
#include "uia/Application.h"

#include <fmt/core.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace {

// The program after the libraries: the devices, the file, the loop. The exit code.
int Play(const CommandLine& command, OV::UIA::Application& loop, const platform::TerminalAnswer& answers)
{
    BApp app;
    if (!app.Open())
        return 1;
    if (command.action == CommandLine::Action::kListDevices) {
        fmt::print("{}", ListDevices(*app.GetInterface()));
        app.Stop(false);
        return 0;
    }
    // Nothing is started or saved for a name that means no device.
    if (!command.device.empty() && FindAudioDevices(*app.GetInterface(), command.device).empty()) {
        fmt::print(stderr, "{}: no audio device or driver is called \"{}\". The audio devices are:\n{}",
                   BApp::kProductName, command.device, DescribeAudioDevices(*app.GetInterface()));
        app.Stop(false);
        return 2;
    }
    if (answers.isQuitting() || !app.StartAudio(command.device))
        return answers.isQuitting() ? 0 : 1;
    if (!command.file.empty() && !answers.isQuitting())
        app.OpenFile(command.file);
    if (command.follow == CommandLine::Follow::kMidiClock || command.follow == CommandLine::Follow::kNone)
        app.FollowMidiClock(command.follow == CommandLine::Follow::kMidiClock);
    else if (command.follow == CommandLine::Follow::kLink)
        app.JoinLinkSession();
    fmt::print("{}: playing on {}; Ctrl-C quits\n", BApp::kProductName, app.DescribeDevice());
    std::fflush(stdout);
    if (answers.isQuitting())
        loop.quit();
    loop.run();
    fmt::print("{}: quitting\n", BApp::kProductName);
    app.Stop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const CommandLine command = CommandLine::Parse(argc, argv);
    switch (command.action) {
    case CommandLine::Action::kHelp: fmt::print("{}", CommandLine::Usage(argv[0])); return 0;
    case CommandLine::Action::kVersion: fmt::print("{}\n", CommandLine::VersionText()); return 0;
    case CommandLine::Action::kWrong:
        fmt::print(stderr, "{}: {}\n{}", BApp::kProductName, command.error, CommandLine::Usage(argv[0]));
        return 2;
    default: break;
    }

    OV::UIA::Application loop;
    // Boxes with a choice are asked on the terminal; a quit answers them.
    platform::TerminalAnswer answers(platform::hasAnsweringTerminal() ? stdin : nullptr);
    platform::setConsoleMessageBoxAnswer(
        [&answers](const platform::ConsoleMessageBoxRequest& request) { return answers(request); });
    std::atomic<int> quitSignals{0};
    // Before any other thread starts, so that all of them leave the signals to it.
    platform::TerminationSignals signals([&](int signal) {
        // A second one, while the first still quits (a device that hangs, say).
        if (quitSignals.fetch_add(1) > 0) {
            std::fprintf(stderr, "%s: quitting at once, without saving\n", BApp::kProductName);
            platform::closeStreamsAndExit(128 + signal);
        }
        answers.quit();
        loop.quit();
    });

    BAppModule module;
    module.Init();
    int result = 0;
    if (!answers.isQuitting()) {
        if (loop.open(OV::UIA::Application::Video::kNone)) {
            result = Play(command, loop, answers);
            loop.close();
        } else {
            fmt::print(stderr, "{}: the UI thread's event queue could not be opened\n", BApp::kProductName);
            result = 1;
        }
    }
    module.Exit();
    // Each of these cost the user seconds (at the latest when quitting).
    if (const uint32_t timeouts = BAudioTaskQueue::GetProcessTimeoutCount(); timeouts > 0)
        fmt::print(stderr, "{}: {} waits for the audio thread ran out\n", BApp::kProductName, timeouts);
    platform::setConsoleMessageBoxAnswer({});
    return result;
}

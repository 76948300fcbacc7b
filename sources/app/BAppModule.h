#pragma once
// The application module of the program: every library and service started
// in one fixed order of steps before the application object exists, and
// stopped in another after it is gone. Each step reports itself to the start
// trace (StartTrace.h) when a test listens.

#include "app/CommandLine.h"
#include "uia/AppModule.h"

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>

class BApp;

namespace platform {
class TerminalAnswer;
class TerminationSignals;
}

class BAppModule : public OV::UIA::AppModule {
public:
    BAppModule();
    BAppModule(const BAppModule&) = delete;
    BAppModule& operator=(const BAppModule&) = delete;
    ~BAppModule() override;

    // The program: the command line read; true when it is one that plays (or
    // lists devices) and the settings store "Tessaro Application" is open.
    bool prepare(int argc, char** argv) override;
    // Help, version and a wrong line are answered here (false, with the exit
    // code). Otherwise the libraries start and the application is attached;
    // false when it has nothing to play or cannot start (the exit code and
    // the program's message say why).
    bool init() override;
    // Every step runs, also after a failed init; what was never started is
    // left alone.
    void exit(bool initialised) override;
    bool isRunning() const { return running_; }

    // The libraries alone (tools and tests): init's steps before the
    // application, on the thread that becomes the UI thread. Without
    // userSettings the defaults stand and nothing is written back. False when
    // the general-purpose library could not start (nothing else started then).
    bool InitLibraries(bool userSettings = true);
    // exit's steps; nothing without InitLibraries.
    void ExitLibraries();
    bool LibrariesStarted() const { return librariesStarted_; }

private:
    void RunExitSteps();

    bool running_ = false;
    bool librariesStarted_ = false;
    bool crashReporterInstalled_ = false;
    std::future<void> usageFlush_;
    bool userSettings_ = false;
    bool toolkitStarted_ = false;

    CommandLine command_;
    std::string programName_ = "tessaro";
    std::unique_ptr<platform::TerminalAnswer> answers_;
    std::unique_ptr<platform::TerminationSignals> signals_;
    std::atomic<int> quitSignals_{0};
    // The attached program while the signals may quit it.
    std::mutex programMutex_;
    BApp* program_ = nullptr;
};

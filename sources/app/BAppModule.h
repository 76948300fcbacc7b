#pragma once
// The application module of the program and the libraries in their start-up
// order: file types, the sound library with the application's item factory
// and the rack's state readers, sample memory, the name registries, the user
// settings, the UI-thread job queue, and the program's undo folder and
// half-written files cleaned. Exit undoes them in reverse, removes the undo
// histories and writes the settings back.

#include "app/CommandLine.h"
#include "uia/AppModule.h"

#include <atomic>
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
    // lists devices) and the settings store is open.
    bool prepare(int argc, char** argv) override;
    // Help, version and a wrong line are answered here (false, with the exit
    // code). Otherwise the libraries start and the application is attached;
    // false when it has nothing to play or cannot start.
    bool init() override;
    void exit(bool initialised) override;

    // The libraries alone (tools and tests), on the thread that becomes the
    // UI thread, once per process. Without userSettings the defaults stand
    // and nothing is written back.
    void InitLibraries(bool userSettings = true);
    // Settings written back, libraries shut down; nothing without InitLibraries.
    void ExitLibraries();
    bool LibrariesStarted() const { return librariesStarted_; }

private:
    bool librariesStarted_ = false;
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

// The application's control and form types for the forms it loads; after the toolkit starts.
void registerApplicationTypes();

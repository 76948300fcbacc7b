#pragma once
// The application's libraries in their start-up order: file types, the sound
// library with the application's item factory and the rack's state readers,
// sample memory, the name registries, the user settings, the UI-thread job
// queue, and the program's undo folder and half-written files cleaned. Exit
// undoes them in reverse, removes the undo histories and writes the settings
// back.

class BAppModule {
public:
    BAppModule() = default;
    BAppModule(const BAppModule&) = delete;
    BAppModule& operator=(const BAppModule&) = delete;
    ~BAppModule();

    // On the thread that becomes the UI thread. Once per process. Without
    // userSettings the defaults stand and nothing is written back (tools).
    void Init(bool userSettings = true);
    // Settings written back, libraries shut down; nothing without Init.
    void Exit();
    bool IsInitialised() const { return initialised_; }

private:
    bool initialised_ = false;
    bool userSettings_ = false;
};

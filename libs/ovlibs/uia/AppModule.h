#pragma once
// The process's way into its own logic: one application module per process,
// driven by the main routine through prepare, locale, init, the application's
// loop and exit; and the small process-level helpers around it.

#include "gp/ResourceStream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace OV::UIA {

class Application;
class IApplication;

class AppModule {
public:
    // The first module constructed becomes the process's; later ones do not.
    AppModule();
    AppModule(const AppModule&) = delete;
    AppModule& operator=(const AppModule&) = delete;
    // Stops and destroys an application still attached.
    virtual ~AppModule();

    // Initialises the libraries, creates and attaches the application.
    virtual bool init() = 0;
    virtual void exit(bool initialised) = 0;
    // The process's arguments as main received them; the base has nothing to
    // prepare and answers false.
    virtual bool prepare(int argc, char** argv);
    // The "Locale" setting when the settings are there, else "".
    virtual std::string getLocale(bool settingsAvailable);

    // Registers and starts the application (owned from now on). False when one
    // is attached already or its start fails; a failed one stays attached.
    bool attachApplication(std::unique_ptr<IApplication> application);
    void detachApplication();
    IApplication* application() const { return application_.get(); }

    bool isInitialised() const { return initialised_; }
    void setInitialised(bool initialised) { initialised_ = initialised; }

    // What the process returns: set by the module, else 0 after a run and 1
    // when init failed.
    void setExitCode(int code) { exitCode_ = code; }
    std::optional<int> exitCode() const { return exitCode_; }

private:
    bool initialised_ = false;
    std::unique_ptr<IApplication> application_;
    std::optional<int> exitCode_;
};

// Null before a module is constructed.
AppModule* getAppModule();
// The application object attached to the process's module; null without
// either (or when the attached one is no application object).
Application* getApplication();

// The main routine: prepare, locale selection, init, the loop when
// initialised and an application is attached, exit always. The process's exit
// code; 0 without a module.
int runMain(int argc, char** argv);

// 0 until the application sets it.
enum HostType : int32_t {
    kHostUndefined = 0,
    kHostStandalone = 1,
    kHostVST = 2,
    kHostVST3 = 3,
    kHostAU = 5,
    kHostAAX = 8,
};
int32_t getHostType();
void setHostType(int32_t type);
// "Standalone", "VST", "VST3", "AU", "AAX"; any other number "undefined".
std::string getHostTypeName(int32_t type);

// Appends the program's version; on failure "?.??.???" and false.
bool getFileVersion(std::string& out);

// A stream over the resource of that type and number, null when there is
// none. Byte order 1 reads values as stored, any other swapped.
std::unique_ptr<GP::ResourceStream> openResourceStream(int32_t id, const std::string& typeName, int32_t byteOrder);
// The same: every resource is in the executable, whichever module asks.
std::unique_ptr<GP::ResourceStream> openResource(AppModule* module, int32_t id, const std::string& typeName,
                                                 int32_t byteOrder);

} // namespace OV::UIA

/*
 * Holds the process's single module slot, the main routine that drives the module in it, and small
 * process-wide helpers for host type, version text and resource streams. The module's constructor
 * claims the slot, so a module must exist before runMain is called. The module owns its
 * application, which gets its pointer back to the module before it starts and loses it just before
 * it is destroyed.
 */
#include "uia/AppModule.h"

#include "gp/LibraryStart.h"
#include "gp/Locale.h"
#include "gp/RegistryBackEnd.h"
#include "gp/ResourceRegistry.h"
#include "gp/ResourceStream.h"
#include "gp/StringPool.h"
#include "gp/SystemInfo.h"
#include "uia/Application.h"
#include "uia/FileVersion.h"
#include "uia/IApplication.h"

#include <atomic>
#include <cstdio>

namespace OV::UIA {

namespace app_module {

std::atomic<AppModule*> processModule{nullptr};
std::atomic<int32_t> hostType{kHostUndefined};

} // namespace app_module

AppModule::AppModule()
{
    AppModule* none = nullptr;
    // Succeeds only while the slot is null, so a second module leaves the first in place. The
    // destructor's exchange likewise clears the slot only if it still holds this module.
    app_module::processModule.compare_exchange_strong(none, this);
}

AppModule::~AppModule()
{
    // Comes before the slot is cleared, so getAppModule still answers while the application stops.
    detachApplication();
    AppModule* self = this;
    app_module::processModule.compare_exchange_strong(self, nullptr);
}

bool AppModule::prepare(int, char**) { return false; }

std::string AppModule::getLocale(bool settingsAvailable)
{
    std::string locale;
    if (settingsAvailable)
        GP::readRegistryString("Locale", "", locale, 0);
    return locale;
}

bool AppModule::attachApplication(std::unique_ptr<IApplication> application)
{
    if (application_ || !application)
        return false;
    application_ = std::move(application);
    // Set before start, so that the application can already reach its module there. After a failed
    // start it stays owned, and a further attach answers false until detachApplication has run.
    application_->setModule(this);
    const bool started = application_->start();
    if (!started)
        application_->stop(false);
    return started;
}

void AppModule::detachApplication()
{
    if (!application_)
        return;
    application_->stop(initialised_);
    application_->setModule(nullptr);
    application_.reset();
}

AppModule* getAppModule() { return app_module::processModule.load(); }

Application* getApplication()
{
    AppModule* module = getAppModule();
    return module != nullptr ? dynamic_cast<Application*>(module->application()) : nullptr;
}

int runMain(int argc, char** argv)
{
    AppModule* module = getAppModule();
    if (module == nullptr)
        return 0;
    const bool prepared = module->prepare(argc, argv);
    const std::string locale = module->getLocale(prepared);
    GP::selectLocale(locale);
    // Only the first two characters select the language: "de_DE" looks up "de". An empty locale
    // passes null instead.
    GP::setLanguageCode(locale.empty() ? nullptr : GP::threeLetterLanguageCode(locale.substr(0, 2)));
    module->setInitialised(module->init());
    int code = module->isInitialised() ? 0 : 1;
    if (module->isInitialised() && module->application() != nullptr)
        code = module->application()->run();
    module->exit(module->isInitialised());
    // Read after exit, so a code set there still counts: if run returns 0 and exit sets 3, the
    // process returns 3.
    return module->exitCode().value_or(code);
}

int32_t getHostType() { return app_module::hostType.load(); }

void setHostType(int32_t type) { app_module::hostType.store(type); }

std::string getHostTypeName(int32_t type)
{
    switch (type) {
    case kHostStandalone: return "Standalone";
    case kHostVST: return "VST";
    case kHostVST3: return "VST3";
    case kHostAU: return "AU";
    case kHostAAX: return "AAX";
    default: return "undefined";
    }
}

bool getFileVersion(std::string& out)
{
    constexpr std::string_view version = TESSARO_FILE_VERSION;
    if (version.empty()) {
        // Appended like the real version, so text already in `out` stays in front of it.
        out += "?.??.???";
        return false;
    }
    out += version;
    return true;
}

std::unique_ptr<GP::ResourceStream> openResourceStream(int32_t id, const std::string& typeName, int32_t byteOrder)
{
    // Resource numbers are 16-bit.
    if (id >= 0 && id <= 0xFFFF) {
        // A standard exception from the lookup or the stream ends in the same message and null as
        // a number out of range, such as -1 or 65536.
        try {
            const GP::ResourceData data = GP::lookupIndexedResource(typeName, id);
            auto stream = std::make_unique<GP::ResourceStream>();
            if (stream->openData(data.data, data.size)) {
                stream->setByteOrder(byteOrder);
                return stream;
            }
        } catch (const std::exception&) {
        }
    }
    std::fprintf(stderr, "cannot resolve resource: %s %d\n", typeName.c_str(), static_cast<int>(id));
    return nullptr;
}

std::unique_ptr<GP::ResourceStream> openResource(AppModule* /*module*/, int32_t id, const std::string& typeName,
                                                 int32_t byteOrder)
{
    return openResourceStream(id, typeName, byteOrder);
}

} // namespace OV::UIA

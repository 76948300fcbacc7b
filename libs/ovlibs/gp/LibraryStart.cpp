#include "gp/LibraryStart.h"

#include "gp/DeviceNotification.h"
#include "gp/FatalError.h"
#include "gp/FileType.h"
#include "gp/LogChannel.h"
#include "gp/MessageBox.h"
#include "gp/RegistryBackEnd.h"
#include "gp/SystemInfo.h"
#include "gp/VolumeList.h"

#include <cstring>
#include <exception>

namespace OV::GP {

namespace {

constexpr uint32_t kUnknownApplicationCode = 0x3F3F3F3F; // "????"

bool libraryInitialised = false;
uint32_t applicationCode = kUnknownApplicationCode;
constexpr size_t kLanguageCodeLength = 15;
char languageCode[kLanguageCodeLength + 1] = {};

bool gatherSystemInfo() { return collectSystemInfo(); }
bool buildFileTypeTable() { return initFileTypeTable(); }
bool openDeviceNotifications() { return startDeviceNotifications(); }
bool openVolumeList() { return startVolumeList(); }

} // namespace

// OLE and COM have no counterpart here: their steps do nothing and succeed.
LibraryStart::Step LibraryStart::steps_[] = {
    gatherSystemInfo,
    buildFileTypeTable,
    openDeviceNotifications,
    openVolumeList,
};

bool initLibrary(uint32_t code, const char* applicationName)
{
    if (libraryInitialised)
        reportFatalError("init_gp", 56, nullptr);
    applicationCode = code;
    if (applicationName != nullptr)
        setMessageBoxCaption(applicationName);
    try {
        for (LibraryStart::Step step : LibraryStart::steps_)
            if (!step()) {
                exitLibrary();
                return false;
            }
    } catch (const std::exception&) {
        exitLibrary();
        return false;
    }
    libraryInitialised = true;
    return true;
}

void exitLibrary()
{
    shutdownRegistry();
    clearFileTypeTable();
    stopVolumeList();
    stopDeviceNotifications();
    setLogChannelSelection(0, {});
    libraryInitialised = false;
}

bool isLibraryInitialised() { return libraryInitialised; }

uint32_t libraryApplicationCode() { return applicationCode; }

const char* setLanguageCode(const char* code)
{
    if (code == nullptr || *code == '\0')
        code = userLanguageCode();
    std::strncpy(languageCode, code, kLanguageCodeLength);
    languageCode[kLanguageCodeLength] = '\0';
    return languageCode;
}

const char* getLanguageCode() { return languageCode; }

} // namespace OV::GP

/*
 * Reads and writes the client's settings in the registry, opening the area's key anew for each
 * call and keeping none open in between. Each public read or write names an area, which keyPath
 * turns into the full path. The application key is one process-wide text behind a mutex of its
 * own, and callers pass it as the area.
 */
#include "usagedata/TrackingSettings.h"

#include "gp/Registry.h"
#include "usagedata/UsageVocabulary.h"

#include <mutex>

namespace ov::zelk {

namespace {

struct ApplicationKey {
    std::mutex mutex;
    std::string key = vocabulary::kSharedArea;
};
// Built at the first call, which C++ makes thread-safe, so it is ready even for a caller that runs
// during static initialisation.
ApplicationKey& applicationKeyHolder()
{
    static ApplicationKey holder;
    return holder;
}

std::string keyPath(const std::string& area)
{
    return "Software\\Orvelle\\" + area;
}

// Leaves out KeyCreate, so looking up a missing area does not ask for a new key.
bool openForReading(OV::GP::Registry& key, const std::string& area)
{
    return key.open(keyPath(area), OV::GP::Registry::KeyRead | OV::GP::Registry::KeyCurrentUser);
}

bool openForWriting(OV::GP::Registry& key, const std::string& area)
{
    return key.open(keyPath(area), OV::GP::Registry::KeyRead | OV::GP::Registry::KeyWrite |
                                       OV::GP::Registry::KeyCreate | OV::GP::Registry::KeyCurrentUser);
}

} // namespace

// Returns a copy made under the lock; a later setApplicationKey does not change a text the caller
// already holds.
std::string applicationKey()
{
    std::lock_guard lock(applicationKeyHolder().mutex);
    return applicationKeyHolder().key;
}

void setApplicationKey(std::string key)
{
    std::lock_guard lock(applicationKeyHolder().mutex);
    applicationKeyHolder().key = std::move(key);
}

bool readSetting(const std::string& area, const char* name, std::string& out)
{
    OV::GP::Registry key;
    return openForReading(key, area) && key.readString(name, out);
}

// The result of the read is dropped on purpose: a missing value and a stored empty text look
// alike, and loadSharedIdentifier treats both as no identifier.
std::string readSettingText(const std::string& area, const char* name)
{
    std::string text;
    readSetting(area, name, text);
    return text;
}

bool readSettingNumber(const std::string& area, const char* name, uint32_t& out)
{
    OV::GP::Registry key;
    return openForReading(key, area) && key.readDWord(name, out);
}

bool writeSettingText(const std::string& area, const char* name, const std::string& text)
{
    OV::GP::Registry key;
    return openForWriting(key, area) && key.writeString(name, text);
}

bool writeSettingNumber(const std::string& area, const char* name, uint32_t value)
{
    OV::GP::Registry key;
    return openForWriting(key, area) && key.writeDWord(name, value);
}

} // namespace ov::zelk

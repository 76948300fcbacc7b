#include "usagedata/TrackingConfiguration.h"

#include "gp/Registry.h"
#include "usagedata/UsageVocabulary.h"

#include <sstream>

namespace ov::zelk {

namespace {

constexpr const char* kConfigurationSetting = "zelk-configuration";
constexpr const char* kProjectTokenSetting = "zelk-project-token";
constexpr const char* kTestProjectTokenSetting = "zelk-test-project-token";

// A value of the area's key of the current user; empty when there is none.
std::string readAreaText(const std::string& area, const char* name)
{
    OV::GP::Registry key;
    std::string text;
    if (!key.open("Software\\Orvelle\\" + area, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyCurrentUser) ||
        !key.readString(name, text))
        return {};
    return text;
}

std::string projectToken(const char* setting, const char* buildDefault)
{
    std::string token = readAreaText(vocabulary::kSharedArea, setting);
    return token.empty() ? buildDefault : token;
}

} // namespace

const TrackingConfiguration& defaultConfiguration()
{
    static const TrackingConfiguration configuration{"nothing",
                                                     projectToken(kProjectTokenSetting, TESSARO_USAGE_PROJECT_TOKEN), 0};
    return configuration;
}

ClientGlobals& clientGlobals()
{
    static ClientGlobals globals;
    return globals;
}

std::string_view flavourName(int32_t flavour)
{
    if (flavour < 0 || flavour >= int32_t(vocabulary::kFlavours.size()))
        return {};
    return vocabulary::kFlavours[size_t(flavour)];
}

void startClient(const std::string& applicationName, int32_t flavour)
{
    ClientGlobals& globals = clientGlobals();
    globals.applicationArea = applicationName;
    globals.tokenOverride = {};
    if (flavour == 1 || flavour == 2)
        globals.tokenOverride = {projectToken(kTestProjectTokenSetting, TESSARO_USAGE_TEST_PROJECT_TOKEN), true};
}

TrackingConfiguration currentConfiguration()
{
    TrackingConfiguration configuration = defaultConfiguration();
    const ClientGlobals& globals = clientGlobals();
    const std::string stored = readAreaText(globals.applicationArea, kConfigurationSetting);
    if (!stored.empty()) {
        std::istringstream in(stored);
        int32_t mode = 0;
        std::string name;
        // A value that does not read keeps what the default says.
        if (in >> mode >> name) {
            configuration.mode = mode;
            configuration.name = name;
        }
        configuration.token = defaultConfiguration().token;
    }
    if (globals.nameOverride.set)
        configuration.name = globals.nameOverride.value;
    if (globals.tokenOverride.set)
        configuration.token = globals.tokenOverride.value;
    return configuration;
}

} // namespace ov::zelk

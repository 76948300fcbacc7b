/*
 * Keeps the service URL and version in a setting and hands out the configuration for uploads. A
 * download runs through handleConfigurationDownload: the text is parsed into a fresh record, which
 * store writes unless a higher version is there. current reads it back in layers, each over the
 * one before: built-in defaults, stored text, token override. Tokens are not part of the stored
 * text; they come from the shared settings, the build's defaults or the override.
 */
#include "usagedata/TrackingConfiguration.h"

#include "usagedata/TrackingSettings.h"
#include "usagedata/UsageVocabulary.h"

#include <mutex>
#include <sstream>

namespace ov::zelk {

namespace {

constexpr const char* kConfigurationSetting = "zelk-configuration";
constexpr const char* kProjectTokenSetting = "zelk-project-token";
constexpr const char* kTestProjectTokenSetting = "zelk-test-project-token";
constexpr const char* kConfigurationUrlSetting = "zelk-configuration-url";

std::string sharedSettingOr(const char* name, const char* buildDefault)
{
    const std::string text = readSettingText(vocabulary::kSharedArea, name);
    // An empty setting counts as none, so a setting can replace the build's value but not blank
    // it.
    return text.empty() ? buildDefault : text;
}

struct TokenOverride {
    std::mutex mutex;
    std::string token;
    // Kept apart from the token so that an empty token can be an override too.
    bool set = false;
};
TokenOverride& tokenOverride()
{
    static TokenOverride instance;
    return instance;
}

std::string trimmed(const std::string& text)
{
    // '\r' is in the set because getline can leave it at the end of a line from a CRLF file. A
    // text of blanks has no first character and needs its own answer, as substr would throw.
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Decimal digits after an optional '+'; a sign of minus is an error, since a
// negative version would freeze the stored configuration for good.
bool parseVersion(const std::string& text, uint32_t& out)
{
    size_t at = text.size() > 0 && text[0] == '+' ? 1 : 0;
    if (at == text.size())
        return false;
    uint64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9')
            return false;
        value = value * 10 + uint64_t(text[at] - '0');
        // Checked after each digit, so value is below 2^32 before the next step and the 64-bit
        // product cannot overflow: 4294967295 passes, 4294967296 fails.
        if (value > UINT32_MAX)
            return false;
    }
    out = uint32_t(value);
    return true;
}

} // namespace

std::string analyticsProjectToken()
{
    return sharedSettingOr(kProjectTokenSetting, TESSARO_USAGE_PROJECT_TOKEN);
}

std::string trackingProjectToken()
{
    return sharedSettingOr(kTestProjectTokenSetting, TESSARO_USAGE_TEST_PROJECT_TOKEN);
}

std::string configurationEndpoint()
{
    return sharedSettingOr(kConfigurationUrlSetting, TESSARO_USAGE_CONFIGURATION_URL);
}

const TrackingConfiguration& defaultConfiguration()
{
    static const TrackingConfiguration configuration{"nothing", analyticsProjectToken(), 0};
    return configuration;
}

void setProjectToken(std::string token)
{
    TokenOverride& override = tokenOverride();
    std::lock_guard lock(override.mutex);
    override.token = std::move(token);
    override.set = true;
}

void clearProjectToken()
{
    TokenOverride& override = tokenOverride();
    std::lock_guard lock(override.mutex);
    override.token.clear();
    override.set = false;
}

void TrackingConfiguration::toRegistryString(std::string& out) const
{
    out += std::to_string(version);
    out += ' ';
    out += serviceUrl;
}

bool TrackingConfiguration::load()
{
    std::string stored;
    if (!readSetting(applicationKey(), kConfigurationSetting, stored))
        return false;
    std::istringstream in(stored);
    uint32_t storedVersion = 0;
    // Text without a leading number gives version 0, which a download of any version may replace.
    // The URL then stays as it was, as it does when just a number is stored.
    if (in >> storedVersion) {
        version = storedVersion;
        std::string url;
        if (in >> url)
            serviceUrl = url;
    } else {
        version = 0;
    }
    token = analyticsProjectToken();
    return true;
}

void TrackingConfiguration::store() const
{
    TrackingConfiguration stored;
    // Only a strictly higher version blocks the write: with 6 stored, 5 is dropped, while another
    // 6 is written.
    if (stored.load() && stored.version > version)
        return;
    std::string text;
    toRegistryString(text);
    writeSettingText(applicationKey(), kConfigurationSetting, text);
}

TrackingConfiguration TrackingConfiguration::current()
{
    TrackingConfiguration configuration = defaultConfiguration();
    configuration.load();
    TokenOverride& override = tokenOverride();
    std::lock_guard lock(override.mutex);
    // Has to follow load, which sets the token anew.
    if (override.set)
        configuration.token = override.token;
    return configuration;
}

bool parseTrackingConfiguration(std::istream& text, TrackingConfiguration& out)
{
    bool urlSeen = false;
    bool versionSeen = false;
    std::string url;
    uint32_t version = 0;
    std::string section;
    std::string line;
    while (std::getline(text, line)) {
        // A '#' cuts the line wherever it stands, also inside a value: "Version = 7 # new" becomes
        // "Version = 7".
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        if (line.front() == '[' && line.back() == ']') {
            // Keys after a section line carry its name and are therefore unknown.
            section = trimmed(line.substr(1, line.size() - 2)) + ".";
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            return false;
        // After "[x]" the key reads "x.Version" and matches nothing below, so the parse fails; a
        // section with no key after it passes.
        const std::string key = section + trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        if (key == "TrackingServiceURL" && !urlSeen) {
            urlSeen = true;
            url = value;
        } else if (key == "Version" && !versionSeen) {
            versionSeen = true;
            if (!parseVersion(value, version))
                return false;
        } else {
            // A repeated key ends here as well, since its seen flag rules out the branch above.
            return false;
        }
    }
    // out is touched only from here on, after the last line has passed; an absent key leaves its
    // field alone.
    if (urlSeen)
        out.serviceUrl = url;
    if (versionSeen)
        out.version = version;
    return true;
}

bool handleConfigurationDownload(bool ok, const std::string& body)
{
    if (!ok)
        return false;
    // Starts with version 0, so a file without a Version line gives way to any stored version
    // above 0.
    TrackingConfiguration downloaded;
    std::istringstream in(body);
    if (!parseTrackingConfiguration(in, downloaded))
        return false;
    downloaded.token = analyticsProjectToken();
    downloaded.store();
    return true;
}

} // namespace ov::zelk

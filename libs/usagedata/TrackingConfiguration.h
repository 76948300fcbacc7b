#pragma once
// The tracking client's configuration: the service address downloaded from
// the configuration endpoint, the project token and the version that decides
// whether a download replaces the stored one. The stored form is the setting
// "zelk-configuration" ("<version> <url>") under the application's key.
//
// The project tokens and the configuration endpoint are settings of the
// maker's shared area ("zelk-project-token", "zelk-test-project-token",
// "zelk-configuration-url"); the build's defaults fill them where the
// settings hold none, so the code holds no token.

#include <cstdint>
#include <istream>
#include <string>

namespace ov::zelk {

struct TrackingConfiguration {
    std::string serviceUrl;
    std::string token;
    uint32_t version = 0;

    bool operator==(const TrackingConfiguration&) const = default;

    // Appends "<version> <serviceUrl>".
    void toRegistryString(std::string& out) const;
    // Reads the stored form over this record; false when there is none.
    bool load();
    // Writes this record unless a higher version is stored.
    void store() const;
    // The built-in defaults, the stored form over them, then the token override.
    static TrackingConfiguration current();
};

// ("nothing", the analytics project token, 0). "nothing" is no URL: nothing
// is posted before a configuration was downloaded.
const TrackingConfiguration& defaultConfiguration();

// Keys "TrackingServiceURL" and "Version", one "key = value" a line, '#'
// comments. Any error (an unknown or repeated key, a section line, a Version
// that is not an unsigned 32-bit decimal) takes nothing and answers false.
bool parseTrackingConfiguration(std::istream& text, TrackingConfiguration& out);

// The token every upload carries in place of the configuration's.
void setProjectToken(std::string token);
void clearProjectToken();
std::string analyticsProjectToken();
// The token of the beta and test flavours.
std::string trackingProjectToken();
// The absolute URL of the service's "/tracking.cfg".
std::string configurationEndpoint();

// Parses a downloaded file, stores it under the version rule and answers
// whether both the download and the parse succeeded.
bool handleConfigurationDownload(bool ok, const std::string& body);

} // namespace ov::zelk

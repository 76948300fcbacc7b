#pragma once
// The tracking client's configuration and the globals its start-up fills:
// the application's settings area, the name and token overrides. The project
// tokens are settings, never part of the code: "zelk-project-token" and, for
// the beta and test flavours, "zelk-test-project-token", in the maker's
// shared settings area; the build's defaults fill them where the settings
// hold none. Start-up and the lookups run on the UI thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace ov::zelk {

struct TrackingConfiguration {
    std::string name;
    std::string token;
    int32_t mode = 0;

    bool operator==(const TrackingConfiguration&) const = default;
};

// ("nothing", the project token, 0); built on first use, never written.
const TrackingConfiguration& defaultConfiguration();

struct Override {
    std::string value;
    bool set = false;
};

struct ClientGlobals {
    // "Shared" until the client starts, then the application's name.
    std::string applicationArea = "Shared";
    // The opt-out switch's last written transfer state plus 2; 0 none yet.
    int32_t transferMarker = 0;
    Override nameOverride;
    Override tokenOverride;
};
ClientGlobals& clientGlobals();

// 0 productive, 1 beta, 2 test; "App flavour" names them.
std::string_view flavourName(int32_t flavour);
// Takes the application's own area and, for flavours 1 and 2, the second
// project token as the token override.
void startClient(const std::string& applicationName, int32_t flavour);
// The default with the application area's "zelk-configuration" ("<mode>
// <name>", the token the project's again) and then the overrides applied.
TrackingConfiguration currentConfiguration();

} // namespace ov::zelk

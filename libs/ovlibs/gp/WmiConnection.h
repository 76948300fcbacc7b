#pragma once
// The management queries the system report makes, answered on this system
// from the machine's DMI fields: the namespace "ROOT\CIMV2" and its classes
// that describe the computer. A connection belongs to the thread that made it.

#include "platform/MachineIdentity.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace OV::GP {

// One instance: property name to text. A property the machine does not tell is absent.
using WmiInstance = std::map<std::string, std::string>;

class WmiConnection {
public:
    explicit WmiConnection(std::string dmiFolder = platform::kDmiFolder);
    ~WmiConnection();
    WmiConnection(const WmiConnection&) = delete;
    WmiConnection& operator=(const WmiConnection&) = delete;

    // Nothing when already connected. Throws std::runtime_error "Failed to
    // connect to namespace '<name>'" for a namespace this machine cannot answer.
    void connect(const std::string& nameSpace);
    // Every instance of the class; nothing when not connected or the class is unknown.
    std::optional<std::vector<WmiInstance>> createInstanceEnum(const std::string& className) const;
    void disconnect();

    bool connected() const { return connected_; }
    const std::string& nameSpace() const { return nameSpace_; }

private:
    bool connected_ = false;
    std::string nameSpace_;
    std::string dmiFolder_;
};

} // namespace OV::GP

#include "gp/ComputerProduct.h"

#include "gp/WmiConnection.h"
#include "platform/MachineIdentity.h"

#include <stdexcept>

namespace OV::GP {

std::string getComputerProduct(const std::string& dmiFolder)
{
    // Asked first so that a machine without the data throws nothing at start:
    // the first exception maps the unwinder's tables.
    if (!platform::hasDmiFields(dmiFolder)) return "unknown";
    try {
        WmiConnection connection(dmiFolder);
        connection.connect("ROOT\\CIMV2");
        const auto instances = connection.createInstanceEnum("Win32_ComputerSystemProduct");
        if (instances && !instances->empty()) {
            const WmiInstance& product = instances->front();
            const auto vendor = product.find("Vendor");
            const auto name = product.find("Name");
            if (vendor != product.end() && name != product.end()) return vendor->second + " " + name->second;
        }
    } catch (const std::runtime_error&) {
        // No management data on this machine.
    }
    return "unknown";
}

} // namespace OV::GP

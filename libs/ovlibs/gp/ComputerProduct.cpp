#include "gp/ComputerProduct.h"

#include "gp/WmiConnection.h"

#include <stdexcept>

namespace OV::GP {

std::string getComputerProduct(const std::string& dmiFolder)
{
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

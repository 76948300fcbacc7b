#pragma once
// The computer's maker and model for the system report.

#include "platform/MachineIdentity.h"

#include <string>

namespace OV::GP {

// Vendor, a blank and name of the computer system product; "unknown" when the
// machine does not tell both. Any thread; reads a few small files.
std::string getComputerProduct(const std::string& dmiFolder = platform::kDmiFolder);

} // namespace OV::GP

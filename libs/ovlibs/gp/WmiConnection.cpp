#include "gp/WmiConnection.h"

#include <strings.h>

#include <stdexcept>

namespace OV::GP {

namespace {

struct DmiProperty {
    const char* property;
    const char* field;
};

struct DmiClass {
    const char* name;
    std::vector<DmiProperty> properties;
};

const std::vector<DmiClass>& dmiClasses()
{
    static const std::vector<DmiClass> classes = {
        {"Win32_ComputerSystemProduct",
         {{"Vendor", "sys_vendor"},
          {"Name", "product_name"},
          {"Version", "product_version"},
          {"IdentifyingNumber", "product_serial"},
          {"UUID", "product_uuid"},
          {"SKUNumber", "product_sku"}}},
    };
    return classes;
}

// Management names compare without regard to case.
bool sameManagementName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

} // namespace

WmiConnection::WmiConnection(std::string dmiFolder) : dmiFolder_(std::move(dmiFolder)) {}

WmiConnection::~WmiConnection() { disconnect(); }

void WmiConnection::connect(const std::string& nameSpace)
{
    if (connected_) return;
    if (!sameManagementName(nameSpace, "ROOT\\CIMV2") || !platform::hasDmiFields(dmiFolder_))
        throw std::runtime_error("Failed to connect to namespace '" + nameSpace + "'");
    connected_ = true;
    nameSpace_ = nameSpace;
}

std::optional<std::vector<WmiInstance>> WmiConnection::createInstanceEnum(const std::string& className) const
{
    if (!connected_) return std::nullopt;
    for (const DmiClass& dmiClass : dmiClasses()) {
        if (!sameManagementName(className, dmiClass.name)) continue;
        WmiInstance instance;
        for (const DmiProperty& property : dmiClass.properties) {
            std::string text = platform::readDmiField(dmiFolder_, property.field);
            if (!text.empty()) instance.emplace(property.property, std::move(text));
        }
        std::vector<WmiInstance> instances;
        if (!instance.empty()) instances.push_back(std::move(instance));
        return instances;
    }
    return std::nullopt;
}

void WmiConnection::disconnect()
{
    connected_ = false;
    nameSpace_.clear();
}

} // namespace OV::GP

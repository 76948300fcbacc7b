#include "gp/ComputerProduct.h"
#include "gp/WmiConnection.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

std::string wmiErrorOf(OV::GP::WmiConnection& connection, const std::string& nameSpace)
{
    try {
        connection.connect(nameSpace);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

TEST(WmiConnection, ComputerSystemProductFromTheMachinesFields)
{
    testing_support::TempFolder folder;
    folder.write("sys_vendor", "Orvelle Systems\n");
    folder.write("product_name", "Studio 7  \n");
    folder.write("product_version", "\n");

    OV::GP::WmiConnection connection(folder.path().string());
    EXPECT_FALSE(connection.createInstanceEnum("Win32_ComputerSystemProduct"));
    connection.connect("root\\cimv2");
    ASSERT_TRUE(connection.connected());
    const auto instances = connection.createInstanceEnum("Win32_ComputerSystemProduct");
    ASSERT_TRUE(instances);
    ASSERT_EQ(instances->size(), 1u);
    const OV::GP::WmiInstance expected = {{"Vendor", "Orvelle Systems"}, {"Name", "Studio 7"}};
    EXPECT_EQ(instances->front(), expected);
    EXPECT_FALSE(connection.createInstanceEnum("Win32_Fan"));
    EXPECT_EQ(OV::GP::getComputerProduct(folder.path().string()), "Orvelle Systems Studio 7");

    connection.disconnect();
    EXPECT_FALSE(connection.connected());
    EXPECT_FALSE(connection.createInstanceEnum("Win32_ComputerSystemProduct"));
}

TEST(WmiConnection, WhatTheMachineDoesNotTellAnswersUnknown)
{
    testing_support::TempFolder folder;
    OV::GP::WmiConnection empty(folder.path().string());
    EXPECT_EQ(wmiErrorOf(empty, "ROOT\\WMI"), "Failed to connect to namespace 'ROOT\\WMI'");
    // No fields at all: connected, and no instance.
    EXPECT_EQ(wmiErrorOf(empty, "ROOT\\CIMV2"), "");
    EXPECT_EQ(empty.createInstanceEnum("Win32_ComputerSystemProduct")->size(), 0u);
    EXPECT_EQ(OV::GP::getComputerProduct(folder.path().string()), "unknown");

    // Only one of the two fields.
    folder.write("sys_vendor", "Orvelle Systems\n");
    EXPECT_EQ(OV::GP::getComputerProduct(folder.path().string()), "unknown");

    const std::string missing = (folder.path() / "missing").string();
    OV::GP::WmiConnection none(missing);
    EXPECT_EQ(wmiErrorOf(none, "ROOT\\CIMV2"), "Failed to connect to namespace 'ROOT\\CIMV2'");
    EXPECT_EQ(OV::GP::getComputerProduct(missing), "unknown");

    // This machine, whatever it has: a text, never a failure.
    EXPECT_FALSE(OV::GP::getComputerProduct().empty());
}

} // namespace

#pragma once
// A temporary home for one registry test: the XDG folders, the settings
// stores and the system data root point into it; the stores are reloaded
// before and after.

#include "gp/FileType.h"
#include "gp/Registry.h"
#include "testing/EnvironmentScope.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class RegistryTestHome {
public:
    RegistryTestHome()
    {
        const std::string root = home_.path().string();
        env_.set("HOME", root);
        env_.set("XDG_DATA_HOME", root + "/data");
        env_.set("XDG_CONFIG_HOME", root + "/config");
        env_.set("XDG_DOCUMENTS_DIR", root + "/Documents");
        env_.set("XDG_DESKTOP_DIR", root + "/Desktop");
        env_.set("TESSARO_CONFIG_HOME", root + "/config");
        env_.set("TESSARO_MACHINE_CONFIG", root + "/machine");
        env_.set("TESSARO_SYSTEM_DATA", root + "/system");
        env_.set("TMPDIR", root + "/tmp");
        env_.unset("CommonProgramFiles(x86)");
        // As the program's start does: folder walks filter by file type.
        OV::GP::initFileTypeTable();
        reloadStores();
    }
    ~RegistryTestHome() { reloadStores(); }

    const std::filesystem::path& root() const { return home_.path(); }
    testing_support::EnvironmentScope& environment() { return env_; }

    // A value of the registry's own key in the user's or the system's store.
    static void setString(bool user, const std::string& name, const std::string& text)
    {
        OV::GP::Registry key;
        ASSERT_TRUE(key.open("Software\\Orvelle\\Vantree", flags(user)));
        ASSERT_TRUE(key.writeString(name, text));
    }
    static void setNumber(bool user, const std::string& name, uint32_t value)
    {
        OV::GP::Registry key;
        ASSERT_TRUE(key.open("Software\\Orvelle\\Vantree", flags(user)));
        ASSERT_TRUE(key.writeDWord(name, value));
    }

    // A value of a product's key in the system's store, as its installer writes it.
    static void setProductValue(const std::string& key, const std::string& name, const std::string& text)
    {
        OV::GP::Registry registry;
        ASSERT_TRUE(registry.open("Software\\Orvelle\\" + key, flags(false)));
        ASSERT_TRUE(registry.writeString(name, text));
    }

private:
    static uint32_t flags(bool user)
    {
        using OV::GP::Registry;
        return Registry::KeyRead | Registry::KeyWrite | Registry::KeyCreate |
               (user ? Registry::KeyCurrentUser : Registry::KeyLocalMachine);
    }
    static void reloadStores()
    {
        std::lock_guard lock(OV::GP::registryMutex());
        OV::GP::DETAIL::resetRegistryStores();
    }

    testing_support::TempFolder home_;
    testing_support::EnvironmentScope env_;
};

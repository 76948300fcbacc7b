#pragma once
// An entry of the product database: a product information record joined with
// what its settings say about its installation.

#include "productregistry/ProductInfo.h"
#include "productregistry/RegistryLog.h"
#include "productregistry/Version.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace OV::GP {
class FilePath;
class Registry;
}

namespace OV::VT3 {

enum InstallState : int32_t {
    kNotInstalled = 0,
    kEngineOnly = 1,
    kPossiblyBundle = 2,
    kInstalled = 3,
    kBundleMember = 4,
    kInsideHost = 5,
    kFactoryLibrary = 6,
};

enum InstallChange : int32_t {
    kChangeBundleMember = 0,
    kChangeNone = 1,
    kChangeNew = 2,
    kChangeUpdated = 3,
};

class Product : public SupportsLogging {
public:
    // The record is not owned; it outlives the entry (the product information
    // database keeps its records).
    explicit Product(const ProductInfo* record);
    // An entry of a record made for it alone (a factory library's), which
    // lives as long as the entry.
    explicit Product(std::shared_ptr<const ProductInfo> ownRecord);

    struct Target {
        std::string folder; // ends with "/"
        Version version;
    };

    // Reads the product's settings key and decides the installation state.
    void scanProductInstallation();
    void evaluateInstallationState(bool keyFound);
    // Records the location's folder and the version as the content product's
    // "ContentDir" and "ContentVersion", with its product-specific values, and
    // reads the installation back: 0, 13 not a content product, 22 a value
    // could not be written.
    int32_t installFromLocation(const GP::FilePath& location, const Version& contentVersion);

    std::string displayName() const;
    // Drops the pointers to other entries (bundle, members, superseded ones).
    void forgetRelations();
    // The version of the first target; all zero without targets.
    Version installedVersion() const;
    // What the product's version is compared by: the content version of a
    // content product, else the version of target 1 (the first target for
    // types other than applications and plug-ins).
    Version currentVersion() const;
    // For the supersession rules: the highest version over all targets of an
    // application or plug-in, else the first target's.
    Version versionOfAllTargets() const;
    // Whether a supersession declaration of the installed flavour for the
    // UPID admits this entry's version v and the other's w.
    bool supersedes(const Uuid& upid, const Version& v, const Version& w) const;

    // What the registry keys the product's settings by; false for a key that
    // would leave the maker's branch or name the registry's own key.
    static bool isUsableRegistryKey(const std::string& key);
    // The folder with "/" separators, ending with one; empty stays empty.
    static std::string folderText(std::string text);
    // A text value under the product's settings key in the system's store;
    // false when there is none.
    bool readSetting(const char* name, std::string& text) const;
    // A text value under the product's settings key in the system's store;
    // false, after its message, when the key or the value cannot be written.
    bool writeSetting(const char* name, const std::string& text) const;
    bool writeNumberSetting(const char* name, uint32_t value) const;

    std::shared_ptr<const ProductInfo> ownRecord;
    const ProductInfo* info;
    const ProductInfo* baseInfo;
    bool useInternalName = false;
    std::string registryKey;
    int32_t installState = kNotInstalled;
    int32_t installChange = kChangeNone;
    bool superseded = false;
    std::set<Product*> supersededEntries;
    bool legacyBundle = false;
    std::set<Product*> members;
    Product* bundle = nullptr; // the bundle this entry was assigned to
    std::string contentDir; // ends with "/" when set
    std::map<int32_t, Target> targets;
    Version version;
    // The product database's image id per image kind (icon, header, logo); 0
    // while none is recorded. Changed under the product database's mutex.
    std::array<uint32_t, 3> imageIds{};

private:
    bool writeValue(const std::function<bool(GP::Registry&)>& write) const;
};

} // namespace OV::VT3

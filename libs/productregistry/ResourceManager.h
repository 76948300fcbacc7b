#pragma once
// The resources of installed products (pictures, databases, distribution
// files): installed from the "QVResources" folders products ship into the
// machine-wide resources folder, and found again by type, product key and
// name. Scans run on the registry's workers, lookups on the clients' threads.

#include "productregistry/RegistryLog.h"
#include "productregistry/ResourceDescriptor.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OV::GP {
class FilePath;
}

namespace OV::VT3 {

class EngineDB;

class ResourceManager : public SupportsLogging {
public:
    // An empty folder text: the common documents' "OV Resources".
    ResourceManager(std::shared_ptr<EngineDB> engineDB, const std::string& localFolder);

    // A file type served from the resources folders, tried by the extensions
    // in order; 12 without extensions or name.
    int32_t addFileResourceType(const std::string& name, const std::vector<std::string>& extensions);
    // 0 found (the file's path), 18 unknown type or not found. A hierarchical
    // lookup also tries the product key's levels and their "default" folders.
    int32_t getResource(const std::string& type, const std::string& productKey, const std::string& name,
                        std::string& value, bool hierarchical);

    // Installs the resources of the folder's content descriptor files
    // (".ovcnt"), then of its "QVResources" whose descriptors match their
    // folders; false when an installation failed.
    bool scan(const GP::FilePath& folder);
    // The ".QVResources" items of a container file, extracted into a fresh
    // folder of their own and installed; an item whose path would leave that
    // folder makes the whole file fail. A file that is no container holds
    // nothing and succeeds.
    bool scanMonolith(const GP::FilePath& file);
    // Installs the folder unless its version is recorded already.
    bool updateResources(const GP::FilePath& source, const ResourceRecord& record);

    const std::string& localFolder() const { return localFolder_; }
    const std::string& sharedFolder() const { return sharedFolder_; }

private:
    // The folders to search, the last to be searched first.
    std::vector<std::string> candidateFolders(const std::string& type, const std::string& productKey,
                                              bool hierarchical) const;
    bool acceptDescriptor(const GP::FilePath& folder, ResourceRecord& record) const;

    std::shared_ptr<EngineDB> engineDB_;
    std::string localFolder_;  // ends with "/"
    std::string sharedFolder_; // ends with "/"
    // Guards the types and the cache: lookups and scans meet here.
    std::mutex mutex_;
    std::map<std::string, std::vector<std::string>> fileTypes_;
    std::map<std::string, std::string> cache_;
};

} // namespace OV::VT3

// The content products that come with an installed application: each made
// from the application's factory-library declaration for its version, with a
// record of its own that lives as long as its entry.

#include "productregistry/ProductDB.h"

#include "productregistry/ApplicationNameTable.h"

#include <fmt/format.h>

#include <algorithm>

namespace OV::VT3 {

namespace {

const FactoryLibrary* declarationFor(const std::map<VersionRange, FactoryLibrary>& libraries, const Version& version)
{
    for (const auto& [window, library] : libraries)
        if (version.isUnset() || window.contains(version))
            return &library;
    return nullptr;
}

bool leavesFolder(const std::string& folder)
{
    for (size_t start = 0; start < folder.size();) {
        const size_t end = std::min(folder.find('/', start), folder.size());
        if (folder.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// The factory library's folder: below the application's content folder, or
// the setting of the application's key the declaration names. Empty when
// there is none or it would climb out with "..".
std::string factoryLibraryFolder(const Product& application, const FactoryLibrary& library)
{
    std::string folder;
    if (!library.directoryFromRegistry) {
        folder = application.contentDir + library.directory;
        std::replace(folder.begin(), folder.end(), ':', '/');
    } else if (!application.readSetting(library.directory.c_str(), folder)) {
        return {};
    }
    folder = Product::folderText(folder);
    if (const size_t doubled = folder.find("//"); doubled != std::string::npos)
        folder.erase(doubled, 1);
    return leavesFolder(folder) ? std::string() : folder;
}

} // namespace

void ProductDB::addFactoryLibraryProduct(const Product& application)
{
    const FactoryLibrary* library = declarationFor(application.baseInfo->factoryLibraries, application.version);
    if (application.info->applicationId == 0 || application.contentDir.empty() || library == nullptr ||
        library->name.empty() || application.version.isUnset() || application.installState == kNotInstalled)
        return;
    log(fmt::format("[FactoryLibrary] Creating FL dummy product \"{}\" for \"{}\"", library->name,
                    application.displayName()),
        6);
    const std::string folder = factoryLibraryFolder(application, *library);
    if (folder.empty()) {
        log(fmt::format("[FactoryLibrary] No usable folder for \"{}\"", library->name), 2);
        return;
    }
    auto record = std::make_shared<ProductInfo>();
    record->synthesized = true;
    record->upid = library->upid;
    record->regKey.resolvedValue = application.registryKey;
    record->regKey.resolved = true;
    record->type = kTypeContent;
    record->name = library->name;
    record->internalName = library->name;
    record->parentUpid = application.info->upid;
    record->relevance = library->relevance;
    if (record->relevance.empty())
        record->relevance[VersionRange()].push_back(
            {static_cast<uint32_t>(ApplicationNameTable::instance().idOf("quadrix")), VersionRange(), false});
    Property<uint32_t>::Entry visible;
    visible.requirement.target = kAllTargets;
    visible.value = 6;
    record->visibility.entries.push_back(visible);

    auto entry = std::make_shared<Product>(std::shared_ptr<const ProductInfo>(std::move(record)));
    entry->version = application.version;
    entry->targets[1] = {application.contentDir, application.version};
    entry->contentDir = folder;
    entry->installState = kFactoryLibrary;
    log(fmt::format("[FactoryLibrary] Content directory for \"{}\": \"{}\" - Version: {}", entry->displayName(),
                    entry->contentDir, entry->version.toString()),
        6);
    log(fmt::format("[FactoryLibrary] Product type for \"{}\": {} - Parent product (\"{}\"): {}", entry->displayName(),
                    entry->info->type, application.displayName(), application.info->type),
        6);
    addProductEntry(std::move(entry));
}

} // namespace OV::VT3

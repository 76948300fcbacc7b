#include "productregistry/ResourceManager.h"

#include "gp/FileContainerStorage.h"
#include "gp/FilePath.h"
#include "gp/FileType.h"
#include "gp/TextConversion.h"
#include "gp/FolderIterator.h"
#include "productregistry/ElementReading.h"
#include "productregistry/Engine.h"
#include "productregistry/EngineDB.h"
#include "productregistry/ProductRegistryNames.h"
#include "productregistry/ResourceInstallation.h"

#include <fmt/format.h>

namespace OV::VT3 {

namespace {

std::string folderText(const GP::FilePath& folder)
{
    return folder.getDirectory(true);
}

// The sub-folders directly in the folder.
std::vector<GP::FilePath> subFolders(const GP::FilePath& folder)
{
    std::vector<GP::FilePath> list;
    GP::FolderIterator entries(GP::FolderIterator::kQuiet, GP::FileKind::get(GP::FileKind::kAllFiles), folder);
    for (GP::FilePath entry; entries.next(entry);)
        if (entry.kind() != GP::FilePath::kFile)
            list.push_back(entry);
    return list;
}

GP::FilePath findMetaFile(const GP::FilePath& folder)
{
    GP::FolderIterator entries(GP::FolderIterator::kQuiet, GP::FileKind::get(GP::FileKind::kAllFiles), folder);
    for (GP::FilePath entry; entries.next(entry);)
        if (entry.kind() == GP::FilePath::kFile && lowerCased(entry.getExtension(false)) == "meta")
            return entry;
    return GP::FilePath();
}

// The last folder name of the path.
std::string lastFolderName(const GP::FilePath& folder)
{
    std::string text = folder.getDirectory(true);
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text.substr(text.rfind('/') + 1);
}

// The item's path below the extraction folder, "|" separating; false when an
// element would leave the folder or name nothing.
bool itemRelativePath(const std::string& itemPath, std::string& relative)
{
    relative.clear();
    size_t begin = 1; // the leading dot of ".QVResources"
    while (begin <= itemPath.size()) {
        const size_t end = itemPath.find('|', begin);
        const std::string element = itemPath.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (element.empty() || element == "." || element == ".." || element.find_first_of("/\\") != std::string::npos)
            return false;
        relative += (relative.empty() ? "" : "/") + element;
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return !relative.empty();
}

bool folderExists(const std::string& text)
{
    GP::FilePath folder;
    folder.setFolderPath(text, true);
    return folder.folderExists();
}

} // namespace

ResourceManager::ResourceManager(std::shared_ptr<EngineDB> engineDB, const std::string& localFolder)
    : engineDB_(std::move(engineDB)), localFolder_(localFolder)
{
    if (localFolder_.empty()) {
        GP::FilePath documents;
        if (documents.setToCommonDocuments(false, nullptr))
            localFolder_ = folderText(documents) + resourcesFolderName + "/";
    }
    GP::FilePath shared;
    if (shared.setToLocalAppData(true, "Shared"))
        sharedFolder_ = folderText(shared) + "Resources/";
}

int32_t ResourceManager::addFileResourceType(const std::string& name, const std::vector<std::string>& extensions)
{
    if (name.empty())
        return 12;
    if (extensions.empty()) {
        log("ResourceManager::addResourceTypeFromDescriptor : fatal error: file extension(s) missing for file "
            "resource type",
            1);
        return 12;
    }
    std::lock_guard lock(mutex_);
    fileTypes_[name] = extensions;
    log(fmt::format("ResourceManager::addResourceTypeFromDescriptor : {} added to ResourceManager", name), 5);
    return 0;
}

std::vector<std::string> ResourceManager::candidateFolders(const std::string& type, const std::string& productKey,
                                                           bool hierarchical) const
{
    std::vector<std::string> stack;
    for (const std::string& base : {localFolder_, sharedFolder_}) {
        if (base.empty())
            continue;
        const std::string typeFolder = base + type + "/";
        if (!hierarchical) {
            std::string key = productKey;
            for (char& c : key)
                if (c == '|')
                    c = '/';
            stack.push_back(typeFolder + key + "/");
            continue;
        }
        std::string key = productKey;
        for (size_t at = key.find("\\|"); at != std::string::npos; at = key.find("\\|", at))
            key.replace(at, 2, locationSeparator);
        std::string folder = typeFolder;
        size_t begin = 0;
        while (begin <= key.size()) {
            const size_t end = key.find('|', begin);
            const std::string part = key.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
            if (!part.empty()) {
                if (folderExists(folder + "default/"))
                    stack.push_back(folder + "default/");
                folder += sanitizeFolderName(part) + "/";
                if (folderExists(folder))
                    stack.push_back(folder);
            }
            if (end == std::string::npos)
                break;
            begin = end + 1;
        }
    }
    return stack;
}

int32_t ResourceManager::getResource(const std::string& type, const std::string& productKey, const std::string& name,
                                     std::string& value, bool hierarchical)
{
    const std::string key = normaliseProductKey(productKey);
    std::lock_guard lock(mutex_);
    const auto found = fileTypes_.find(type);
    if (found == fileTypes_.end())
        return 18;
    const std::string cacheKey = lowerCased(type) + "|" + key + "|" + name + "|" + (hierarchical ? "1" : "0");
    if (const auto cached = cache_.find(cacheKey); cached != cache_.end() && GP::FilePath(cached->second).exists()) {
        value = cached->second;
        return 0;
    }
    value.clear();
    const std::vector<std::string> stack = candidateFolders(type, key, hierarchical);
    for (auto folder = stack.rbegin(); folder != stack.rend(); ++folder) {
        for (const std::string& extension : found->second) {
            const std::string path = *folder + name + "." + lowerCased(extension);
            if (GP::FilePath(path).exists()) {
                value = path;
                cache_[cacheKey] = path;
                return 0;
            }
        }
    }
    return 18;
}

bool ResourceManager::acceptDescriptor(const GP::FilePath& folder, ResourceRecord& record) const
{
    const GP::FilePath meta = findMetaFile(folder);
    XML::Document document;
    return !meta.isEmpty() && document.read(meta) && matchResourceDescriptor(record, document) &&
           Version() < record.version;
}

bool ResourceManager::scan(const GP::FilePath& folder)
{
    if (!folder.folderExists())
        return true;
    log(fmt::format("ResourceManager::scan : {} ", folder.text()), 5);
    GP::FolderIterator files(GP::FolderIterator::kQuiet, GP::FileKind::get(GP::FileKind::kAllFiles), folder);
    for (GP::FilePath file; files.next(file);)
        if (file.kind() == GP::FilePath::kFile && lowerCased(file.getExtension(false)) == "ovcnt" && !scanMonolith(file))
            return false;
    GP::FilePath resources;
    resources.setFolderPath(folderText(folder) + "QVResources", true);
    if (!resources.folderExists())
        return true;
    for (const GP::FilePath& type : subFolders(resources)) {
        for (const GP::FilePath& level2 : subFolders(type)) {
            if (findMetaFile(level2).isEmpty()) {
                for (const GP::FilePath& level3 : subFolders(level2)) {
                    ResourceRecord record{Version(), lastFolderName(level2), lastFolderName(level3), lastFolderName(type)};
                    if (acceptDescriptor(level3, record) && !updateResources(level3, record))
                        return false;
                }
                continue;
            }
            ResourceRecord record{Version(), std::string(), lastFolderName(level2), lastFolderName(type)};
            if (acceptDescriptor(level2, record) && !updateResources(level2, record))
                return false;
        }
    }
    return true;
}

bool ResourceManager::scanMonolith(const GP::FilePath& file)
{
    GP::FilePath temp;
    if (!Engine::instance().getPath(kPathTempFolder, temp)) {
        log("ResourceManager::scanMonolith : Unable to get TEMP folder location", 1);
        return false;
    }
    log(fmt::format("ResourceManager::scanMonolith : {} ", file.text()), 5);
    // A folder of its own: files of one stem, or none, never meet another's.
    GP::FilePath extraction;
    extraction.setFolderPath(folderText(temp) + "QVResources-" + uuidToText(newSharedRandomUuid()), true);
    size_t resources = 0;
    size_t extracted = 0;
    GP::FileContainerStorage container;
    std::vector<GP::FileContainerContentInfo> items;
    if (container.openPath(file, GP::kModeRead, 0, GP::FileContainerStorage::kUnlimited))
        container.listContents(items);
    for (const GP::FileContainerContentInfo& item : items) {
        if (item.name.rfind(".QVResources", 0) != 0)
            continue;
        ++resources;
        std::string relative;
        if (!itemRelativePath(item.name, relative))
            continue;
        const GP::FilePath target(folderText(extraction) + relative);
        GP::FilePath folder;
        folder.setFolderPath(target.getDirectory(true), true);
        if (!folder.folderExists() && !folder.createFolders(true))
            continue;
        if (container.openContent(item.name) &&
            container.extractContent(folder, nullptr, GP::utf8ToWide(target.getFileName(true))))
            ++extracted;
        container.closeContent();
    }
    container.closeAll();
    log(fmt::format("ResourceManager::scanMonolith : {0} out of {1} resource files extracted from {2}", extracted,
                    resources, file.getFileName(true)),
        5);
    bool scanned = false;
    if (extracted == resources)
        scanned = scan(extraction);
    else
        log(fmt::format("ResourceManager::scanMonolith : Unable to extract part of the content of {} ", file.text()), 1);
    extraction.deleteFolderTree();
    return scanned;
}

bool ResourceManager::updateResources(const GP::FilePath& source, const ResourceRecord& record)
{
    const std::string key = resourceKey(record);
    if (engineDB_->isResourceCacheCurrent(record)) {
        log(fmt::format("ResourceManager::updateResources : {0}({1}) resources already up-to-date (v.{2})", key,
                        record.type, record.version.toString(4)),
            5);
        return true;
    }
    std::string relative = record.vendor.empty() ? std::string() : sanitizeFolderName(record.vendor) + "/";
    relative += sanitizeFolderName(record.name) + "/";
    GP::FilePath target;
    target.setFolderPath(localFolder_ + record.type + "/" + relative, true);
    if (localFolder_.empty() || !installResourceFolder(source, target, record)) {
        log(fmt::format("ResourceManager::updateResources : ERROR - could not update resources for {0}({1})", key,
                        record.type),
            1);
        return false;
    }
    log(fmt::format("ResourceManager::updateResources : updating {0}({1}) to v{2}", key, record.type,
                    record.version.toString(4)),
        5);
    {
        std::lock_guard lock(mutex_);
        const std::string prefix = lowerCased(record.type) + "|" + key + "|";
        std::erase_if(cache_, [&prefix](const auto& entry) { return entry.first.compare(0, prefix.size(), prefix) == 0; });
    }
    if (engineDB_->setResourceCacheVersion(record) != 0) {
        log(fmt::format("ResourceManager::updateResources : ERROR - could not update engine database for {0}({1})", key,
                        record.type),
            1);
        return false;
    }
    return true;
}

} // namespace OV::VT3

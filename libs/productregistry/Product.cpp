#include "productregistry/Product.h"

#include "gp/Registry.h"
#include "productregistry/Engine.h"

#include <utility>

namespace OV::VT3 {

namespace {

constexpr const char* kMakerKey = "Software\\Orvelle\\";

} // namespace

Product::Product(const ProductInfo* record) : info(record), baseInfo(record)
{
    if (record == nullptr) {
        log("Product::Product: NULL ptr passed!", 1);
        return;
    }
    registryKey = record->regKey.resolvedValue;
}

Product::Product(std::shared_ptr<const ProductInfo> own) : Product(own.get())
{
    ownRecord = std::move(own);
}

bool Product::isUsableRegistryKey(const std::string& key)
{
    if (key.empty() || key == "." || key == ".." || key.find_first_of("\\/") != std::string::npos)
        return false;
    // The registry's own settings are never a product's.
    const std::string own = std::string(Engine::kSettingsKey).substr(std::string(kMakerKey).size());
    return key != own;
}

std::string Product::folderText(std::string text)
{
    for (char& c : text)
        if (c == '\\')
            c = '/';
    if (!text.empty() && text.back() != '/')
        text += '/';
    return text;
}

bool Product::readSetting(const char* name, std::string& text) const
{
    GP::Registry key;
    return isUsableRegistryKey(registryKey) &&
           key.open(kMakerKey + registryKey, GP::Registry::KeyRead | GP::Registry::KeyLocalMachine) &&
           key.readString(name, text);
}

bool Product::writeSetting(const char* name, const std::string& text) const
{
    return writeValue([&](GP::Registry& key) { return key.writeString(name, text); });
}

bool Product::writeNumberSetting(const char* name, uint32_t value) const
{
    return writeValue([&](GP::Registry& key) { return key.writeDWord(name, value); });
}

bool Product::writeValue(const std::function<bool(GP::Registry&)>& write) const
{
    const std::string path = kMakerKey + registryKey;
    GP::Registry key;
    if (!isUsableRegistryKey(registryKey) ||
        !key.open(path, GP::Registry::KeyRead | GP::Registry::KeyWrite | GP::Registry::KeyCreate |
                            GP::Registry::KeyLocalMachine)) {
        log("Could not open registry key for writing: " + path, 1);
        return false;
    }
    if (!write(key)) {
        log("Could not write value to system registry " + path, 1);
        return false;
    }
    return true;
}

void Product::scanProductInstallation()
{
    if (info == nullptr) {
        log("Product::scanProductInstallation: m_pHint == NULL", 1);
        return;
    }
    log("Product::scanProductInstallation " + info->name, 5);
    GP::Registry key;
    uint32_t roots = GP::Registry::KeyLocalMachine;
    if (info->scanMode == 1)
        roots = GP::Registry::KeyAllRoots;
    const bool keyFound = isUsableRegistryKey(registryKey) &&
                          key.open(kMakerKey + registryKey, GP::Registry::KeyRead | roots);
    if (keyFound) {
        std::string text;
        if (key.readString("InstallDir", text) && !text.empty())
            targets[1].folder = folderText(text);
        // An empty content folder is none (not the root).
        if ((key.readString("ContentDir", text) && !text.empty()) ||
            (key.readString("SystemContentDir", text) && !text.empty()))
            contentDir = folderText(text);
        if (key.readString("ContentVersion", text)) {
            const Version stored = Version::parse(text);
            if (!stored.isUnset() && version < stored)
                version = stored;
        }
    }
    if (isContentType(info->type) && version.isUnset())
        version = Version(1, 0, 0);
    evaluateInstallationState(keyFound);
}

void Product::evaluateInstallationState(bool keyFound)
{
    log("Product::evaluateInstallationState", 5);
    if (!keyFound) {
        log("evaluateInstallationState: no registry key found for product", 7);
        installState = kNotInstalled;
        return;
    }
    const bool contentProduct = isContentType(info->type);
    const bool hasTargetFolder = targets.count(1) != 0 && !targets[1].folder.empty();
    if (hasTargetFolder || (contentProduct && !contentDir.empty())) {
        log("evaluateInstallationState: InstallDir/ContentDir entry present", 7);
        installState = kInstalled;
        if (contentProduct) {
            if (contentDir.empty())
                contentDir = targets[1].folder;
            else
                targets[1].folder = contentDir;
            targets[1].version = version;
        }
        return;
    }
    log("evaluateInstallationState: no InstallDir/ContentDir for product", 7);
    if (info->type == kTypeUndefined) {
        log("evaluateInstallationState: product type unknown -> accepting installation", 7);
        installState = kInstalled;
    } else if (info->type == kTypeApplication && (info->hostMode == 2 || info->hostMode == 3)) {
        log("evaluateInstallationState: might be integrated engine", 7);
        installState = kEngineOnly;
    } else if (info->type == kTypeBundle) {
        log("evaluateInstallationState: might be bundle", 7);
        installState = kPossiblyBundle;
    } else {
        log("evaluateInstallationState: product is not installed", 7);
        installState = kNotInstalled;
    }
}

Version Product::versionOfAllTargets() const
{
    if (info->type != kTypeApplication && info->type != kTypePlugin)
        return installedVersion();
    Version highest;
    for (const auto& [number, target] : targets)
        if (highest < target.version)
            highest = target.version;
    return highest;
}

bool Product::supersedes(const Uuid& upid, const Version& v, const Version& w) const
{
    const auto [first, last] = baseInfo->supersessions.equal_range(upid);
    for (auto declaration = first; declaration != last; ++declaration) {
        const Supersession& d = declaration->second;
        if (v.isUnset() && !d.versions.isUnbounded())
            return false;
        if (w.isUnset() && !d.upidVersions.isUnbounded())
            return false;
        if (d.versions.contains(v) && d.upidVersions.contains(w))
            return true;
    }
    return false;
}

void Product::forgetRelations()
{
    supersededEntries.clear();
    members.clear();
    bundle = nullptr;
}

std::string Product::displayName() const
{
    if (baseInfo != info)
        return baseInfo->name;
    return useInternalName ? info->internalName : info->name;
}

Version Product::currentVersion() const
{
    if (isContentType(info->type))
        return version;
    if (info->type == kTypeApplication || info->type == kTypePlugin) {
        const auto target = targets.find(1);
        return target == targets.end() ? Version() : target->second.version;
    }
    return installedVersion();
}

Version Product::installedVersion() const
{
    return targets.empty() ? Version() : targets.begin()->second.version;
}

} // namespace OV::VT3

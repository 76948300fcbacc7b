#include "formats/files/BLibraryInfo.h"

#include "gp/Registry.h"

#include <utility>

BLibraryInfo::BLibraryInfo(uint32_t libraryId, std::string name, std::string displayName, bool userAdded,
                           uint32_t subId)
    : libraryId_(libraryId), subId_(subId), name_(std::move(name)), displayName_(std::move(displayName)),
      userAdded_(userAdded)
{
}

bool BLibraryInfo::LoadRegistryInfo()
{
    registryLoaded_ = true;
    valid_ = false;
    // The empty library has no key of its own.
    if (name_.empty())
        return false;
    OV::GP::Registry key;
    if (!key.open(std::string(kMakerKey) + name_, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyAllRoots))
        return false;
    registered_ = true;
    uint32_t number = 0;
    if (key.readDWord("Visibility", number))
        visibility_ = number;
    if (key.readDWord("UserRemoved", number))
        userRemoved_ = number != 0;
    std::string folderText;
    if (contentFolder_.IsEmpty() && key.readString("ContentDir", folderText) && !folderText.empty()) {
        contentFolder_.SetFromString(folderText);
        contentFolder_.MakeFolder();
    }
    valid_ = true;
    return true;
}

void BLibraryInfo::StoreState() const
{
    if (name_.empty())
        return;
    OV::GP::Registry key;
    if (!key.open(std::string(kMakerKey) + name_, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyWrite |
                                                      OV::GP::Registry::KeyCreate | OV::GP::Registry::KeyCurrentUser))
        return;
    key.writeDWord("UserRemoved", userRemoved_ ? 1 : 0);
    if ((flags_ & kContentFolderChanged) != 0 && !storedContentFolder_.empty())
        key.writeString("ContentDir", storedContentFolder_);
}

void BLibraryInfo::StoreContentFolder()
{
    storedContentFolder_ = contentFolder_.ToString(BPath::kStyleSlash);
}

bool BLibraryInfo::GetInfoFilePath(BPath& path) const
{
    if (name_.empty() || contentFolder_.IsEmpty()) return false;
    BPath info = contentFolder_;
    if (!info.Append(BPath((name_ + "_info.qzx").c_str(), false))) return false;
    path = info;
    return true;
}

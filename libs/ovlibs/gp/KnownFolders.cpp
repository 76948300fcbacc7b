#include "gp/KnownFolders.h"

#include "gp/PathText.h"
#include "platform/KnownFolders.h"

#include <filesystem>
#include <system_error>

namespace OV::GP {

namespace {

std::string& makerName()
{
    static std::string name = "Orvelle";
    return name;
}

platform::KnownFolder platformFolder(KnownFolderId id)
{
    switch (id) {
    case KnownFolderId::kDocuments:
        return platform::KnownFolder::kDocuments;
    case KnownFolderId::kLocalAppData:
        return platform::KnownFolder::kLocalData;
    case KnownFolderId::kCommonProgramFiles:
    case KnownFolderId::kCommonDocuments:
        return platform::KnownFolder::kSharedData;
    case KnownFolderId::kProgramFiles:
        return platform::KnownFolder::kProgramFiles;
    case KnownFolderId::kDesktop:
        return platform::KnownFolder::kDesktop;
    case KnownFolderId::kMusic:
        return platform::KnownFolder::kMusic;
    case KnownFolderId::kPictures:
        return platform::KnownFolder::kPictures;
    case KnownFolderId::kProfile:
        break;
    }
    return platform::KnownFolder::kHome;
}

} // namespace

bool findKnownFolder(KnownFolderId id, std::string& path)
{
    auto found = platform::knownFolderPath(platformFolder(id));
    if (!found || found->empty())
        return false;
    path = std::move(*found);
    return true;
}

std::u16string getKnownFolderPath(KnownFolderId id)
{
    std::string path;
    if (!findKnownFolder(id, path))
        throw std::filesystem::filesystem_error("Could not retrieve known folder path",
                                                std::error_code(0, std::generic_category()));
    return utf8ToWidePath(path);
}

std::u16string getDocumentsFolder()
{
    std::filesystem::path folder(getKnownFolderPath(KnownFolderId::kDocuments));
    if (!makerFolderName().empty())
        folder /= std::filesystem::path(utf8ToWidePath(makerFolderName()));
    return folder.u16string();
}

const std::string& makerFolderName()
{
    return makerName();
}

void setMakerFolderName(const std::string& name)
{
    makerName() = name;
}

} // namespace OV::GP

#pragma once
// The user's and the system's well-known folders, and the maker's folder name
// below them.

#include <string>

namespace OV::GP {

enum class KnownFolderId {
    kDocuments,
    kLocalAppData,
    kCommonProgramFiles,
    kDesktop,
    kMusic,
    kPictures,
    kProfile,
    kCommonDocuments,
    kProgramFiles,
};

// UTF-16 path of the folder; raises std::filesystem::filesystem_error
// ("Could not retrieve known folder path") when it cannot be determined.
std::u16string getKnownFolderPath(KnownFolderId id);
// The same as UTF-8 text without raising; false when unknown.
bool findKnownFolder(KnownFolderId id, std::string& path);
// The maker's folder inside the user's documents (the documents folder itself
// when the maker name is empty).
std::u16string getDocumentsFolder();

// "Orvelle" unless changed; set at start-up only.
const std::string& makerFolderName();
void setMakerFolderName(const std::string& name);

} // namespace OV::GP

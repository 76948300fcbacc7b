#pragma once
// One installed content library: its ids (the key of the process-wide library
// map), names, content folder and the state kept in its registry key.

#include "formats/files/BPath.h"

#include <cstdint>
#include <string>

class BLibraryInfo {
public:
    // Every library's registry key lies below this key, named by the library.
    static constexpr char kMakerKey[] = "Software\\Orvelle\\";
    // Bit of GetFlags: the content folder was changed by the user.
    static constexpr uint32_t kContentFolderChanged = 1u;

    BLibraryInfo(uint32_t libraryId, std::string name, std::string displayName, bool userAdded, uint32_t subId);

    uint32_t GetLibraryId() const { return libraryId_; }
    uint32_t GetSubId() const { return subId_; }
    const std::string& GetName() const { return name_; }
    const std::string& GetDisplayName() const { return displayName_; }
    bool IsUserAdded() const { return userAdded_; }

    const BPath& GetContentFolder() const { return contentFolder_; }
    void SetContentFolder(const BPath& folder) { contentFolder_ = folder; }
    // A file library's library file (FileLibraries.h); empty for an installed one.
    const BPath& GetLibraryFilePath() const { return libraryFile_; }
    void SetLibraryFilePath(const BPath& file) { libraryFile_ = file; }
    // 1 for a file library, 0 for an installed one.
    int32_t GetContentState() const { return libraryFile_.IsEmpty() ? 0 : 1; }
    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    bool GetAddedMark() const { return addedMark_; }
    void SetAddedMark(bool mark) { addedMark_ = mark; }
    bool IsRegistered() const { return registered_; }
    bool IsUserRemoved() const { return userRemoved_; }
    void SetUserRemoved(bool removed) { userRemoved_ = removed; }
    bool IsValid() const { return valid_; }
    bool IsRegistryInfoLoaded() const { return registryLoaded_; }

    // Reads the library's key below the maker's key (named by the library):
    // "ContentDir" and "Visibility" from any root, the user's state from the
    // user's key. Valid when the key exists; the user's library and the legacy
    // libraries always. Lists show visibility 3 only: forced for the legacy
    // libraries (but one) and the always-listed ids.
    bool LoadRegistryInfo();
    // Writes back what the user changed (removed, another content folder) to
    // the library's key of the user; at exit.
    void StoreState() const;
    // The user's state alone: removed, list position, the remembered folders.
    void SaveUserState() const;
    // Writes a changed content folder to the library's key of the machine (the
    // user's for legacy libraries) and, withFiles, the text of
    // "contentversion.txt". There is no elevated access here: a machine key
    // that cannot be written is replaced by the user's key, which reading
    // finds first. Refused there too, the folder stays marked changed.
    void Save(bool withFiles) const;
    // Save (false), then the user's state.
    void SaveAll() const;
    // The information container, or the content descriptor when the library
    // may bring one and it exists; false when neither exists, and for the
    // legacy libraries.
    bool GetInfoContainerPath(BPath& path, bool useContentDescriptor) const;
    // Reads the information container's directory anew (an installer replaced it).
    void RefreshInfoFileIndex() const;
    // Ids above the shared legacy id become 0 (the user's library); renumbered
    // libraries get their current id.
    static uint32_t NormalizeLibraryId(uint32_t libraryId);
    // Keeps the slash-style text of the content folder for saving.
    void StoreContentFolder();
    const std::string& GetStoredContentFolderText() const { return storedContentFolder_; }
    uint32_t GetVisibility() const { return visibility_; }
    // The company that made the library, as its key's "Company" holds it.
    const std::string& GetVendor() const { return vendor_; }
    // The box's place in the libraries tab's own order ("UserListIndex").
    uint32_t GetUserListIndex() const { return userListIndex_; }
    void SetUserListIndex(uint32_t index) { userListIndex_ = index; }
    // The folder last opened in a box's list mode (0 instruments, 1 multis,
    // 2 browse); empty when none.
    BPath GetRememberedFolder(int32_t mode) const;
    void SetRememberedFolder(int32_t mode, const BPath& folder);
    // The library's info container ("<name>_info.qzx" in its content folder);
    // false, the path unchanged, for the empty library without name or folder.
    bool GetInfoFilePath(BPath& path) const;

    // The id all libraries of the older registration share; told apart by sub-id.
    static constexpr uint32_t kLegacyLibraryId = 50736;

    // "<name>.ovcnt" in the content folder.
    bool GetContentDescriptorPath(BPath& path) const;
    // The text of a small file of a library's "Info" folder; a UTF-16 file (with
    // its byte-order mark, either byte order) comes back as UTF-8. Empty when
    // the file is missing or empty.
    static std::string ReadLibraryTextFile(const std::string& keyName, const BPath& contentFolder,
                                           const std::string& fileName);
    // A file of the library's "Info" folder: the item of "<name>_info.qzx" when
    // that container holds it, else the plain "Info" folder. path is the
    // container or the plain file, offset and size the file's bytes in it; size
    // 0 and path empty when it is found nowhere.
    static void LocateLibraryFile(const std::string& keyName, const BPath& contentFolder, const std::string& fileName,
                                  uint64_t& offset, uint64_t& size, BPath& path);
    // A text of this library's information ("LibCopyright.txt"); empty when
    // it has none.
    std::string ReadInfoText(const std::string& fileName) const;
    // Where a picture of this library's information lies ("Info/pictures/"
    // first, then "Info/"): as LocateLibraryFile, path empty when missing.
    void FindInfoPicture(const std::string& fileName, uint64_t& offset, uint64_t& size, BPath& path) const;
    // The library's pre-built database: the item ".db.cache" of its content
    // descriptor "<name>.ovcnt" when there is one, else "db.cache" of its
    // "Info" folder; false when there is none.
    bool LocateDbCache(BPath& path) const;
    // Imports the pre-built database into the attribute database and stores
    // the cache's time. A library outside the database folders is left alone,
    // unless addFolder adds its folder to them first. False, and the user told,
    // when the cache cannot be read.
    bool ImportDbCache(bool addFolder) const;
    // "librarydir" is the library's folder (its file URL) followed by the text;
    // other roots go to the installed placeholder resolution. A text that
    // climbs out of the folder is refused.
    static bool ResolveLibraryUrl(const std::string& libraryFolderUrl, const std::string& root, const std::string& text,
                                  std::string& path);
    static std::string DbCacheImportFailedText(const std::string& name);
    // True when the pre-built database was never imported or has changed since.
    bool NeedsDbCacheImport() const;
    // The last-write time (microseconds since 1970, UTC) of the imported cache,
    // kept in the library's key of the user.
    bool StoreDbCacheImportTime(int64_t microseconds) const;
    bool ReadDbCacheImportTime(int64_t& microseconds) const;
    // The content folder lies inside one of the configured database folders.
    bool IsContentFolderInDatabase() const;
    // The library's folder (its name) in the user's documents and in the
    // user's data folder; false when the system folder is unknown.
    bool GetUserDocumentsFolder(BPath& folder) const;
    bool GetUserAppDataFolder(BPath& folder) const;
    // The last-write time of a file in microseconds; false when it cannot be read.
    static bool GetLastWriteMicroseconds(const BPath& path, int64_t& microseconds);

    // The library of the key, or through the legacy table for a non-zero sub-id;
    // null when none.
    static BLibraryInfo* Find(uint32_t libraryId, uint32_t subId);
    // The first enabled (valid) library in key order for null, else the next
    // enabled one after the given library; null at the end, and for a library
    // that is not itself enabled or not in the map.
    static BLibraryInfo* GetNextEnabled(const BLibraryInfo* library);

private:
    uint32_t libraryId_;
    uint32_t subId_;
    std::string name_;
    std::string displayName_;
    bool userAdded_;
    BPath contentFolder_;
    BPath libraryFile_;
    mutable uint32_t flags_ = 0; // Save clears the folder bit once written
    bool addedMark_ = false;
    bool registered_ = false;
    bool userRemoved_ = false;
    bool valid_ = false;
    bool registryLoaded_ = false;
    uint32_t visibility_ = 0;
    std::string storedContentFolder_;
    uint32_t userListIndex_ = 0;
    std::string vendor_;
    BPath rememberedFolders_[3];
};

#pragma once
// The kinds of file the sound database indexes: instruments, multis, banks,
// presets, groups and monoliths, and, when the option is on, samples and
// loop files. Registered at start-up and after a rebuild; the search visits
// them in this order.

#include "tslibs/attributedb/FileTypeProxy.h"

#include <cstdint>
#include <functional>
#include <string>

// Patch files: the sound information of the file, then Name (without the
// extension), the type attribute and Size (the samples' bytes in KiB).
class Ts2PatchFileTypeProxy : public OV::DB::FileTypeProxy {
public:
    using FileTypeProxy::FileTypeProxy;
    bool importFile(const std::string& path, int32_t item) override;
    bool readSoundInfo(const std::string& path, OV::SND::SoundInfo& info) override;
};

// Files without sound information: Name (with the extension), the type
// attribute and Size (the file's KiB).
class UntaggedFileTypeProxy : public OV::DB::FileTypeProxy {
public:
    using FileTypeProxy::FileTypeProxy;
    bool importFile(const std::string& path, int32_t item) override;
    bool readSoundInfo(const std::string& path, OV::SND::SoundInfo& info) override;
};

// The search folders as callables: the base folder, the count of further
// folders and one of them.
template <typename T>
class FileTypeProxyWithFunctions : public T {
public:
    using BaseFolder = std::function<bool(std::string&)>;
    using FolderCount = std::function<unsigned()>;
    using Folder = std::function<bool(unsigned, std::string&)>;

    FileTypeProxyWithFunctions(std::string kindName, std::set<std::string> extensions, std::string typeName,
                               BaseFolder base, FolderCount count, Folder folder)
        : T(std::move(kindName), std::move(extensions)), typeName_(std::move(typeName)), base_(std::move(base)),
          count_(std::move(count)), folder_(std::move(folder))
    {
    }
    bool getBaseFolder(std::string& path) override { return base_(path); }
    unsigned getFolderCount() override { return count_(); }
    bool getFolder(unsigned index, std::string& path) override { return folder_(index, path); }
    const std::string& getTypeName() const override { return typeName_; }

private:
    std::string typeName_;
    BaseFolder base_;
    FolderCount count_;
    Folder folder_;
};

// Empties the database's list and registers the kinds anew, with a fresh
// copy of the search folders. UI thread.
void RegisterDatabaseFileTypeProxies();
// The kinds alone, the sample kinds with the flag, over the copy of the
// folders taken last. Any thread.
void RegisterDatabaseFileTypeKinds(bool samples);
// The proxies search a copy of the configured folders, so that a search on
// the database's thread never reads the settings the UI thread edits; this
// takes the copy anew. UI thread.
void RefreshDatabaseSearchFolders();

// The total sample size a patch's header records, in bytes (0 for the
// oldest header, which the database does not take); false when the
// file holds no readable header.
bool ReadPatchSampleSize(const std::string& path, uint64_t& bytes);

#pragma once
// What the database knows of one kind of file it indexes: which files belong
// to the kind, the folders the file search looks in, and how a found file
// becomes an item. The application registers its proxies; the database owns
// them from then on, in registration order, until the next registration or
// its shutdown.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace OV::SND {
class SoundInfo;
}

namespace OV::DB {

class FileTypeProxy {
public:
    // Extensions in lower case, without the dot.
    FileTypeProxy(std::string kindName, std::set<std::string> extensions);
    virtual ~FileTypeProxy() = default;

    // Folder 0 of the search; false when the kind has none.
    virtual bool getBaseFolder(std::string& folder) = 0;
    // The number of further folders; getFolder(i) is folder i + 1.
    virtual unsigned getFolderCount() = 0;
    virtual bool getFolder(unsigned index, std::string& folder) = 0;
    // Reads the sound information and stores it into the item; the kinds add
    // their name, type and size whatever the read gave. False when the file
    // could not be read.
    virtual bool importFile(const std::string& path, int32_t item);
    virtual bool readSoundInfo(const std::string& path, SND::SoundInfo& info) = 0;
    // The attribute given to items of this kind.
    virtual const std::string& getTypeName() const = 0;

    const std::string& kindName() const { return kindName_; }
    const std::set<std::string>& extensions() const { return extensions_; }
    // By the path's extension, ignoring case.
    bool holds(const std::string& path) const;

private:
    std::string kindName_;
    std::set<std::string> extensions_;
};

// The lower-case extension of a path's last element, without the dot; empty
// when it has none.
std::string lowerExtensionOf(const std::string& path);
// The last element of a path, and the same without its extension.
std::string fileNameOf(const std::string& path);
std::string fileStemOf(const std::string& path);

// Null is ignored.
void registerFileTypeProxy(std::unique_ptr<FileTypeProxy> proxy);
void clearFileTypeProxies();
// In registration order; valid until the next registration or clear.
std::vector<FileTypeProxy*> fileTypeProxies();
// The first registered proxy that holds the path; null when none.
FileTypeProxy* proxyForFile(const std::string& path);

} // namespace OV::DB

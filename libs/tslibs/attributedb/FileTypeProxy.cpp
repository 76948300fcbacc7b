/*
 * Keeps the process-wide list of file kinds and picks the proxy for a path from its extension.
 * Lookups walk the list in registration order under databaseMutex, and the extension test rests on
 * the path helpers, which work on the last path element only. Importing reads a file's sound
 * information through the proxy's own reader and hands it to the database.
 */
#include "tslibs/attributedb/FileTypeProxy.h"

#include "tslibs/attributedb/Database.h"
#include "tslibs/soundconverter/SoundInfo.h"

#include <algorithm>
#include <mutex>

namespace OV::DB {

namespace {

// Never destroyed: a shutdown at process exit may come after the statics go.
std::vector<std::unique_ptr<FileTypeProxy>>& registeredProxies()
{
    static auto* proxies = new std::vector<std::unique_ptr<FileTypeProxy>>();
    return *proxies;
}

} // namespace

FileTypeProxy::FileTypeProxy(std::string kindName, std::set<std::string> extensions)
    : kindName_(std::move(kindName)), extensions_(std::move(extensions))
{
}

// Nothing is stored when the read fails, so the item keeps what it had; the caller learns of it
// from the result.
bool FileTypeProxy::importFile(const std::string& path, int32_t item)
{
    SND::SoundInfo info;
    const bool read = readSoundInfo(path, info);
    if (read)
        Database::instance().storeSoundInfo(info, item);
    return read;
}

bool FileTypeProxy::holds(const std::string& path) const
{
    // An empty extension is refused before the set is asked, so "song." and "song" belong to no
    // kind.
    const std::string extension = lowerExtensionOf(path);
    return !extension.empty() && extensions_.count(extension) != 0;
}

std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string fileStemOf(const std::string& path)
{
    std::string name = fileNameOf(path);
    const size_t dot = name.find_last_of('.');
    // A dot in front is part of the name: ".cfg" stays whole, while "/a/b.tar.gz" gives "b.tar".
    if (dot != std::string::npos && dot != 0)
        name.resize(dot);
    return name;
}

std::string lowerExtensionOf(const std::string& path)
{
    // Cutting the folders off first keeps a dot in a folder name, as in "/a.b/c", from starting an
    // extension.
    const std::string name = fileNameOf(path);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string extension = name.substr(dot + 1);
    // Only ASCII letters change, whatever the locale, so the bytes of a UTF-8 character stay
    // intact.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return extension;
}

void registerFileTypeProxy(std::unique_ptr<FileTypeProxy> proxy)
{
    if (!proxy)
        return;
    std::lock_guard lock(databaseMutex);
    registeredProxies().push_back(std::move(proxy));
}

void clearFileTypeProxies()
{
    std::lock_guard lock(databaseMutex);
    registeredProxies().clear();
}

std::vector<FileTypeProxy*> fileTypeProxies()
{
    std::lock_guard lock(databaseMutex);
    // The pointers are copied out so that callers walk them without the lock; ownership stays with
    // the list.
    std::vector<FileTypeProxy*> proxies;
    for (const auto& proxy : registeredProxies())
        proxies.push_back(proxy.get());
    return proxies;
}

FileTypeProxy* proxyForFile(const std::string& path)
{
    std::lock_guard lock(databaseMutex);
    for (const auto& proxy : registeredProxies())
        if (proxy->holds(path))
            return proxy.get();
    return nullptr;
}

} // namespace OV::DB

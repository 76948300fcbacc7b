#pragma once
// Database dump files the program has imported, remembered with their
// modification times in an XML manifest beside the database, so that a dump
// is imported again only when it is new or has changed.

#include <cstdint>
#include <list>
#include <optional>
#include <set>
#include <string>

namespace OV::DB {

inline constexpr int32_t kFactoryCacheKind = 1;
inline constexpr const char* kFactoryManifestName = "Factory.qdb.cache";
inline constexpr const char* kManifestRoot = "soundinfos-cache";
inline constexpr int32_t kManifestVersion = 101;

struct CacheFileEntry {
    std::string location;
    std::string contentFolder; // ends with '/', empty when unknown
    std::set<std::string> components;
    int32_t kind = kFactoryCacheKind; // 0 after the dump could not be read
    std::optional<int64_t> modified;  // microseconds, whole seconds; empty while not known
    bool dirty = true;
    bool checked = false;

    // Imports the dump when it still applies; true when it was imported.
    bool import();
    // A dump whose content folder is missing, or that names components, is
    // not imported.
    void checkContent();
    // The file's time, read once.
    const std::optional<int64_t>& knownModified();
};

class CacheFileList : public std::list<CacheFileEntry> {
public:
    // Appends the dump files of the factory database folder; true when it held one.
    bool collect(int32_t kindMask);
    // Appends the dump files of one folder, not descending; true when it held one.
    bool collectFolder(const std::string& folder);
    // Decides each entry's dirty flag from the manifest; true when any entry
    // must be imported. False at once for an empty list.
    bool compareWithManifests(int32_t kindMask);
    // Rewrites the manifest of the kind from the entries of that kind.
    bool writeManifest(int32_t kind);
};

std::string factoryManifestPath();
// Appends the entries of one manifest; nothing for an unreadable file, another
// root or an unknown version.
void readManifest(const std::string& file, CacheFileList& list);
// Whether the dump files of the kinds differ from their manifest.
bool cachesOutdated(int32_t kindMask);

} // namespace OV::DB

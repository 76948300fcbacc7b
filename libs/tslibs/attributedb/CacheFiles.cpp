/*
 * Tracks which database dump files have been imported, using an XML manifest to tell new or
 * changed dumps from known ones. The steps build on each other: collecting fills the list,
 * comparing with the manifest sets each entry's dirty flag, importing consumes or keeps the
 * content folder and components, and writing the manifest saves what is left in the entries. What
 * import leaves behind thus decides how the same dump is judged next time.
 */
#include "tslibs/attributedb/CacheFiles.h"

#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/Importer.h"
#include "tslibs/attributedb/SoundInfoDocuments.h"
#include "tslibs/soundconverter/DatabaseFileTypes.h"
#include "gp/FilePath.h"
#include "gp/FileType.h"
#include "gp/FolderIterator.h"
#include "ovxml/Document.h"
#include "ovxml/Node.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace OV::DB {

namespace {

bool isDumpFile(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char gives for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == std::string(".") + kDumpExtension;
}

bool folderExists(const std::string& folder)
{
    // The overload with an error code does not throw on a failed file system query, so an
    // unreadable path counts as no folder.
    std::error_code error;
    return std::filesystem::is_directory(folder, error);
}

// A location outside every placeholder folder keeps its whole file URL, so
// the manifest still names it.
bool appendUrl(XML::Node& parent, const std::string& location)
{
    std::string root;
    std::string rest;
    // Fails only when the split found no placeholder folder and also left no text to write.
    if (!splitPathForStorage(location, root, rest) && rest.empty())
        return false;
    XML::Node url;
    if (!parent.appendChild("url", rest.c_str(), &url))
        return false;
    if (!root.empty())
        url.setAttribute("root", root);
    return true;
}

void readFileElement(const XML::Node& file, CacheFileEntry& entry)
{
    // The copy walks the children, so the caller's node stays on the file element and can go on to
    // its next sibling.
    XML::Node child = file;
    if (!child.toFirstChild())
        return;
    do {
        if (child.isNamed("url")) {
            readUrlElement(child, entry.location, resolveStoredPath);
        } else if (child.isNamed("modification-date")) {
            int64_t modified = 0;
            // A date that cannot be read leaves the stored time empty. It then never equals a
            // known file time, and the dump counts as changed.
            if (readModificationDate(child, modified))
                entry.modified = modified;
        } else if (child.isNamed("all")) {
            readAllElement(child, entry.contentFolder, entry.components);
        }
    } while (child.toNextSibling());
}

} // namespace

const std::optional<int64_t>& CacheFileEntry::knownModified()
{
    // Only a known time is kept. While the time is still empty, each call asks the file system
    // again.
    if (!modified)
        modified = fileModificationTime(location);
    return modified;
}

void CacheFileEntry::checkContent()
{
    // Without a content folder the dirty flag keeps the value the caller gave it, so callers set
    // it to true before they call.
    if (!contentFolder.empty())
        dirty = folderExists(contentFolder);
    // Named components win over an existing content folder: the dump is held back even when the
    // folder is there.
    if (dirty && !components.empty())
        dirty = false;
    checked = true;
}

bool CacheFileEntry::import()
{
    XML::Document document;
    XML::Node root;
    // An unchecked entry is loaded whatever its dirty flag says, so a caller that wants to skip
    // unchanged dumps has to test the flag first.
    if (!checked) {
        if (!loadSoundInfoFile(location, document)) {
            // Kind 0 matches no manifest kind, so writeManifest leaves the entry out and the next
            // comparison reports the dump as new again.
            kind = 0;
            return false;
        }
        if (!root.setToRoot(document))
            return false;
        XML::Node first = root;
        if (first.toFirstChild() && readAllElement(first, contentFolder, components)) {
            dirty = true;
            checkContent();
            // Held back, the entry keeps its folder and components. writeManifest stores them, and
            // a later comparison can check the folder again without reading the dump.
            if (!dirty)
                return false;
        }
    } else {
        if (!dirty || !loadSoundInfoFile(location, document) || !root.setToRoot(document))
            return false;
    }
    if (!importSoundInfoDocumentDefault(root, location))
        return false;
    // Once imported, nothing is pending. The manifest then gets no "all" element for the dump, and
    // an unchanged time alone makes it clean at the next comparison.
    contentFolder.clear();
    components.clear();
    return true;
}

bool CacheFileList::collectFolder(const std::string& folder)
{
    const GP::FileType* dumpType = databaseFileTypes().dump;
    if (dumpType == nullptr || folder.empty() || !folderExists(folder))
        return false;
    GP::FilePath start;
    start.setFolderPath(folder);
    GP::FolderIterator files(0, dumpType, start);
    bool found = false;
    GP::FilePath file;
    while (files.next(file)) {
        const std::string path = file.text();
        std::error_code error;
        // Tests the extension and the file kind again on each path the iterator gives, so a folder
        // with a matching name is not taken for a dump.
        if (!isDumpFile(path) || !std::filesystem::is_regular_file(path, error))
            continue;
        CacheFileEntry entry;
        entry.location = path;
        push_back(std::move(entry));
        found = true;
    }
    return found;
}

bool CacheFileList::collect(int32_t kindMask)
{
    return (kindMask & kFactoryCacheKind) != 0 && collectFolder(factoryDatabaseFolder());
}

bool CacheFileList::compareWithManifests(int32_t kindMask)
{
    if (empty())
        return false;
    if ((kindMask & kFactoryCacheKind) == 0)
        return false;
    CacheFileList manifest;
    readManifest(factoryManifestPath(), manifest);
    // With no manifest to compare against, the entries keep their initial dirty flag of true, so
    // the whole list is due for import.
    if (manifest.empty())
        return true;
    bool changed = false;
    for (CacheFileEntry& entry : *this) {
        const auto stored = std::find_if(manifest.begin(), manifest.end(), [&](const CacheFileEntry& m) {
            return !m.location.empty() && m.location == entry.location;
        });
        if (stored == manifest.end()) {
            changed = true;
            continue;
        }
        // An unknown time never counts as equal. Without the first test, two empty times would
        // match and the dump would pass as unchanged.
        if (entry.knownModified() && entry.modified == stored->modified) {
            entry.dirty = false;
            // The dump is unchanged but was held back earlier. It turns dirty again only if its
            // content folder exists by now and it names no components.
            if (!stored->contentFolder.empty() || !stored->components.empty()) {
                entry.contentFolder = stored->contentFolder;
                entry.components = stored->components;
                entry.dirty = true;
                entry.checkContent();
            }
            changed = changed || entry.dirty;
        } else {
            changed = true;
        }
        // A matched entry is used up, so each stored one serves a single dump and later searches
        // get shorter. Stored entries left over at the end do not count as a change.
        manifest.erase(stored);
    }
    return changed;
}

bool CacheFileList::writeManifest(int32_t kind)
{
    if (kind != kFactoryCacheKind)
        return false;
    XML::Document document;
    XML::Node root;
    if (!document.create(kManifestRoot) || !root.setToRoot(document))
        return false;
    root.setAttribute("version", XML::toText(kManifestVersion));
    for (CacheFileEntry& entry : *this) {
        if (entry.kind != kind)
            continue;
        XML::Node file;
        if (!root.appendChild("file", nullptr, &file))
            return false;
        appendUrl(file, entry.location);
        // An entry that was never compared gets its time read here.
        if (entry.knownModified()) {
            const std::string text = formatDateTime(*entry.modified);
            if (!text.empty())
                file.appendChild("modification-date", text.c_str());
        }
        if (entry.contentFolder.empty() && entry.components.empty())
            continue;
        XML::Node all;
        if (!file.appendChild("all", nullptr, &all))
            return false;
        if (!entry.contentFolder.empty())
            appendUrl(all, entry.contentFolder);
        if (!entry.components.empty()) {
            XML::Node components;
            all.appendChild("components", nullptr, &components);
            for (const std::string& name : entry.components) // a std::set: ascending
                components.appendChild("component", name.c_str());
        }
    }
    // Written aside and moved over the old one: a failed write keeps it.
    const std::string target = factoryManifestPath();
    const std::string temporary = target + ".new";
    if (!document.write(GP::FilePath(temporary))) {
        std::error_code error;
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::error_code error;
    // The rename replaces the manifest in one step on the same volume, which holds because both
    // names lie in one folder.
    std::filesystem::rename(temporary, target, error);
    return !error;
}

std::string factoryManifestPath()
{
    std::string folder = userDatabaseFolder();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + kFactoryManifestName;
}

void readManifest(const std::string& file, CacheFileList& list)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return;
    XML::Document document;
    XML::Node root;
    if (!document.read(GP::FilePath(file)) || !root.setToRoot(document) || !root.isNamed(kManifestRoot))
        return;
    std::string version;
    if (!root.getAttribute("version", version))
        return;
    const int32_t number = XML::toInt(version);
    // Both the current version and 100 are read, while writing uses the current one.
    if (number != 100 && number != kManifestVersion)
        return;
    XML::Node child = root;
    if (!child.toFirstChild())
        return;
    do {
        XML::Node first = child;
        // In a do-while loop, continue jumps to the condition, so a skipped element still moves on
        // to its next sibling.
        if (!child.isNamed("file") || !first.toFirstChild())
            continue;
        CacheFileEntry entry;
        readFileElement(child, entry);
        list.push_back(std::move(entry));
    } while (child.toNextSibling());
}

bool cachesOutdated(int32_t kindMask)
{
    CacheFileList list;
    return list.collect(kindMask) && list.compareWithManifests(kindMask);
}

} // namespace OV::DB

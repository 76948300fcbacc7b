#pragma once
// Bringing one file into its item through its file-type proxy, unless the
// item is up to date, and the process-wide hooks through which the
// application adapts the database: the sound-information hooks and the
// translation between paths and stored (root, relative text) pairs.

#include "tslibs/attributedb/Database.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace OV::DB {

class FileTypeProxy;

// The file's last-write time in UTC, truncated to whole seconds, as a
// date-time value's microseconds; none when the file cannot be stat'ed.
std::optional<int64_t> fileModificationTime(const std::string& path);

class Importer {
public:
    // A null proxy: the first registered one that holds the file; nothing
    // when none does. The item is up to date when its "Date Modified" equals
    // the file's time at whole seconds. A file the proxy cannot read gets
    // "Invalid File" and no date, so that the next search tries it again.
    static void importFile(int32_t item, const std::string& path, FileTypeProxy* proxy);
    // Files imported (the proxy was called) since the process began.
    static uint64_t importedCount();
};

// Called by loadSoundInfo before it copies the item's attributes; false
// leaves them out (the hook wrote its own).
using ExportAttributesHook = std::function<bool(SND::SoundInfo&, int32_t item, bool includeAll)>;
// Installed once at start-up, before other threads use the database.
void setSoundInfoHooks(StoreAttributesFilter storeFilter, ExportAttributesHook exportHook);
ExportAttributesHook exportAttributesHook();

using SplitPathFunction = std::function<bool(const std::string& path, std::string& root, std::string& rest)>;
using ResolvePathFunction = std::function<bool(const std::string& root, const std::string& rest, std::string& path)>;
void setPathTranslation(SplitPathFunction split, ResolvePathFunction resolve);
// Path -> root and relative text. Without an installed function a path under
// a folder named "Factory Content" gives root "factory"; otherwise false with
// the whole file URL as the rest.
bool splitPathForStorage(const std::string& path, std::string& root, std::string& rest);
// Root and relative text -> path; false without an installed function.
bool resolveStoredPath(const std::string& root, const std::string& rest, std::string& path);

} // namespace OV::DB

/*
 * Brings the item of a single file up to date and looks up folders by file name among the indexed
 * items. The update runs on the calling thread or as a posted job, whereas the lookups run their
 * query and read the items on the calling thread.
 */
#include "tessaroui/database/DatabaseFiles.h"

#include "tessaroui/database/DatabaseJobs.h"
#include "tessaroui/database/DatabaseStartup.h"

#include "formats/files/BPath.h"
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/Query.h"
#include "tslibs/attributedb/TextFold.h"

#include <filesystem>

void UpdateFileInDatabase(const BPath& path, bool onlyInsideDatabaseFolders)
{
    if (!IsDatabaseReady() || IsDatabaseReadOnly())
        return;
    if (onlyInsideDatabaseFolders && path.FindContainingDatabaseFolder() < 0)
        return;
    std::filesystem::path location;
    if (!path.ToFileSystemPath(location))
        return;
    const std::string text = location.string();
    // The text is captured by value because a posted job runs after this function has returned.
    auto update = [text] { OV::DB::Database::instance().updateFileItem(text, nullptr); };
    // Jobs are not counted without listeners, so an idle thread cannot be recognised then and the
    // update is posted.
    if (HasDbBGJobListeners() && !IsDatabaseBusy())
        update();
    else
        PostDatabaseJob(update);
}

void FindDatabaseFilesByName(const char* typeName, const BPath& path, std::vector<BPath>& folders)
{
    folders.clear();
    const std::string wanted = OV::DB::foldUpper(path.GetElementName(0));
    OV::DB::Query::SimpleCallback callback;
    OV::DB::runQuery({OV::DB::Query::hasAttribute(typeName), {}}, callback);
    OV::DB::Database& db = OV::DB::Database::instance();
    // A negative key means the property is unknown, so no item can match and the list stays empty.
    const int32_t nameKey = db.findPropertyKey(OV::DB::kKeyName);
    const int32_t urlKey = db.findPropertyKey(OV::DB::kKeyURL);
    if (nameKey < 0 || urlKey < 0)
        return;
    for (int32_t i = 0; i < callback.result->size(); ++i) {
        int32_t item = -1;
        callback.result->itemAt(item, i);
        const OV::DB::AttributeValue name = db.getPropertyValue(db.getItemPropertyOfKey(item, nameKey));
        if (name.kind != OV::DB::AttributeValue::kText || OV::DB::foldUpper(name.string) != wanted)
            continue;
        const OV::DB::AttributeValue url = db.getPropertyValue(db.getItemPropertyOfKey(item, urlKey));
        if (url.kind != OV::DB::AttributeValue::kText || url.string.empty())
            continue;
        // One entry per matching item: "Kick.wav" and "kick.wav" in the same folder list that
        // folder twice.
        folders.push_back(BPath::FromFileSystemPath(std::filesystem::path(url.string).parent_path(), true));
    }
}

void FindMonolithsInDatabase(const BPath& path, std::vector<BPath>& folders)
{
    FindDatabaseFilesByName("TessaroMonolith", path, folders);
}

void FindSamplesInDatabase(const BPath& path, std::vector<BPath>& folders)
{
    FindDatabaseFilesByName("TypeSample", path, folders);
}

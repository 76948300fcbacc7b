#include "tessaroui/database/MaintenanceJobs.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/DatabaseFolders.h"
#include "gp/StopWatch.h"
#include "tessaroui/widgets/TranslateText.h"
#include "tslibs/attributedb/Database.h"
#include "uia/ProgressIndicator.h"

#include <cstdio>
#include <filesystem>

namespace {

constexpr uint32_t kItemsBetweenClockLooks = 100;
constexpr int64_t kSliceMilliseconds = 1000;

std::string stringOfKey(int32_t item, const char* keyName)
{
    OV::DB::Database& db = OV::DB::Database::instance();
    const int32_t key = db.findPropertyKey(keyName);
    if (key < 0)
        return {};
    const OV::DB::AttributeValue value = db.getPropertyValue(db.getItemPropertyOfKey(item, key));
    return value.kind == OV::DB::AttributeValue::kText ? value.string : std::string();
}

bool hasKey(int32_t item, const char* keyName)
{
    OV::DB::Database& db = OV::DB::Database::instance();
    const int32_t key = db.findPropertyKey(keyName);
    return key >= 0 && db.getItemPropertyOfKey(item, key) >= 0;
}

bool insideDatabaseFolders(const BPath& path)
{
    for (const BPath& folder : GetActiveDatabaseFolders())
        if (!folder.IsEmpty() && path.StartsWith(folder, true))
            return true;
    return false;
}

} // namespace

DatabaseCleanupJob::DatabaseCleanupJob(OV::UIA::ProgressIndicator* listener, const char* text, bool isSubJob)
    : OV::UIA::TimerJob(listener, isSubJob), text_(text)
{
}

bool DatabaseCleanupJob::start()
{
    checked_ = 0;
    removed_ = 0;
    result_.reset();
    return OV::UIA::TimerJob::start();
}

bool DatabaseCleanupJob::step()
{
    OV::GP::StopWatch clock;
    clock.start();
    if (!result_) {
        OV::DB::runQuery({OV::DB::Query(), {}}, *this);
        if (!result_ || result_->size() == 0)
            return false;
    }
    OV::DB::Database& db = OV::DB::Database::instance();
    const auto count = static_cast<uint32_t>(result_->size());
    while (checked_ < count) {
        int32_t item = -1;
        result_->itemAt(item, static_cast<int32_t>(checked_));
        if (item >= 0 && !keep(item)) {
            db.removeItem(item);
            ++removed_;
        }
        ++checked_;
        if (checked_ % kItemsBetweenClockLooks == 0) {
            clock.stop();
            if (OV::GP::countToMilliseconds(static_cast<uint64_t>(clock.elapsedTicks())) >= kSliceMilliseconds)
                return checked_ < count;
        }
    }
    return false;
}

std::string DatabaseCleanupJob::progressText() const
{
    std::string text = TranslateText(text_);
    if (checked_ != 0) {
        char counts[96];
        std::snprintf(counts, sizeof counts, "(%u checked, %u removed)", checked_, removed_);
        text += counts;
    }
    return text;
}

void DatabaseCleanupJob::update()
{
    if (indicator() != nullptr)
        indicator()->setText(progressText());
}

bool CheckFileSystemsJob::keep(int32_t item)
{
    OV::DB::Database& db = OV::DB::Database::instance();
    if (!BAppSettings::Get().dbSearchSamples && db.itemHasAttribute(item, "TypeSample"))
        return false;
    // Entries from a dump or a library's cache stay whatever folders are configured.
    if (hasKey(item, kSourceKey))
        return true;
    const std::string location = stringOfKey(item, OV::DB::kKeyURL);
    if (location.empty() || location.front() != '/')
        return false;
    std::error_code error;
    const bool exists = std::filesystem::is_regular_file(location, error);
    if (db.itemHasAttribute(item, "TessaroPreset"))
        return exists;
    return exists && insideDatabaseFolders(BPath::FromFileSystemPath(location));
}

bool RemoveDotFilesJob::keep(int32_t item)
{
    const std::string name = stringOfKey(item, OV::DB::kKeyName);
    return !name.empty() && name.front() != '.';
}

/*
 * Runs long passes over database items in slices, with step returning true while work is left. The
 * clean-up jobs share one walk in DatabaseCleanupJob, which takes a query result once and removes
 * each item that the derived class's keep turns down. The saving job walks a list given by its
 * caller, handles short lists inside start, and gathers two kinds of refusal for a closing
 * message. Members hold the place reached between slices, and start resets them so that a job can
 * run again.
 */
#include "tessaroui/database/MaintenanceJobs.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/DatabaseFolders.h"
#include "gp/StopWatch.h"
#include "tessaroui/widgets/TranslateText.h"
#include "tslibs/attributedb/Database.h"
#include "formats/serialization/SoundInfoForDatabase.h"
#include "gp/MessageBox.h"
#include "tslibs/attributedb/Importer.h"
#include "tslibs/soundconverter/SoundInfo.h"
#include "uia/InvokeInGuiThread.h"
#include "uia/ProgressIndicator.h"

#include <cstdio>
#include <filesystem>

namespace {

// The clock is read only after every 100 items, so a slice can overrun the limit by the time that
// up to 100 items take.
constexpr uint32_t kItemsBetweenClockLooks = 100;
constexpr int64_t kSliceMilliseconds = 1000;

// Gives an empty string for an unknown key and for a value that is not text, so callers treat both
// like a missing entry.
std::string stringOfKey(int32_t item, const char* keyName)
{
    OV::DB::Database& db = OV::DB::Database::instance();
    const int32_t key = db.findPropertyKey(keyName);
    if (key < 0)
        return {};
    const OV::DB::AttributeValue value = db.getPropertyValue(db.getItemPropertyOfKey(item, key));
    return value.kind == OV::DB::AttributeValue::kText ? value.string : std::string();
}

// Presence is what counts here; the value may be of any kind.
bool hasKey(int32_t item, const char* keyName)
{
    OV::DB::Database& db = OV::DB::Database::instance();
    const int32_t key = db.findPropertyKey(keyName);
    return key >= 0 && db.getItemPropertyOfKey(item, key) >= 0;
}

// Without an active folder nothing lies inside, and CheckFileSystemsJob then turns down the
// entries that depend on this test.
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
    // Dropping the old result makes the first step run the query again.
    result_.reset();
    return OV::UIA::TimerJob::start();
}

bool DatabaseCleanupJob::step()
{
    OV::GP::StopWatch clock;
    clock.start();
    if (!result_) {
        // The result arrives through onResult, which fills result_; if it is still missing after
        // the call, the job ends.
        OV::DB::runQuery({OV::DB::Query(), {}}, *this);
        if (!result_ || result_->size() == 0)
            return false;
    }
    OV::DB::Database& db = OV::DB::Database::instance();
    const auto count = static_cast<uint32_t>(result_->size());
    // The index moves on after a removal too, so the walk relies on the result keeping its length
    // and order while items leave the database.
    while (checked_ < count) {
        // Preset to -1 so that a place yielding no item is passed over but still counted as
        // checked.
        int32_t item = -1;
        result_->itemAt(item, static_cast<int32_t>(checked_));
        if (item >= 0 && !keep(item)) {
            db.removeItem(item);
            ++removed_;
        }
        ++checked_;
        if (checked_ % kItemsBetweenClockLooks == 0) {
            clock.stop();
            // Running out of time exactly at the last item ends the job: with 200 items, a stop at
            // 200 returns false, at 100 true.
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

// The order of the tests matters: unwanted samples go even if they have a source key, and entries
// with that key stay before their location is looked at.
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
    // The overload with an error code does not throw; a file that cannot be reached, for example
    // on an unmounted volume, counts as gone.
    const bool exists = std::filesystem::is_regular_file(location, error);
    // Presets need only exist; the folder test below is not applied to them.
    if (db.itemHasAttribute(item, "TessaroPreset"))
        return exists;
    return exists && insideDatabaseFolders(BPath::FromFileSystemPath(location));
}

bool RemoveDotFilesJob::keep(int32_t item)
{
    const std::string name = stringOfKey(item, OV::DB::kKeyName);
    return !name.empty() && name.front() != '.';
}

// items_ is a reference, so the caller's list must outlive the job and keep its elements while
// position_ walks it.
SaveTessaroFilesJob::SaveTessaroFilesJob(OV::UIA::ProgressIndicator* listener, const std::list<int32_t>& items)
    : OV::UIA::TimerJob(listener, false), items_(items), position_(items.begin())
{
}

bool SaveTessaroFilesJob::start()
{
    processed_ = 0;
    oldestFormat_ = 0;
    newerVersion_ = 0;
    finished_ = false;
    position_ = items_.begin();
    // 29 items are saved right here, 30 go to the timer. The short route never enters step, so it
    // calls finish itself.
    if (items_.size() > kSynchronousLimit)
        return OV::UIA::TimerJob::start();
    while (position_ != items_.end()) {
        saveOne(*position_++);
        ++processed_;
    }
    finish();
    return false;
}

bool SaveTessaroFilesJob::step()
{
    OV::GP::StopWatch clock;
    clock.start();
    while (position_ != items_.end()) {
        saveOne(*position_++);
        ++processed_;
        // processed_ runs on across slices and includes items that saveOne skipped or could not
        // write.
        if (processed_ % kFilesBetweenClockLooks == 0) {
            clock.stop();
            if (OV::GP::countToMilliseconds(static_cast<uint64_t>(clock.elapsedTicks())) >= kSliceMilliseconds)
                break;
        }
    }
    return position_ != items_.end();
}

// Writes one item's information to its file. Items without an absolute path to a regular file,
// without one of the patch types or without loadable information are passed over silently.
void SaveTessaroFilesJob::saveOne(int32_t item)
{
    OV::DB::Database& db = OV::DB::Database::instance();
    const std::string location = stringOfKey(item, OV::DB::kKeyURL);
    std::error_code error;
    if (location.empty() || location.front() != '/' || !std::filesystem::is_regular_file(location, error))
        return;
    bool patch = false;
    for (const char* type : {"TessaroInstrument", "TessaroMulti", "TessaroBank", "TessaroPreset", "TessaroGroup"})
        patch = patch || db.itemHasAttribute(item, type);
    if (!patch)
        return;
    OV::SND::SoundInfo info;
    if (!db.loadSoundInfo(info, item, false))
        return;
    // The built-in rewrite yields only written or failed; the two results counted below come from
    // a writer set by setWriter.
    const int32_t result = writer_ ? writer_(location, info)
                                   : (WriteSoundInfoForDatabase(BPath::FromFileSystemPath(location), info) ? kWritten
                                                                                                           : kWriteFailed);
    if (result == kOldestFormat) {
        ++oldestFormat_;
    } else if (result == kNewerVersion) {
        ++newerVersion_;
    } else if (result != kWritten) {
        const std::string name = std::filesystem::path(location).filename().string();
        char text[512];
        std::snprintf(text, sizeof text, TranslateText("Can't save %s.").c_str(), name.c_str());
        tell(text);
    } else if (const auto modified = OV::DB::fileModificationTime(location)) {
        // Writing changed the file's time, so the stored date is brought in line, and only if it
        // differs or is not yet a date.
        const int32_t key = db.findOrAddPropertyKey(OV::DB::kKeyDateModified);
        const OV::DB::AttributeValue stored = db.getPropertyValue(db.getItemPropertyOfKey(item, key));
        if (stored.kind != OV::DB::AttributeValue::kDateTime || stored.number != *modified)
            db.setItemProperty(item, key, OV::DB::AttributeValue::dateTime(*modified));
    }
}

std::string SaveTessaroFilesJob::progressText() const
{
    std::string text = TranslateText("Saving files...");
    if (processed_ != 0) {
        char count[64];
        std::snprintf(count, sizeof count, "(%u saved)", processed_);
        text += "  ";
        text += count;
    }
    return text;
}

void SaveTessaroFilesJob::update()
{
    if (indicator() != nullptr)
        indicator()->setText(progressText());
}

void SaveTessaroFilesJob::notifyFinished()
{
    OV::UIA::TimerJob::notifyFinished();
    finish();
}

// Each count adds its own paragraph only if it is not 0, and the separator appears only between
// two paragraphs.
std::string SaveTessaroFilesJob::summaryMessage(uint32_t oldestFormat, uint32_t newerVersion)
{
    std::string text;
    if (oldestFormat != 0)
        text += std::to_string(oldestFormat) +
                " file(s) in Tessaro 1.x format could not be saved.\nAdding attributes to those files is not supported.\n";
    if (oldestFormat != 0 && newerVersion != 0)
        text += "\n\n";
    if (newerVersion != 0)
        text += std::to_string(newerVersion) +
                " file(s) could not be saved because they were written by a newer version of the application.\n"
                "Please update your copy to add attributes to those patches.";
    return text;
}

void SaveTessaroFilesJob::finish()
{
    if (finished_)
        return;
    // Set before the message goes out, so finish tells the summary at most once after each start,
    // even if called again meanwhile.
    finished_ = true;
    const std::string text = summaryMessage(oldestFormat_, newerVersion_);
    if (!text.empty())
        tell(text);
}

void SaveTessaroFilesJob::tell(const std::string& text) const
{
    if (sink_) {
        sink_(text);
        return;
    }
    // The lambda holds its own copy of the text, since the caller's string may be gone by the time
    // it runs.
    OV::UIA::InvokeInGuiThread::Invoke(
        [text] {
            OV::GP::showMessageBox(text.data(), text.size(), OV::GP::kButtonsOK, OV::GP::kButtonOK, OV::GP::kIconWarning,
                                   nullptr);
        },
        false);
}

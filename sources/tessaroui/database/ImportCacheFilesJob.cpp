/*
 * Gathers dump files from two sources into one list and imports the entries marked dirty, one on
 * each call of step. start fills the list, compares it with the manifests and puts position_ on
 * the first dirty entry; step and skipToDirty move it on until it meets the end. position_ points
 * into list_, so it must be set anew whenever the list is cleared or filled.
 */
#include "tessaroui/database/ImportCacheFilesJob.h"

#include "formats/files/BPath.h"
#include "formats/files/ContentFolders.h"
#include "tessaroui/widgets/TranslateText.h"
#include "tslibs/attributedb/Database.h"
#include "uia/ProgressIndicator.h"

#include <cstdio>
#include <filesystem>

bool CollectDemoContentCaches(OV::DB::CacheFileList& list)
{
    const BPath folder = GetDemoContentFolder();
    std::filesystem::path path;
    if (folder.IsEmpty() || !folder.ToFileSystemPath(path))
        return false;
    return list.collectFolder(path.string());
}

ImportCacheFilesJob::ImportCacheFilesJob(OV::UIA::ProgressIndicator* listener)
    : OV::UIA::TimerJob(listener, false), position_(list_.end())
{
}

bool ImportCacheFilesJob::start()
{
    list_.clear();
    const bool factory = list_.collect(OV::DB::kFactoryCacheKind);
    // Both sources are collected before the test below, so success with the first does not keep
    // the second out of the list.
    const bool demo = CollectDemoContentCaches(list_);
    if ((factory || demo) && list_.compareWithManifests(OV::DB::kFactoryCacheKind)) {
        position_ = list_.begin();
        skipToDirty();
        return OV::UIA::TimerJob::start();
    }
    list_.clear();
    position_ = list_.end();
    // Nothing to import: the database is committed and the listener told at once.
    notifyFinished();
    return false;
}

void ImportCacheFilesJob::skipToDirty()
{
    while (position_ != list_.end() && !position_->dirty)
        ++position_;
}

bool ImportCacheFilesJob::step()
{
    // The manifest waits for a call of its own after the last import: with two dirty entries, the
    // third call writes it and ends the job.
    if (position_ == list_.end()) {
        list_.writeManifest(OV::DB::kFactoryCacheKind);
        return false;
    }
    position_->import();
    ++position_;
    skipToDirty();
    return true;
}

std::string ImportCacheFilesJob::progressText() const
{
    if (position_ == list_.end())
        return TranslateText("Importing patches ...");
    const std::string name = std::filesystem::path(position_->location).stem().string();
    char text[512];
    std::snprintf(text, sizeof text, TranslateText("Importing %s ...").c_str(), name.c_str());
    return text;
}

void ImportCacheFilesJob::update()
{
    if (indicator() != nullptr)
        indicator()->setText(progressText());
}

void ImportCacheFilesJob::notifyFinished()
{
    OV::DB::Database::instance().commit();
    OV::UIA::TimerJob::notifyFinished();
}

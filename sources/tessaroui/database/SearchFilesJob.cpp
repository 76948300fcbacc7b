/*
 * Drives the file search in timer slices and chains it between two other jobs to make the whole
 * database update. start begins the search, step advances it, and update hands progressText to the
 * indicator if there is one. UpdateTessaroJob creates the three jobs and keeps pointers to them,
 * so that Cancel reaches each one.
 */
#include "tessaroui/database/SearchFilesJob.h"

#include "tessaroui/database/MaintenanceJobs.h"
#include "tessaroui/widgets/TranslateText.h"
#include "tslibs/attributedb/FileTypeProxy.h"
#include "uia/ProgressIndicator.h"

#include <cstdio>

namespace OV::DB {

SearchFilesJob::SearchFilesJob(OV::UIA::ProgressIndicator* listener, int skipBaseFolders, int hideCount)
    : OV::UIA::TimerJob(listener, false), search_(skipBaseFolders != 0), hideCount_(hideCount)
{
}

bool SearchFilesJob::start()
{
    // The result is kept, not returned: after a search that did not start, step answers false at
    // once.
    started_ = search_.start();
    OV::UIA::TimerJob::start();
    return true;
}

bool SearchFilesJob::step() { return started_ && search_.step(); }

std::string SearchFilesJob::progressText() const
{
    std::string label = TranslateText(search_.phase() == 0 ? "Factory" : "User");
    if (const FileTypeProxy* proxy = search_.proxy())
        label += " " + proxy->kindName();
    const std::string& format = TranslateText("Searching %s files...");
    std::string text;
    // The label goes in by hand only if no other percent sign follows the first %s; otherwise the
    // translated format is shown unchanged. Twelve files found add a second line, "(12 found)",
    // unless hideCount_ is set.
    if (format.find("%s") != std::string::npos && format.find('%', format.find("%s") + 2) == std::string::npos)
        text = format.substr(0, format.find("%s")) + label + format.substr(format.find("%s") + 2);
    else
        text = format;
    if (search_.found() != 0 && hideCount_ == 0) {
        char count[64];
        std::snprintf(count, sizeof count, "(%u found)", search_.found());
        text += "\n";
        text += count;
    }
    return text;
}

void SearchFilesJob::update()
{
    if (indicator() != nullptr)
        indicator()->setText(progressText());
}

} // namespace OV::DB

UpdateTessaroJob::UpdateTessaroJob(OV::UIA::ProgressIndicator* listener, bool skipBaseFolders)
    : OV::UIA::AggregatedTimerJob(listener)
{
    auto* check = new CancelableJob0<CheckFileSystemsJob>(listener);
    auto* search = new CancelableJob1<OV::DB::SearchFilesJob>(listener, skipBaseFolders);
    auto* dots = new CancelableJob0<RemoveDotFilesJob>(listener);
    addJob(check, true);
    addJob(search, true);
    addJob(dots, true);
    cancelables_ = {check, search, dots};
    search_ = search;
}

void UpdateTessaroJob::Cancel()
{
    for (CancelableJobBase* job : cancelables_)
        job->Cancel();
}

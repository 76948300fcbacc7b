#include "tessaroui/dialogs/MissingSamplesSearchThread.h"

#include "gp/WorkUnderWay.h"
#include "platform/ThreadName.h"
#include "tessaroui/dialogs/MissingSamplesSearch.h"

MissingSamplesSearchThread::MissingSamplesSearchThread(MissingSamplesSearch* form, int32_t mode,
                                                       const BPath& firstPath, const BPath& secondPath,
                                                       bool checkDuplicates)
    : form_(form)
    , firstPath_(firstPath)
    , secondPath_(secondPath)
    , checkDuplicates_(checkDuplicates)
    , mode_(mode)
{
}

MissingSamplesSearchThread::~MissingSamplesSearchThread() { Join(); }

bool MissingSamplesSearchThread::Start()
{
    if (thread_.joinable())
        return false;
    thread_ = std::thread([this, underWay = std::make_shared<OV::GP::WorkUnderWay>()] { Run(); });
    return true;
}

void MissingSamplesSearchThread::Join()
{
    if (thread_.joinable())
        thread_.join();
}

void MissingSamplesSearchThread::Run()
{
    platform::setCurrentThreadName("Search");
    const BPath first = firstPath_;
    const BPath second = secondPath_;
    switch (mode_) {
    case 0:
        form_->SearchDatabase(first, second, checkDuplicates_);
        break;
    case 1:
    case 3:
        form_->SearchFolders(first, second, checkDuplicates_);
        break;
    case 2:
        form_->SearchDesktop(first, second, checkDuplicates_);
        break;
    default:
        // Nothing runs, but the form still learns that the run is over.
        form_->FinishRun();
        break;
    }
}

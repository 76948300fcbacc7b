#include "formats/serialization/PatchStreamContext.h"

#include "formats/serialization/BSerError.h"
#include "formats/serialization/ProgressGlue.h"

PatchStreamContext::PatchStreamContext() = default;

PatchStreamContext::~PatchStreamContext() = default;

void PatchStreamContext::SetProgress(SER::ProgressObserver* observer, SER::UserAbortRequest* abortRequest)
{
    observer_ = observer;
    abortRequest_ = abortRequest;
}

void PatchStreamContext::AdoptProgressGlue(std::unique_ptr<SER::ProgressGlue> glue)
{
    ownedGlue_ = std::move(glue);
    observer_ = ownedGlue_.get();
    abortRequest_ = ownedGlue_.get();
}

void PatchStreamContext::ProgressBegin(const char* label, int32_t total)
{
    if (observer_ != nullptr)
        observer_->Begin(label, total);
}

void PatchStreamContext::ProgressBeginPart(const char* label, int32_t total)
{
    if (observer_ != nullptr)
        observer_->BeginPart(label, total);
}

void PatchStreamContext::ProgressStepMain()
{
    if (observer_ != nullptr)
        observer_->StepMain();
}

void PatchStreamContext::ProgressStepPart()
{
    if (observer_ != nullptr)
        observer_->StepPart();
    CheckAbort();
}

void PatchStreamContext::CheckAbort()
{
    if (abortRequest_ != nullptr && abortRequest_->IsAbortRequested())
        throw SER::BUserAbort();
}

/*
 * Runs one packing on a background thread and gives its progress out as copies. Start builds a new
 * workspace and packer and launches Run; the packer's listeners write into the progress record,
 * which the mutex guards.
 */
#include "formats/patch/LibraryPackJob.h"

#include "engine/face/BEngineOperations.h"
#include "engine/face/BProgramInstrument.h"

namespace packaging {

LibraryPackJob::LibraryPackJob() = default;

LibraryPackJob::~LibraryPackJob()
{
    Cancel();
    Wait();
}

bool LibraryPackJob::Start(const LibraryCreationSettings& settings, uint64_t sampleMonolithLimit)
{
    {
        std::lock_guard lock(mutex_);
        if (progress_.running)
            return false;
        progress_ = PackProgress{};
        progress_.running = true;
        progress_.state = PackagingState{PackagingStatus::kStarted, "Packaging started"};
    }
    // A finished run's thread stays joinable, and assigning a new thread over a joinable one would
    // end the process.
    if (thread_.joinable())
        thread_.join();
    // Made here and freed here (or by the next start): only the run's thread
    // uses them in between.
    packer_.reset();
    workspace_ = MakeInstrument();
    packer_ = std::make_unique<BLibraryPacker>(*workspace_->Engine().GetOwnerEngine());
    packer_->SetSampleMonolithLimit(sampleMonolithLimit);
    packer_->SetProgressListener([this](double done, const std::string& step) {
        std::lock_guard lock(mutex_);
        progress_.done = done;
        progress_.step = step;
    });
    packer_->SetStatusListener([this](const PackagingStatus& status) {
        std::lock_guard lock(mutex_);
        progress_.state = PackagingState{status.code, status.text};
    });
    thread_ = std::thread(&LibraryPackJob::Run, this, settings);
    return true;
}

void LibraryPackJob::Run(LibraryCreationSettings settings)
{
    // Runs without the lock, because the listeners take it themselves.
    packer_->PackWithSettings(settings);
    std::lock_guard lock(mutex_);
    // Stored under the same lock that clears `running`, so a poll that sees the run ended also
    // sees its failures.
    progress_.failures = packer_->GetFailures();
    progress_.running = false;
}

void LibraryPackJob::Cancel()
{
    std::lock_guard lock(mutex_);
    if (progress_.running && packer_) {
        packer_->RequestCancel();
        progress_.cancelling = true;
    }
}

void LibraryPackJob::Wait()
{
    if (thread_.joinable())
        thread_.join();
}

PackProgress LibraryPackJob::GetProgress() const
{
    std::lock_guard lock(mutex_);
    return progress_;
}

} // namespace packaging

#pragma once
// One library packing on a thread of its own, over a workspace engine of its
// own, so neither the caller's thread nor its rack waits for it or sees its
// loads. The caller polls the state the run leaves: the share done, the
// step, and the status that the authoring-tool link's record carries.

#include "formats/files/SampleMonoliths.h"
#include "formats/patch/BLibraryPacker.h"

#include <memory>
#include <mutex>
#include <vector>
#include <string>
#include <thread>

class BProgramInstrument;

namespace packaging {

// The link's record of a packing: its state (0 none yet, then the codes of
// PackagingStatus) and the message that goes with it.
struct PackagingState {
    int32_t state = 0;
    std::string message;
};

struct PackProgress {
    double done = 0.0;
    std::string step;
    PackagingState state;
    bool running = false;
    // Cancel was asked for; the run stops at its next step.
    bool cancelling = false;
    // One line per thing that failed, once the run has ended.
    std::vector<std::string> failures;
};

class LibraryPackJob {
public:
    LibraryPackJob();
    // Cancels a run under way and waits for it to end.
    ~LibraryPackJob();
    LibraryPackJob(const LibraryPackJob&) = delete;
    LibraryPackJob& operator=(const LibraryPackJob&) = delete;

    // False, changing nothing, while a run is under way.
    bool Start(const LibraryCreationSettings& settings, uint64_t sampleMonolithLimit = kSampleMonolithLimit);
    void Cancel();
    // Waits for the run under way, if any.
    void Wait();
    PackProgress GetProgress() const;

private:
    void Run(LibraryCreationSettings settings);

    mutable std::mutex mutex_;
    PackProgress progress_;
    std::unique_ptr<BProgramInstrument> workspace_;
    std::unique_ptr<BLibraryPacker> packer_;
    std::thread thread_;
};

} // namespace packaging

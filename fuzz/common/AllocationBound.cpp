/*
 * Limits heap requests, filters checks by name and makes scratch folders for the harnesses. A
 * bound counts from its construction, and its destructor compares the largest single request with
 * the limit. Folders are collected in one list, which an exit handler registered with the first
 * folder deletes.
 */
#include "FuzzHarness.h"

#include "AllocationCounter.h"

#include <unistd.h>

namespace fuzz {

struct AllocationBound::Scope {
    testing_support::AllocationScope counter;
};

AllocationBound::AllocationBound(size_t inputSize, uint64_t perInputByte, uint64_t fixed)
    : scope_(new Scope), limit_(fixed + perInputByte * inputSize)
{
}

AllocationBound::~AllocationBound()
{
    // Read first, then the counting ends, so the report below is not counted itself.
    const uint64_t largest = scope_->counter.largestRequest();
    delete scope_;
    if (largest > limit_) {
        std::fprintf(stderr, "allocation of %llu bytes, limit %llu\n", static_cast<unsigned long long>(largest),
                     static_cast<unsigned long long>(limit_));
        Fail("allocation out of proportion to the input");
    }
}

} // namespace fuzz

namespace fuzz {

bool Checked(const char* name)
{
    const char* skipped = std::getenv("TESSARO_FUZZ_SKIP");
    if (skipped == nullptr)
        return true;
    // Commas around both sides let only whole names match: with "ab,c" skipped, ",a," is not found
    // in ",ab,c,".
    const std::string list = std::string(",") + skipped + ",";
    return list.find(std::string(",") + name + ",") == std::string::npos;
}

} // namespace fuzz

namespace fuzz {

std::filesystem::path ScratchFolder(const char* name)
{
    const std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    static std::vector<std::filesystem::path>* made = [] {
        auto* folders = new std::vector<std::filesystem::path>;
        std::atexit([] {
            for (const auto& folder : *made)
                std::filesystem::remove_all(folder);
        });
        return folders;
    }();
    const std::filesystem::path folder = base / ("tessaro-fuzz-" + std::string(name) + "-" + std::to_string(getpid()));
    // Clears what an earlier process with the same id left, or an earlier call with this name.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    made->push_back(folder);
    return folder;
}

} // namespace fuzz

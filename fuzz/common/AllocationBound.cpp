#include "FuzzHarness.h"

#include "AllocationCounter.h"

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
    const std::string list = std::string(",") + skipped + ",";
    return list.find(std::string(",") + name + ",") == std::string::npos;
}

} // namespace fuzz

#pragma once
// What every harness provides and the checks they share. A harness defines
// LLVMFuzzerTestOneInput, Prepare (process set-up, run once before any input)
// and Seeds (inputs written by the project's own writers). The fuzzing form
// links FuzzEntry.cpp, the replay test ReplayMain.cpp.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

void Prepare();
std::vector<Seed> Seeds();

inline std::vector<uint8_t> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A harness input whose first byte chooses what the rest is.
template <class Bytes>
std::vector<uint8_t> Prefixed(uint8_t first, const Bytes& rest)
{
    std::vector<uint8_t> input{first};
    input.insert(input.end(), rest.begin(), rest.end());
    return input;
}

// A fresh folder of this process for the files a reader needs, on a
// memory-backed file system where there is one (saves sync their files);
// removed at exit.
std::filesystem::path ScratchFolder(const char* name);

// A broken promise: abort so that both forms report the input.
[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void Require(bool holds, const char* what)
{
    if (!holds)
        Fail(what);
}

// Watches the heap while a reader runs: no single request may be out of
// proportion to the input (a length or count taken from damaged bytes).
class AllocationBound {
public:
    AllocationBound(size_t inputSize, uint64_t perInputByte, uint64_t fixed);
    ~AllocationBound();
    AllocationBound(const AllocationBound&) = delete;
    AllocationBound& operator=(const AllocationBound&) = delete;

private:
    struct Scope;
    Scope* scope_;
    uint64_t limit_;
};

} // namespace fuzz

namespace fuzz {

// False for a check named in TESSARO_FUZZ_SKIP (names separated by commas):
// a fuzzing run may step over a fault that is known and being mended
// elsewhere, so that it goes on to find others. The replay checks everything.
bool Checked(const char* name);

} // namespace fuzz

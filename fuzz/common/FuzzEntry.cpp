// The libFuzzer form: set-up once, and the seeds written to the folder named
// by TESSARO_FUZZ_SEEDS (then exit) so that scripts/fuzz starts from them.

#include "FuzzHarness.h"

#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Prepare();
    if (const char* folder = std::getenv("TESSARO_FUZZ_SEEDS")) {
        std::filesystem::create_directories(folder);
        for (const fuzz::Seed& seed : fuzz::Seeds()) {
            std::ofstream out(std::filesystem::path(folder) / seed.name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
        }
        std::exit(0);
    }
    return 0;
}

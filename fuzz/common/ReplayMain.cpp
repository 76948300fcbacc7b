// The test form: every seed and then every file of the folders named on the
// command line (the inputs that once failed) through the harness. A broken
// promise or a sanitizer report ends the process, naming the input first.

#include "FuzzHarness.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

void Replay(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::fprintf(stderr, "replay %s (%zu bytes)\n", name.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    fuzz::Prepare();
    size_t count = 0;
    for (const fuzz::Seed& seed : fuzz::Seeds()) {
        Replay("seed " + seed.name, seed.bytes);
        ++count;
    }
    for (int i = 1; i < argc; ++i) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
            Replay(file.string(), bytes);
            ++count;
        }
    }
    std::printf("%zu inputs replayed\n", count);
    return 0;
}

// Building every form of the program's embedded set from its record, controls
// and all, against only reading the same records' bytes: the ratio is what
// parsing and building the controls cost over the bare read.

#include "BaselineReporter.h"

#include "gp/ResourceRegistry.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/forms/Form.h"
#include "vux/resource/ResourceManagerBase.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

// Every "FRM" id the program embeds; found once, outside the timing.
const std::vector<uint32_t>& embeddedFormIds()
{
    static const std::vector<uint32_t> ids = [] {
        std::vector<uint32_t> found;
        for (int32_t id = 1; id <= 0xFFFF; ++id) {
            try {
                OV::GP::lookupIndexedResource("FRM", id);
                found.push_back(uint32_t(id));
            } catch (const std::runtime_error&) {
            }
        }
        return found;
    }();
    return ids;
}

void ReadRecordBytes(benchmark::State& state)
{
    std::vector<uint8_t> bytes(1 << 16);
    uint64_t total = 0;
    for (auto _ : state) {
        for (const uint32_t id : embeddedFormIds()) {
            auto stream = OV::VUX::DETAIL::openToolkitResource(id, "FRM");
            uint64_t read = 0;
            while (const uint64_t got = stream->readBytes(bytes.data(), bytes.size()))
                read += got;
            total += read;
            benchmark::DoNotOptimize(bytes.data());
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(total);
}

void LoadForms(benchmark::State& state)
{
    for (auto _ : state) {
        for (const uint32_t id : embeddedFormIds()) {
            OV::VUX::Form form;
            if (!form.loadFromResource(int32_t(id))) state.SkipWithError("a form did not load");
            benchmark::DoNotOptimize(form.controls().data());
        }
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!OV::VUX::initToolkit()) return EXIT_FAILURE;
    if (embeddedFormIds().empty()) {
        std::fprintf(stderr, "no forms are embedded\n");
        return EXIT_FAILURE;
    }
    std::printf("%zu embedded forms\n", embeddedFormIds().size());
    benchmark::RegisterBenchmark("every embedded form/baseline", ReadRecordBytes);
    benchmark::RegisterBenchmark("every embedded form/ours", LoadForms);
    const int result = bench::runWithRatios(argc, argv);
    OV::VUX::exitToolkit();
    return result;
}

// The authoring tool's exchange reads and writes whole instruments as JSON;
// this compares the data model's read and write of a 2,000-zone instrument
// with the JSON library's plain parse and dump of the same text.

#include "BaselineReporter.h"
#include "scrivo-common/data/Json.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VectorObject.h"
#include "scrivo-common/instrument/InstrumentTypes.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ov::scrivo::data;
using ov::scrivo::tessaro_instrument::InstrumentTypes;

// Built on the first call and kept until the program ends, so that every benchmark reads and
// writes against one schema and the reference stays valid.
const InstrumentTypes& schema()
{
    static const InstrumentTypes types;
    return types;
}

// The shared input of all four benchmarks, made once. It is written by the data model itself from
// a default instrument whose first group is grown to 2000 zones, so the model and the plain
// library work on the same text.
const std::string& instrumentText()
{
    static const std::string text = [] {
        const auto instrument = asStruct(schema().instrument->createObject());
        const auto zones = instrument->getVector("groups")->structAt(0)->getVector("zones");
        zones->resize(2000);
        for (uint64_t i = 0; i < zones->size(); ++i) {
            const auto zone = zones->structAt(i);
            zone->getString("file")->setValue("samples/zone" + std::to_string(i) + ".wav");
            // Keeps the key within 0 to 127: zone 130 gets samples/zone130.wav and root key 2.
            zone->getInt("rootKey")->setValue(static_cast<long long>(i % 128));
        }
        return toJson(*instrument).dump();
    }();
    return text;
}

void parseBaseline(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(instrumentText()));
}

// Parses the text and then builds the typed instrument from the result, so the part of the ratio
// above the baseline is roughly what the data model adds to a parse.
void readOurs(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fromJson(schema().instrument, parseJsonText(instrumentText())));
}

// The text is parsed once before timing, so only the dump of a finished tree is measured.
void dumpBaseline(benchmark::State& state)
{
    const nlohmann::json parsed = nlohmann::json::parse(instrumentText());
    for (auto _ : state)
        benchmark::DoNotOptimize(parsed.dump());
}

// The instrument is read once outside the loop. Each iteration then builds a fresh JSON tree from
// it and dumps that, whereas the baseline's tree already exists; the ratio thus includes building
// the tree.
void writeOurs(benchmark::State& state)
{
    const auto instrument = fromJson(schema().instrument, parseJsonText(instrumentText()));
    for (auto _ : state)
        benchmark::DoNotOptimize(toJson(*instrument).dump());
}

BENCHMARK(parseBaseline)->Name("read 2000-zone instrument/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(readOurs)->Name("read 2000-zone instrument/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(dumpBaseline)->Name("write 2000-zone instrument/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(writeOurs)->Name("write 2000-zone instrument/ours")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}

// The host block entry with a busy MIDI input: a rack holding one
// instrument, driven through the host interface in blocks of 32 to 2500
// frames, each block carrying 1000 events (notes on and off, controllers,
// pitch bends, spread over the block), against the same blocks without
// events. The events' cost is their pushing by the host, their walk, their
// intake and the event stage.

#include "BaselineReporter.h"
#include "HostedProgram.h"
#include "StereoSampleVoice.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr uint32_t kEvents = 1000;

struct HostedRack {
    HostedRack()
    {
        BInstrument* rack = nullptr;
        bench::OpenHostedProgram(host, rack, 44100.0f, 64);
        host->open();
    }

    void Block(uint32_t frames, bool events)
    {
        for (uint32_t i = 0; events && i < kEvents; ++i) {
            const uint32_t frame = uint32_t(uint64_t(i) * frames / kEvents);
            const auto key = uint8_t(i / 4 % 128);
            switch (i % 4) {
            case 0:
                host->postMidiEvent(OV::AB::MidiEvent::makeShort(frame, 0, 0x90, key, 100));
                break;
            case 1:
                host->postMidiEvent(OV::AB::MidiEvent::makeShort(frame, 0, 0x80, key, 0));
                break;
            case 2:
                host->postMidiEvent(OV::AB::MidiEvent::makeShort(frame, 0, 0xB0, 1, key));
                break;
            default:
                host->postMidiEvent(OV::AB::MidiEvent::makeShort(frame, 0, 0xE0, 0, key));
                break;
            }
        }
        host->renderBuffer(frames);
    }

    std::unique_ptr<OV::AB::InterfaceBase> host;
};

HostedRack& Rack()
{
    static HostedRack rack;
    return rack;
}

void hostBlock(benchmark::State& state, uint32_t frames, bool events)
{
    HostedRack& rack = Rack();
    for (auto _ : state)
        rack.Block(frames, events);
    state.SetItemsProcessed(state.iterations() * (events ? kEvents : 0));
}

} // namespace

#define PROCESS_BLOCK_CASE(frames)                                                                                     \
    BENCHMARK_CAPTURE(hostBlock, quiet##frames, frames, false)                                                         \
        ->Name("host block of " #frames " frames, 1000 events against none/baseline");                                 \
    BENCHMARK_CAPTURE(hostBlock, busy##frames, frames, true)                                                           \
        ->Name("host block of " #frames " frames, 1000 events against none/ours");

PROCESS_BLOCK_CASE(32)
PROCESS_BLOCK_CASE(64)
PROCESS_BLOCK_CASE(256)
PROCESS_BLOCK_CASE(1024)
PROCESS_BLOCK_CASE(2500)

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv); }

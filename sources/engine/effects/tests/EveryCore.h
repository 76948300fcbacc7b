/*
 * Turns each core class into a table entry that can build it without the caller knowing its type.
 * Kind fills an entry at compile time from a class and its constructor arguments, and the entry's
 * make points at the matching instance of Make. A caller loops over kCores, calls make, and then
 * works through the Core interface alone. What make returns is only constructed, so it goes
 * through Prepare next, and the result of Prepare has to be checked.
 */
#pragma once
// Every filter and effect core the engine hosts, by name, and their
// preparation in the order the engine's core adapter uses: the table that the
// core tests and the cores' fuzz harness walk.

#include "engine/filters/cores/FilterDJ.h"
#include "engine/filters/cores/FilterDaft.h"
#include "engine/filters/cores/FilterFormant.h"
#include "engine/filters/cores/FilterLadder.h"
#include "engine/filters/cores/FilterMultiSV.h"
#include "engine/filters/cores/FilterSV.h"
#include "engine/effects/tape/Tape.h"

#include "dsp/G_EQ.h"
#include "dsp/G_BusComp.h"
#include "dsp/FBComp.h"
#include "dsp/HilbertLimiter.h"
#include "dsp/IDSPCore.h"
#include "dsp/Limiter.h"
#include "dsp/QuorinReverb.h"
#include "dsp/ReverbContainer.h"
#include "dsp/Cantilo.h"
#include "dsp/Spirale.h"
#include "dsp/TranDes.h"
#include "dsp/Zephlan.h"

#include <cstdint>
#include <iterator>
#include <memory>

namespace every_core {

using Core = OV::FXPLUGIN::IDSPCore4Tessaro;

struct CoreKind {
    const char* name;
    int32_t parameterCount;
    // Each call builds a new core, which the caller owns.
    std::unique_ptr<Core> (*make)();
};

// The constructor arguments are template arguments, so each combination is a separate function
// taking no parameters. That lets a plain function pointer hold it: QuorinReverb with 0 and with 1
// gives two distinct pointers.
template <class Made, auto... Arguments>
std::unique_ptr<Core> Make()
{
    return std::make_unique<Made>(Arguments...);
}

// Made needs a static kParameterCount usable in a constant expression, because kCores is
// constexpr.
template <class Made, auto... Arguments>
constexpr CoreKind Kind(const char* name)
{
    return {name, Made::kParameterCount, &Make<Made, Arguments...>};
}

inline constexpr CoreKind kCores[] = {
    Kind<OV::TESSAROFX::FilterSV1>("FilterSV1"),
    Kind<OV::TESSAROFX::FilterSV2>("FilterSV2"),
    Kind<OV::TESSAROFX::FilterSV4>("FilterSV4"),
    Kind<OV::TESSAROFX::FilterSV6>("FilterSV6"),
    Kind<OV::TESSAROFX::FilterMultiSV>("FilterMultiSV"),
    Kind<OV::TESSAROFX::FilterLadder>("FilterLadder"),
    Kind<OV::TESSAROFX::FilterLadderExtRange>("FilterLadderExtRange"),
    Kind<OV::TESSAROFX::FilterDaft>("FilterDaft"),
    Kind<OV::TESSAROFX::FilterFormant>("FilterFormant"),
    Kind<OV::TESSAROFX::FilterDJ>("FilterDJ"),
    Kind<OV::TESSAROFX::FilterDJExtRange>("FilterDJExtRange"),
    Kind<OV::DSP::QuorinReverb, 0>("QuorinReverb Room"),
    Kind<OV::DSP::QuorinReverb, 1>("QuorinReverb Hall"),
    Kind<OV::DSP::ReverbContainer>("ReverbContainer"),
    Kind<OV::DSP::CSL::G_EQ, true>("G_EQ"),
    Kind<OV::DSP::CSL::G_BusComp>("G_BusComp"),
    Kind<OV::DSP::TranDes>("TranDes"),
    Kind<OV::DSP::FBComp>("FBComp"),
    Kind<OV::DSP::Limiter>("Limiter"),
    Kind<OV::DSP::HilbertLimiter, false>("HilbertLimiter"),
    Kind<OV::TESSAROFX::Tape>("Tape"),
    Kind<ov::fxweave::dsp::Spirale>("Spirale"),
    Kind<ov::fxweave::dsp::Zephlan>("Zephlan"),
    Kind<ov::fxweave::dsp::cantilo::Cantilo>("Cantilo"),
};
inline constexpr int32_t kCoreCount = static_cast<int32_t>(std::size(kCores));

// Channel counts, init, rate and control block, reset and resume; false when
// the core refuses the rate or the count.
inline bool Prepare(Core& core, int32_t channels, float rate, int32_t controlBlock)
{
    // A refused input count skips setNumOutputs, but init below still runs.
    const bool counted = core.setNumInputs(channels) && core.setNumOutputs(channels);
    // The rate is set only if init succeeds. A failure on either line does not stop reset and
    // resume from being called.
    const bool made = core.init() && core.setSampleRate(rate, controlBlock);
    core.reset();
    core.resume();
    return counted && made;
}

} // namespace every_core

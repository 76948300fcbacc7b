// The handler of the script's sample requests (codes 513 to 519): the zone's
// whole sample into float channels, the analysis the code names, the one
// number it gives into the script's variable or array element.

#include "engine/core/BSampleAnalysisRequest.h"

#include "engine/core/BEngine.h"

#include "engine/core/SampleChannelBuffers.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/scripting/BScriptBridge.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "script/BScriptParser.h"
#include "tagging/LevelMeasure.h"
#include "tagging/SampleAnalysis.h"

#include <stdexcept>

namespace sample_analysis_request {

using ov::tagging::SampleAnalysisRequest;

// Turns an enumerator into its integer code as a constant expression, which the case labels below
// need.
constexpr int32_t Code(SampleAnalysisRequest request)
{
    return static_cast<int32_t>(request);
}

// Real numbers come from the run of codes AnalysePitch to MeasureLoudness, class numbers from the
// codes after it. A request added to the enum must keep to this order, or its result goes to the
// wrong kind of variable.
bool IsRealResult(int32_t code)
{
    return code >= Code(SampleAnalysisRequest::AnalysePitch) && code <= Code(SampleAnalysisRequest::MeasureLoudness);
}

// Meant for the three level codes. MeasureRms has no case of its own and takes the default.
ov::tagging::LevelMode LevelModeOf(int32_t code)
{
    switch (code) {
    case Code(SampleAnalysisRequest::MeasurePeak): return ov::tagging::LevelMode::Peak;
    case Code(SampleAnalysisRequest::MeasureLoudness): return ov::tagging::LevelMode::Loudness;
    default: return ov::tagging::LevelMode::Rms;
    }
}

} // namespace sample_analysis_request

bool RunSampleAnalysisRequest(BEngine& engine, int32_t code, int32_t instrument, int32_t scriptSlot, int32_t line,
                              int32_t zoneIndex, int32_t variable, int32_t arrayIndex)
{
    using namespace sample_analysis_request;
    // Bounds the code before anything is looked up. The switch at the end relies on this for its
    // default case.
    if (code < Code(SampleAnalysisRequest::AnalysePitch) || code > Code(SampleAnalysisRequest::ClassifyTwoClass))
        return false;
    // A multi script has no zones of its own to ask about.
    if (instrument < 0)
        return false;
    BScriptParser* script = engine.GetScriptBridge().FindScript(instrument, scriptSlot);
    if (script == nullptr)
        return false;
    const bool real = IsRealResult(code);
    // Asked before the sample is read, so a target that cannot take this kind of number costs no
    // analysis. Up to the zone check, a false return leaves the variable as it was.
    if (!script->AcceptsResult(variable, arrayIndex, real))
        return false;
    const BProgram* program = engine.GetProgram(instrument);
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr)
        return false;

    // The variable changes only while the audio thread, which runs the
    // script, stands between two blocks.
    auto store = [&](float realValue, int32_t integerValue) {
        // The task refers to this call's locals, so it has to finish before they go out of scope,
        // hence RunSync.
        BAudioTaskQueue::Task task([&] {
            // One of the two values is used, chosen by the kind of request; callers pass 0 for the
            // other.
            if (real)
                script->StoreRealResult(variable, realValue, line, arrayIndex);
            else
                script->StoreIntegerResult(variable, integerValue, line, arrayIndex);
        });
        engine.GetAudioTaskQueue().RunSync(task);
    };
    // From here on a failure also writes the variable: kNoSampleValue for a real request, kNoClass
    // for a class request. The script then does not go on reading an older answer.
    auto storeNoResult = [&] {
        store(ov::tagging::kNoSampleValue, ov::tagging::kNoClass);
        return false;
    };

    BSample* sample = zone->GetSample();
    if (sample == nullptr || sample->info.frameCount <= 0 || sample->info.channelCount <= 0)
        return storeNoResult();
    ov::dsp::channel_buffers channels;
    try {
        channels = ReadSampleChannelBuffers(*sample);
    } catch (const std::runtime_error&) {
        // Its file went away or is damaged: the script sees no sample.
        return storeNoResult();
    }
    const float rate = sample->GetFileRate();
    switch (code) {
    case Code(SampleAnalysisRequest::AnalysePitch):
        store(ov::tagging::analysePitch(channels, rate), 0);
        return true;
    case Code(SampleAnalysisRequest::MeasureRms):
    case Code(SampleAnalysisRequest::MeasurePeak):
    case Code(SampleAnalysisRequest::MeasureLoudness):
        // The three level requests share one measurement with the same window and hop, and differ
        // in the mode alone.
        store(ov::tagging::measureLevel(channels, rate, static_cast<int>(LevelModeOf(code)),
                                        ov::tagging::kLevelWindowSeconds, ov::tagging::kLevelHopSeconds),
              0);
        return true;
    case Code(SampleAnalysisRequest::ClassifyInstrument):
        store(0.0f, ov::tagging::classifyInstrument(channels, rate));
        return true;
    case Code(SampleAnalysisRequest::ClassifyDrum):
        store(0.0f, ov::tagging::classifyDrum(channels, rate));
        return true;
    // After the range check, ClassifyTwoClass is the one code left.
    default:
        store(0.0f, ov::tagging::classifyTwoClass(channels, rate));
        return true;
    }
}

#include "engine/patch/ZoneSampleLoad.h"

#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BZone.h"
#include "engine/patch/LoopFileInfo.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "gp/MessageBox.h"
#include "uia/BMessage.h"

#include <algorithm>
#include <string>

namespace {

// What a failed acquisition gives when the load goes on; -1: no failure to report.
int32_t ContinueResultOf(int32_t status)
{
    switch (status) {
    case 2:
    case 3:
    case 5:
    case 6:
    case 9:
        return ZoneSampleLoad::kZoneSampleFailed;
    case 4:
        return ZoneSampleLoad::kZoneSampleNoMemory;
    case 7:
        return ZoneSampleLoad::kZoneSampleWrongChannels;
    default:
        return -1;
    }
}

// Asks whether the load goes on; true for Yes.
bool AskContinueLoading(int32_t status, const BPath& path)
{
    BSampleFileAccess* access = BSamplePool::GetFileAccess();
    const char* pattern = access != nullptr ? access->GetStatusMessage(status) : nullptr;
    if (pattern == nullptr)
        return true;
    std::string text(pattern);
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, path.GetFileName().ToString());
    // A load on the progress worker asks through the UI thread.
    return BMessage::ShowMessageBox("", text, OV::GP::kIconQuestion, OV::GP::kButtonsYesNo, OV::GP::kButtonYes) ==
           OV::GP::kButtonYes;
}

// The file's own loops replace the zone's only while none of them plays.
bool WantsFileLoops(const BZone& zone)
{
    for (int32_t k = 0; k < BLoopArray::kLoopCount; ++k) {
        const int32_t mode = zone.loops.GetLoop(k)->mode;
        if (mode == BLoop::kModeOneShot || mode > 2)
            return false;
    }
    return true;
}

// Bytes of a streamed sample kept resident: the preference when it overrides
// the instrument's own size, per channel.
int64_t StreamPreloadBytes(const BProgram& program, const BSampleInfo* knownInfo)
{
    const BAppSettings& settings = BAppSettings::Get();
    const int64_t perChannel = settings.overrideInstDFD ? settings.overrideInstPreloadSize : program.dfdChannelPreloadSize;
    const int32_t channels = knownInfo != nullptr ? std::max(knownInfo->channelCount, 1) : 1;
    return std::max<int64_t>(perChannel, 1) * channels;
}

// Loops without a mode cover the sample: loop 0 the zone's window, the others
// one eighth each.
void SetDefaultLoopPositions(BZone& zone, int64_t frames)
{
    const int64_t slice = frames / 8;
    for (int32_t k = 0; k < BLoopArray::kLoopCount; ++k) {
        BLoop& loop = *zone.loops.GetLoop(k);
        if (loop.mode == BLoop::kModeNone) {
            if (k == 0) {
                loop.start = zone.sampleStart;
                loop.length = static_cast<int32_t>(std::max<int64_t>(frames + zone.sampleEnd - zone.sampleStart, 0));
            } else {
                loop.start = static_cast<int32_t>(k * slice);
                loop.length = static_cast<int32_t>(slice);
            }
        }
        loop.liveStart = loop.start;
        loop.liveLength = loop.length;
    }
}

// The loop's own tempo plays unscaled in the meter it names: "acid" stores
// (denominator, numerator), "basc" (numerator, denominator).
void TakeLoopMeter(BZone& zone, const LoopFileInfo& loop, int32_t kind)
{
    zone.tempoScaling = 1.0f;
    const int32_t numerator = kind == kLoopFileWav ? loop.signature2 : loop.signature1;
    const int32_t denominator = kind == kLoopFileWav ? loop.signature1 : loop.signature2;
    const bool usable = numerator >= 1 && numerator <= 255 && denominator >= 1 && denominator <= 255;
    zone.measureNum = static_cast<uint8_t>(usable ? numerator : 4);
    zone.measureDenom = static_cast<uint8_t>(usable ? denominator : 4);
}

} // namespace

int32_t ZoneSampleLoad::Load(BModelServices* engine, BProgram* program, BZone& zone, const BPath& samplePath,
                             bool purged, bool keepLoops, const BSampleInfo* knownInfo, BAudioTaskQueue* taskQueue,
                             bool ask)
{
    BGroup* group = program != nullptr ? program->GetGroup(zone.groupIndex) : nullptr;
    const bool fromDisk = group != nullptr && group->sourceMode.sourceMode == BParSrcMode::kDFD;
    const bool importLoops = !keepLoops && WantsFileLoops(zone);

    BSampleRequest request;
    request.SetDefaults();
    if (knownInfo != nullptr) {
        request.info.CopyValuesFrom(*knownInfo);
        request.detailsKnown = 1;
        request.loops = zone.loops;
        request.rootKey = knownInfo->rootKey;
    }
    if (fromDisk) {
        request.streaming = 1;
        // A group playing backwards starts at the sample's end: that is what
        // stays resident (a negative size).
        const int64_t preload = StreamPreloadBytes(*program, knownInfo);
        request.preloadSize = group->reverse != 0 ? -preload : preload;
    }

    // The pool replaces the zone's sample only on success: a failed load
    // leaves the one the zone had.
    int32_t status = BSamplePool::kStatusOK;
    BSamplePool& pool = BSamplePool::Get();
    bool acquired = pool.AcquireSample(&zone, samplePath, &request, purged, nullptr, &status, taskQueue);
    // Files that cannot stream play from memory; the group follows once read.
    if (!acquired && fromDisk && status == BSamplePool::kStatusNoStreaming) {
        request.streaming = 0;
        request.preloadSize = 0;
        acquired = pool.AcquireSample(&zone, samplePath, &request, purged, nullptr, &status, taskQueue);
    }

    if (!acquired) {
        const int32_t result = ContinueResultOf(status);
        if (result < 0)
            return kZoneSampleNone;
        if (!ask || status == 9)
            return result;
        return AskContinueLoading(status, samplePath) ? result : kZoneSampleUserAbort;
    }
    // Only samples of files (plain, in a monolith or a container) are fitted:
    // a converter's sample keeps what it brought.
    BSamplePoolItem* sample = zone.GetSample();
    const int32_t type = samplePath.GetType();
    if (sample == nullptr || (type != BPath::kTypePlain && type != BPath::kTypeMonolith &&
                              type != BPath::kTypeContainer))
        return kZoneSampleNone;

    // A loop made in another loop tool brings its tempo; the editors show it.
    LoopFileInfo loopInfo;
    const int32_t loopKind = type == BPath::kTypePlain ? ReadLoopFileInfo(samplePath, loopInfo) : kLoopFileNone;
    const bool isLoop = loopKind != kLoopFileNone;
    zone.fileTempo = isLoop ? static_cast<float>(loopInfo.tempo) : -1.0f;

    // The file's loops become the zone's: read with the record, or from the
    // file when the pool had the sample already.
    if (importLoops && knownInfo == nullptr) {
        if (request.detailsKnown != 0)
            zone.loops = request.loops;
        else
            sample->ReadFileLoops(zone.loops);
    }

    // The group plays with the channels of its first sample, mono as stereo.
    if (engine != nullptr && group != nullptr && group->sampleChannelCount == 0 &&
        engine->GetProgram(program->GetProgramIndex()) == program)
        engine->SetGroupChannelCount(program->GetProgramIndex(), zone.groupIndex,
                                     std::max(sample->info.channelCount, 2));

    // A zone read from a file keeps the id it was stored with; the program
    // raises its counter above them once read.
    if (program != nullptr && (group == nullptr || group->loading == 0))
        program->AssignZoneId(zone);
    if (!keepLoops) {
        SetDefaultLoopPositions(zone, sample->info.frameCount);
        // A new sample: a loop's meter and slices (while the zone has none),
        // or a tempo guessed from any other sample's length.
        if (isLoop)
            TakeLoopMeter(zone, loopInfo, loopKind);
        else
            zone.GuessTempo();
        if (isLoop && zone.slices.empty()) {
            SliceTable table;
            table.BuildFromMarkers(loopInfo, 1.0);
            zone.InstallSlices(table, false);
        }
    }
    // A zone streamed from disk keeps its window: the stream is placed by it.
    if (!fromDisk)
        zone.FitSampleRange(-1);
    return kZoneSampleLoaded;
}

// A zone whose sample the editor cannot change in place (a compressed file,
// or one inside a monolith or container) gets a WAV copy to edit instead.

#include "engine/control/ZoneEditableSample.h"

#include "engine/core/BEngineStateIO.h"
#include "engine/core/BEngineTypes.h"
#include "engine/editing/BZoneEditor.h"
#include "engine/editing/BSampleEditScope.h"
#include "engine/parameters/EngineQueries.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "gp/MessageBox.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace zone_editable_sample {

void ShowCouldNotWrite(const BPath& target)
{
    char text[600];
    std::snprintf(text, sizeof text, "Could not write %s", target.GetFileName().ToString().c_str());
    const std::string message = text;
    OV::GP::showMessageBox(message.data(), message.size(), OV::GP::kButtonsOK, OV::GP::kButtonOK,
                           OV::GP::kIconInformation, nullptr);
}

// Beside the sample, or beside the container file that holds it, named as
// the sample with "wav"; a file of that name already there is never written
// over (it may be another sample).
BPath EditableCopyPath(const BPath& samplePath)
{
    const int32_t type = samplePath.GetType();
    BPath target;
    if (type == BPath::kTypeMonolith || type == BPath::kTypeContainer) {
        target = samplePath.GetContainerFilePath().GetFolder();
        if (target.IsEmpty() || !target.Append(samplePath.GetFileName()))
            return BPath();
    } else if (type == BPath::kTypePlain) {
        target = samplePath;
    } else {
        return BPath();
    }
    if (!target.ReplaceExtension("wav"))
        return BPath();
    return target.Exists() ? BSampleEditScope::MakeEditedPath(target) : target;
}

// The frames of `source`, whatever its stored format, as a plain sample in
// memory; integer formats keep their depth, the rest become float.
bool CopyFrames(BSample& source, BSample& copy)
{
    const int32_t channels = source.info.channelCount;
    const int64_t frames = source.info.frameCount;
    if (channels < 1 || frames < 1)
        return false;
    int32_t bits = GetSampleFormatBitDepth(source.info.formatCode);
    if (bits != 8 && bits != 16 && bits != 24)
        bits = 32;
    if (copy.CreateEmpty(channels, bits, source.info.sampleRate > 0 ? source.info.sampleRate : 44100, frames) != 0)
        return false;
    copy.info.rootKey = source.info.rootKey;
    copy.info.tuneFactor = source.info.tuneFactor;
    constexpr int64_t kChunk = 4096;
    std::vector<std::vector<float>> planes;
    std::vector<float> frameValues;
    try {
        planes.assign(size_t(channels), std::vector<float>(size_t(kChunk)));
        frameValues.resize(size_t(kChunk) * size_t(channels));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::vector<float*> out(static_cast<size_t>(channels), nullptr);
    for (int32_t c = 0; c < channels; ++c)
        out[size_t(c)] = planes[size_t(c)].data();
    for (int64_t first = 0; first < frames; first += kChunk) {
        const int64_t count = std::min(kChunk, frames - first);
        // A block that cannot be read would turn into silence in the copy.
        if (!source.ReadFrames(first, first + count, 0, channels, out.data()))
            return false;
        for (int64_t f = 0; f < count; ++f)
            for (int32_t c = 0; c < channels; ++c)
                frameValues[size_t(f) * size_t(channels) + size_t(c)] = planes[size_t(c)][size_t(f)];
        if (!copy.WriteInterleaved(first, count, frameValues.data()))
            return false;
    }
    return true;
}

} // namespace zone_editable_sample

bool MakeSampleEditable(BZone& zone, BProgram& program, int32_t programIndex, BZoneEditor& editor)
{
    BSamplePoolItem* before = zone.GetSample();
    if (before == nullptr || before->editData != nullptr)
        return false;
    const auto& zones = program.GetZones();
    const auto found = std::find(zones.begin(), zones.end(), &zone);
    if (found == zones.end())
        return false;
    const int32_t zoneIndex = int32_t(found - zones.begin());

    char question[1200];
    std::snprintf(question, sizeof question,
                  "%s can not be edited directly.\n%s will now create an editable copy of the sample",
                  before->path.GetFileName().ToString().c_str(), BProgram::kProductName);
    const std::string text = question;
    if (OV::GP::showMessageBox(text.data(), text.size(), OV::GP::kButtonsOKCancel, OV::GP::kButtonOK,
                               OV::GP::kIconWarning, nullptr) != OV::GP::kButtonOK)
        return false;

    const BEngineTypes::SampleEditIO* io = BEngineStateIO::GetSampleEditIO();
    const BPath target = zone_editable_sample::EditableCopyPath(before->path);
    BSample copy(target, BSample::kFileWav);
    // The copy keeps the loops its file holds; one that cannot be written
    // leaves nothing under the target's name.
    BLoopArray fileLoops;
    before->ReadFileLoops(fileLoops);
    if (io == nullptr || io->writeSampleFile == nullptr || target.IsEmpty() ||
        !zone_editable_sample::CopyFrames(*before, copy) || !io->writeSampleFile(target, copy, &fileLoops, nullptr)) {
        zone_editable_sample::ShowCouldNotWrite(target);
        return false;
    }
    // The exchange keeps the old sample when the copy cannot be loaded.
    if (!editor.ExchangeZoneSample(programIndex, zoneIndex, target) || zone.GetSample() == nullptr) {
        target.DeleteFile();
        zone_editable_sample::ShowCouldNotWrite(target);
        return false;
    }
    BSamplePoolItem* after = zone.GetSample();
    after->edited = 1;
    after->flags |= BSample::kFlagEditableCopy;
    // The program made this file: it is listed for cleaning up later.
    target.RememberInAutoList(0);
    return true;
}

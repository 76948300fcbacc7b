#include "engine/editing/BSampleEditScope.h"

#include "engine/control/ZoneEditableSample.h"
#include "engine/core/BEngineOperations.h"
#include "engine/editing/BEditContext.h"
#include "engine/editing/BEditFollowUps.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/editing/BZoneEditor.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSampleEditHistory.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/codec/CompressedSampleFormat.h"
#include "formats/files/BStagedFile.h"
#include "gp/MessageBox.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace sample_edit_scope {

// The sample's own file, in a format the editor can write back.
bool IsEditableSampleFile(const BSample& sample)
{
    return sample.path.GetType() == BPath::kTypePlain && !IsCompressedFormatCode(sample.info.formatCode) &&
           (sample.sampleType == BSample::kFileWav || sample.sampleType == BSample::kFileAiff ||
            sample.sampleType == BSample::kFileSnd);
}

// "name_edit007" gives "name": versions of versions stay one family.
std::string StemWithoutEditSuffix(std::string stem)
{
    const size_t at = stem.rfind("_edit");
    if (at == std::string::npos || at + 5 == stem.size())
        return stem;
    for (size_t i = at + 5; i < stem.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(stem[i])) == 0)
            return stem;
    return stem.substr(0, at);
}

struct EditedZoneState {
    BLoopArray loops;
    int32_t sampleStart = 0;
    int32_t sampleEnd = 0;
    SliceTable slices;

    explicit EditedZoneState(const BZone& zone)
        : loops(zone.loops), sampleStart(zone.sampleStart), sampleEnd(zone.sampleEnd), slices(zone.slices)
    {
    }
    void RestoreTo(BZone& zone) const
    {
        zone.loops = loops;
        zone.sampleStart = sampleStart;
        zone.sampleEnd = sampleEnd;
        zone.slices = slices;
    }
};

} // namespace sample_edit_scope

void BSampleEditScope::ShowEditFailed()
{
    const std::string text = BEngineTypes::kSampleEditFailedText;
    OV::GP::showMessageBox(text.data(), text.size(), OV::GP::kButtonsOKCancel, OV::GP::kButtonOK,
                           OV::GP::kIconWarning, nullptr);
}

BPath BSampleEditScope::MakeEditedPath(const BPath& original)
{
    if (original.GetType() != BPath::kTypePlain)
        return BPath();
    const BPath folder = original.GetFolder();
    const std::string stem = sample_edit_scope::StemWithoutEditSuffix(original.GetBaseName());
    for (int32_t n = 1; n <= 99999; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_edit%03d.wav", static_cast<int>(n));
        BPath candidate = folder;
        if (!candidate.Append(BPath((stem + suffix).c_str(), false)))
            return BPath();
        if (!candidate.Exists() && !BStagedFile::TemporaryPathOf(candidate).Exists())
            return candidate;
    }
    return BPath();
}

BSampleEditScope::BSampleEditScope(const BEditContext& context, BZoneEditor& editor, int32_t programIndex,
                                   int32_t zoneIndex)
    : context_(context), editor_(editor), programIndex_(programIndex), zoneIndex_(zoneIndex)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    const BEngineTypes::SampleEditIO* io = BZoneEditor::GetSampleEditIO();
    BProgram* program = context.operations.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    const BSamplePoolItem* sample = zone != nullptr ? zone->GetSample() : nullptr;
    if (io == nullptr || io->readSampleFile == nullptr || io->writeSampleFile == nullptr || sample == nullptr)
        return;
    // A compressed or contained sample is edited through a WAV copy, when
    // the user agrees to one.
    if (!sample_edit_scope::IsEditableSampleFile(*sample)) {
        if (!MakeSampleEditable(*zone, *program, programIndex, editor)) {
            told_ = true;
            return;
        }
        sample = zone->GetSample();
        if (sample == nullptr || !sample_edit_scope::IsEditableSampleFile(*sample))
            return;
    }
    target_ = MakeEditedPath(sample->path);
    if (target_.IsEmpty())
        return;
    // A trial write now tells a write-protected folder before anything is
    // changed; it leaves nothing behind.
    if (!BStagedFile(target_, false).Open())
        return;
    auto copy = std::make_unique<BSample>(sample->path, sample->sampleType);
    if (!io->readSampleFile(sample->path, *copy, &fileLoops_, &keptChunks_) || !copy->HasFramesInMemory())
        return;
    copy_ = std::move(copy);
}

BSampleEditScope::~BSampleEditScope()
{
    if (IsOpen())
        Close();
}

void BSampleEditScope::SetShift(int32_t index, int32_t position, int32_t count)
{
    if (index < 0 || index > 1)
        return;
    shifts_[index][0] = position;
    shifts_[index][1] = count;
}

void BSampleEditScope::Abandon()
{
    closed_ = true;
}

bool BSampleEditScope::Close()
{
    if (!IsOpen())
        return false;
    closed_ = true;
    // The zone is looked up under the slot's guard and changed under its
    // suspension: no undo, load or clear of the slot frees it meanwhile.
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex_));
    const BEngineTypes::SampleEditIO* io = BZoneEditor::GetSampleEditIO();
    BProgram* program = context_.operations.GetProgram(programIndex_);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex_) : nullptr;
    BSamplePoolItem* before = zone != nullptr ? zone->GetSample() : nullptr;
    fileLoops_.ShiftPositions(shifts_[0][0], shifts_[0][1]);
    fileLoops_.ShiftPositions(shifts_[1][0], shifts_[1][1]);
    if (io == nullptr || before == nullptr || !io->writeSampleFile(target_, *copy_, &fileLoops_, &keptChunks_)) {
        ShowEditFailed();
        return false;
    }

    BProcessingLocks::EditLock lock(context_.locks, BBank::SlotOfProgram(programIndex_));
    const sample_edit_scope::EditedZoneState saved(*zone);
    const bool streamed = before->streaming != 0 || before->info.readAheadSize != 0;
    const bool newHistory = kind_ != 0 && zone->editHistory == nullptr;
    if (newHistory) {
        zone->editHistory = std::make_unique<BSampleEditHistory>(*zone);
        zone->editHistory->Push(BSampleEditHistory::kUnedited, 0, 0, 0, 0);
    }
    const int64_t length = before->info.frameCount;
    zone->ShiftPositions(shifts_[0][0], shifts_[0][1], length);
    zone->ShiftPositions(shifts_[1][0], shifts_[1][1], length + shifts_[0][1]);
    if (!editor_.ExchangeZoneSample(programIndex_, zoneIndex_, target_)) {
        saved.RestoreTo(*zone);
        if (newHistory)
            zone->editHistory.reset();
        target_.DeleteFile();
        ShowEditFailed();
        return false;
    }
    if (kind_ != 0)
        zone->editHistory->Push(kind_, shifts_[0][0], shifts_[0][1], shifts_[1][0], shifts_[1][1]);
    // Edited versions are the program's own files, listed for cleaning up.
    target_.RememberInAutoList(0);
    // A streamed sample keeps a preload that no longer matches a moved start
    // or a changed length.
    if (streamed && (zone->sampleStart != saved.sampleStart || shifts_[0][1] + shifts_[1][1] != 0))
        editor_.ReapplyDFDSettings(target_, programIndex_);
    if (BSamplePoolItem* after = zone->GetSample())
        after->edited = 1;
    ++program->changeCounter;
    context_.operations.UpdateSlotState(programIndex_, true, true);
    context_.followUps.NotifyUserInterface();
    return true;
}

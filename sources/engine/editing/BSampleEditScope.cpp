/*
 * Takes one edit of a zone's sample from the file in use to a new file beside it. The constructor
 * sets copy_ as its last step, and a null copy_ is how every early return leaves the scope
 * unopened. The caller then changes the copy and states the kind and the frame shifts before
 * Close. No lock is held between the two, so Close looks the zone up again by its indexes. An edit
 * that should be dropped needs Abandon, since the destructor closes a scope that is still open.
 */
#include "engine/editing/BSampleEditScope.h"

#include "engine/control/ZoneEditableSample.h"
#include "engine/core/BEngineStateIO.h"
#include "engine/face/BEngineOperations.h"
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
#include "formats/files/SampleSidePaths.h"
#include "gp/MessageBox.h"

#include <string>
#include <vector>

namespace sample_edit_scope {

// The sample's own file, in a format the editor can write back.
bool IsEditableSampleFile(const BSample& sample)
{
    // All the tests must pass: a sample inside a container fails on its path type, and a
    // compressed format code fails even when the sample type is WAV.
    return sample.path.GetType() == BPath::kTypePlain && !IsCompressedFormatCode(sample.info.formatCode) &&
           (sample.sampleType == BSample::kFileWav || sample.sampleType == BSample::kFileAiff ||
            sample.sampleType == BSample::kFileSnd);
}

// The zone's loops, range and slices as they were before Close shifts them, so that a failed
// sample exchange can put them back.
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

// An empty result means that no name could be formed, and the constructor then leaves the scope
// unopened. For "kick.aif" the wanted name is "kick.wav", from which MakeUniqueSamplePath makes
// the final one.
BPath BSampleEditScope::MakeEditedPath(const BPath& original)
{
    if (original.GetType() != BPath::kTypePlain)
        return BPath();
    // The editor writes WAV whatever the original was.
    BPath wanted = original.WithoutExtension();
    if (!wanted.AddExtension("wav"))
        return BPath();
    return MakeUniqueSamplePath(wanted);
}

BSampleEditScope::BSampleEditScope(const BEditContext& context, BZoneEditor& editor, int32_t programIndex,
                                   int32_t zoneIndex)
    : context_(context), editor_(editor), programIndex_(programIndex), zoneIndex_(zoneIndex)
{
    // Held to the end of the constructor, because the zone and its sample are used until the file
    // has been read.
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    const BEngineTypes::SampleEditIO* io = BEngineStateIO::GetSampleEditIO();
    BProgram* program = context.operations.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    const BSamplePoolItem* sample = zone != nullptr ? zone->GetSample() : nullptr;
    // A missing program or zone shows up here as a null sample, so this one test covers all of
    // them.
    if (io == nullptr || io->readSampleFile == nullptr || io->writeSampleFile == nullptr || sample == nullptr)
        return;
    // A compressed or contained sample is edited through a WAV copy, when
    // the user agrees to one.
    if (!sample_edit_scope::IsEditableSampleFile(*sample)) {
        if (!MakeSampleEditable(*zone, *program, programIndex, editor)) {
            told_ = true;
            return;
        }
        // The zone may now hold another sample than before, so the earlier pointer is replaced and
        // the new sample has to pass the same test.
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
    // Read into a local first: a file that fails halfway leaves copy_ null, and the scope counts
    // as not open.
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

// Shifts that are not set stay at a count of 0. An index other than 0 or 1 is ignored.
void BSampleEditScope::SetShift(int32_t index, int32_t position, int32_t count)
{
    if (index < 0 || index > 1)
        return;
    shifts_[index][0] = position;
    shifts_[index][1] = count;
}

// The target has not been written at this point, so marking the scope closed is enough; the copy
// is freed with the scope.
void BSampleEditScope::Abandon()
{
    closed_ = true;
}

bool BSampleEditScope::Close()
{
    if (!IsOpen())
        return false;
    // Set before the work starts, so that a failed Close is not tried a second time by the
    // destructor.
    closed_ = true;
    // Declared before the locks, so the hook runs once they are released:
    // it may ask the user.
    struct HookAfterLocks {
        // Stays false on every failing return, so the hook runs just for an edit that took effect.
        bool edited = false;
        ~HookAfterLocks()
        {
            if (edited)
                BZoneEditor::CallSampleEditHook();
        }
    } hook;
    // The zone is looked up under the slot's guard and changed under its
    // suspension: no undo, load or clear of the slot frees it meanwhile.
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex_));
    const BEngineTypes::SampleEditIO* io = BEngineStateIO::GetSampleEditIO();
    BProgram* program = context_.operations.GetProgram(programIndex_);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex_) : nullptr;
    BSamplePoolItem* before = zone != nullptr ? zone->GetSample() : nullptr;
    // The loops going into the file are shifted before it is written, with the same two shifts the
    // zone gets below, so file and zone agree.
    fileLoops_.ShiftPositions(shifts_[0][0], shifts_[0][1]);
    fileLoops_.ShiftPositions(shifts_[1][0], shifts_[1][1]);
    if (io == nullptr || before == nullptr || !io->writeSampleFile(target_, *copy_, &fileLoops_, &keptChunks_)) {
        ShowEditFailed();
        return false;
    }

    // Taken after the file is written, so the slot is not suspended during the disk write.
    BProcessingLocks::EditLock lock(context_.locks, BBank::SlotOfProgram(programIndex_));
    const sample_edit_scope::EditedZoneState saved(*zone);
    // Read now, because after the exchange the zone no longer holds `before`.
    const bool streamed = before->streaming != 0 || before->info.readAheadSize != 0;
    // The first recorded edit starts the history with an entry for the unedited state. This has to
    // happen before the shifts and the exchange, while the zone still is in that state.
    const bool newHistory = kind_ != 0 && zone->editHistory == nullptr;
    if (newHistory) {
        zone->editHistory = std::make_unique<BSampleEditHistory>(*zone);
        zone->editHistory->Push(BSampleEditHistory::kUnedited, 0, 0, 0, 0);
    }
    const int64_t length = before->info.frameCount;
    zone->ShiftPositions(shifts_[0][0], shifts_[0][1], length);
    // The second shift meets positions the first has already moved, so it gets the length after
    // the first: 1000 frames with a first shift of -200 make 800.
    zone->ShiftPositions(shifts_[1][0], shifts_[1][1], length + shifts_[0][1]);
    // If the exchange fails, the zone gets its positions back, a history made just now goes, and
    // the new file is deleted. A history from earlier edits stays, as nothing has been added to it
    // yet.
    if (!editor_.ExchangeZoneSample(programIndex_, zoneIndex_, target_)) {
        saved.RestoreTo(*zone);
        if (newHistory)
            zone->editHistory.reset();
        target_.DeleteFile();
        ShowEditFailed();
        return false;
    }
    // The history exists whenever the kind is not 0, since it was made above if it was missing.
    if (kind_ != 0)
        zone->editHistory->Push(kind_, shifts_[0][0], shifts_[0][1], shifts_[1][0], shifts_[1][1]);
    // Edited versions are the program's own files, listed for cleaning up.
    target_.RememberInAutoList(0);
    // A streamed sample keeps a preload that no longer matches a moved start
    // or a changed length.
    if (streamed && (zone->sampleStart != saved.sampleStart || shifts_[0][1] + shifts_[1][1] != 0))
        editor_.ReapplyDFDSettings(target_, programIndex_);
    // Fetched again, because the exchange has given the zone another sample.
    if (BSamplePoolItem* after = zone->GetSample())
        after->edited = 1;
    ++program->changeCounter;
    context_.operations.UpdateSlotState(programIndex_, true, true);
    context_.followUps.NotifyUserInterface();
    hook.edited = true;
    return true;
}

// The sample editor's operations: destructive edits of a zone's selection,
// pastes from the clipboard, DC removal of whole samples, stepping through the
// versions earlier edits left, and the reload of samples streamed from disk.

#include "engine/editing/BZoneEditor.h"
#include "engine/face/BProgramInstrument.h"

#include "engine/core/BEngineGuards.h"
#include "engine/core/BEngineStateIO.h"
#include "engine/editing/BEditFollowUps.h"
#include "engine/patch/ZoneSampleLoad.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/core/SampleEditOperations.h"
#include "engine/editing/ZoneRef.h"
#include "engine/editing/BSampleEditScope.h"
#include "engine/parameters/EngineQueries.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSampleEditHistory.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "gp/MessageBox.h"
#include "platform/Clipboard.h"

#include <algorithm>
#include <climits>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sample_edit {

// Installed at start, called on the editing thread; the mutex only keeps a
// late replacement from destroying a hook while it runs.
std::mutex hookMutex;
// Guarded by hookMutex. An empty function means that no hook is installed, which
// CallSampleEditHook tests before it calls.
std::function<void()> editHook;

// True when the user goes on; only the first mismatch is asked about.
bool ConfirmPasteMismatch(const BSample& target, const BSample& clip)
{
    // Stays null when nothing differs, and the paste then goes on without a box.
    const char* question = nullptr;
    // The tests run from channels to bit depth to sample rate, and the first that differs picks
    // the text. A 16-bit stereo clip for a 24-bit mono sample asks about channels alone.
    if (target.info.channelCount != clip.info.channelCount) {
        question = "You are about to paste a mismatching number of channels.\nIf you proceed, the pasted audio will "
                   "be adapted accordingly\n\nProceed?";
    } else if (GetSampleFormatBitDepth(target.info.formatCode) != GetSampleFormatBitDepth(clip.info.formatCode)) {
        // The depths are compared rather than the format codes, so two codes of the same depth
        // raise no question.
        question = "You are about to paste a mismatching bit depth.\nIf you proceed, the pasted audio will be adapted "
                   "accordingly\n\nProceed?";
    } else if (target.info.sampleRate != clip.info.sampleRate) {
        question = "You are about to paste a mismatching sample rate.\nIf you proceed, the pasted audio will "
                   "sound\nhigher or lower pitched than intended\n\nProceed?";
    }
    if (question == nullptr)
        return true;
    const std::string text = question;
    // A default outside Yes and No preselects Yes.
    return OV::GP::showMessageBox(text.data(), text.size(), OV::GP::kButtonsYesNo, OV::GP::kButtonCancel,
                                  OV::GP::kIconWarning, "Sample Editor") == OV::GP::kButtonYes;
}

// The editor's markers inside the sample: a stale selection from a longer
// version must not reach past the frames there are.
void ClampMarkers(BZone& zone, int64_t frames)
{
    // The start is clamped first because the room left for the length depends on it. With 1000
    // frames, a selection of 300 at 900 shrinks to 100, and one starting at 1200 ends up at 1000
    // with length 0, which callers take as no selection.
    const int64_t start = std::clamp<int64_t>(zone.editSelectionStart, 0, frames);
    const int64_t length = std::clamp<int64_t>(zone.editSelectionLength, 0, frames - start);
    zone.editSelectionStart = int32_t(start);
    zone.editSelectionLength = int32_t(length);
    zone.editCursor = int32_t(std::clamp<int64_t>(zone.editCursor, 0, frames));
}

// The clipboard's sample, or null when it holds none with frames.
std::unique_ptr<BSample> ReadClipboardSample()
{
    // Null until the file layer has installed its functions; the clipboard then counts as empty.
    const BEngineTypes::SampleEditIO* io = BEngineStateIO::GetSampleEditIO();
    std::vector<uint8_t> bytes;
    if (io == nullptr || io->readSampleImage == nullptr ||
        !platform::clipboard::getData(BEngineTypes::kSampleClipboardFormat, bytes) || bytes.empty())
        return nullptr;
    auto clip = std::make_unique<BSample>(BPath(), BSample::kFileWav);
    // The clip is built with an empty path, so there is no file to fetch frames from later: what
    // the paste inserts has to be in memory now.
    if (!io->readSampleImage(bytes.data(), bytes.size(), *clip) || !clip->HasFramesInMemory() ||
        clip->info.frameCount <= 0)
        return nullptr;
    return clip;
}

// A selection that leaves frames outside it (what crop and delete need),
// with the markers clamped first; none when the zone has no such selection.
struct InnerSelection {
    // Points into the program and owns nothing; it is good for as long as the caller's slot guard
    // keeps the zone in place.
    BZone* zone = nullptr;
    // The frame count the selection was clamped against. OpenWholeCopy compares the opened copy
    // with it.
    int64_t frames = 0;
    int32_t start = 0;
    int32_t length = 0;
};

// Takes no guard itself, so the caller holds the slot's guard before calling and for as long as it
// uses the result. The zone's markers are changed by the clamp even when nothing is returned.
std::optional<InnerSelection> FindInnerSelection(const BEngineOperations& engine, int32_t programIndex,
                                                 int32_t zoneIndex)
{
    BZone* zone = FindZone(engine, programIndex, zoneIndex).zone;
    if (zone == nullptr || !zone->HasSample())
        return std::nullopt;
    const int64_t frames = zone->GetSample()->info.frameCount;
    ClampMarkers(*zone, frames);
    // Of 1000 frames a selection of 1 to 999 passes. One of 1000 is refused, as delete would leave
    // no frames and crop would have nothing to remove.
    if (zone->editSelectionLength < 1 || zone->editSelectionLength >= frames)
        return std::nullopt;
    return InnerSelection{zone, frames, zone->editSelectionStart, zone->editSelectionLength};
}

// The scope's copy when it holds the whole sample; else the edit is given up
// with the failure box.
BSample* OpenWholeCopy(BSampleEditScope& scope, int64_t frames)
{
    // The counts must be equal, not merely large enough: CropSample works out the tail from
    // `frames`, and a copy of another length would be cut in the wrong place.
    BSample* copy = scope.GetCopy();
    if (copy != nullptr && copy->info.frameCount == frames)
        return copy;
    // A null return means that the scope is already abandoned and the user told, so callers just
    // return.
    scope.Abandon();
    scope.ShowFailure();
    return nullptr;
}

} // namespace sample_edit

// Waits while a hook is running, since CallSampleEditHook holds the same mutex during the call. An
// empty function removes the hook.
void SetSampleEditHook(std::function<void()> hook)
{
    // Declared before the lock so that it is destroyed after the lock is released: whatever the
    // old hook captured is torn down without the mutex held.
    std::function<void()> old;
    std::lock_guard<std::mutex> lock(sample_edit::hookMutex);
    old.swap(sample_edit::editHook);
    sample_edit::editHook = std::move(hook);
}

// The hook runs with hookMutex held, and that mutex is not recursive. A hook must therefore not
// install another hook or call this method on the same thread.
void BZoneEditor::CallSampleEditHook()
{
    std::lock_guard<std::mutex> lock(sample_edit::hookMutex);
    if (sample_edit::editHook)
        sample_edit::editHook();
}

// Returns -1 when there is nothing to edit: no zone, no sample or no selection. Once the scope has
// been opened the result is 0, also when the edit was given up, so 0 does not tell the caller that
// the sample changed.
int32_t BZoneEditor::ApplySampleEdit(int32_t programIndex, int32_t zoneIndex, int32_t operation)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    const ZoneRef ref = FindZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr || !ref.zone->HasSample())
        return -1;
    BZone& zone = *ref.zone;
    // Clamping comes before the length test, so a selection that lies wholly past the end becomes
    // empty and is refused below.
    sample_edit::ClampMarkers(zone, zone.GetSample()->info.frameCount);
    if (zone.editSelectionLength <= 0)
        return -1;
    // Held in 64 bits, so that the sum of both in the check below cannot overflow.
    const int64_t first = zone.editSelectionStart;
    const int64_t count = zone.editSelectionLength;
    FormUpdateGuard waitCursor(context_.operations.GetFormManager());
    BSampleEditScope scope(context_, *this, programIndex, zoneIndex);
    BSample* copy = scope.GetCopy();
    // The file may hold fewer frames than the record said.
    if (copy == nullptr || first + count > copy->info.frameCount) {
        scope.Abandon();
        scope.ShowFailure();
        return 0;
    }
    // An unknown operation gives up the copy without a failure box. The test has to precede
    // SetKind, which derives the history kind from the operation's number.
    if (operation < BEngineTypes::kSampleFadeIn || operation > BEngineTypes::kSampleReverse) {
        scope.Abandon();
        return 0;
    }
    // The kind is found by adding the operation to kFadeIn, so the history's kinds must stay in
    // the same order as the operations. Inserting a value in one list alone would label edits
    // wrongly.
    scope.SetKind(BSampleEditHistory::kFadeIn + operation);
    ApplySampleSelectionEdit(*copy, operation, first, count);
    scope.Close();
    return 0;
}

// False means that no edit was tried: no usable clip, no such zone, or the user declined the
// mismatch. True means that it was tried, including the failures that end in the failure box, so
// callers need not report those again.
bool BZoneEditor::PasteIntoSample(int32_t programIndex, int32_t zoneIndex, bool duplicate)
{
    // The clipboard is read and decoded before this method takes the slot's guard, so a paste with
    // nothing to insert returns without touching the program.
    std::unique_ptr<BSample> clip = sample_edit::ReadClipboardSample();
    if (clip == nullptr)
        return false;
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    const ZoneRef ref = FindZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr)
        return false;
    BZone& zone = *ref.zone;
    // A zone without a sample has no format to differ from and no length to clamp to, so both
    // steps are skipped for it.
    if (zone.HasSample() && !sample_edit::ConfirmPasteMismatch(*zone.GetSample(), *clip))
        return false;
    if (zone.HasSample())
        sample_edit::ClampMarkers(zone, zone.GetSample()->info.frameCount);
    // The edit moves these markers before it is known to succeed. They are kept here so that both
    // failure paths can put them back.
    const int32_t selectionStart = zone.editSelectionStart;
    const int32_t selectionLength = zone.editSelectionLength;
    const int32_t cursor = zone.editCursor;
    FormUpdateGuard waitCursor(context_.operations.GetFormManager());
    BSampleEditScope scope(context_, *this, programIndex, zoneIndex);
    BSample* copy = scope.GetCopy();
    // Zone positions are 32-bit: a result longer than that cannot be played.
    if (copy != nullptr && (int64_t{selectionStart} + selectionLength > copy->info.frameCount ||
                            copy->info.frameCount - selectionLength + clip->info.frameCount > INT32_MAX)) {
        // Clearing the pointer sends this case through the same failure path as a copy that could
        // not be opened.
        scope.Abandon();
        copy = nullptr;
    }
    if (copy == nullptr) {
        zone.editSelectionStart = selectionStart;
        zone.editSelectionLength = selectionLength;
        zone.editCursor = cursor;
        scope.ShowFailure();
        return true;
    }
    scope.SetKind(duplicate ? BSampleEditHistory::kDuplicate : BSampleEditHistory::kPaste);
    // A selection is replaced: its frames go first and the cursor moves to where they began, so
    // that the insertion is given in positions of the shortened copy. With 1000 frames, 200
    // selected at 300 and a clip of 500, the shifts are -200 at 300, leaving 800, then +500 at
    // 300, giving 1300.
    if (zone.editSelectionLength >= 1) {
        copy->DeleteFrames(zone.editSelectionStart, zone.editSelectionLength);
        scope.SetShift(0, zone.editSelectionStart, -zone.editSelectionLength);
        zone.editCursor = zone.editSelectionStart;
        zone.editSelectionLength = 0;
    }
    const int64_t added = clip->info.frameCount;
    // The cast fits: with the selection inside the copy, the length check above also bounds the
    // clip itself by INT32_MAX.
    scope.SetShift(1, zone.editCursor, int32_t(added));
    zone.editSelectionLength = int32_t(added);
    copy->InsertFrames(zone.editCursor, *clip);
    // When closing fails the zone does not get the edited copy, so markers already moved for it
    // return to their earlier values.
    if (!scope.Close()) {
        zone.editSelectionStart = selectionStart;
        zone.editSelectionLength = selectionLength;
        zone.editCursor = cursor;
    }
    return true;
}

// Returns -1 without a zone, sample or selection, and 0 in the other cases. It takes no slot guard
// of its own; DuplicateSampleSelection calls it with one held.
int32_t BZoneEditor::CopySampleSelection(int32_t programIndex, int32_t zoneIndex)
{
    const ZoneRef ref = FindZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr || !ref.zone->HasSample())
        return -1;
    BZone& zone = *ref.zone;
    const BSamplePoolItem& sample = *zone.GetSample();
    sample_edit::ClampMarkers(zone, sample.info.frameCount);
    if (zone.editSelectionLength < 1)
        return -1;
    const BEngineTypes::SampleEditIO* io = BEngineStateIO::GetSampleEditIO();
    if (io == nullptr || io->readSampleFile == nullptr || io->writeSampleImage == nullptr)
        return 0;
    // The selection is taken from the file read whole, not from the pool item, because a streamed
    // sample holds just its preload in memory.
    BSample whole(sample.path, sample.sampleType);
    std::vector<uint8_t> image;
    // The order matters: read, check the selection against the frames really found, encode, and
    // only then write. If a step fails, the clipboard keeps what it had.
    if (io->readSampleFile(sample.path, whole, nullptr, nullptr) &&
        int64_t{zone.editSelectionStart} + zone.editSelectionLength <= whole.info.frameCount &&
        io->writeSampleImage(whole, zone.editSelectionStart, zone.editSelectionLength, image))
        platform::clipboard::setData(BEngineTypes::kSampleClipboardFormat, image.data(), image.size());
    return 0;
}

int32_t BZoneEditor::DuplicateSampleSelection(int32_t programIndex, int32_t zoneIndex)
{
    // Held across the copy and the paste so that the zone cannot be replaced between them.
    // PasteIntoSample takes the guard again, so it has to nest on one thread.
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    if (CopySampleSelection(programIndex, zoneIndex) != 0)
        return -1;
    // Needs no null test: the copy returned 0, so the zone exists, and the guard keeps it there.
    BZone& zone = *FindZone(context_.operations, programIndex, zoneIndex).zone;
    // The cursor goes to the selection's end and the selection is emptied, so the paste inserts
    // instead of replacing. For 200 frames selected at 300, the insertion is at 500.
    zone.editCursor = zone.editSelectionStart + zone.editSelectionLength;
    zone.editSelectionLength = 0;
    return PasteIntoSample(programIndex, zoneIndex, true) ? 0 : -1;
}

int32_t BZoneEditor::CropSample(int32_t programIndex, int32_t zoneIndex)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    const auto selection = sample_edit::FindInnerSelection(context_.operations, programIndex, zoneIndex);
    if (!selection)
        return -1;
    // These are copies of the values found before the scope opens, so later changes to the zone's
    // markers do not reach the arithmetic below.
    const auto [zonePointer, frames, start, length] = *selection;
    BZone& zone = *zonePointer;
    FormUpdateGuard waitCursor(context_.operations.GetFormManager());
    BSampleEditScope scope(context_, *this, programIndex, zoneIndex);
    BSample* copy = sample_edit::OpenWholeCopy(scope, frames);
    if (copy == nullptr)
        return 0;
    scope.SetKind(BSampleEditHistory::kCrop);
    // The head goes first, so the tail is then addressed in the shortened copy. For 1000 frames
    // with 200 selected at 300, the shifts are -300 at 0, leaving 700, then -500 at 200, leaving
    // 200. A selection from frame 0 has no head to remove.
    if (start > 0) {
        scope.SetShift(0, 0, -start);
        copy->DeleteFrames(0, start);
    }
    // 0 when the selection reaches the last frame; the second shift and deletion then cover no
    // frames.
    const int64_t tail = frames - length - start;
    scope.SetShift(1, length, int32_t(-tail));
    copy->DeleteFrames(length, tail);
    if (scope.Close()) {
        // The window is the whole of what is left.
        zone.sampleStart = 0;
        // The end is an offset from the sample's last frame, 0 or negative, as SetZoneSampleEnd
        // stores it. Hence 0 here means up to the end, not an empty window.
        zone.sampleEnd = 0;
        zone.editSelectionStart = 0;
        zone.editSelectionLength = 0;
        zone.editCursor = 0;
    }
    return 0;
}

// The `cut` flag changes nothing but the kind recorded in the history; the clipboard is not
// written here.
int32_t BZoneEditor::DeleteSampleSelection(int32_t programIndex, int32_t zoneIndex, bool cut)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    const auto selection = sample_edit::FindInnerSelection(context_.operations, programIndex, zoneIndex);
    if (!selection)
        return -1;
    const auto [zonePointer, frames, start, length] = *selection;
    BZone& zone = *zonePointer;
    FormUpdateGuard waitCursor(context_.operations.GetFormManager());
    BSampleEditScope scope(context_, *this, programIndex, zoneIndex);
    BSample* copy = sample_edit::OpenWholeCopy(scope, frames);
    if (copy == nullptr)
        return 0;
    scope.SetKind(cut ? BSampleEditHistory::kCut : BSampleEditHistory::kDelete);
    // One shift describes the edit: for 200 frames selected at 300 it is -200 at 300. The cursor
    // later moves to that joint, but not unless the scope closed with success.
    scope.SetShift(0, start, -length);
    copy->DeleteFrames(start, length);
    if (scope.Close()) {
        zone.editCursor = start;
        zone.editSelectionLength = 0;
    }
    return 0;
}

void BZoneEditor::RemoveDCFromSamples(int32_t programIndex, int32_t zoneIndex)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = context_.operations.GetProgram(programIndex);
    if (program == nullptr)
        return;
    // -1 suspends the whole engine rather than one slot, for the entire loop.
    BProcessingLocks::EditLock lock(context_.locks, -1);
    // Each file once; every zone that played it follows to the edited file.
    std::map<BPath, BPath> done;
    for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
        BZone* zone = program->GetZone(z);
        if (zone == nullptr || !zone->HasSample())
            continue;
        // A zone index of 0 or more picks that zone alone; a negative one picks the selected
        // zones.
        if (zoneIndex >= 0 ? z != zoneIndex : zone->selected == 0)
            continue;
        // Copied, because closing the scope gives the zone another sample, while the map still
        // needs the path from before the edit.
        const BPath original = zone->GetSample()->path;
        const auto found = done.find(original);
        if (found != done.end()) {
            // An empty entry records that this file's edit failed, so its other zones keep their
            // sample and no second failure box appears. If zones 3, 5 and 8 play one file, zone 3
            // makes the edit and 5 and 8 are exchanged to its result.
            if (!found->second.IsEmpty())
                ExchangeZoneSample(programIndex, z, found->second);
            continue;
        }
        BSampleEditScope scope(context_, *this, programIndex, z);
        BSample* copy = scope.GetCopy();
        if (copy == nullptr) {
            scope.ShowFailure();
            done.emplace(original, BPath());
            continue;
        }
        copy->RemoveDcOffset(0, 0);
        scope.SetKind(0);
        // After a successful close the zone's sample is the edited file, so its path is what later
        // zones of the same original need.
        done.emplace(original, scope.Close() ? zone->GetSample()->path : BPath());
    }
}

// Returns the cursor, the index of the version in use. It is 0 both for a zone without a history
// and for one stepped back to its first version.
int32_t BZoneEditor::GetSampleEditHistory(int32_t programIndex, int32_t zoneIndex, std::vector<std::string>& names)
{
    names.clear();
    const ZoneRef ref = FindZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr || ref.zone->editHistory == nullptr)
        return 0;
    const BSampleEditHistory& history = *ref.zone->editHistory;
    // Record 0 is the version the edits began from and is not listed, so names[i - 1] belongs to
    // record i. With three records and the cursor at 1, two names are given and names[0] is the
    // edit last applied.
    for (int32_t i = 1; i < history.GetCount(); ++i)
        names.emplace_back(BSampleEditHistory::GetKindName(history.GetRecord(i)->kind));
    return history.GetCursor();
}

void BZoneEditor::StepSampleEditHistory(int32_t programIndex, int32_t zoneIndex, int32_t step)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    const ZoneRef ref = FindZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr || ref.zone->editHistory == nullptr || !ref.zone->HasSample())
        return;
    BZone& zone = *ref.zone;
    BSampleEditHistory& history = *zone.editHistory;
    const int32_t from = history.GetCursor();
    // The sum is made in 64 bits, so an extreme step cannot overflow, and is then limited to the
    // records there are. With five records and the cursor at 2, a step of INT32_MAX leads to 4 and
    // one of INT32_MIN to 0.
    const int32_t to = std::clamp<int32_t>(int32_t(std::clamp<int64_t>(int64_t{from} + step, INT32_MIN, INT32_MAX)),
                                           0, history.GetCount() - 1);
    if (to == from)
        return;
    BProcessingLocks::EditLock lock(context_.locks, BBank::SlotOfProgram(programIndex));
    // Copies of what the shifts below change, for the case that the other version cannot be
    // loaded.
    const BLoopArray loops = zone.loops;
    const int32_t start = zone.sampleStart;
    const int32_t end = zone.sampleEnd;
    const SliceTable slices = zone.slices;
    const BSamplePoolItem* before = zone.GetSample();
    // Read now, together with the length, because the exchange may release this pool item.
    const bool streamed = before->streaming != 0 || before->info.readAheadSize != 0;
    int64_t length = before->info.frameCount;
    if (to > from) {
        // Record v holds the shifts that led from version v - 1 to v. Both are applied in order,
        // each with the length the sample had just before it. A crop of 1000 frames to 200 at 300
        // replays as -300 at 0 with length 1000, then -500 at 200 with length 700.
        for (int32_t v = from + 1; v <= to; ++v) {
            const BSampleEditHistory::Record& r = *history.GetRecord(v);
            zone.ShiftPositions(r.firstPosition, r.firstCount, length);
            length += r.firstCount;
            zone.ShiftPositions(r.secondPosition, r.secondCount, length);
            length += r.secondCount;
        }
    } else {
        // Back through each version, its shifts undone in reverse order.
        for (int32_t v = from; v > to; --v) {
            // The same crop undone starts from 200 frames: +500 at 200 gives 700, then +300 at 0
            // gives 1000. In the other order the positions would refer to a length that never
            // existed.
            const BSampleEditHistory::Record& r = *history.GetRecord(v);
            zone.ShiftPositions(r.secondPosition, -r.secondCount, length);
            length -= r.secondCount;
            zone.ShiftPositions(r.firstPosition, -r.firstCount, length);
            length -= r.firstCount;
        }
    }
    // The positions were shifted before the load. If it fails, the zone still has its old sample's
    // positions to get back, and the cursor has not moved.
    if (!ExchangeZoneSample(programIndex, zoneIndex, history.GetRecord(to)->path)) {
        zone.loops = loops;
        zone.sampleStart = start;
        zone.sampleEnd = end;
        zone.slices = slices;
        return;
    }
    history.SetCursor(to);
    if (streamed && zone.sampleStart != start)
        ReapplyDFDSettings(zone.GetSample()->path, programIndex);
    // Fetched again, since the zone's item may have been replaced, and set last because
    // ReapplyDFDSettings puts back the mark it found.
    if (BSamplePoolItem* after = zone.GetSample())
        after->edited = 1;
    ++ref.program->changeCounter;
    context_.operations.UpdateSlotState(programIndex, true, true);
    context_.followUps.NotifyUserInterface();
}

bool BZoneEditor::IsZoneOnEditTab(int32_t programIndex, int32_t zoneIndex) const
{
    const ZoneRef ref = FindZone(context_.operations, programIndex, zoneIndex);
    return ref.zone != nullptr && ref.zone->curEditorTab == 3;
}

// Returns the zone's display to its starting state and rebuilds the sample's peaks, so that the
// display draws from the present frames. -1 without a zone or sample.
int32_t BZoneEditor::ResetZoneSampleView(int32_t programIndex, int32_t zoneIndex)
{
    const ZoneRef ref = FindZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr || !ref.zone->HasSample())
        return -1;
    // The display's cached reads may hold the file's old frames.
    if (BSample::GetLastRead() == ref.zone->GetSample())
        BSample::SetLastRead(nullptr);
    BZone& zone = *ref.zone;
    zone.GetSample()->BuildPeakCache();
    zone.curEditorTab = 0;
    zone.zoomScaleX = 1;
    zone.zoomScaleY = 1.0f;
    zone.jembaloMapPos = 0;
    zone.jembaloMapPosGrabStart = 0;
    int32_t viewProgram = -1;
    int32_t viewZone = -1;
    GetSampleViewZone(viewProgram, viewZone);
    // The shared view is cleared just when it shows this zone; a view of another zone stays.
    if (viewProgram == programIndex && viewZone == zoneIndex)
        SetSampleViewZone(-1, -1);
    return 0;
}

int32_t BZoneEditor::RemoveZoneSlices(int32_t programIndex, int32_t zoneIndex, bool flaggedOnly)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    const ZoneRef ref = FindZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr || !ref.zone->HasSample() || ref.zone->slices.empty())
        return -1;
    BProcessingLocks::EditLock lock(context_.locks, BBank::SlotOfProgram(programIndex));
    SliceTable& table = ref.zone->slices;
    std::vector<BZone::Slice> kept;
    for (size_t i = 0; i < table.size(); ++i) {
        // The first and last entries bound the grid and stay even when flagged. Of five entries,
        // removing without `flaggedOnly` leaves 0 and 4; with it, and entry 2 flagged, 0, 1, 3 and
        // 4 remain.
        const bool edge = i == 0 || i + 1 == table.size();
        if (edge || (flaggedOnly && (table[i].flags & 1u) == 0))
            kept.push_back(table[i]);
    }
    // The new table takes over the old one's header value, which is read before the assignment
    // replaces the table.
    table = SliceTable(std::move(kept), table.GetHeaderValue());
    ref.zone->RebuildSlices(false);
    ++ref.program->changeCounter;
    return 0;
}

void BZoneEditor::ReadZoneLoopsFromFile(int32_t programIndex, int32_t zoneIndex)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = context_.operations.GetProgram(programIndex);
    if (program == nullptr)
        return;
    BProcessingLocks::EditLock lock(context_.locks, BBank::SlotOfProgram(programIndex));
    std::vector<const BSample*> visited;
    for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
        BZone* zone = program->GetZone(z);
        if (zone == nullptr || !zone->HasSample() || (zoneIndex >= 0 ? z != zoneIndex : zone->selected == 0))
            continue;
        const BSample* sample = zone->GetSample();
        if (std::find(visited.begin(), visited.end(), sample) != visited.end())
            continue;
        visited.push_back(sample);
        // Loops read from the file replace the zone's, so their live counterparts are set to the
        // same values; otherwise these would still describe the earlier loops.
        if (sample->ReadFileLoops(zone->loops))
            for (int32_t i = 0; i < BLoopArray::kLoopCount; ++i) {
                BLoop& loop = *zone->loops.GetLoop(i);
                loop.liveStart = loop.start;
                loop.liveLength = loop.length;
                loop.liveXfadeLength = loop.xfadeLength;
            }
        zone->RebuildSlices(false);
    }
}

// Works in two passes: first the matching zones let go of their samples, then they load again.
// Loading within the first pass could find the old item in the pool, still held by a zone not yet
// reached. An empty path matches any sample, and a negative program index covers all programs.
int32_t BZoneEditor::ReapplyDFDSettings(const BPath& samplePath, int32_t programIndex)
{
    // What the second pass needs, held by value because the pool item may be gone by then.
    struct Reload {
        int32_t programIndex;
        int32_t zoneIndex;
        BPath path;
        uint8_t edited;
    };
    std::vector<Reload> reloads;
    EngineBusyFlagGuard busy(context_.operations);
    // What changes is suspended: the one program's slot, or everything.
    BProcessingLocks::EditLock lock(context_.locks, programIndex >= 0 ? BBank::SlotOfProgram(programIndex) : -1);
    const int32_t first = programIndex >= 0 ? programIndex : 0;
    const int32_t last = programIndex >= 0 ? programIndex : BBank::kProgramIndexCount - 1;
    for (int32_t p = first; p <= last; ++p) {
        BProgram* program = context_.operations.GetProgram(p);
        if (program == nullptr)
            continue;
        for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
            BZone* zone = program->GetZone(z);
            BSamplePoolItem* item = zone != nullptr ? zone->GetSample() : nullptr;
            // Passes over zones without a sample, samples that do not stream and those whose data
            // is not in memory.
            if (item == nullptr || (item->streaming == 0 && item->info.readAheadSize == 0) ||
                (item->flags & BSample::kFlagDataResident) == 0)
                continue;
            if (!samplePath.IsEmpty() && !samplePath.IsEqual(item->path, false))
                continue;
            // Has to come before the detach, which may free the item the path and mark are read
            // from.
            reloads.push_back({p, z, item->path, item->edited});
            // The pool frees the item with its last zone.
            zone->DetachSample();
        }
    }
    for (const Reload& r : reloads) {
        BProgram* program = context_.operations.GetProgram(r.programIndex);
        BZone* zone = program != nullptr ? program->GetZone(r.zoneIndex) : nullptr;
        if (zone == nullptr)
            continue;
        ZoneSampleLoad::Load(&context_.model, program, *zone, r.path, zone->purged != 0, true, nullptr, nullptr, true);
        // A load that left the zone without a sample has nothing to mark; otherwise the new item
        // takes over the old one's edited mark.
        if (BSamplePoolItem* item = zone->GetSample())
            item->edited = r.edited;
    }
    return 0;
}

bool BZoneEditor::ExchangeZoneSample(int32_t programIndex, int32_t zoneIndex, const BPath& samplePath)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    const ZoneRef ref = FindZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr || samplePath.IsEmpty())
        return false;
    BProcessingLocks::EditLock lock(context_.locks, BBank::SlotOfProgram(programIndex));
    const BSamplePoolItem* before = ref.zone->GetSample();
    const int32_t result =
        ZoneSampleLoad::Load(&context_.model, ref.program, *ref.zone, samplePath, ref.zone->purged != 0, true, nullptr,
                             nullptr, false);
    // A zone that still holds the same item succeeds just when that item is the file asked for;
    // otherwise the old sample was left in place. `before` is read only in that case, while the
    // zone still holds the item, so a released one is not touched.
    const bool exchanged = result == BEngineTypes::kZoneSampleLoaded && ref.zone->GetSample() != nullptr &&
                           (ref.zone->GetSample() != before || before->path.IsEqual(samplePath, false));
    // A failure leaves the missing mark as it was, unlike ReloadZoneSampleFile, which sets it.
    if (exchanged)
        ref.zone->sampleMissing = 0;
    return exchanged;
}

bool BZoneEditor::ReloadZoneSampleFile(int32_t programIndex, int32_t zoneIndex)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    const ZoneRef ref = FindZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr || !ref.zone->HasSample())
        return false;
    const BSamplePoolItem* sample = ref.zone->GetSample();
    // Copied, since releasing the last zone below frees the item that holds it.
    const BPath path = sample->path;
    // Only the slot's audio waits, and only while the file is read again.
    BProcessingLocks::EditLock lock(context_.locks, BBank::SlotOfProgram(programIndex));
    // Every zone leaves the sample first, so that it is read from its file
    // again rather than found in the pool.
    std::vector<BZone*> users;
    for (int32_t z = 0; z < ref.program->GetZoneCount(); ++z)
        if (BZone* zone = ref.program->GetZone(z); zone != nullptr && zone->GetSample() == sample)
            users.push_back(zone);
    // Two loops on purpose: with one, the first load would happen while other zones still held the
    // old item.
    for (BZone* zone : users)
        BSamplePool::Get().ReleaseZone(*zone);
    for (BZone* zone : users) {
        const int32_t result = ZoneSampleLoad::Load(&context_.model, ref.program, *zone, path, zone->purged != 0, true,
                                                    nullptr, nullptr, false);
        // Set for each zone from its own load, so a failed one is marked while the others play on.
        zone->sampleMissing = result == BEngineTypes::kZoneSampleLoaded && zone->GetSample() != nullptr ? 0 : 1;
    }
    // Reached after failed loads too, so that the interface also learns of a zone now missing its
    // sample.
    ++ref.program->changeCounter;
    context_.operations.UpdateSlotState(programIndex, true, true);
    context_.followUps.NotifyUserInterface();
    return ref.zone->sampleMissing == 0;
}

void BZoneEditor::SetSampleViewZone(int32_t programIndex, int32_t zoneIndex)
{
    // Relaxed order is enough because the indices publish no other data. They are two separate
    // stores, not one step.
    sampleViewProgram_.store(programIndex, std::memory_order_relaxed);
    sampleViewZone_.store(zoneIndex, std::memory_order_relaxed);
}

void BZoneEditor::GetSampleViewZone(int32_t& programIndex, int32_t& zoneIndex) const
{
    programIndex = sampleViewProgram_.load(std::memory_order_relaxed);
    zoneIndex = sampleViewZone_.load(std::memory_order_relaxed);
}

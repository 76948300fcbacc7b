// The engine's named zone, slice and sample-editor operations, forwarded to
// BZoneEditor.

#include "engine/core/BEngineZoneOperations.h"
#include "engine/editing/BZoneEditor.h"

// Leaves zoneEditor_ null. The derived class has to set it before a forwarder runs, since they
// call through it without a test; the static NormalizeZoneRange is the one exception.
BEngineZoneOperations::BEngineZoneOperations() = default;

// Defined here, where BZoneEditor is a complete type, because unique_ptr needs that to delete it.
// The header only declares the class, so defaulting the destructor there would break files that
// include the header alone and destroy the object. It is protected and not virtual, so outside
// code cannot delete an engine through this base.
BEngineZoneOperations::~BEngineZoneOperations() = default;

// Static, so it works before zoneEditor_ is set; the range and its fades are both input and
// output.
void BEngineZoneOperations::NormalizeZoneRange(int16_t& low, int16_t& high, int16_t& lowFade, int16_t& highFade,
                                               BEngineTypes::eZonePar which)
{
    BZoneEditor::NormalizeZoneRange(low, high, lowFade, highFade, which);
}

// Goes to the same editor function as the BEngine method of this name, so a change of behaviour
// made in BZoneEditor reaches both entry points.
void BEngineZoneOperations::SetZoneRangeValue(int32_t programIndex, int32_t zoneIndex, BEngineTypes::eZonePar which,
                                              int32_t value, bool applyNow, BEngineTypes::ZoneRangeCallback onChange)
{
    zoneEditor_->SetZoneRangeValue(programIndex, zoneIndex, which, value, applyNow, onChange);
}

// One flag covers the whole list, so key and velocity ranges cannot be mixed: three key ranges and
// two velocity ranges take two calls, and so two undo steps.
void BEngineZoneOperations::SetZoneRanges(int32_t programIndex, const std::vector<BEngineTypes::ZoneRange>& ranges,
                                          bool velocities, int32_t undoAction)
{
    zoneEditor_->SetZoneRanges(programIndex, ranges, velocities, undoAction);
}

// The frame is passed on unchecked, so limits and snapping are the editor's work. To keep the
// argument order visible at a call, note that noReload precedes snap.
int32_t BEngineZoneOperations::SetZoneSampleStart(int32_t programIndex, int32_t zoneIndex, int32_t start,
                                                  bool noReload, bool snap)
{
    return zoneEditor_->SetZoneSampleStart(programIndex, zoneIndex, start, noReload, snap);
}

int32_t BEngineZoneOperations::SetZoneSampleEnd(int32_t programIndex, int32_t zoneIndex, int32_t endOffset,
                                                bool noReload, bool snap)
{
    return zoneEditor_->SetZoneSampleEnd(programIndex, zoneIndex, endOffset, noReload, snap);
}

// A refusal arrives as -1 and success as 0, so compare with 0 instead of testing for true.
int32_t BEngineZoneOperations::SetZoneSampleStartModRange(int32_t programIndex, int32_t zoneIndex, int32_t frames,
                                                          bool noReload, bool clampToLength)
{
    return zoneEditor_->SetZoneSampleStartModRange(programIndex, zoneIndex, frames, noReload, clampToLength);
}

bool BEngineZoneOperations::CopyZoneEnvelope(int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex)
{
    return zoneEditor_->CopyZoneEnvelope(programIndex, zoneIndex, envelopeIndex);
}

// Chosen when the engine is reached through a const reference or pointer; the caller can then read
// the clipboard but not change it.
const BZoneEnvelopeClipboard& BEngineZoneOperations::GetZoneEnvelopeClipboard() const
{
    return zoneEditor_->GetZoneEnvelopeClipboard();
}

// Overload resolution picks this one for a non-const engine even when the caller only reads. It
// hands out a reference, so writes go straight to the clipboard without passing through a method
// here; do not hold it beyond the editor's life.
BZoneEnvelopeClipboard& BEngineZoneOperations::GetZoneEnvelopeClipboard()
{
    return zoneEditor_->GetZoneEnvelopeClipboard();
}

// There is no const overload, so code holding a const engine cannot reach the cache.
BZoneEnvelopeEditCache& BEngineZoneOperations::GetZoneEnvelopeEditCache()
{
    return zoneEditor_->GetZoneEnvelopeEditCache();
}

int32_t BEngineZoneOperations::SetZoneGridMode(int32_t programIndex, int32_t zoneIndex, int32_t mode)
{
    return zoneEditor_->SetZoneGridMode(programIndex, zoneIndex, mode);
}

// The word final is special to C++ only in certain places, so it is valid as a parameter name.
// Sensitivity and minSliceMs are both floats side by side, and swapping them compiles.
int32_t BEngineZoneOperations::SetZoneSliceSensitivity(int32_t programIndex, int32_t zoneIndex, float sensitivity,
                                                       float minSliceMs, bool final)
{
    return zoneEditor_->SetZoneSliceSensitivity(programIndex, zoneIndex, sensitivity, minSliceMs, final);
}

// The second index is a group, not a zone as in the methods around it; both are int32_t, so a zone
// index passed by mistake is not caught by the compiler.
void BEngineZoneOperations::FixBeatMachineGrids(int32_t programIndex, int32_t groupIndex)
{
    zoneEditor_->FixBeatMachineGrids(programIndex, groupIndex);
}

int32_t BEngineZoneOperations::SetZoneFixedGridUnit(int32_t programIndex, int32_t zoneIndex, int32_t numerator,
                                                    int32_t denominator)
{
    return zoneEditor_->SetZoneFixedGridUnit(programIndex, zoneIndex, numerator, denominator);
}

int32_t BEngineZoneOperations::SetZoneTimeSignature(int32_t programIndex, int32_t zoneIndex, int32_t numerator,
                                                    int32_t denominator)
{
    return zoneEditor_->SetZoneTimeSignature(programIndex, zoneIndex, numerator, denominator);
}

int32_t BEngineZoneOperations::SetZoneTempo(int32_t programIndex, int32_t zoneIndex, float tempo)
{
    return zoneEditor_->SetZoneTempo(programIndex, zoneIndex, tempo);
}

// Pairs with GetZoneLength, which uses the same order of bars, beats and ticks, so values read
// there can be passed back here unchanged in position.
int32_t BEngineZoneOperations::SetZoneLength(int32_t programIndex, int32_t zoneIndex, int32_t bars, int32_t beats,
                                             int32_t ticks)
{
    return zoneEditor_->SetZoneLength(programIndex, zoneIndex, bars, beats, ticks);
}

// The references must be variables of exactly int32_t. To change just one part, read all three,
// check for -1, alter the one and pass all three to SetZoneLength.
int32_t BEngineZoneOperations::GetZoneLength(int32_t programIndex, int32_t zoneIndex, int32_t& bars, int32_t& beats,
                                             int32_t& ticks)
{
    return zoneEditor_->GetZoneLength(programIndex, zoneIndex, bars, beats, ticks);
}

int32_t BEngineZoneOperations::GetZoneTimeSignature(int32_t programIndex, int32_t zoneIndex, int32_t& numerator,
                                                    int32_t& denominator)
{
    return zoneEditor_->GetZoneTimeSignature(programIndex, zoneIndex, numerator, denominator);
}

// Initialise the variable before the call: what it holds after a refusal is up to the editor.
int32_t BEngineZoneOperations::GetZoneTempo(int32_t programIndex, int32_t zoneIndex, float& tempo)
{
    return zoneEditor_->GetZoneTempo(programIndex, zoneIndex, tempo);
}

// The slice and its new position are neighbouring int32_t values, slice first; neither is checked
// against the slice count here.
void BEngineZoneOperations::MoveSlice(int32_t programIndex, int32_t zoneIndex, int32_t slice, int32_t position,
                                      bool keepOrder)
{
    zoneEditor_->MoveSlice(programIndex, zoneIndex, slice, position, keepOrder);
}

void BEngineZoneOperations::SelectSlices(int32_t programIndex, int32_t zoneIndex, int32_t slice, int32_t kind)
{
    zoneEditor_->SelectSlices(programIndex, zoneIndex, slice, kind);
}

void BEngineZoneOperations::ToggleSliceMute(int32_t programIndex, int32_t zoneIndex, int32_t slice)
{
    zoneEditor_->ToggleSliceMute(programIndex, zoneIndex, slice);
}

void BEngineZoneOperations::SetZoneSelectionStart(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool snap)
{
    zoneEditor_->SetZoneSelectionStart(programIndex, zoneIndex, frames, snap);
}

void BEngineZoneOperations::SetZoneSelectionLength(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool snap)
{
    zoneEditor_->SetZoneSelectionLength(programIndex, zoneIndex, frames, snap);
}

void BEngineZoneOperations::SetZoneCursor(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool snap)
{
    zoneEditor_->SetZoneCursor(programIndex, zoneIndex, frames, snap);
}

// Edits can write a file, so this is not a cheap setter to call repeatedly, for instance while a
// control is dragged.
int32_t BEngineZoneOperations::ApplySampleEdit(int32_t programIndex, int32_t zoneIndex, int32_t operation)
{
    return zoneEditor_->ApplySampleEdit(programIndex, zoneIndex, operation);
}

bool BEngineZoneOperations::PasteIntoSample(int32_t programIndex, int32_t zoneIndex, bool duplicate)
{
    return zoneEditor_->PasteIntoSample(programIndex, zoneIndex, duplicate);
}

int32_t BEngineZoneOperations::CopySampleSelection(int32_t programIndex, int32_t zoneIndex)
{
    return zoneEditor_->CopySampleSelection(programIndex, zoneIndex);
}

int32_t BEngineZoneOperations::DuplicateSampleSelection(int32_t programIndex, int32_t zoneIndex)
{
    return zoneEditor_->DuplicateSampleSelection(programIndex, zoneIndex);
}

int32_t BEngineZoneOperations::CropSample(int32_t programIndex, int32_t zoneIndex)
{
    return zoneEditor_->CropSample(programIndex, zoneIndex);
}

// The flag is handed on so that cutting and plain deleting share one path in the editor; a change
// to that path affects both.
int32_t BEngineZoneOperations::DeleteSampleSelection(int32_t programIndex, int32_t zoneIndex, bool cut)
{
    return zoneEditor_->DeleteSampleSelection(programIndex, zoneIndex, cut);
}

void BEngineZoneOperations::RemoveDCFromSamples(int32_t programIndex, int32_t zoneIndex)
{
    zoneEditor_->RemoveDCFromSamples(programIndex, zoneIndex);
}

// Fills a vector rather than returning one, which leaves the return value free for the editor's
// int32_t result.
int32_t BEngineZoneOperations::GetSampleEditHistory(int32_t programIndex, int32_t zoneIndex,
                                                    std::vector<std::string>& names)
{
    return zoneEditor_->GetSampleEditHistory(programIndex, zoneIndex, names);
}

// The step is passed with its sign, and no bound is applied here against the list from
// GetSampleEditHistory.
void BEngineZoneOperations::StepSampleEditHistory(int32_t programIndex, int32_t zoneIndex, int32_t step)
{
    zoneEditor_->StepSampleEditHistory(programIndex, zoneIndex, step);
}

// A const unique_ptr still gives a non-const BZoneEditor, so the const on this method does not by
// itself stop a called editor function from changing the editor.
bool BEngineZoneOperations::IsZoneOnEditTab(int32_t programIndex, int32_t zoneIndex) const
{
    return zoneEditor_->IsZoneOnEditTab(programIndex, zoneIndex);
}

int32_t BEngineZoneOperations::ResetZoneSampleView(int32_t programIndex, int32_t zoneIndex)
{
    return zoneEditor_->ResetZoneSampleView(programIndex, zoneIndex);
}

int32_t BEngineZoneOperations::RemoveZoneSlices(int32_t programIndex, int32_t zoneIndex, bool flaggedOnly)
{
    return zoneEditor_->RemoveZoneSlices(programIndex, zoneIndex, flaggedOnly);
}

void BEngineZoneOperations::ReadZoneLoopsFromFile(int32_t programIndex, int32_t zoneIndex)
{
    zoneEditor_->ReadZoneLoopsFromFile(programIndex, zoneIndex);
}

// Here the path is the first argument and the program the last, the opposite of ExchangeZoneSample
// below.
int32_t BEngineZoneOperations::ReapplyDFDSettings(const BPath& samplePath, int32_t programIndex)
{
    return zoneEditor_->ReapplyDFDSettings(samplePath, programIndex);
}

// Names the zone by index and takes a BPath, where ReplaceZoneSample takes an id and a string.
bool BEngineZoneOperations::ExchangeZoneSample(int32_t programIndex, int32_t zoneIndex, const BPath& samplePath)
{
    return zoneEditor_->ExchangeZoneSample(programIndex, zoneIndex, samplePath);
}

bool BEngineZoneOperations::ReloadZoneSampleFile(int32_t programIndex, int32_t zoneIndex)
{
    return zoneEditor_->ReloadZoneSampleFile(programIndex, zoneIndex);
}

// The second argument is a zone id, not an index. Both are int32_t, so an index passed here
// compiles but may name another zone or none.
bool BEngineZoneOperations::ReplaceZoneSample(int32_t programIndex, int32_t zoneId, const std::string& path)
{
    return zoneEditor_->ReplaceZoneSample(programIndex, zoneId, path);
}

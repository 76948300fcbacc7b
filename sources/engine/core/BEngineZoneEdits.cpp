// The engine's named zone, slice and sample-editor operations, forwarded to
// BZoneEditor.

#include "engine/core/BEngine.h"
#include "engine/editing/BZoneEditor.h"

// Rewrites its four arguments in place. The editor's function is called on the class, not through
// zoneEditor_, so it also serves values that belong to no zone yet.
void BEngine::NormalizeZoneRange(int16_t& low, int16_t& high, int16_t& lowFade, int16_t& highFade, eZonePar which)
{
    BZoneEditor::NormalizeZoneRange(low, high, lowFade, highFade, which);
}

// Nothing is returned, so within this signature onChange is the only way back to the caller.
void BEngine::SetZoneRangeValue(int32_t programIndex, int32_t zoneIndex, eZonePar which, int32_t value,
                                bool applyNow, ZoneRangeCallback onChange)
{
    zoneEditor_->SetZoneRangeValue(programIndex, zoneIndex, which, value, applyNow, onChange);
}

// The editor's result comes back unchanged: 0, or -1 for a zone without a sample, so a plain truth
// test would read success as false. The two flags are neighbouring bools, and swapping them still
// compiles.
int32_t BEngine::SetZoneSampleStart(int32_t programIndex, int32_t zoneIndex, int32_t start, bool noReload, bool snap)
{
    return zoneEditor_->SetZoneSampleStart(programIndex, zoneIndex, start, noReload, snap);
}

// Takes an end offset where SetZoneSampleStart takes a start; both are int32_t, so the compiler
// does not catch one passed for the other.
int32_t BEngine::SetZoneSampleEnd(int32_t programIndex, int32_t zoneIndex, int32_t endOffset, bool noReload,
                                  bool snap)
{
    return zoneEditor_->SetZoneSampleEnd(programIndex, zoneIndex, endOffset, noReload, snap);
}

// The last flag here is clampToLength, in the place where the start and end setters have snap.
int32_t BEngine::SetZoneSampleStartModRange(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool noReload,
                                            bool clampToLength)
{
    return zoneEditor_->SetZoneSampleStartModRange(programIndex, zoneIndex, frames, noReload, clampToLength);
}

// The mode is not checked here; the editor decides and answers -1 when it refuses, 0 otherwise.
int32_t BEngine::SetZoneGridMode(int32_t programIndex, int32_t zoneIndex, int32_t mode)
{
    return zoneEditor_->SetZoneGridMode(programIndex, zoneIndex, mode);
}

// The unit goes over as two whole numbers, numerator first: a sixteenth is 1, 16.
int32_t BEngine::SetZoneFixedGridUnit(int32_t programIndex, int32_t zoneIndex, int32_t numerator, int32_t denominator)
{
    return zoneEditor_->SetZoneFixedGridUnit(programIndex, zoneIndex, numerator, denominator);
}

// Has the same parameter list as SetZoneFixedGridUnit, so calling the wrong one compiles; 6/8 is
// passed as 6, 8.
int32_t BEngine::SetZoneTimeSignature(int32_t programIndex, int32_t zoneIndex, int32_t numerator, int32_t denominator)
{
    return zoneEditor_->SetZoneTimeSignature(programIndex, zoneIndex, numerator, denominator);
}

int32_t BEngine::SetZoneTempo(int32_t programIndex, int32_t zoneIndex, float tempo)
{
    return zoneEditor_->SetZoneTempo(programIndex, zoneIndex, tempo);
}

// The three parts stay separate on the way to the editor; nothing is carried from ticks to beats
// or from beats to bars here.
int32_t BEngine::SetZoneLength(int32_t programIndex, int32_t zoneIndex, int32_t bars, int32_t beats, int32_t ticks)
{
    return zoneEditor_->SetZoneLength(programIndex, zoneIndex, bars, beats, ticks);
}

// The signature comes back through the two references, while the return value is only a status;
// test it for -1 before using them.
int32_t BEngine::GetZoneTimeSignature(int32_t programIndex, int32_t zoneIndex, int32_t& numerator, int32_t& denominator)
{
    return zoneEditor_->GetZoneTimeSignature(programIndex, zoneIndex, numerator, denominator);
}

// As with the time signature, the return value is the status and not the tempo.
int32_t BEngine::GetZoneTempo(int32_t programIndex, int32_t zoneIndex, float& tempo)
{
    return zoneEditor_->GetZoneTempo(programIndex, zoneIndex, tempo);
}

// Void, unlike the grid setters, so the caller gets no word of whether the slice moved.
void BEngine::MoveSlice(int32_t programIndex, int32_t zoneIndex, int32_t slice, int32_t position, bool keepOrder)
{
    zoneEditor_->MoveSlice(programIndex, zoneIndex, slice, position, keepOrder);
}

void BEngine::SelectSlices(int32_t programIndex, int32_t zoneIndex, int32_t slice, int32_t kind)
{
    zoneEditor_->SelectSlices(programIndex, zoneIndex, slice, kind);
}

void BEngine::ToggleSliceMute(int32_t programIndex, int32_t zoneIndex, int32_t slice)
{
    zoneEditor_->ToggleSliceMute(programIndex, zoneIndex, slice);
}

// Start and length are set by separate calls, so a caller changing both passes through a state
// where only one is new.
void BEngine::SetZoneSelectionStart(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool snap)
{
    zoneEditor_->SetZoneSelectionStart(programIndex, zoneIndex, frames, snap);
}

void BEngine::SetZoneSelectionLength(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool snap)
{
    zoneEditor_->SetZoneSelectionLength(programIndex, zoneIndex, frames, snap);
}

void BEngine::SetZoneCursor(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool snap)
{
    zoneEditor_->SetZoneCursor(programIndex, zoneIndex, frames, snap);
}

// The operation is a bare number handed on untested; its valid values are settled in BZoneEditor.
int32_t BEngine::ApplySampleEdit(int32_t programIndex, int32_t zoneIndex, int32_t operation)
{
    return zoneEditor_->ApplySampleEdit(programIndex, zoneIndex, operation);
}

// Reports with a bool, unlike the neighbouring edits, which return int32_t; a shared result test
// does not fit both.
bool BEngine::PasteIntoSample(int32_t programIndex, int32_t zoneIndex, bool duplicate)
{
    return zoneEditor_->PasteIntoSample(programIndex, zoneIndex, duplicate);
}

int32_t BEngine::CopySampleSelection(int32_t programIndex, int32_t zoneIndex)
{
    return zoneEditor_->CopySampleSelection(programIndex, zoneIndex);
}

int32_t BEngine::DuplicateSampleSelection(int32_t programIndex, int32_t zoneIndex)
{
    return zoneEditor_->DuplicateSampleSelection(programIndex, zoneIndex);
}

int32_t BEngine::CropSample(int32_t programIndex, int32_t zoneIndex)
{
    return zoneEditor_->CropSample(programIndex, zoneIndex);
}

int32_t BEngine::DeleteSampleSelection(int32_t programIndex, int32_t zoneIndex, bool cut)
{
    return zoneEditor_->DeleteSampleSelection(programIndex, zoneIndex, cut);
}

void BEngine::RemoveDCFromSamples(int32_t programIndex, int32_t zoneIndex)
{
    zoneEditor_->RemoveDCFromSamples(programIndex, zoneIndex);
}

// The names arrive in the caller's vector. Whether entries already in it are kept is settled in
// the editor, so an empty vector avoids depending on that.
int32_t BEngine::GetSampleEditHistory(int32_t programIndex, int32_t zoneIndex, std::vector<std::string>& names)
{
    return zoneEditor_->GetSampleEditHistory(programIndex, zoneIndex, names);
}

void BEngine::StepSampleEditHistory(int32_t programIndex, int32_t zoneIndex, int32_t step)
{
    zoneEditor_->StepSampleEditHistory(programIndex, zoneIndex, step);
}

bool BEngine::IsZoneOnEditTab(int32_t programIndex, int32_t zoneIndex) const
{
    return zoneEditor_->IsZoneOnEditTab(programIndex, zoneIndex);
}

int32_t BEngine::ResetZoneSampleView(int32_t programIndex, int32_t zoneIndex)
{
    return zoneEditor_->ResetZoneSampleView(programIndex, zoneIndex);
}

int32_t BEngine::RemoveZoneSlices(int32_t programIndex, int32_t zoneIndex, bool flaggedOnly)
{
    return zoneEditor_->RemoveZoneSlices(programIndex, zoneIndex, flaggedOnly);
}

void BEngine::ReadZoneLoopsFromFile(int32_t programIndex, int32_t zoneIndex)
{
    zoneEditor_->ReadZoneLoopsFromFile(programIndex, zoneIndex);
}

// The path comes first and the program second, the reverse of ExchangeZoneSample, and there is no
// zone index: the sample is named by its path.
int32_t BEngine::ReapplyDFDSettings(const BPath& samplePath, int32_t programIndex)
{
    return zoneEditor_->ReapplyDFDSettings(samplePath, programIndex);
}

bool BEngine::ExchangeZoneSample(int32_t programIndex, int32_t zoneIndex, const BPath& samplePath)
{
    return zoneEditor_->ExchangeZoneSample(programIndex, zoneIndex, samplePath);
}

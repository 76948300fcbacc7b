#pragma once
// The engine's named zone, slice and sample-editor operations: one-line
// forwarders to the zone editor, which this section of the engine owns.

#include "engine/core/BEngineTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BPath;
class BZoneEditor;
class BZoneEnvelopeClipboard;
class BZoneEnvelopeEditCache;

class BEngineZoneOperations {
public:
    // --- Zones.
    static void NormalizeZoneRange(int16_t& low, int16_t& high, int16_t& lowFade, int16_t& highFade,
                                   BEngineTypes::eZonePar which);
    // An empty callback changes nothing.
    void SetZoneRangeValue(int32_t programIndex, int32_t zoneIndex, BEngineTypes::eZonePar which, int32_t value,
                           bool applyNow, BEngineTypes::ZoneRangeCallback onChange);
    // Key (or velocity) ranges of several zones as one edit and one undo step
    // of `undoAction`, kept inside the keyboard (velocities 1 and up), the
    // fades inside the range; the scripts follow.
    void SetZoneRanges(int32_t programIndex, const std::vector<BEngineTypes::ZoneRange>& ranges, bool velocities,
                       int32_t undoAction);
    // 0, or -1 when the zone has no sample (or is missing).
    int32_t SetZoneSampleStart(int32_t programIndex, int32_t zoneIndex, int32_t start, bool noReload, bool snap);
    int32_t SetZoneSampleEnd(int32_t programIndex, int32_t zoneIndex, int32_t endOffset, bool noReload, bool snap);
    int32_t SetZoneSampleStartModRange(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool noReload,
                                       bool clampToLength);

    // --- Zone envelopes.
    bool CopyZoneEnvelope(int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex);
    const BZoneEnvelopeClipboard& GetZoneEnvelopeClipboard() const;
    BZoneEnvelopeEditCache& GetZoneEnvelopeEditCache();
    BZoneEnvelopeClipboard& GetZoneEnvelopeClipboard();

    // --- Slices. -1 refuses, 0 otherwise.
    int32_t SetZoneGridMode(int32_t programIndex, int32_t zoneIndex, int32_t mode);
    // The automatic grid at `sensitivity`, no slice shorter than `minSliceMs`.
    int32_t SetZoneSliceSensitivity(int32_t programIndex, int32_t zoneIndex, float sensitivity, float minSliceMs,
                                    bool final);
    void FixBeatMachineGrids(int32_t programIndex, int32_t groupIndex);
    int32_t SetZoneFixedGridUnit(int32_t programIndex, int32_t zoneIndex, int32_t numerator, int32_t denominator);
    int32_t SetZoneTimeSignature(int32_t programIndex, int32_t zoneIndex, int32_t numerator, int32_t denominator);
    int32_t SetZoneTempo(int32_t programIndex, int32_t zoneIndex, float tempo);
    int32_t SetZoneLength(int32_t programIndex, int32_t zoneIndex, int32_t bars, int32_t beats, int32_t ticks);
    int32_t GetZoneLength(int32_t programIndex, int32_t zoneIndex, int32_t& bars, int32_t& beats, int32_t& ticks);
    int32_t GetZoneTimeSignature(int32_t programIndex, int32_t zoneIndex, int32_t& numerator, int32_t& denominator);
    int32_t GetZoneTempo(int32_t programIndex, int32_t zoneIndex, float& tempo);
    void MoveSlice(int32_t programIndex, int32_t zoneIndex, int32_t slice, int32_t position, bool keepOrder);
    void SelectSlices(int32_t programIndex, int32_t zoneIndex, int32_t slice, int32_t kind);
    void ToggleSliceMute(int32_t programIndex, int32_t zoneIndex, int32_t slice);
    void SetZoneSelectionStart(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool snap);
    void SetZoneSelectionLength(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool snap);
    void SetZoneCursor(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool snap);

    // --- Sample editor. An edit writes a new WAV file beside the sample.
    int32_t ApplySampleEdit(int32_t programIndex, int32_t zoneIndex, int32_t operation);
    bool PasteIntoSample(int32_t programIndex, int32_t zoneIndex, bool duplicate);
    int32_t CopySampleSelection(int32_t programIndex, int32_t zoneIndex);
    int32_t DuplicateSampleSelection(int32_t programIndex, int32_t zoneIndex);
    int32_t CropSample(int32_t programIndex, int32_t zoneIndex);
    int32_t DeleteSampleSelection(int32_t programIndex, int32_t zoneIndex, bool cut);
    void RemoveDCFromSamples(int32_t programIndex, int32_t zoneIndex);
    int32_t GetSampleEditHistory(int32_t programIndex, int32_t zoneIndex, std::vector<std::string>& names);
    void StepSampleEditHistory(int32_t programIndex, int32_t zoneIndex, int32_t step);
    bool IsZoneOnEditTab(int32_t programIndex, int32_t zoneIndex) const;
    int32_t ResetZoneSampleView(int32_t programIndex, int32_t zoneIndex);
    int32_t RemoveZoneSlices(int32_t programIndex, int32_t zoneIndex, bool flaggedOnly);
    void ReadZoneLoopsFromFile(int32_t programIndex, int32_t zoneIndex);
    int32_t ReapplyDFDSettings(const BPath& samplePath, int32_t programIndex);
    bool ExchangeZoneSample(int32_t programIndex, int32_t zoneIndex, const BPath& samplePath);
    bool ReloadZoneSampleFile(int32_t programIndex, int32_t zoneIndex);
    // A script's set_sample, the zone named by its id; see BZoneEditor.
    bool ReplaceZoneSample(int32_t programIndex, int32_t zoneId, const std::string& path);

protected:
    friend struct BEngineTestAccess;
    BEngineZoneOperations();
    ~BEngineZoneOperations();

    std::unique_ptr<BZoneEditor> zoneEditor_;
};

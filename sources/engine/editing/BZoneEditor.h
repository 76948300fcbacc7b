#pragma once
// Edits of one zone: its key and velocity ranges and values, its sample
// region, its slice grid, tempo and editor markers, the sample editor's
// destructive edits and versions, and the zone the sample view shows. They
// run on the interface, remote and script threads; values the audio thread
// reads are stored once each, and changes of a program's objects run inside
// an edit lock of its slot.

#include "engine/core/BEngineTypes.h"
#include "engine/editing/BEditContext.h"
#include "engine/editing/BZoneEnvelopeClipboard.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class BPath;
class BZone;

class BZoneEditor {
public:
    // The programs, locks, undo steps and sample loads the edits use.
    explicit BZoneEditor(const BEditContext& context) : context_(context) {}
    BZoneEditor(const BZoneEditor&) = delete;
    BZoneEditor& operator=(const BZoneEditor&) = delete;

    // Ranges and values (program index and zone index first).
    static void NormalizeZoneRange(int16_t& low, int16_t& high, int16_t& lowFade, int16_t& highFade,
                                   BEngineTypes::eZonePar which);
    void SetZoneRangeValue(int32_t programIndex, int32_t zoneIndex, BEngineTypes::eZonePar which, int32_t value,
                           bool applyNow, const BEngineTypes::ZoneRangeCallback& onChange);
    void SetZoneRanges(int32_t programIndex, const std::vector<BEngineTypes::ZoneRange>& ranges, bool velocities,
                       int32_t undoAction);
    int32_t SetZoneSampleStart(int32_t programIndex, int32_t zoneIndex, int32_t start, bool noReload, bool snap);
    int32_t SetZoneSampleEnd(int32_t programIndex, int32_t zoneIndex, int32_t endOffset, bool noReload, bool snap);
    int32_t SetZoneSampleStartModRange(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool noReload,
                                       bool clampToLength);

    // Slices, grid, tempo and markers.
    int32_t SetZoneGridMode(int32_t programIndex, int32_t zoneIndex, int32_t mode);
    // The automatic grid cut again at `sensitivity` (0 to 1), no two slices
    // nearer than `minSliceMs`, locked slices kept; the steps of a drag merge
    // until the `final` one closes it. -1 for a zone whose grid is not
    // automatic.
    int32_t SetZoneSliceSensitivity(int32_t programIndex, int32_t zoneIndex, float sensitivity, float minSliceMs,
                                    bool final);
    // A beat-machine group's zones without a grid get the fixed grid; any other group is left.
    void FixBeatMachineGrids(int32_t programIndex, int32_t groupIndex);
    int32_t SetZoneFixedGridUnit(int32_t programIndex, int32_t zoneIndex, int32_t numerator, int32_t denominator);
    int32_t SetZoneTimeSignature(int32_t programIndex, int32_t zoneIndex, int32_t numerator, int32_t denominator);
    int32_t SetZoneTempo(int32_t programIndex, int32_t zoneIndex, float tempo);
    int32_t SetZoneLength(int32_t programIndex, int32_t zoneIndex, int32_t bars, int32_t beats, int32_t ticks);
    // The played window at the zone's tempo, in bars of its signature, beats
    // and thousandths of a beat; all 0 (and 0 returned) without a sample or
    // tempo.
    int32_t GetZoneLength(int32_t programIndex, int32_t zoneIndex, int32_t& bars, int32_t& beats, int32_t& ticks);
    int32_t GetZoneTimeSignature(int32_t programIndex, int32_t zoneIndex, int32_t& numerator, int32_t& denominator);
    int32_t GetZoneTempo(int32_t programIndex, int32_t zoneIndex, float& tempo);
    void MoveSlice(int32_t programIndex, int32_t zoneIndex, int32_t slice, int32_t position, bool keepOrder);
    void SelectSlices(int32_t programIndex, int32_t zoneIndex, int32_t slice, int32_t kind);
    void ToggleSliceMute(int32_t programIndex, int32_t zoneIndex, int32_t slice);
    void SetZoneSelectionStart(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool snap);
    void SetZoneSelectionLength(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool snap);
    void SetZoneCursor(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool snap);
    // The zone's tempo in beats per minute: the file's own when it has one,
    // else what the sample implies as one bar; 120 without a sample.
    static float GetZoneTempoOf(const BZone& zone);
    // The fixed grid over the zone's sample window, muted slices of the old
    // table merged back.
    static void ComputeZoneFixedGrid(BZone& zone);
    // The zone with that id takes the sample file (a relative name lies
    // beside the instrument's file); an empty name, a missing file, one that
    // is no sample or one that fails to load leave the zone without sample.
    // True for the empty name or a loaded sample.
    bool ReplaceZoneSample(int32_t programIndex, int32_t zoneId, const std::string& path);

    // The sample editor. Sample files are read and written by the functions
    // the file layer installs in BEngineStateIO; until it has, edits do not
    // open. This runs the engine's sample-edit hook, if one is installed; no
    // lock held.
    static void CallSampleEditHook();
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
    // The zone's sample read again from its file, which another program
    // changed; the program's other zones of the sample follow. False, the
    // zone's sample marked missing, when the file no longer loads.
    bool ReloadZoneSampleFile(int32_t programIndex, int32_t zoneIndex);

    // Zone envelopes. The copy takes envelope `envelopeIndex` (0..15) of the
    // zone whole into the clipboard; false without such a zone or envelope,
    // or when the pool has no room (the clipboard is then unchanged).
    bool CopyZoneEnvelope(int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex);
    const BZoneEnvelopeClipboard& GetZoneEnvelopeClipboard() const { return envelopeClipboard_; }
    BZoneEnvelopeClipboard& GetZoneEnvelopeClipboard() { return envelopeClipboard_; }
    BZoneEnvelopeEditCache& GetZoneEnvelopeEditCache() { return envelopeEditCache_; }

    // The zone the sample view shows, (-1, -1) for none; any thread.
    void SetSampleViewZone(int32_t programIndex, int32_t zoneIndex);
    void GetSampleViewZone(int32_t& programIndex, int32_t& zoneIndex) const;

private:
    BEditContext context_;
    BZoneEnvelopeClipboard envelopeClipboard_;
    BZoneEnvelopeEditCache envelopeEditCache_;
    std::atomic<int32_t> sampleViewProgram_{-1};
    std::atomic<int32_t> sampleViewZone_{-1};
};

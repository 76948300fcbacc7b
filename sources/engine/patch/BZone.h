#pragma once
// A zone: one sample mapped into the instrument over a key and velocity
// range, with its sample window, loops, level envelopes and the editor state
// that travels with it. Zones belong to their program's zone vector and name
// their group by its index there.

#include "engine/patch/BEngineObj.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BSampleInfo.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BSampleBuffer.h"
#include "engine/patch/BZoneLevelEnv.h"
#include "engine/patch/SliceTable.h"
#include "formats/files/BPath.h"
#include "formats/serialization/BSerializableStructured.h"
#include "formats/serialization/QuickBrowseData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BSampleEditHistory;

class BZone : public BEngineObj, public SER::BSerializableStructured {
public:
    static constexpr uint16_t kChunkId = 44;
    static constexpr uint16_t kVersion = 154;
    static constexpr int32_t kLevelEnvelopes = 16;
    static constexpr int32_t kSampleBuffers = 2;

    enum GridMode : int32_t { kGridNone = 0, kGridFixed = 1, kGridAuto = 2 };

    BZone();
    // Unlinks the zone from its sample's users (the pool decides whether the
    // sample goes), deletes the extra paths, returns the envelope points.
    ~BZone() override;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }

    // Versions 146-149 and 151-154; any other is refused before anything is
    // read. The sample reference is resolved and the sample acquired through
    // the sample pool at the end of the extra section.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    static bool ReadsVersion(uint16_t version);
    // Clears a purge that only a missing file caused; the has-sample flag
    // follows whether the zone has a sample.
    void OnBeforeWrite(PatchStreamContext* context) override;
    // Clamps the sample window and the loops to the sample, then steps the
    // load's progress (a raised cancel throws SER::BUserAbort).
    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;
    void ReadMainSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void ReadExtraSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void ReadChildSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void WriteMainSection(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void WriteExtraSection(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context) override;

    // Checked access: null outside 0..15 / 0..1.
    BZoneLevelEnv* GetLevelEnvelope(int32_t index);
    BSampleBuffer* GetSampleBuffer(int32_t index);

    BSamplePoolItem* GetSample() const { return sample; }
    bool HasSample() const { return sample != nullptr; }
    // The zone has a sample whose data is in memory.
    bool IsSampleResident() const;
    // The zone's sample plays from disk: its voices read a stream that only
    // a suspended slot may point elsewhere.
    bool IsSampleStreamed() const
    {
        return sample != nullptr && (sample->streaming != 0 || sample->info.readAheadSize != 0);
    }
    // Makes `item` the zone's sample and links the zone into its users; the
    // previous sample, if any, loses the zone first. Null detaches.
    void SetSample(BSamplePoolItem* item);
    // Leaves the sample's users and forgets the sample.
    void DetachSample();

    // The frames a sample-start modulation can move the start: `frames`, 0
    // when negative, with `clampToSample` and a sample at most its length.
    // Stored once, as the render reads it.
    void SetSampleStartModRange(int32_t frames, bool clampToSample);

    // Clamps the sample start and end offset to `length` frames (-1: the
    // sample's frame count), keeping a window of at least 4 frames.
    void FitSampleRange(int64_t length);

    // Fits the loops into `length` frames: a repeating loop keeps at least 4
    // frames inside the sample, so one near the end moves back rather than
    // shrinking to nothing, and a sample of 3 frames or fewer holds none (they
    // are switched off); a one-shot region ends with the sample and goes when
    // it lies past it. Whether anything changed.
    bool ClampLoopsToLength(int64_t length);
    // The end of every load: the loops fitted into the sample
    // (ClampLoopsToLength) when its length is known.
    void ClampLoopsAfterRead();

    // After frames were inserted into (delta > 0, before `position`) or
    // removed from (delta < 0, from `position` on) the zone's sample of
    // `length` frames before the edit: the loops, slices and sample window
    // keep pointing at the same audio. A loop that collapses is switched off.
    void ShiftPositions(int32_t position, int32_t delta, int64_t length);
    void ShiftPositions(int32_t position, int32_t delta);

    // With a table, a sample and the grid on: boundaries at the sample start,
    // at its end and around the playing loops (loops that play past the
    // sample's end are cut to it). The new table is exchanged on the audio
    // thread unless `direct` says the caller stopped it, or there is no engine.
    void RebuildSlices(bool direct);

    // New slices at the sample's transients: envelope rises above the
    // recent mean by more than the sensitivity allows (1 the most slices),
    // at least `spacingMs` apart, at most 256 entries with the end. The
    // zone's loops are reset. Returns the entries; 0 without a sample.
    int32_t SliceByTransients(float sensitivity, float spacingMs);
    // New slices every grid unit at the zone's tempo from the grid anchor
    // (the first grid entry) on, up to the sample's end; the loops are reset.
    int32_t SliceByGrid();

    // A new sample's tempo guess: the whole sample is one bar of 4/4, its
    // tempo scaling doubled until that plays at 70 BPM or more. Nothing
    // without a sample.
    void GuessTempo();
    // Tempo (beats per minute) at which the whole sample lasts one bar of the
    // zone's time signature, times the tempo scaling; 120 without a sample.
    float GetNaturalTempo() const;
    // The sample (with `region`, the played window) counted in bars, beats
    // and thousandths of a beat at the natural tempo; all 0 without a sample.
    void GetLengthInBars(int32_t& bars, int32_t& beats, int32_t& thousandths, bool region) const;
    // The tempo of that musical length over the whole sample: 120 without a
    // sample, 0 when the length comes out empty and `region` is clear.
    float GetTempo(bool region) const;
    // The tempo the zone plays at: the one its file brought (scaled), else
    // the one its length implies; 120 without a sample.
    float GetPlayingTempo() const;

    // `table` takes the zone's place between two blocks (the loops reset
    // with it) and leaves holding the old slices.
    void ReplaceSlices(SliceTable& table);
    // `table` becomes the zone's slice table between two blocks, the loops
    // kept (at once with `direct`, which says the caller stopped the audio
    // thread, or without an engine); it leaves holding the old table. Voices
    // read the table while they play, so an edit builds its table aside and
    // installs it here. A hung block leaves the zone's table as it was.
    void InstallSlices(SliceTable& table, bool direct);

    // A one-track MIDI file at `path` with a note per slice where the slice
    // starts, `notes` giving each slice's note. `tempo` 0 takes the sample's
    // own, else one bar of the signature over the played length. The tempo
    // the notes were timed at, or 0 when nothing was written (no sample, no
    // slice, a bad signature, or the file could not be made: what was there stays).
    // Editing thread; reads the zone only.
    double ExportSlicesAsMidiFile(const BPath& path, const std::string& trackName, const std::vector<int16_t>& notes,
                                  int32_t numerator, int32_t denominator, float gapMs, double tempo) const;

    // Border and fill (ARGB) of the zone in the mapping editor, by its state.
    struct MapColours {
        uint32_t border;
        uint32_t fill;
    };
    MapColours GetMapColours(bool isCurrent) const;

    // Paths of further files the zone refers to; created on first use.
    std::vector<std::unique_ptr<BPath>>& GetExtraPaths();
    bool HasExtraPaths() const { return extraPaths != nullptr; }

    // Drawn at construction from the counter groups and zones share; never
    // stored, so a loaded zone has a fresh one.
    uint64_t id = 0;
    // The zone's place in its sample's list of users.
    BSampleUserLink userLink;

    // Mapping; stored in the extra section.
    int32_t sampleStart = 0;
    int32_t sampleEnd = 0;
    int32_t sampleStartModRange = -1;  // -1 = unset
    int16_t lowVelocity = 1;
    int16_t highVelocity = 127;
    int16_t lowKey = 0;
    int16_t highKey = 127;
    int16_t fadeLowVelo = 0;
    int16_t fadeHighVelo = 0;
    int16_t fadeLowKey = 0;
    int16_t fadeHighKey = 0;
    int16_t rootKey = 60;
    float zoneVolume = 1.0f;  // gain
    float zonePan = 0.0f;
    float zoneTune = 1.0f;  // frequency ratio
    // A zone an instrument script asked for; it survives loading without a
    // sample. Its owner is the asking script slot (-1 for other zones).
    uint8_t userZone = 0;
    uint8_t hasSampleMark = 1;
    int32_t userZoneOwner = -1;

    QuickBrowseData quickBrowse;
    // The slice table kept with the zone's sample; the editors change it, a
    // rebuild replaces it whole.
    using Slice = SliceTable::Entry;
    SliceTable slices;
    int32_t loadState = 0;
    BSamplePoolItem* sample = nullptr;
    int64_t sampleIndex = -1;
    BSampleBuffer sampleBuffers[kSampleBuffers];
    BZoneLevelEnv levelEnvelopes[kLevelEnvelopes];

    // Slicing and editor state; stored in the main section.
    int32_t gridMode = kGridNone;
    uint8_t fixedUnitNum = 1;
    uint8_t fixedUnitDenom = 16;
    uint8_t measureNum = 4;
    uint8_t measureDenom = 4;
    float tempoScaling = 1.0f;
    float naturalTempo = -1.0f;  // not yet known
    float slicerSens = 0.4f;
    // Tempo from the sample's own loop information, -1 when it has none; the
    // sample editor's markers (frames; the length counts from the start).
    float fileTempo = -1.0f;
    int32_t editSelectionStart = 0;
    int32_t editSelectionLength = 0;
    int32_t editCursor = 0;
    uint8_t isReferenceZone = 0;
    uint64_t lastPlayed = 0;
    int32_t morphGroupIdx = 0;

    // Owned list of owned paths; null until a path is added.
    std::unique_ptr<std::vector<std::unique_ptr<BPath>>> extraPaths;
    uint16_t extraPathState = 0;
    BLoopArray loops;
    // The sample editor's versions of the sample; null until the first edit.
    std::unique_ptr<BSampleEditHistory> editHistory;

    uint8_t selected = 0;
    uint8_t currentZoneFlag = 0;  // the zone is its group's current zone
    uint8_t purged = 0;
    uint8_t purgeMark = 0;
    // When the zone was last purged (seconds): orders the background loader's
    // residency queue.
    int64_t purgeStamp = 0;
    // Sample pool updates: the zone sounded since the markers were reset, and
    // the zone takes no part in updates.
    uint8_t used = 0;
    uint8_t purgeExcluded = 0;
    int32_t zoomScaleX = 0;
    float zoomScaleY = 1.0f;
    int16_t selectedLoopIdx = 0;
    // What the loop editor snaps loop points to (zone_loop::kSnap...); the
    // editor's choice, not stored.
    int16_t loopSnapMode = 0;
    // The sample editor page's unit of the selection numbers (kUnitFrames,
    // kUnitMilliseconds); the editor's choice, not stored.
    static constexpr int16_t kUnitFrames = 0;
    static constexpr int16_t kUnitMilliseconds = 1;
    int16_t editTimeUnit = kUnitFrames;
    int16_t zleIdxDisplayed = 0;
    // One bit per envelope whose pen draws whole slices; the editor's, not stored.
    uint16_t zlePenMask = 0;
    int32_t grooveBoxID = 0;
    int32_t jembaloMapPos = 0;
    int32_t jembaloMapPosGrabStart = 0;
    int8_t curEditorTab = 0;
    float zoneValue1 = 0.0f;
    float zoneValue2 = 0.0f;
    uint8_t zoneFlag = 0;
    int32_t zoneValue3 = 0;
    float zoneValue4 = 0.0f;
    float zoneValue5 = 0.0f;
    int32_t zoneValue6 = 1;
    int32_t uniqueID = -1;

    // Index of the zone's group in the program's group vector, -1 = none.
    int32_t groupIndex = -1;
    // Set when the zone's sample could not be loaded.
    uint8_t sampleMissing = 0;
    uint16_t storedVersion = kVersion;
};

#pragma once
// What the editors' panels read of an instrument to draw it: a zone's values,
// its slices, its sample's overviews and wavetables, the live modulation of the
// shown group, the keys the MIDI input pressed and the morph effect's display.
// UI thread unless said otherwise; an index that is not there reads as nothing.

#include "engine/effects/morph/BDYXResponse.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct BWaveformOverviewRequest;

class BPanelQueries {
public:
    // A zone's value for the editors by code 1..16: keys, velocities, root
    // and fades, the bits of volume, pan and tune, 13 the start's modulation
    // range, 14 the sample start, 15 the sample end (the start without a
    // sample), 16 the sample's frame count; 0 otherwise.
    virtual int32_t GetZoneValue(int32_t programIndex, int32_t zoneIndex, int32_t code) const = 0;
    // 0 with the fixed grid's unit; -1 with both 0 for any other grid mode.
    virtual int32_t GetZoneFixedGrid(int32_t programIndex, int32_t zoneIndex, int32_t& numerator,
                                     int32_t& denominator) const = 0;
    // A loop's tune factor as octaves and as the text "%.2f" (into the
    // caller's buffer); -1 without a sample or for a loop outside 0..7.
    virtual int32_t GetZoneLoopTune(int32_t programIndex, int32_t zoneIndex, int32_t loop, float& octaves,
                                    char* text, size_t size) const = 0;
    // The zone's slices: the count (-1 without a sample or table), the first
    // marked one (flag 8: the fixed grid's anchor, which slice edits spare;
    // -1 none), how many carry flag 4, and one's flag 4.
    virtual int32_t GetSliceCount(int32_t programIndex, int32_t zoneIndex) const = 0;
    virtual int32_t GetFirstMarkedSlice(int32_t programIndex, int32_t zoneIndex) const = 0;
    virtual int32_t CountFlaggedSlices(int32_t programIndex, int32_t zoneIndex) const = 0;
    virtual bool SliceHasFlag4(int32_t programIndex, int32_t zoneIndex, int32_t slice) const = 0;
    // The zones that hold a slice table, in zone order; their number.
    virtual int32_t ListZonesWithSlices(int32_t programIndex, std::vector<int32_t>& zones) const = 0;
    // The group of the first zone in list order holding the key and the velocity; -1.
    virtual int32_t FindGroupAtKeyVelocity(int32_t programIndex, int32_t key, int32_t velocity) const = 0;
    // The position of the zone with that id; -1.
    virtual int32_t FindZoneIndexById(int32_t programIndex, int32_t zoneId) const = 0;

    // The min/max overview of a zone's sample; 0 or -1.
    virtual int32_t GetWaveformOverview(BWaveformOverviewRequest& request) = 0;
    // The whole sample from its start over `columns`, the channels merged:
    // one (minimum, maximum) pair per column.
    virtual int32_t GetZoneWaveOverview(int32_t programIndex, int32_t zoneIndex, int32_t columns,
                                        std::vector<float>& pairs) = 0;
    // The amplitude density of a zone's sample, `columns` x `rows`.
    virtual void GetDensityImage(std::vector<float>& out, int32_t programIndex, int32_t zoneIndex, int32_t columns,
                                 int32_t rows, int32_t mode) = 0;
    // What a waveform display of a zone (by its id) needs besides the
    // density: its index, its sample's frames and rate and the boundaries of
    // its regions (the sample's start, the slices, its end). Read under the
    // slot's guard; false without the zone or its sample.
    struct ZoneDisplayInfo {
        int32_t zoneIndex = -1;
        int64_t frames = 0;
        float rate = 0.0f;
        std::vector<int64_t> regions;
    };
    virtual bool GetZoneDisplayInfo(int32_t programIndex, int32_t zoneId, ZoneDisplayInfo& info) = 0;
    // What a wavetable display of a zone (by its id) draws from: the zone's
    // index, its group's source mode, its sample (by serial) and the state of
    // that sample's table set; with level 0..28, that level of every frame
    // copied out, frame after frame. `pending`: the group plays the table set
    // but it is still being made. Read under the slot's guard; false without
    // the zone.
    struct ZoneWavetableInfo {
        int32_t zoneIndex = -1;
        int32_t groupIndex = -1;
        int32_t sourceMode = -1;
        uint64_t sampleSerial = 0;
        bool pending = false;
        int32_t frameCount = 0;
        std::vector<float> level;
    };
    virtual bool GetZoneWavetable(int32_t programIndex, int32_t zoneId, int32_t level, ZoneWavetableInfo& info) = 0;

    // The modulated position 0..1 of parameter `id` of module slot `slot`
    // (-1 none) in the shown group's followed voice, as the editor shows it;
    // -1.0 when nothing recent is known. Each read counts the value down.
    virtual float GetLiveModulationValue(int32_t slot, int32_t id) = 0;
    // The same for a target kind of its own (a step of a step modulator),
    // normalised as parameter `id` (2..476) shows it.
    virtual float GetLiveTargetValue(int32_t slot, int32_t targetKind, int32_t id) = 0;
    // The value modulation source `slot` (0..15 the internal modulators,
    // 16..47 the external sources) last gave its targets in the followed
    // voice of the group: -1..1 for a bipolar source, else 0..1, before any
    // rescaler. False when that group is not the shown one or nothing recent
    // is known; each read counts the value down.
    virtual bool GetModulationInputValue(int32_t programIndex, int32_t groupIndex, int32_t slot, float& value) = 0;
    // Per key, the note-ons the MIDI input has seen and the last one's velocity.
    virtual void GetKeyPresses(uint32_t (&presses)[128], uint8_t (&velocities)[128]) const = 0;

    // The morph display asks the effect in that place for its response. 0
    // when posted, -1 when the display record was busy: one try, no thread
    // waits; the caller asks again later. Any thread.
    virtual int32_t RequestMorphDisplayData(int32_t programIndex, int32_t groupIndex, int32_t slotIndex) = 0;
    // The morph display's magnitudes into out[0..n): past its bins 1e-6;
    // -1 while the effect writes it.
    virtual int32_t GetMorphResponse(int32_t n, double* out) = 0;
    // -1 while the record is busy; else 0 with the record's node table, its
    // count, the own layer's place in it and the morph position.
    virtual int32_t GetMorphResponseNodes(const BDYXResponse::Node** table, int32_t* count, int32_t* source,
                                          float* morph) = 0;

    // The magnitudes of the filter or console equaliser in a slot (a group's
    // insert slot, or with group -1 the chain code's: 1 insert, 20 master,
    // 3..18 the buses) at the display grid's n frequencies
    // (2^(4.4285 + 10 k / n) Hz): 0, or -1 when the slot holds no such
    // object. Read under the slot's guard.
    virtual int32_t GetFilterResponse(int32_t programIndex, int32_t groupIndex, int32_t bus, int32_t slot,
                                      int32_t chainCode, int32_t n, double* out) = 0;

protected:
    ~BPanelQueries() = default;
};

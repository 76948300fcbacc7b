/*
 * Implements the panels' query interface on top of engine parts it refers to but does not own. It
 * keeps no results between calls: a query finds its program and zone anew, or asks the voices,
 * events or morph record, and copies the answer out. The morph methods work as a sequence on one
 * shared record, in which the request clears the curve and stores the address and later calls read
 * it. Failure is told through the return value, commonly -1 or false, and some queries answer 0
 * instead.
 */
#pragma once
// The engine's answers to the panels' queries: read from the rack under the
// slot's guard where an edit could free what is read, from the voice render's
// modulation monitor, the MIDI input's key counts and the morph display record.

#include "engine/face/BPanelQueries.h"

// These types appear here just as references, so declarations are enough; a source file that calls
// into them includes their headers itself.
class BEventStage;
class BProcessingLocks;
class BRackOperations;
class BVoiceRenderer;
class BWaveformOverviews;

class BEnginePanelQueries final : public BPanelQueries {
public:
    // Every member is a reference, so all parts must exist before this object is built and must
    // outlive it.
    struct Parts {
        // The const covers the rack itself: GetProgram still hands out programs that can be
        // changed, so it does not make the patch data read-only.
        const BRackOperations& rack;
        BProcessingLocks& locks;
        BWaveformOverviews& overviews;
        BDYXResponse& morphDisplay;
        BVoiceRenderer& voices;
        const BEventStage& events;
    };
    // Copies the references and not the objects, so the Parts value passed in may be a temporary.
    explicit BEnginePanelQueries(const Parts& parts) : parts_(parts) {}

    int32_t GetZoneValue(int32_t programIndex, int32_t zoneIndex, int32_t code) const override;
    int32_t GetZoneFixedGrid(int32_t programIndex, int32_t zoneIndex, int32_t& numerator,
                             int32_t& denominator) const override;
    int32_t GetZoneLoopTune(int32_t programIndex, int32_t zoneIndex, int32_t loop, float& octaves, char* text,
                            size_t size) const override;
    int32_t GetSliceCount(int32_t programIndex, int32_t zoneIndex) const override;
    int32_t GetFirstMarkedSlice(int32_t programIndex, int32_t zoneIndex) const override;
    int32_t CountFlaggedSlices(int32_t programIndex, int32_t zoneIndex) const override;
    bool SliceHasFlag4(int32_t programIndex, int32_t zoneIndex, int32_t slice) const override;
    int32_t ListZonesWithSlices(int32_t programIndex, std::vector<int32_t>& zones) const override;
    int32_t FindGroupAtKeyVelocity(int32_t programIndex, int32_t key, int32_t velocity) const override;
    int32_t FindZoneIndexById(int32_t programIndex, int32_t zoneId) const override;

    int32_t GetWaveformOverview(BWaveformOverviewRequest& request) override;
    int32_t GetZoneWaveOverview(int32_t programIndex, int32_t zoneIndex, int32_t columns,
                                std::vector<float>& pairs) override;
    void GetDensityImage(std::vector<float>& out, int32_t programIndex, int32_t zoneIndex, int32_t columns,
                         int32_t rows, int32_t mode) override;
    // This query and the next take the zone's uniqueID, while the zone queries above take its list
    // index. The two are not interchangeable.
    bool GetZoneDisplayInfo(int32_t programIndex, int32_t zoneId, ZoneDisplayInfo& info) override;
    bool GetZoneWavetable(int32_t programIndex, int32_t zoneId, int32_t level, ZoneWavetableInfo& info) override;

    float GetLiveModulationValue(int32_t slot, int32_t id) override;
    float GetLiveTargetValue(int32_t slot, int32_t targetKind, int32_t id) override;
    bool GetModulationInputValue(int32_t programIndex, int32_t groupIndex, int32_t slot, float& value) override;
    void GetKeyPresses(uint32_t (&presses)[128], uint8_t (&velocities)[128]) const override;

    // Returns -1 when the record is held elsewhere, and nothing has been changed then; the caller
    // repeats the request.
    int32_t RequestMorphDisplayData(int32_t programIndex, int32_t groupIndex, int32_t slotIndex) override;
    int32_t GetMorphResponse(int32_t n, double* out) override;
    int32_t GetFilterResponse(int32_t programIndex, int32_t groupIndex, int32_t bus, int32_t slot, int32_t chainCode,
                              int32_t n, double* out) override;
    int32_t GetMorphResponseNodes(const BDYXResponse::Node** table, int32_t* count, int32_t* source,
                                  float* morph) override;

private:
    Parts parts_;
};

// A zone's envelopes in the second-generation text patch: one joined list of
// records, each opened by its "index" pair. Points come as numbered pairs;
// the other settings carry over from one record to the next.

#include "formats/patch/Ts2ObjectReaders.h"

#include "engine/patch/BGroup.h"
#include "engine/patch/BZone.h"
#include "engine/patch/BZoneLevelEnv.h"
#include "engine/patch/StoredNames.h"
#include "formats/patch/LegacyValueConversions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Until a record gives its own, the settings of a new envelope.
struct HeldEnvelope {
    int32_t modulatorSlot = -1;
    int32_t loopStart = 0;
    int32_t loopLength = 0;
    uint8_t loopOn = 0;
    uint8_t followsSpeed = 1;
    int32_t target = -1; // none read yet
    KeptName unknownTarget;
    int32_t targetIndex = 255;
};

// Point k of the list, which grows to hold it; null for an index no envelope holds.
BZoneEnvPoint* PointAt(std::vector<BZoneEnvPoint>& points, int32_t k)
{
    if (k < 0 || k >= BZoneLevelEnv::kMaxPoints) {
        LogLegacyDrop("zone envelope point out of range", "point", std::to_string(k).c_str());
        return nullptr;
    }
    if (points.size() <= static_cast<size_t>(k))
        points.resize(static_cast<size_t>(k) + 1);
    return &points[static_cast<size_t>(k)];
}

bool PointReal(const char* text, float& field)
{
    double v = 0.0;
    if (!ReadTs2Real(text, v) || v > 3.0e38 || v < -3.0e38) {
        LogLegacyDrop("not a finite number", "zone envelope point", text);
        return false;
    }
    field = static_cast<float>(v);
    return true;
}

void StoreEnvelope(BZone& zone, int64_t index, const std::vector<BZoneEnvPoint>& points, const HeldEnvelope& held)
{
    BZoneLevelEnv* envelope = index >= 0 && index < BZone::kLevelEnvelopes
                                  ? zone.GetLevelEnvelope(static_cast<int32_t>(index))
                                  : nullptr;
    if (envelope == nullptr) {
        LogLegacyDrop("zone envelope index out of range", "index", std::to_string(index).c_str());
        return;
    }
    if (!envelope->SetPoints(points.data(), static_cast<int32_t>(points.size())))
        LogLegacyDrop("zone envelope points not stored", "index", std::to_string(index).c_str());
    // The slot names one of the group's external modulators.
    int32_t slot = held.modulatorSlot;
    if (slot < -1 || slot >= BGroup::kExternalModulators) {
        LogLegacyDrop("zone envelope modulator out of range", "extModIdx", std::to_string(slot).c_str());
        slot = -1;
    }
    envelope->target = static_cast<int16_t>(slot);
    envelope->loopStart = held.loopStart;
    envelope->loopLength = held.loopLength;
    envelope->loopOn = held.loopOn;
    envelope->firstFlag = held.followsSpeed;
    envelope->parameterId = held.target;
    envelope->unknownTargetName = held.unknownTarget;
    envelope->envelopeByte = static_cast<uint8_t>(held.targetIndex);
}

} // namespace

int32_t ReadTs2ZoneEnvelopes(BZone& zone, const Ts2AttrList& list)
{
    if (!zone.HasSample())
        return 0;
    for (BZoneLevelEnv& envelope : zone.levelEnvelopes)
        envelope.Reset();
    HeldEnvelope held;
    std::vector<BZoneEnvPoint> points;
    int64_t index = 0;
    bool open = false; // pairs before the first "index" belong to no envelope
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        int64_t next = 0;
        if (s.Int("index", next)) {
            if (open && next != index) {
                StoreEnvelope(zone, index, points, held);
                points.clear();
            }
            index = next;
            open = true;
        }
        s.Int("extModIdx", held.modulatorSlot);
        s.Int("loopStart", held.loopStart);
        s.Int("loopLength", held.loopLength);
        s.Flag("loopActive", held.loopOn);
        s.Flag("speedLock", held.followsSpeed);
        std::string target;
        if (s.Text("target", target))
            held.target = ReadTargetName(target, held.unknownTarget, nullptr);
        s.Int("targetIdx", held.targetIndex);
        int32_t k = 0;
        if (const char* v = s.TakeNumbered("x", k))
            if (BZoneEnvPoint* p = PointAt(points, k))
                p->position = static_cast<int32_t>(std::clamp<long long>(std::strtoll(v, nullptr, 10), 0, INT32_MAX));
        if (const char* v = s.TakeNumbered("y", k))
            if (BZoneEnvPoint* p = PointAt(points, k))
                PointReal(v, p->value);
        if (const char* v = s.TakeNumbered("c", k))
            if (BZoneEnvPoint* p = PointAt(points, k))
                PointReal(v, p->curve);
        if (!open)
            points.clear();
    });
    if (open)
        StoreEnvelope(zone, index, points, held);
    return consumed;
}

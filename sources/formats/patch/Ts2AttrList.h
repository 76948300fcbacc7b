#pragma once
// The parameters of one element of a version-2 text patch, as the grammar hands
// them to the object readers. Names and values point into the load's string pool,
// which outlives every list; the lists themselves belong to whoever receives them.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// No member initialisers: the grammar keeps pairs on its value stack.
struct Ts2Attr {
    const char* name;
    const char* value;
};

struct Ts2AttrList {
    // The element's index, or the kind code of a modulator or effect kind list.
    int32_t number = 0;
    std::vector<Ts2Attr> attrs;

    void Add(const char* name, const char* value) { attrs.push_back(Ts2Attr{name, value}); }
    // The value of the last pair of that name (a later pair wins), or null.
    const char* Find(const char* name) const
    {
        for (auto it = attrs.rbegin(); it != attrs.rend(); ++it)
            if (std::strcmp(it->name, name) == 0)
                return it->value;
        return nullptr;
    }
};

// One list per Target element, in document order.
using Ts2Targets = std::vector<std::unique_ptr<Ts2AttrList>>;

// Kind codes carried in the number of a modulator or effect kind list.
enum Ts2KindCode : int32_t {
    kTs2KindLFO = 20,
    kTs2KindEnvelope = 21,
    kTs2KindEnvFollow = 22,
    kTs2KindArpegg = 23,
    kTs2KindGlide = 24,
    kTs2KindFilter = 25,
    kTs2KindCompressor = 26,
    kTs2KindLimiter = 27,
    kTs2KindGainer = 28,
    kTs2KindInverter = 29,
    kTs2KindDyx = 30,
    kTs2KindSurroundPanner = 31,
    kTs2KindLoFi = 32,
    kTs2KindDistortion = 33,
    kTs2KindGrindle = 34,
    kTs2KindRotator = 35,
    kTs2KindChimer = 36,
    kTs2KindCabinet = 37,
    kTs2KindShaper = 38,
    kTs2KindStereo = 39,
    kTs2KindChorus = 40,
    kTs2KindFlanger = 41,
    kTs2KindPhaser = 42,
    kTs2KindReverb = 43,
    kTs2KindDelay = 44,
    kTs2KindSendLevels = 45,
    kTs2KindIRC = 46,
};

// The codes a list is dispatched with.
enum Ts2ObjectCode : int32_t {
    kTs2ObjectEffect = 1,
    kTs2ObjectIntMod = 2,
    kTs2ObjectExtMod = 3,
    kTs2ObjectPresetTable = 4,
    kTs2ObjectStartCriteria = 5,
    kTs2ObjectPlaybackMode = 6,
    kTs2ObjectLoop = 7,
    kTs2ObjectSample = 8,
    kTs2ObjectParameters = 9,
    kTs2ObjectSlices = 10,
    kTs2ObjectZoneEnvelopes = 11,
    kTs2ObjectVoiceGroup = 12,
    kTs2ObjectPlayPosOffset = 13,
    kTs2ObjectLoopOffset = 14,
    kTs2ObjectOutput = 15,
    kTs2ObjectScript = 16,
    kTs2ObjectAutomation = 17,
    kTs2ObjectMorphGroup = 18,
    kTs2ObjectMorphMap = 19,
};

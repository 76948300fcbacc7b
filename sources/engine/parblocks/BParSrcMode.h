#pragma once
// The source-mode settings of a group: which playback machine renders its
// zones and the settings of each machine. A member of the group; the group's
// reset fills it.

#include "engine/parblocks/BNoteValue.h"
#include "engine/parblocks/BParBlock.h"
#include "engine/parblocks/BParSoundObj.h"
#include "engine/sync/LiveValue.h"

class BProgram;

class BParSrcMode : public BParBlock<14, 260, 256, 257, 258, 259>, public BParSoundObj
{
public:
    enum Mode : int32_t {
        kSampler = 0,
        kToneMachine = 1,
        kWavetable = 2,
        kTimeMachine = 3,
        kDFD = 4,
        kBeatMachine = 5,
        kTimeMachine2 = 6,
        kS1200Machine = 7,
        kMP60Machine = 8,
        kDuvuDuzavudEvu = 9,
        kLastMode = 9,
    };
    static constexpr int32_t kLastFormType = 13;
    static constexpr int32_t kLastQuality = 3;

    // Sets up the speed note value only (free, 0..8, reference 1000 ms).
    BParSrcMode();
    // The values of a group's reset.
    void SetDefaults();
    void ValidateForWrite() const override;

    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    // Older files: the duvu duzavud evu values change meaning and range.
    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;
    // Only native sample files stream from disk: a group of the program that
    // streams and has a zone on another kind of file plays from memory. Run
    // once the group's zones are read.
    void PlayFromMemoryUnlessStreamable(const BProgram* program, int32_t groupIndex);
    // A beat machine with its "Internal Trigger" switch on: the program's
    // slice script plays its slices one note each. Voice starts ask while a
    // panel may turn the switch.
    bool TriggersSlicesInternally() const { return sourceMode == kBeatMachine && !ReadLive(internalTrigger); }
    // The system parameters such a slice note carries: 1000 + the group
    // index and 1000 + the slice index.
    static constexpr int32_t kSliceNoteTagBase = 1000;

    int32_t sourceMode = kSampler;
    float unstoredValueA = 0.0f;
    float sourceLoad = 0.0f;  // processor load while the group sounds, -1 = none
    float unstoredValueB = 0.0f;
    float smooth = 0.0f;
    float speed = 0.0f;
    BNoteValueSpeed speedSync;
    bool hiQuality = false;
    bool dcFilter = false;
    float formant = 0.0f;
    float form = 0.0f;
    float position = 0.0f;
    float phase = 0.0f;
    float phaseRandom = 0.0f;
    int32_t formType = 0;  // 0..13
    int32_t quality = 0;   // 0..3
    bool wavetableSwitch = false;
    float inharmonic = 0.0f;
    float grain = 0.0f;  // milliseconds
    bool legato = false;
    bool speedLock = false;
    float sliceAttack = 0.0f;   // milliseconds
    float sliceRelease = 0.0f;  // milliseconds
    bool internalTrigger = false;  // held inverted: true = the switch is off
    bool transientCopy = false;
    int32_t transientSize = 0;  // samples
    int32_t option534 = 0;
    int32_t option536 = 0;  // 1..5
    bool hqMode = false;
    bool option538 = false;
    float envelopeOrder = 0.0f;
    float formantShift = 0.0f;
};

#pragma once
// Root of every modulator (LFOs, envelopes, step modulator, envelope follower,
// glide, external sources, zone envelopes). A modulator renders one value per
// 32-sample control tick; its targets are entries inside the object
// (BContModTargets<X,N>), which the target pass walks to write the modulated
// values of the destinations. The group holds modulators through this class;
// the target passes are the modulators' own (engine/modulation).

#include "engine/units/BSoundObj.h"
#include "engine/units/BContModTarget.h"
#include "engine/units/BSoundObj.h"
#include "memory/BHeapMem.h"

#include <cstdint>

class BEngine;
class BParModBase;

// A modulator's running position as its kind understands it: a cycle phase,
// or an envelope's level with its stage and position words.
struct BModPhase {
    double value = 0.0;
    uint32_t words[3] = {};
};

// Where a target pass writes: one row of control values per destination
// number (16 x target id + sub-slot), valid for the current render only. The
// voice render's slot table implements it.
class BModDestinations {
public:
    // The row of a destination written earlier in this render, and whether it
    // holds one value throughout; null when nothing wrote it yet.
    virtual float* FindWritten(int32_t destination, bool& constant) = 0;
    virtual void SetConstant(int32_t destination, bool constant) = 0;
    // A fresh row for a destination not written yet in this render; null when
    // no row is left (the destination then stays unmodulated).
    virtual float* StartRow(int32_t destination, bool constant) = 0;
    // The unmodulated value the first writer of a destination starts from.
    virtual float GetBaseValue(int32_t targetId, int32_t subSlot) = 0;
    // The target count of the modulator with group slot `slot`, 0 when the
    // slot is outside 0..47 or has none: an entry of id 21 feeds that many
    // destinations.
    virtual int32_t GetModulatorTargetCount(int32_t slot) = 0;
    // Scratch of one row that no destination uses.
    virtual float* GetSpareRow() = 0;
    // The first value repeats the tick the previous render ended in: steps
    // with a state of their own (a shape script's glide) ran it already.
    virtual bool RepeatsTickInProgress() const { return false; }

protected:
    ~BModDestinations() = default;
};

class BEnvelopeBase;

class BContMod : public BSoundObj {
public:
    // Capability bits.
    static constexpr uint32_t kLfoInputs = 0x01;
    static constexpr uint32_t kEnvelopeInputs = 0x02;
    static constexpr uint32_t kZoneEnvelope = 0x04;
    static constexpr uint32_t kStepValueInputs = 0x08;
    static constexpr uint32_t kGlide = 0x10;
    static constexpr uint32_t kNeedsVoiceAudio = 0x20;
    static constexpr uint32_t kFrequencyInput = 0x40;
    static constexpr uint32_t kShareable = 0x80;
    static constexpr uint32_t kMultiStage = 0x100;

    // Answer kinds: the general one asks the virtual functions.
    static constexpr uint8_t kGeneralAnswers = 0;
    static constexpr uint8_t kExternalAnswers = 1;
    static constexpr uint8_t kAhdsrAnswers = 2;

    // The shared output: 1024 values, then the count written and the stamp
    // of the block that wrote them.
    static constexpr int32_t kSharedValues = 1024;
    static constexpr int32_t kSharedCountWord = 1024;
    static constexpr int32_t kSharedStampWord = 1025;
    // The block clock where the last render of the shared output ended.
    static constexpr int32_t kSharedEndWord = 1026;
    static constexpr uint32_t kSharedBufferBytes = (kSharedValues + 3) * sizeof(float);

    // The output buffer takes its memory from the engine pool.
    BContMod();
    ~BContMod() override = default;

    // Stores the control rate and forgets the voice copies.
    void SetValue(float value) override;
    // Copies `disabled`, marks the state as copied and, when both have the same
    // number of entries, each entry's amount, the carried option bit and, for
    // a voice's copy, shaping steps the group module has changed.
    void CopyState(const BSoundObj& other) override;
    // A voice's copy of a chain takes the steps of `from` when they differ,
    // with their start registers, and starts its note on them.
    static void TakeChainSteps(BContModTargetChain& copy, const BContModTargetChain& from);
    // Same type code and same group object.
    bool IsSameKind(const BSoundObj& other) const override;

    // Runs continuously (the frequency-driven kinds).
    virtual bool IsActive() const { return false; }
    // The envelope this is, without a cast's walk up the class chain (the
    // block's input check asks every block).
    virtual BEnvelopeBase* AsEnvelope() { return nullptr; }
    // Writes `count` values, one per control tick.
    virtual void Render(float* output, int32_t count) = 0;
    virtual void SetPhase(const BModPhase& phase) = 0;
    virtual void GetPhase(BModPhase& phase) = 0;
    virtual void ReservedFirst() {}
    // A value the source holds besides its output (an external source's next
    // value); 0 for the others.
    virtual float GetAuxValue() const { return 0.0f; }
    // The output does not change in this block: nothing needs rendering and
    // GetConstantOutput gives it.
    virtual bool IsOutputConstant() const { return false; }
    // The values about to be rendered are all equal.
    virtual bool IsOutputConstantHeld() const { return false; }
    virtual float GetConstantOutput() const { return 0.0f; }
    virtual void ReservedSecond() {}
    // Note start at sample offset `offset`: back to the start state.
    virtual void ClearRetrigger(int32_t offset) { stateCopied = 0; }
    // Note end at sample offset `offset`.
    virtual void NoteOff(int32_t offset) {}
    virtual bool IsFinished() const { return true; }
    // A voice runs the modulator only while this holds.
    virtual bool ShouldRun() const { return true; }
    // Takes the running phase and rate state of a modulator of the same kind.
    virtual void CopyPhaseState(const BContMod& other) = 0;
    // Runs on over `ticks` control ticks that nothing rendered (a shared
    // output between notes); only the frequency-driven kinds move.
    virtual void SyncToTime(uint32_t ticks) {}
    virtual int32_t GetTargetCount() const = 0;
    // Writes {first entry, count} into `span` and returns it.
    virtual BContModTargetSpan& GetTargets(BContModTargetSpan& span) = 0;

    // Copies target id, sub-index, options, the reserved bytes and the amount of
    // the block's assignments below its count into the entries.
    void FillTargets(const BParModBase& block);
    // Copies the amounts and invert switches of the assignments below the
    // block's count (what may change while the entries still fit).
    void UpdateTargetAmounts(const BParModBase& block);
    // Whether every entry still names what the block's assignment at its
    // position names: same id, same sub-index for the indexed ids and the same
    // identity option bits.
    bool TargetsMatch(const BParModBase& block);
    void SetTargetEngine(BEngine* engine);
    // On: allocates the shared output (stamp and count cleared) unless held and
    // marks the modulator shared. Off: frees it and unshares. Returns 0, or 1
    // when the memory could not be had (the modulator stays unshared).
    int32_t SetSharedOutput(bool on);
    // The shared output's memory, allocated (stamp and count cleared) only
    // when the modulator holds none, so that voices reading it see nothing
    // change. Returns 0, or 1 when the memory could not be had.
    int32_t EnsureSharedBuffer();

    // The target pass of one render over `count` control values: each
    // assigned entry's chain takes the destination's current value (the base
    // value for the first writer), the modulator's value (output[j], or the
    // constant output when `output` is null) and the amount (modulated by
    // another modulator when that wrote the entry's intensity), and its result
    // replaces the destination's value j. A destination stays one value per
    // render while every writer is constant. Allocates nothing.
    void ApplyTargets(const float* output, int32_t count, bool outputConstant, BModDestinations& destinations);
    // The same pass over destinations of a known type (BContModTargetPass.h);
    // `constantOutput` is GetConstantOutput(), read only when `output` is null.
    template <class Destinations>
    void ApplyTargetsTo(const float* output, int32_t count, bool outputConstant, Destinations& destinations,
                        float constantOutput);

    BContMod* prototype;  // the group object a voice copy was made from
    int32_t slotPosition = -1;
    BHeapMem outputBuffer;
    float* sharedBuffer = nullptr;
    int32_t voiceCopies = 0;
    // Frames by which the last control period of the voice's latest render
    // reaches past that render: the next render's first frames still belong
    // to that tick, whose value is lastOutput.
    int32_t blockPadding = 0;
    float lastOutput = 0.0f;
    uint8_t sharedOutput = 0;
    uint8_t stateCopied = 0;
    uint32_t capabilityFlags = 0;
    uint8_t awaitingValue = 0;
    // Which kind's run and held answers the voice render may read without
    // their virtual calls (ModulatorAnswers.h); set by the constructors.
    uint8_t answerKind = 0;
    // How the voice render may replay this copy's last pass (kReplayNone,
    // kReplayHeld, kReplayIdle), and the edit stamp it was made under.
    uint8_t replayKind = 0;
    uint32_t replayStamp = 0;

    static constexpr uint8_t kReplayNone = 0;
    static constexpr uint8_t kReplayHeld = 1;
    static constexpr uint8_t kReplayIdle = 2;

    // The voice render's target pass of a held output. Answers whether it
    // was a held pass that changed no entry, which the next render may
    // replay.
    template <class Destinations>
    bool ApplyHeldTargetsTo(int32_t count, Destinations& destinations, float constantOutput);
    // Writes the rows of such a pass again without its checks, for a render
    // where everything the pass read stands as it stood then.
    template <class Destinations>
    void ReplayHeldPass(int32_t count, Destinations& destinations);

protected:
    // The entries as GetTargets gives them, without its virtual call: the
    // target passes ask every block.
    BContModTargetSpan TargetSpan()
    {
        BContModTargetSpan span;
        if (targetCount < 0)
            return GetTargets(span);
        span.entries = reinterpret_cast<BContModTarget*>(reinterpret_cast<char*>(this) + targetsOffset);
        span.count = targetCount;
        return span;
    }
    // Where the entries lie inside the object, set by the class that holds
    // them; a count of -1 leaves TargetSpan to GetTargets.
    int32_t targetsOffset = 0;
    int32_t targetCount = -1;

    // The pass of a held output over entries without steps, fan-out or a
    // modulated intensity, onto rows that stay one value, when every entry
    // meets the very inputs of its last evaluation: each writes that
    // evaluation's result again, without the whole pass's look-ups. False,
    // having written nothing, for any other pass.
    // `settled` (when given) tells whether the pass left every entry as it
    // found it.
    template <class Destinations>
    bool RunHeldPass(float constantOutput, int32_t count, Destinations& destinations, bool* settled = nullptr);
    template <class Destinations>
    void RunTargetPass(const float* output, int32_t count, bool outputConstant, Destinations& destinations,
                       float constantOutput);

    // A voice copy: every field but the output buffer, which stays with the
    // group object (the copy reads the shared output through sharedBuffer).
    BContMod(const BContMod& other);
};

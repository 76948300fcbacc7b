#pragma once
// A preset holds one piece of an instrument or of the rack (an effect, a
// chain, a modulator, a shape, a source mode, a script, a snapshot) so that it
// can be saved from one place and applied to another. The objects live for one
// save or one apply, on the editing thread inside the caller's suspension of
// the slot (or of the engine for output-level targets).
//
// Applying reads the whole body into a staged copy and checks every target
// (each selected group, or each linked bus) before any of them changes: a bad
// file or a refused target leaves the engine as it was.

#include "formats/serialization/BSerError.h"
#include "formats/serialization/BSerializable.h"

#include <cstdint>
#include <memory>
#include <vector>

class BBank;
class BEngine;
class BGroup;
class BParFX;
class BPath;
class BProgram;

inline constexpr const char* kPresetNotAllowedMessage = "This preset is not allowed here!";
inline constexpr const char* kPresetTextMisfitMessage = "this preset is not allowed here!";
inline constexpr const char* kPresetUnreadableMessage = "Could not read preset";
inline constexpr const char* kPresetSaveFailedMessage = "could not save preset";
inline constexpr const char* kPresetTessaro1BusMessage =
    "This preset has been saved with a Tessaro 1 and cannot be applied to the buses. Please re-save the preset "
    "with the current version and try again!";

// A target that does not take the preset; a wrong value of the file itself is
// a plain SER::BWrongValue.
class PresetRefused : public SER::BWrongValue {};

class Preset : public SER::BSerializable {
public:
    enum Kind : int32_t {
        kInsertFX = 0,
        kSendFX = 1,
        kIntMod = 2,
        kTable = 3,
        kSrcMode = 4,
        kInsertFXChain = 5,
        kSendFXChain = 6,
        kScript = 7,
        kMultiScript = 8,
        kSnapshot = 9,
    };
    // Bits of GetTargetLevels.
    static constexpr int32_t kLevelGroup = 1;
    static constexpr int32_t kLevelInstrument = 2;
    static constexpr int32_t kLevelRack = 4;
    // Bits of the placement mask.
    static constexpr uint8_t kPlaceGroup = 1;
    static constexpr uint8_t kPlaceInstrumentChain = 2;
    static constexpr uint8_t kPlaceSend = 4;
    static constexpr uint8_t kPlaceOutput = 8;

    static constexpr uint16_t kChunkId = 48;
    static constexpr uint16_t kVersion = 1;
    // Program indexes from here on address output channel index - 8192.
    static constexpr int32_t kOutputBase = 8192;
    // Instrument-level chain selectors.
    static constexpr int32_t kInsertChain = 1;
    static constexpr int32_t kFirstBusChain = 3;
    static constexpr int32_t kLastBusChain = 18;
    static constexpr int32_t kMasterChain = 20;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }
    bool IsStructured() const override { return false; }
    void OnBeforeWrite(PatchStreamContext* context) override { PrepareWrite(context); }
    void OnAfterWrite(PatchStreamContext*) override { FinishWrite(); }

    // The stored bytes, then the body once into a staged copy; then every
    // target is checked, and only then each is prepared, takes the copy and is
    // rebuilt. Throws SER::BUnknownVersion, SER::BWrongValue (a target refuses)
    // or a stream error; nothing has changed then.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) final;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) final;

    virtual uint8_t ContainsSurroundPanner() { return 0; }
    virtual uint8_t GetPlacementMask() { return 0; }
    virtual int32_t GetTargetLevels() const = 0;
    // Checks the target before a save; false cancels it (some kinds explain
    // why in a message first).
    virtual bool CanSave() { return true; }
    // Throws SER::BWrongValue when the content does not fit the target the
    // descriptor names now. Changes nothing.
    virtual void CheckTarget(uint8_t containsSurround, uint8_t placementMask) = 0;
    // Readies the checked target for the staged content.
    virtual void PrepareTarget(uint8_t, uint8_t) {}
    // Reads the body into the staged copy.
    virtual void ReadBody(OV::GP::Stream& stream, PatchStreamContext* context) = 0;
    // Puts the staged copy into the prepared target.
    virtual void TakeOverBody() = 0;
    virtual void FinishApply(PatchStreamContext*) {}
    virtual void PrepareWrite(PatchStreamContext*) {}
    virtual void WriteBody(OV::GP::Stream& stream, PatchStreamContext* context) = 0;
    virtual void FinishWrite() {}

    // The staged content's own claims; the effect kinds answer for what they
    // read, so that a file's stored bytes cannot place an effect where it may
    // not go.
    virtual uint8_t StagedSurroundPanner() const { return 0; }
    virtual uint8_t StagedPlacementMask() const { return 0xFF; }

    bool IsGroupLevel() const { return groupIndex >= 0; }
    bool IsOutputLevel() const { return groupIndex < 0 && programIndex >= kOutputBase; }
    bool IsInstrumentLevel() const { return !IsGroupLevel() && !IsOutputLevel(); }

    BEngine* engine = nullptr;
    int32_t programIndex = 0;
    int32_t groupIndex = -1;
    int32_t slotIndex = 0;
    int32_t subIndex = 0;
    uint8_t saveSamples = 0;
    uint8_t compressSamples = 0;

protected:
    Preset() = default;

    BBank* Rack() const;
    BProgram* Program() const;
    BGroup* Group() const;
    // Throws SER::BWrongValue.
    BProgram& RequireProgram() const;
    BGroup& RequireGroup() const;
    [[noreturn]] static void Refuse();

private:
    // The descriptors the stored body goes to: every selected group, every
    // linked bus, or the one target.
    struct Target {
        int32_t groupIndex;
        int32_t subIndex;
    };
    std::vector<Target> CollectTargets() const;
};

class PresetImpl : public Preset {
public:
    // The effect kinds' PrepareWrite: with saveSamples, the impulse responses
    // of the convolution effects among `effects` that can be found are copied
    // into "IR Samples" below the folder the context writes to.
    void SaveIRSamples(const std::vector<BParFX*>& effects, PatchStreamContext* context);
};

// A kind whose body is one object record of an engine object.
class BSerializablePreset : public PresetImpl {
public:
    // The object the descriptor addresses; null when there is none.
    virtual SER::BSerializable* GetTarget() = 0;
    // The staged copy the body is read into.
    virtual SER::BSerializable& GetStaged() = 0;

    void ReadBody(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void WriteBody(OV::GP::Stream& stream, PatchStreamContext* context) override;
};

// A new preset of the kind with the descriptor stored, or null for an unknown kind.
std::unique_ptr<Preset> CreatePreset(BEngine* engine, int32_t kind, int32_t programIndex, int32_t groupIndex,
                                     int32_t slotIndex, int32_t subIndex, bool saveSamples, bool compressSamples);

// A message with an OK button (icons of gp/MessageBox.h).
void ShowPresetMessage(const char* text, int32_t icon);

// Where an effect of the type may be applied (the placement bits above).
uint8_t GetEffectPlacementMask(int32_t effectType);

// Whether the sample a path names cannot be had: a plain file that does not
// exist, or an item of a monolith whose container cannot be opened or does not
// list it.
bool IsSampleReferenceUnavailable(const BPath& path);

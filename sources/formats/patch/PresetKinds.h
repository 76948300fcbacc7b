#pragma once
// The ten preset kinds (CreatePreset builds them). Each resolves its target
// from the descriptor, checks it without changing it, and takes over a staged
// copy of what the file held.

#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParModBase.h"
#include "engine/parblocks/BParScript.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/parblocks/BParameterArraySer.h"
#include "formats/patch/Preset.h"

#include <memory>

class BInsertBus;
class BParScript;
class BSnapshot;

// Effect slots: group insert chain, an instrument chain, or an output channel.
class InsertFXPreset : public BSerializablePreset {
public:
    InsertFXPreset();
    ~InsertFXPreset() override;

    int32_t GetTargetLevels() const override { return kLevelGroup | kLevelInstrument | kLevelRack; }
    uint8_t ContainsSurroundPanner() override;
    uint8_t GetPlacementMask() override;
    bool CanSave() override;
    void CheckTarget(uint8_t containsSurround, uint8_t placementMask) override;
    void PrepareTarget(uint8_t containsSurround, uint8_t placementMask) override;
    void TakeOverBody() override;
    void FinishApply(PatchStreamContext* context) override;
    void PrepareWrite(PatchStreamContext* context) override;
    uint8_t StagedSurroundPanner() const override;
    uint8_t StagedPlacementMask() const override;

    SER::BSerializable* GetTarget() override { return TargetEffect(); }
    SER::BSerializable& GetStaged() override { return *staged_; }

    // The slot array of the chain the descriptor names (group or instrument
    // level); null when there is none.
    BParameterArraySer<BParFX, 8>* TargetChain() const;
    // The block in the target slot; null for an empty or missing slot.
    BParFX* TargetEffect() const;

private:
    std::unique_ptr<BParFX> staged_;
};

class SendFXPreset : public BSerializablePreset {
public:
    SendFXPreset();
    ~SendFXPreset() override;

    int32_t GetTargetLevels() const override { return kLevelInstrument; }
    uint8_t GetPlacementMask() override;
    bool CanSave() override;
    void CheckTarget(uint8_t containsSurround, uint8_t placementMask) override;
    void PrepareTarget(uint8_t containsSurround, uint8_t placementMask) override;
    void TakeOverBody() override;
    void FinishApply(PatchStreamContext* context) override;
    void PrepareWrite(PatchStreamContext* context) override;
    uint8_t StagedPlacementMask() const override;

    SER::BSerializable* GetTarget() override { return TargetEffect(); }
    SER::BSerializable& GetStaged() override { return *staged_; }
    BParFX* TargetEffect() const;

private:
    std::unique_ptr<BParFX> staged_;
};

class InsertFXChainPreset : public PresetImpl {
public:
    InsertFXChainPreset();
    ~InsertFXChainPreset() override;

    int32_t GetTargetLevels() const override { return kLevelGroup | kLevelInstrument; }
    uint8_t ContainsSurroundPanner() override;
    uint8_t GetPlacementMask() override;
    // A selector that names no chain has nothing to save.
    bool CanSave() override { return GetChain() != nullptr; }
    void CheckTarget(uint8_t containsSurround, uint8_t placementMask) override;
    void ReadBody(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void TakeOverBody() override;
    void FinishApply(PatchStreamContext* context) override;
    void PrepareWrite(PatchStreamContext* context) override;
    void WriteBody(OV::GP::Stream& stream, PatchStreamContext* context) override;
    uint8_t StagedSurroundPanner() const override;
    uint8_t StagedPlacementMask() const override;

    // The group's chain, or the instrument chain `subIndex` names; null when none.
    BParameterArraySer<BParFX, 8>* GetChain() const;

private:
    std::unique_ptr<BParameterArraySer<BParFX, 8>> staged_;
};

class SendFXChainPreset : public PresetImpl {
public:
    SendFXChainPreset();
    ~SendFXChainPreset() override;

    int32_t GetTargetLevels() const override { return kLevelInstrument; }
    uint8_t GetPlacementMask() override;
    bool CanSave() override { return Program() != nullptr; }
    void CheckTarget(uint8_t containsSurround, uint8_t placementMask) override;
    void ReadBody(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void TakeOverBody() override;
    void FinishApply(PatchStreamContext* context) override;
    void PrepareWrite(PatchStreamContext* context) override;
    void WriteBody(OV::GP::Stream& stream, PatchStreamContext* context) override;

private:
    std::unique_ptr<BParameterArraySer<BParFX, 8>> staged_;
};

// Internal modulator `slotIndex` of the group; its targets stay when one is applied.
class IntModPreset : public PresetImpl {
public:
    IntModPreset();
    ~IntModPreset() override;

    int32_t GetTargetLevels() const override { return kLevelGroup; }
    bool CanSave() override;
    void CheckTarget(uint8_t containsSurround, uint8_t placementMask) override;
    void PrepareTarget(uint8_t containsSurround, uint8_t placementMask) override;
    void ReadBody(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void TakeOverBody() override;
    void FinishApply(PatchStreamContext* context) override;
    void WriteBody(OV::GP::Stream& stream, PatchStreamContext* context) override;

    BParInternalMod* TargetModulator() const;

private:
    std::unique_ptr<BParInternalMod> staged_;
    // The routing of the modulator being replaced.
    std::unique_ptr<BParModBase> heldTargets_;
    uint8_t targetsSaved_ = 0;
};

// The shape of assignment `subIndex` of modulator `slotIndex` (internal 0..15,
// external 16..47) of the group.
class TablePreset : public PresetImpl {
public:
    TablePreset();
    ~TablePreset() override;

    int32_t GetTargetLevels() const override { return kLevelGroup; }
    bool CanSave() override;
    void CheckTarget(uint8_t containsSurround, uint8_t placementMask) override;
    void ReadBody(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void TakeOverBody() override;
    void FinishApply(PatchStreamContext* context) override;
    void WriteBody(OV::GP::Stream& stream, PatchStreamContext* context) override;

    // The modulator block, and whether its routing counts as assigned.
    BParModBase* TargetModulator(bool* active = nullptr) const;
    BModAssignment* TargetAssignment() const;

private:
    // The shape record as read; taken over per target.
    std::vector<uint8_t> record_;
    int32_t byteOrder_ = 1;
};

class SrcModePreset : public BSerializablePreset {
public:
    SrcModePreset();
    ~SrcModePreset() override;

    int32_t GetTargetLevels() const override { return kLevelGroup; }
    bool CanSave() override { return GetTarget() != nullptr; }
    void CheckTarget(uint8_t containsSurround, uint8_t placementMask) override;
    void PrepareTarget(uint8_t containsSurround, uint8_t placementMask) override;
    void TakeOverBody() override;
    void FinishApply(PatchStreamContext* context) override;

    SER::BSerializable* GetTarget() override;
    SER::BSerializable& GetStaged() override { return *staged_; }

    int32_t previousSourceMode = 0;

private:
    std::unique_ptr<BParSrcMode> staged_;
};

// A script slot's preset: the stored block of the slot the kind addresses,
// saved only once its edits are applied.
class ScriptSlotPreset : public BSerializablePreset {
public:
    ScriptSlotPreset();
    ~ScriptSlotPreset() override;

    bool CanSave() override;
    void CheckTarget(uint8_t containsSurround, uint8_t placementMask) override;
    void TakeOverBody() override;

    SER::BSerializable* GetTarget() override { return TargetScript(); }
    SER::BSerializable& GetStaged() override { return *staged_; }
    virtual BParScript* TargetScript() const = 0;

protected:
    virtual const char* ApplyFirstMessage() const = 0;

private:
    std::unique_ptr<BParScript> staged_;
};

// Script slot `slotIndex` of the instrument (0..4, the stored ones).
class ScriptPreset : public ScriptSlotPreset {
public:
    static constexpr const char* kApplyFirstMessage = "Could not save preset - please apply first";

    int32_t GetTargetLevels() const override { return kLevelInstrument; }
    void PrepareTarget(uint8_t containsSurround, uint8_t placementMask) override;
    void FinishApply(PatchStreamContext* context) override;
    void PrepareWrite(PatchStreamContext* context) override;
    BParScript* TargetScript() const override;

protected:
    const char* ApplyFirstMessage() const override { return kApplyFirstMessage; }
};

// Script slot `slotIndex` of the rack.
class MultiScriptPreset : public ScriptSlotPreset {
public:
    static constexpr const char* kApplyFirstMessage = "could not save preset - please apply first";

    int32_t GetTargetLevels() const override { return kLevelRack; }
    void PrepareTarget(uint8_t containsSurround, uint8_t placementMask) override;
    void FinishApply(PatchStreamContext* context) override;
    void PrepareWrite(PatchStreamContext* context) override;
    BParScript* TargetScript() const override;

protected:
    const char* ApplyFirstMessage() const override { return kApplyFirstMessage; }
};

// The instrument's snapshot, or one of its own for a negative program index.
class Snapshot : public BSerializablePreset {
public:
    explicit Snapshot(int32_t programIndex);
    ~Snapshot() override;

    int32_t GetTargetLevels() const override { return kLevelInstrument; }
    bool CanSave() override { return GetTarget() != nullptr; }
    void CheckTarget(uint8_t containsSurround, uint8_t placementMask) override;
    // The snapshot record reads into its target in place: it is bound to
    // its instrument and has no staged form of its own.
    void ReadBody(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void TakeOverBody() override {}

    SER::BSerializable* GetTarget() override;
    SER::BSerializable& GetStaged() override;

private:
    std::unique_ptr<BSnapshot> ownSnapshot_;
};

#pragma once
// The inner structures that modules own: a macro's, and the bundle packer's
// and unpacker's. Each takes the root's services from the top of its tree
// and deletes its modules with itself.

#include "dsp/structure/core/Structure.h"

#include <cstdint>

namespace OV::SD {

// What a macro tells its inner structure besides what every owner does.
class MacroOwner : public StructureOwner {
public:
    virtual int32_t fpPrecisionValue() const = 0;
    virtual bool isSolidMacro() const = 0;
};

// A structure whose services are the root's.
class InnerStructure : public Structure {
public:
    using Structure::Structure;
    // Empties the lists, deleting their modules, and gives up its number.
    ~InnerStructure() override;

    // None while the tree has no root above this structure.
    UndoStack* undoStack() override { return hasRoot() ? root().undoStack() : nullptr; }
    StructureRegistry* structureRegistry() override { return hasRoot() ? root().structureRegistry() : nullptr; }
    Finalizer* finalizer() override { return hasRoot() ? root().finalizer() : nullptr; }

private:
    bool hasRoot() { return &root() != this; }
};

// The structure's own size plus its modules'.
template <class Base, class Final>
class SizedStructure : public Base {
public:
    using Base::Base;
    int64_t memoryFootprint() const override
    {
        return static_cast<int64_t>(sizeof(Final)) + this->modulesMemoryFootprint();
    }
};

class MacroStructure : public InnerStructure {
public:
    using InnerStructure::InnerStructure;
};

// Takes every type but the instrument and external-port pins and the fibers.
class InstrumentMacroStructure final : public SizedStructure<MacroStructure, InstrumentMacroStructure> {
public:
    InstrumentMacroStructure(Module& ownerModule, MacroOwner& owner) : SizedStructure(&ownerModule), owner_(owner) {}

    bool isModuleTypeAvailable(int32_t typeId) const override { return typeId < 12000 || typeId > 19999; }
    int32_t structureKind() const override { return 2; }
    int32_t fpPrecision() const override { return owner_.fpPrecisionValue(); }
    StructureOwner* ownerInterface() override { return &owner_; }
    bool isSolid() const override { return owner_.isSolidMacro(); }
    bool acceptsBundleRole(int32_t) const override { return true; }

private:
    MacroOwner& owner_;
};

// The fibers of a bundle packer (kind 3) or unpacker (kind 4).
class BundleStructure final : public SizedStructure<InnerStructure, BundleStructure> {
public:
    static constexpr int32_t kPacking = 3;
    static constexpr int32_t kUnpacking = 4;

    BundleStructure(Module& ownerModule, StructureOwner& owner, int32_t kind)
        : SizedStructure(&ownerModule), owner_(owner), kind_(kind)
    {
    }

    bool isModuleTypeAvailable(int32_t typeId) const override { return typeId >= 14000 && typeId <= 15999; }
    int32_t structureKind() const override { return kind_; }
    int32_t fpPrecision() const override { return 1; }
    StructureOwner* ownerInterface() override
    {
        return kind_ == kPacking || kind_ == kUnpacking ? &owner_ : nullptr;
    }
    bool isSolid() const override { return true; }
    bool acceptsBundleRole(int32_t role) const override
    {
        return (kind_ == kPacking && role == 1) || (kind_ == kUnpacking && role == 2);
    }

private:
    StructureOwner& owner_;
    int32_t kind_;
};

} // namespace OV::SD

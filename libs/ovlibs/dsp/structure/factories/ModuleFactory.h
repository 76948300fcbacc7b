#pragma once
// The factory every module type has: its identity, its name once
// initialised, and the modules it creates.

#include <cstdint>

namespace OV::SD {

class Module;
class Structure;

class ModuleFactory {
public:
    virtual ~ModuleFactory() = default;
    virtual int32_t getTypeId() const = 0;
    // Null until initialize has run; kept by shutdown.
    virtual const char* getTypeName() const = 0;
    // 0 a normal module, 1 an input-pin module, 2 an output-pin module.
    virtual int32_t getPortKind() const = 0;
    // The structure it lives in: 2 a macro's, 3 a bundle packer's (fiber
    // definitions), 4 a bundle unpacker's (fiber pickups).
    virtual int32_t getStructureKind() const = 0;
    // A module of the class for the structure `owner`, not yet inserted; null,
    // allocating nothing, for another type id, and null when memory runs out.
    // `context` is read by no factory.
    virtual Module* createModule(void* context, int32_t typeId, Structure* owner) = 0;
    // Sets the name and fills the class's templates; again, nothing.
    virtual void initialize() = 0;
    // Empties the class's templates; not initialised, nothing.
    virtual void shutdown() = 0;
    virtual bool initialised() const = 0;
};

} // namespace OV::SD

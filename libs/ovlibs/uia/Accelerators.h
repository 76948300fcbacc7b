#pragma once
// The application's accelerator table: key values (with modifier bits) to
// commands, built from the shortcuts of its menu bar.

#include <cstdint>
#include <map>
#include <memory>

namespace OV::UIA {

class HMenu;

class AcceleratorManagerImpl {
public:
    virtual ~AcceleratorManagerImpl() = default;
    // Inserts or overwrites.
    virtual void set(uint32_t key, int32_t command) = 0;
    virtual void clear() = 0;
    // The command of the key; a keypad key falls back to the same key on the
    // main keyboard. 0 when neither is registered.
    virtual int32_t lookup(uint32_t key) const = 0;
};

class AcceleratorManagerImplMap : public AcceleratorManagerImpl {
public:
    void set(uint32_t key, int32_t command) override;
    void clear() override;
    int32_t lookup(uint32_t key) const override;

private:
    std::map<uint32_t, int32_t> commands_;
};

std::unique_ptr<AcceleratorManagerImpl> createAcceleratorManager();

// Clears the table and registers every item shortcut of the menu tree,
// breadth-first from `menuBar`: of items with the same shortcut, the later wins.
void registerMenuAccelerators(const HMenu& menuBar, AcceleratorManagerImpl& accelerators);

} // namespace OV::UIA

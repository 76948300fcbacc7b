#pragma once
// Read-only access to bytes registered as a named resource of the program.

#include "gp/IStorage.h"
#include "gp/MemoryStorage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace OV::GP {

class ResourceStorage : public IStorage {
public:
    ResourceStorage() = default;
    ~ResourceStorage() override;

    bool openByName(const std::string& name);
    bool openData(const void* data, uint64_t size);
    void close();

    uint64_t read(void* destination, uint64_t length) override;
    // Resource bytes are read-only: always refused (0, state 3).
    uint64_t write(const void* source, uint64_t length) override;
    int64_t tellImpl() override;
    void seekImpl(int64_t offset, int32_t origin) override;
    int64_t remaining() override;

    uint64_t size() const { return inner_ ? static_cast<uint64_t>(inner_->capacity()) : 0; }
    // The resource's own bytes, which live as long as the process; null when closed.
    const uint8_t* bytes() const { return inner_ ? inner_->data() : nullptr; }

private:
    std::unique_ptr<MemoryStorage> inner_;
};

} // namespace OV::GP

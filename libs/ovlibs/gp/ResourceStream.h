#pragma once
// A stream over a named resource's bytes.

#include "gp/ResourceStorage.h"
#include "gp/Stream.h"

#include <cstdint>
#include <string>

namespace OV::GP {

class ResourceStream : public Stream {
public:
    ResourceStream();
    ~ResourceStream() override;

    bool openByName(const std::string& name) { return resource_.openByName(name); }
    bool openData(const void* data, uint64_t size) { return resource_.openData(data, size); }
    void close() { resource_.close(); }

    ResourceStorage& resource() { return resource_; }

private:
    ResourceStorage resource_;
};

} // namespace OV::GP

#include "gp/ResourceStorage.h"

#include "gp/ResourceRegistry.h"

#include <cstdio>
#include <exception>

namespace OV::GP {

ResourceStorage::~ResourceStorage() = default;

bool ResourceStorage::openByName(const std::string& name)
{
    const void* data = nullptr;
    uint64_t size = 0;
    try {
        const auto resource = lookupNamedResource(name);
        data = resource.data;
        size = resource.size;
    } catch (const std::exception&) {
        std::fprintf(stderr, "cannot resolve resource: %s\n", name.c_str());
        return false;
    }
    return openData(data, size);
}

bool ResourceStorage::openData(const void* data, uint64_t size)
{
    close();
    auto inner = std::make_unique<MemoryStorage>();
    if (!inner->openConstBuffer(data, size)) return false;
    inner_ = std::move(inner);
    mode_ = kModeRead;
    state_ = inner_->state();
    return isUsable();
}

void ResourceStorage::close()
{
    inner_.reset();
    mode_ = kModeNone;
    state_ = kStateClosed;
}

uint64_t ResourceStorage::read(void* destination, uint64_t length)
{
    if (!isUsable() || inner_ == nullptr) return 0;
    const uint64_t got = inner_->read(destination, length);
    state_ = inner_->state();
    return got;
}

uint64_t ResourceStorage::write(const void*, uint64_t)
{
    if (state_ != kStateClosed) state_ = kStateError;
    return 0;
}

int64_t ResourceStorage::tellImpl()
{
    return inner_ == nullptr || state_ == kStateClosed ? -1 : inner_->tellImpl();
}

int64_t ResourceStorage::remaining()
{
    return inner_ == nullptr || state_ == kStateClosed ? -1 : inner_->remaining();
}

void ResourceStorage::seekImpl(int64_t offset, int32_t origin)
{
    if (inner_ == nullptr || state_ == kStateClosed) return;
    if (origin == kSeekCurrent && !isUsable()) return;
    inner_->seekImpl(offset, origin);
    state_ = inner_->state();
}

} // namespace OV::GP

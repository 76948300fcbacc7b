#include "engine/patch/BSnapshot.h"

#include "formats/serialization/BSerError.h"

#include <atomic>

namespace {

std::atomic<int64_t> constructedCount{0};

} // namespace

BSnapshot::BSnapshot(BProgram* owner) : owner_(owner)
{
    constructedCount.fetch_add(1, std::memory_order_relaxed);
}

int64_t BSnapshot::GetConstructedCount()
{
    return constructedCount.load(std::memory_order_relaxed);
}

void BSnapshot::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (owner_ == nullptr) return;
    if (version != kOldestVersion && version != kVersion) throw SER::BUnknownVersion();
    throw SER::BStreamBadRead();
}

void BSnapshot::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    throw SER::BStreamBadWrite();
}

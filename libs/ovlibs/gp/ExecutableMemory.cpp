#include "gp/ExecutableMemory.h"

#include "platform/MemoryLock.h"
#include "platform/PageProtection.h"
#include "platform/ZeroPages.h"

#include <new>

namespace OV::GP {

namespace {

size_t wholePages(size_t bytes)
{
    const size_t page = platform::pageSize();
    return (bytes + page - 1) / page * page;
}

} // namespace

std::unique_ptr<ExecutableMemory> ExecutableMemory::create(size_t size)
{
    const size_t pages = wholePages(size == 0 ? 1 : size);
    void* base = platform::mapZeroPages(pages);
    if (base == nullptr)
        return nullptr;
    return std::unique_ptr<ExecutableMemory>(new ExecutableMemory(base, pages));
}

// Unmapping needs no particular protection: nothing to switch back first.
ExecutableMemory::~ExecutableMemory() { freePages(base_, size_); }

bool ExecutableMemory::setWritable(size_t bytes)
{
    if (bytes > size_ || !platform::protectPages(base_, wholePages(bytes), platform::PageAccess::kReadWrite))
        return false;
    writable_ = true;
    return true;
}

bool ExecutableMemory::setExecutable(size_t bytes)
{
    if (bytes > size_ || !makeExecutable(base_, wholePages(bytes)))
        return false;
    writable_ = false;
    return true;
}

bool makeExecutable(void* memory, size_t size)
{
    return platform::protectPages(memory, wholePages(size), platform::PageAccess::kReadExecute);
}

void freePages(void* memory, size_t size) { platform::unmapZeroPages(memory, size); }

namespace {

// The code starts on its own 16 bytes after the region object.
constexpr size_t kCodeOffset = (sizeof(ExecutableRegion) + 15) / 16 * 16;

} // namespace

ExecutableRegion* allocateVirtualRegion(int32_t codeLength)
{
    if (codeLength < 0)
        return nullptr;
    void* pages = platform::mapZeroPages(wholePages(kCodeOffset + static_cast<size_t>(codeLength)));
    if (pages == nullptr)
        return nullptr;
    auto* region = new (pages) ExecutableRegion;
    region->codeLength = codeLength;
    region->codeBase = static_cast<uint8_t*>(pages) + kCodeOffset;
    region->virtualAllocation = 1;
    return region;
}

bool freeVirtualRegion(ExecutableRegion* region)
{
    if (region == nullptr)
        return false;
    platform::unmapZeroPages(region, wholePages(region->sealedLength()));
    return true;
}

// The flag sits on the first sealed page: set it while the page is writable.
bool sealRegion(ExecutableRegion* region, size_t length)
{
    region->sealed = 1;
    if (makeExecutable(region, length))
        return true;
    region->sealed = 0;
    return false;
}

bool unsealRegion(ExecutableRegion* region, size_t length)
{
    if (!platform::protectPages(region, wholePages(length), platform::PageAccess::kReadWrite))
        return false;
    region->sealed = 0;
    return true;
}

} // namespace OV::GP

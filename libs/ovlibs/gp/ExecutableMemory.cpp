#include "gp/ExecutableMemory.h"

#include "platform/MemoryLock.h"
#include "platform/PageProtection.h"
#include "platform/ZeroPages.h"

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

} // namespace OV::GP

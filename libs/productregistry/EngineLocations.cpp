// The two operations that reach a library through the file it lies in.

#include "productregistry/Engine.h"

#include "productregistry/Product.h"
#include "productregistry/ProductDB.h"

namespace OV::VT3 {

int32_t Engine::withLocationGate(bool wait, const std::function<int32_t()>& work)
{
    if (wait)
        accessGate_.takeExclusive();
    else if (!accessGate_.tryTakeExclusive())
        return kResultBusy;
    // Held to the end: a scan starting meanwhile would merge records into the
    // product information database under this operation's feet.
    const int32_t result = work();
    accessGate_.releaseExclusive();
    return result;
}

int32_t Engine::addProducts(const std::string& path, std::vector<Uuid>& added, uint32_t flags)
{
    log("Engine::addProducts", 4);
    if (!initialised_)
        return kResultNotInitialised;
    return withLocationGate((flags & 0xFFu) != 0, [&] {
        const GP::FilePath file(path);
        if (file.kind() != GP::FilePath::kFile)
            return 2;
        std::lock_guard lock(productDbMutex_);
        if (!initialised_)
            return static_cast<int32_t>(kResultNotInitialised);
        std::shared_ptr<const Product> entry;
        const int32_t result = productDB_->addProduct(file, entry);
        if (result == kResultOk)
            added.push_back(entry->info->upid);
        return result;
    });
}

int32_t Engine::checkProductLocationImpl(const Uuid& upid, const std::string& path, int32_t& answer)
{
    log("Engine::checkProductLocationImpl", 4);
    if (!initialised_)
        return kResultNotInitialised;
    if (!productsScanned_)
        return kResultNotScanned;
    return withLocationGate(true, [&] {
        std::lock_guard lock(productDbMutex_);
        if (!initialised_)
            return static_cast<int32_t>(kResultNotInitialised);
        Uuid found{};
        Version version;
        answer = productDB_->checkProductLocationImpl(upid, GP::FilePath(path), found, version);
        return static_cast<int32_t>(kResultOk);
    });
}

} // namespace OV::VT3

#include "productregistry/Engine.h"

#include "productregistry/JSONDistDBCategoryCache.h"
#include "productregistry/ResourceManager.h"

namespace OV::VT3 {

bool Engine::createCategoryCache()
{
    std::shared_ptr<ResourceManager> resources;
    {
        std::lock_guard lock(productDbMutex_);
        resources = resourceManager_;
    }
    std::string path;
    if (resources == nullptr || resources->getResource("database", "pal", "categories", path, false) != kResultOk)
        return false;
    categoryCache_ = std::make_shared<JSONDistDBCategoryCache>(resources->localFolder(), GP::FilePath(path));
    return true;
}

int32_t Engine::categoryCache(std::shared_ptr<JSONDistDBCategoryCache>& cache)
{
    // Checked under the lock: a de-initialisation drops the cache after it.
    std::lock_guard lock(categoryMutex_);
    if (!initialised_)
        return kResultNotInitialised;
    if (categoryCache_ == nullptr && !createCategoryCache())
        return kResultNoCategoryDatabase;
    cache = categoryCache_;
    return kResultOk;
}

int32_t Engine::getProductCategories(const std::string& product, int32_t deviceType, std::vector<std::string>& list)
{
    std::shared_ptr<JSONDistDBCategoryCache> cache;
    const int32_t made = categoryCache(cache);
    return made != kResultOk ? made : cache->getProductCategories(product, deviceType, list);
}

int32_t Engine::getCategories(int32_t deviceType, std::vector<std::string>& list)
{
    std::shared_ptr<JSONDistDBCategoryCache> cache;
    const int32_t made = categoryCache(cache);
    return made != kResultOk ? made : cache->getCategories(deviceType, list);
}

int32_t Engine::getProducts(int32_t deviceType, std::vector<std::string>& list, bool withVendor)
{
    std::shared_ptr<JSONDistDBCategoryCache> cache;
    const int32_t made = categoryCache(cache);
    return made != kResultOk ? made : cache->getProducts(deviceType, list, withVendor);
}

int32_t Engine::getCategoryProducts(const std::string& category, int32_t deviceType, std::vector<std::string>& list,
                                    bool withVendor)
{
    std::shared_ptr<JSONDistDBCategoryCache> cache;
    const int32_t made = categoryCache(cache);
    return made != kResultOk ? made : cache->getCategoryProducts(category, deviceType, list, withVendor);
}

} // namespace OV::VT3

#pragma once
// The process-wide cache of pictures the program loads from its two picture
// folders (the installation's and the user's), with the ids it gives them:
// above those of the program's own resources.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

class PictureCache {
public:
    static constexpr uint32_t kFirstId = 50000;

    PictureCache(std::filesystem::path sharedFolder, std::filesystem::path userFolder);

    const std::filesystem::path& sharedFolder() const { return sharedFolder_; }
    const std::filesystem::path& userFolder() const { return userFolder_; }
    // The id for the next picture the cache loads, and the highest given so far.
    uint32_t nextId() const;
    uint32_t highestId() const;

    // Installed by the application module (null before and after).
    static PictureCache* installed();
    static void install(std::unique_ptr<PictureCache> cache);

private:
    mutable std::recursive_mutex mutex_;
    std::filesystem::path sharedFolder_;
    std::filesystem::path userFolder_;
    uint32_t nextId_ = kFirstId;
    uint32_t highestId_ = kFirstId;
};

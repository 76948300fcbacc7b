#pragma once
// A resource named by id and the manager's object it resolves to. The
// reference holds one count on the object while resolved; id 0 names nothing.

#include <cstdint>

namespace OV::VUX::DETAIL {

template <typename Resource, typename Manager> class ResourceRef {
public:
    ResourceRef() = default;
    ResourceRef(const ResourceRef&) = delete;
    ResourceRef& operator=(const ResourceRef&) = delete;
    // The manager outlives every reference it resolved; the owner releases first.
    ~ResourceRef() = default;

    uint32_t id() const { return id_; }
    Resource* get() const { return resource_; }

    // Names another resource without resolving it (the next resolve does).
    void setId(uint32_t id) { id_ = id; }

    // Answers whether the id changed; the new one is resolved when a manager is given.
    bool set(uint32_t id, Manager* manager, int32_t variant = 0)
    {
        if (id == id_ && (resource_ != nullptr || manager == nullptr)) return false;
        const bool changed = id != id_;
        release();
        id_ = id;
        resolve(manager, variant);
        return changed;
    }

    void resolve(Manager* manager, int32_t variant = 0)
    {
        if (resource_ != nullptr || manager == nullptr || id_ == 0) return;
        resource_ = manager->acquire(id_, variant);
        if (resource_ != nullptr) manager_ = manager;
    }

    void release()
    {
        if (resource_ != nullptr) manager_->release(id_);
        resource_ = nullptr;
        manager_ = nullptr;
    }

private:
    uint32_t id_ = 0;
    Resource* resource_ = nullptr;
    Manager* manager_ = nullptr;
};

} // namespace OV::VUX::DETAIL

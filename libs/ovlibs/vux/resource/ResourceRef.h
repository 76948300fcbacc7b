#pragma once
// A resource named by id and what the manager resolved it to. The reference
// holds one count on the resource while resolved; id 0 names nothing. Its
// owner releases it before the manager unloads: destruction gives nothing back.

#include <cstdint>

namespace OV::VUX::DETAIL {

template <typename Resource, typename Manager> class ResourceRef {
public:
    ResourceRef() = default;
    ResourceRef(const ResourceRef&) = delete;
    ResourceRef& operator=(const ResourceRef&) = delete;
    ~ResourceRef() = default;

    uint32_t id() const { return id_; }
    Resource* get() const { return resource_; }

    // Names another resource without resolving it (the next resolve does).
    void setId(uint32_t id)
    {
        if (id != id_) release();
        id_ = id;
    }

    // True when it tried to resolve (even when nothing was found); false when a
    // resource was already held or no manager was given.
    bool set(uint32_t id, Manager* manager, int32_t flag = 0)
    {
        setId(id);
        if (resource_ != nullptr || manager == nullptr) return false;
        if (id_ != 0) {
            resource_ = manager->acquire(id_, flag);
            if (resource_ != nullptr) manager_ = manager;
        }
        return true;
    }

    void resolve(Manager* manager, int32_t flag = 0) { set(id_, manager, flag); }

    // Gives the resource back to the manager it came from; the id stays.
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

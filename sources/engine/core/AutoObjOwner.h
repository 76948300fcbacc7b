#pragma once
// Owns the engine's auto objects: adding appends, the owner's end deletes
// them in the order they came.

#include "engine/core/AutoObj.h"

#include <cstddef>
#include <list>
#include <memory>
#include <utility>

class AutoObjOwner {
public:
    AutoObjOwner() = default;
    AutoObjOwner(const AutoObjOwner&) = delete;
    AutoObjOwner& operator=(const AutoObjOwner&) = delete;
    ~AutoObjOwner();

    void AddAutoObj(std::unique_ptr<AutoObjBase> object);

    template <class T, class... Args>
    AutoObj<T>& MakeAutoObj(Args&&... args)
    {
        auto object = std::make_unique<AutoObj<T>>(std::forward<Args>(args)...);
        AutoObj<T>& result = *object;
        AddAutoObj(std::move(object));
        return result;
    }

    size_t GetAutoObjCount() const { return objects_.size(); }

private:
    std::list<AutoObjBase*> objects_;
};

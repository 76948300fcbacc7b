#include "engine/core/AutoObjOwner.h"

AutoObjOwner::~AutoObjOwner()
{
    for (AutoObjBase* object : objects_)
        delete object;
}

void AutoObjOwner::AddAutoObj(std::unique_ptr<AutoObjBase> object)
{
    if (object == nullptr)
        return;
    // The node first, so that a failed allocation leaves the object to its unique_ptr.
    objects_.push_back(nullptr);
    objects_.back() = object.release();
}

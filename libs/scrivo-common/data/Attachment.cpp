#include "scrivo-common/data/Attachment.h"

#include <exception>

namespace ov::scrivo::data {

void setParent(Object& object, const std::shared_ptr<Object>& holder)
{
    object.parent_ = holder;
}

void detach(Object& object)
{
    setParent(object, nullptr);
}

void checkUpward(const std::shared_ptr<Object>& changed)
{
    for (std::shared_ptr<Object> at = changed; at != nullptr; at = at->parent())
        if (!at->check(changed))
            return;
}

bool canAdopt(const Object& object, const Object& holder)
{
    if (object.parent() != nullptr || &object == &holder)
        return false;
    if (object.isLeaf())
        return true;
    for (std::shared_ptr<Object> above = holder.parent(); above != nullptr; above = above->parent())
        if (above.get() == &object)
            return false;
    return true;
}

std::shared_ptr<Object> attach(std::shared_ptr<Object> object, Object& holder)
{
    const std::shared_ptr<Object> previous = object->parent();
    try {
        setParent(*object, holder.shared_from_this());
        checkUpward(object);
    } catch (const std::exception&) {
        setParent(*object, previous);
        throw;
    }
    return object;
}

std::shared_ptr<Object> adoptOrClone(const std::shared_ptr<Object>& object, Object& holder)
{
    return canAdopt(*object, holder) ? attach(object, holder) : attachClone(*object, holder);
}

std::shared_ptr<Object> attachClone(const Object& object, Object& holder)
{
    return attach(object.clone(), holder);
}

} // namespace ov::scrivo::data

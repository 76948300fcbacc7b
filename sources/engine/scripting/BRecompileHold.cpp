/*
 * Counts nested holds under one mutex and merges deferred requests into one, which the outermost
 * Close hands back.
 */
#include "engine/scripting/BRecompileHold.h"

#include <utility>

void BRecompileHold::Open()
{
    const std::lock_guard lock(mutex_);
    ++depth_;
}

bool BRecompileHold::IsOpen() const
{
    const std::lock_guard lock(mutex_);
    return depth_ > 0;
}

bool BRecompileHold::Defer(const Request& request)
{
    const std::lock_guard lock(mutex_);
    if (depth_ == 0)
        return false;
    if (!kept_.has_value())
        kept_ = request;
    else if (!(*kept_ == request))
        kept_ = Request{};
    return true;
}

std::optional<BRecompileHold::Request> BRecompileHold::Close()
{
    const std::lock_guard lock(mutex_);
    // A Close without an Open returns here before the decrement, so the depth never drops below
    // zero.
    if (depth_ == 0 || --depth_ > 0)
        return std::nullopt;
    return std::exchange(kept_, std::nullopt);
}

#include "gp/ResourceStream.h"

namespace OV::GP {

ResourceStream::ResourceStream() : Stream(nullptr)
{
    setStorage(&resource_);
}

ResourceStream::~ResourceStream() = default;

} // namespace OV::GP

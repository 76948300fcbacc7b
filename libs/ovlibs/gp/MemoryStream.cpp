/*
 * Places the stream's constructor, destructor and base-class instantiation in one translation
 * unit.
 */
#include "gp/MemoryStream.h"

namespace OV::GP {

MemoryStream::MemoryStream() = default;

MemoryStream::~MemoryStream() = default;

template class MemoryStreamBase<Stream>;

} // namespace OV::GP

/*
 * Refuses size limits that contradict each other when the trait is made.
 */
#include "scrivo-common/data/VectorTraits.h"

#include <fmt/format.h>

#include <stdexcept>

namespace ov::scrivo::data {

MinMaxVectorSize::MinMaxVectorSize(uint64_t minimum, uint64_t maximum) : minimum_(minimum), maximum_(maximum)
{
    // Equal limits pass: (3, 3) fixes the size at 3. The minimum is printed twice because it is
    // the initial size too.
    if (maximum < minimum)
        throw std::runtime_error(fmt::format("minSize <= initialSize <= maxSize expected, got (minSize, initialSize, "
                                             "maxSize) = ({}, {}, {})",
                                             minimum, minimum, maximum));
}

} // namespace ov::scrivo::data

#include "gp/Version.h"

namespace OV::GP {

Version::Version(uint32_t packed)
    : majorNumber(packed / 10000000),
      minorNumber((packed % 10000000) / 100000),
      patchNumber(packed % 100000)
{
}

} // namespace OV::GP

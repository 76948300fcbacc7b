#include "platform/RexLibrary.h"

namespace platform {

bool isRexLibraryLoaded()
{
    return false;
}

std::string rexLibraryUnavailableReason()
{
    return "REX loops cannot be read: no REX decoder library is available on this system";
}

} // namespace platform

#include "gp/LibraryStart.h"

namespace OV::GP {

// Nothing to gather or open yet: the library's parts start on first use.
bool initLibrary(uint32_t, const char*) { return true; }

// Nothing to end: the library starts no system component library.
void exitLibrary() {}

} // namespace OV::GP
